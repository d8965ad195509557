#pragma once
// What the readers of audio files (whole files in memory and streamed files) check in a header
// before they size anything from it, and the decoding helpers both use when a header's length
// cannot be trusted or a back end cannot seek exactly.

#include <cstdint>
#include <functional>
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

// Frames a decoder is asked for at a time. libsndfile's FLAC reader loses the rest of a larger
// request at a damaged frame, with frames that smaller requests still decode.
constexpr int64_t kDecodePiece = 4096;

// Reads up to frames interleaved frames with read(buffer, n), starting at file frame position,
// in pieces that end on multiples of kDecodePiece: what a damaged stream gives depends on where
// the requests end, so every reader of a file asks for the same pieces. The frames read. A
// short piece is not the end: only a piece that gives nothing is. A short piece followed by
// more frames is a decoder that lost part of a damaged stream: broken is then set.
template <typename T, typename Read>
int64_t readInPieces(T* out, int64_t frames, int32_t channels, Read&& read, bool* broken = nullptr,
                     int64_t position = 0) {
  int64_t total = 0;
  bool shortPiece = false;
  while (total < frames) {
    const int64_t toBoundary = kDecodePiece - (position + total) % kDecodePiece;
    const int64_t want = frames - total < toBoundary ? frames - total : toBoundary;
    int64_t got = read(out + total * channels, want);
    if (got <= 0) break;
    if (got > want) got = want;
    if (shortPiece && broken) *broken = true;
    shortPiece = got < want;
    total += got;
  }
  return total;
}

// Told the frames decoded so far while a length is counted; false cancels the count.
using CountProgress = std::function<bool(int64_t frames)>;

// Decodes from the handle's position to the end of the stream; the frames decoded, stopping
// once more than limit frames came; -1 when progress cancelled. damaged (when given) tells
// whether the decoder ran into damage on the way (it lost frames or reported an error).
int64_t countFramesToEnd(AudioFileHandle* handle, int32_t channels, int64_t limit,
                         const CountProgress& progress = CountProgress(), bool* damaged = nullptr);

// Decoded lengths of files whose header cannot vouch for theirs, by path, size and
// modification time: each such file is decoded to count its frames once, whoever opens it
// (the media pool, streamed readers). frames is -1 when the length is not known yet. A damaged
// stream is read in order only: seeks into it land elsewhere than reading in order reaches.
struct DecodedLength {
  int64_t frames = -1;
  bool damaged = false;
};
DecodedLength knownDecodedLength(const std::string& path);
void rememberDecodedLength(const std::string& path, int64_t frames, bool damaged);
// Called (on the counting thread) each time a file's length is counted by decoding it.
using LengthCountObserver = void (*)(const std::string& path);
void setLengthCountObserver(LengthCountObserver observer);
// Called (on the decoding thread) each time an open or a load decodes a file read in order from
// its start to its end: the last block a streamed reader preloads, a whole-file load.
void setInOrderDecodeObserver(LengthCountObserver observer);
void noteInOrderDecode(const std::string& path);
// countFramesToEnd for a file, told the observer and remembered.
int64_t countFileFrames(const std::string& path, AudioFileHandle* handle, int32_t channels,
                        int64_t limit, const CountProgress& progress = CountProgress(),
                        bool* damaged = nullptr);

// The refusal of a file whose header says it holds no frame (a legal empty file, or one whose
// header gives 0 for its audio), and of one that decodes to nothing (reason: the decoder's, may
// be empty).
std::string emptyHeaderText(const std::string& path);
std::string noAudioDecodedText(const std::string& path, const std::string& reason);

// The note of a damaged stream: one that states its length exactly (FLAC, fixed-size samples)
// but whose audio ends after kept of the declared frames its header gives; names the file and
// the frame at which it was cut. Empty when nothing was cut or the stream only estimates its
// length.
std::string cutStreamText(const std::string& path, const AudioFileHeader& header,
                          int64_t declared, int64_t kept);

// Size of the file on disk in bytes; 0 when it cannot be opened.
int64_t fileSizeOnDisk(const std::string& path);

}  // namespace korvane
