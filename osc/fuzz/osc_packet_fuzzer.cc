// libFuzzer entry of the OSC packet reader (clang, -DZIMBLE_FUZZ=ON). The same body runs in the
// ordinary test suite over a corpus and seeded mutations.

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>

#include "osc/osc_packet_fuzz.h"

namespace {
std::ostringstream quiet;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::cout.rdbuf(quiet.rdbuf());
  quiet.str({});
  korvane::fuzzOSCPacket(data, size);
  return 0;
}
