#pragma once
// The bodies of the audio file fuzz targets: any bytes, saved as a file with a given extension,
// go through the media pool (the whole file in memory) or the streamed reader (every block and a
// looping cursor); nothing may crash, hang or leak. Driven by a test that replays a corpus of
// small files with seeded mutations, and by libFuzzer targets when built with clang.

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane {

// Loads data through the media pool and reads every sample; the frames loaded, 0 when refused.
size_t fuzzAudioFilePool(const uint8_t* data, size_t size, const std::string& extension);
// Opens data with the streamed reader and reads every block and one pass of a looping cursor;
// the frames the reader announced, 0 when refused.
size_t fuzzAudioFileStreamed(const uint8_t* data, size_t size, const std::string& extension);

}  // namespace korvane
