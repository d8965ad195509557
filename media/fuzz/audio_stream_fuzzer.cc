// libFuzzer entry of the audio file reader through the streamed reader (clang, -DZIMBLE_FUZZ=ON). The
// same body runs in the ordinary test suite over a corpus and seeded mutations. The bytes are
// saved as a ".au" file: libsndfile recognises every format by its content and takes a file
// without a header it knows as headerless u-law by that extension.

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>

#include "media/audio_backend.h"
#include "media/audio_file_fuzz.h"

namespace {
std::ostringstream quiet;
const bool loaded = [] {
  std::cout.rdbuf(quiet.rdbuf());
  return korvane::KVAF::Factory::instance()->load("libzimble-no-kvaf.so",
                                                  korvane::kDefaultSndfileLibrary);
}();
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::cout.rdbuf(quiet.rdbuf());
  quiet.str({});
  if (loaded) korvane::fuzzAudioFileStreamed(data, size, "au");
  return 0;
}
