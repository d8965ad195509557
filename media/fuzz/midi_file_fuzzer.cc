// libFuzzer entry of the MIDI file reader (clang, -DZIMBLE_FUZZ=ON). The same
// body runs in the ordinary test suite over a corpus and seeded mutations.

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>

#include "media/midi_file_fuzz.h"

namespace {
std::ostringstream quiet;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::cout.rdbuf(quiet.rdbuf());
  quiet.str({});
  korvane::fuzzMIDIFileReader(data, size);
  return 0;
}
