#pragma once
// What the readers of audio files (whole files in memory and streamed files) check in a header
// before they size anything from it, and the decoding helpers both use when a header's length
// cannot be trusted or a back end cannot seek exactly.

#include <cstdint>
#include <string>

#include "media/audio_backend.h"

namespace korvane {

// Highest sample rate the engine runs at; a file beyond it cannot be played.
constexpr int32_t kMaxFileSampleRate = 768000;
// libsndfile's own limit of channels per file.
constexpr int32_t kMaxFileChannels = 1024;
// Frame counts are handed to players and views as 32-bit values; the guard samples come on top.
constexpr int64_t kMaxFileFrames = INT32_MAX - 64;

// The refusal of a header's sample rate or channel count, naming the file and the field; empty
// when both can be used.
std::string unusableHeaderText(const std::string& path, const AudioFileHeader& header);
// The refusal of a file longer than the engine can address.
std::string tooLongText(const std::string& path, int64_t frames);

// Whether the header's frame count is exact before reading: an encoding of a fixed sample size,
// not inside a compressing container, whose declared frames fit in the file.
bool frameCountExact(const AudioFileHeader& header, int64_t fileBytes);
// Whether the header's frame count may size a buffer: exact, or an estimate (compressed
// streams) within what a file of that size can decode to. Other lengths (unknown, negative,
// absurd) are found by decoding.
bool frameCountPlausible(const AudioFileHeader& header, int64_t fileBytes);

// Whether a seek lands on the exact frame asked for. Files that cannot seek, and lossy streams
// whose seeks are only approximate, are read strictly in order.
bool seeksExactly(const AudioFileHeader& header);

// Decodes from the handle's position to the end of the stream; the frames decoded, stopping
// once more than limit frames came.
int64_t countFramesToEnd(AudioFileHandle* handle, int32_t channels, int64_t limit);

// Size of the file on disk in bytes; 0 when it cannot be opened.
int64_t fileSizeOnDisk(const std::string& path);

}  // namespace korvane
