// libFuzzer entries of the audio file reader (clang, -DZIMBLE_FUZZ=ON): through the media pool,
// or through the streamed reader when built with ZIMBLE_FUZZ_AUDIO_STREAM. The same bodies run
// in the ordinary test suite over a corpus and seeded mutations. The bytes are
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

// libvorbis keeps the codec setup of a damaged Vorbis header it fails to parse; the leak checker
// leaves that alone.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::cout.rdbuf(quiet.rdbuf());
  quiet.str({});
#if ZIMBLE_FUZZ_AUDIO_STREAM
  if (loaded) korvane::fuzzAudioFileStreamed(data, size, "au");
#else
  if (loaded) korvane::fuzzAudioFilePool(data, size, "au");
#endif
  return 0;
}
