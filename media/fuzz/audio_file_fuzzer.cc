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
#include "media/audio_library_leaks.h"

namespace {
std::ostringstream quiet;
const bool loaded = [] {
  std::cout.rdbuf(quiet.rdbuf());
  return korvane::KVAF::Factory::instance()->load("libzimble-no-kvaf.so",
                                                  korvane::kDefaultSndfileLibrary);
}();
}  // namespace

// The leak checker leaves alone what libvorbis leaks by itself on a damaged file.
extern "C" const char* __lsan_default_suppressions() { return ZIMBLE_AUDIO_LIBRARY_LEAKS; }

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
