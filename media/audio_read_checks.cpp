/*
 * Decides how far an audio header can be believed, finds the true length by decoding, and words
 * the reasons for turning a file down. Header counts are weighed against the file's size on disk;
 * countFileFrames decodes to the end instead and stores the result in a table that
 * knownDecodedLength reads. That table is shared under a mutex, and the two observers are atomic
 * pointers.
 */
#include "media/audio_read_checks.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace korvane {

namespace {

// Bytes one sample takes in the file for encodings of a fixed sample size; 0 for the others.
int bytesPerStoredSample(int subtype) {
  switch (subtype) {
    case sf::kFormatPcmS8:
    case sf::kFormatPcmU8:
    case 0x0010:  // u-law
    case 0x0011:  // A-law
      return 1;
    case sf::kFormatPcm16:
      return 2;
    case sf::kFormatPcm24:
      return 3;
    case sf::kFormatPcm32:
    case sf::kFormatFloat:
      return 4;
    case sf::kFormatDouble:
      return 8;
    // A result of 0 makes frameCountExact give false, as such an encoding has no fixed number of
    // bytes per sample.
    default:
      return 0;
  }
}

// Needed beside the encoding test because a FLAC file reports a plain PCM encoding although its
// samples are packed.
bool compressingContainer(int majorType) {
  return majorType == sf::kFormatFlac || majorType == 0x200000 /* Ogg */ ||
         majorType == 0x230000 /* MPEG */;
}

}  // namespace

std::string unusableHeaderText(const std::string& path, const AudioFileHeader& header) {
  // An empty text means the header is usable. The rate is tested first, so a header wrong in both
  // values is reported for its rate.
  if (header.sampleRate < 1 || header.sampleRate > kMaxFileSampleRate) {
    return "Cannot use " + path + ": its sample rate of " + std::to_string(header.sampleRate) +
           " Hz is outside 1 to " + std::to_string(kMaxFileSampleRate) + " Hz";
  }
  if (header.channels < 1 || header.channels > kMaxFileChannels) {
    return "Cannot use " + path + ": its channel count of " + std::to_string(header.channels) +
           " is outside 1 to " + std::to_string(kMaxFileChannels);
  }
  return std::string();
}

std::string tooLongText(const std::string& path, int64_t frames) {
  return "Cannot use " + path + ": its frame count of " + std::to_string(frames) +
         " is more than " + std::to_string(kMaxFileFrames);
}

bool frameCountExact(const AudioFileHeader& header, int64_t fileBytes) {
  const int bytes = bytesPerStoredSample(header.subtype());
  if (bytes == 0 || compressingContainer(header.majorType())) return false;
  if (header.frames < 0 || header.channels < 1 || fileBytes <= 0) return false;
  const int64_t perFrame = static_cast<int64_t>(header.channels) * bytes;
  // Dividing the file size avoids the overflow that multiplying a huge header count could cause.
  // In 16-bit stereo a frame takes 4 bytes, so a file of 4044 bytes allows up to 1011 frames and a
  // header giving 1012 fails.
  return header.frames <= fileBytes / perFrame;
}

bool frameCountPlausible(const AudioFileHeader& header, int64_t fileBytes) {
  if (frameCountExact(header, fileBytes)) return true;
  // No codec the back ends read packs more samples than this into a byte of file.
  constexpr int64_t kSamplesPerByte = 64;
  if (header.frames < 0 || header.frames > kMaxFileFrames || header.channels < 1) return false;
  // A stereo file of 1000 bytes may hold 64000 samples by this measure, so up to 32000 frames
  // pass. The frame limit above is tested first to keep huge counts out of the product.
  return header.frames * header.channels <= std::max<int64_t>(fileBytes, 0) * kSamplesPerByte;
}

// Decoders of the listed codecs carry state from one packet to the next, so the samples after a
// seek may differ from those of a decode in order.
bool seeksExactly(const AudioFileHeader& header) {
  if (!header.seekable) return false;
  switch (header.subtype()) {
    case 0x0060:  // Vorbis
    case 0x0064:  // Opus
    case 0x0080:  // MPEG layer I
    case 0x0081:  // MPEG layer II
    case 0x0082:  // MPEG layer III
      return false;
    default:
      return true;
  }
}

// Counts from the handle's present position and leaves it where reading stopped. A result above
// limit only says that the audio is longer, since counting ends after the round that passes it.
// When progress returns false the result is -1 and damaged stays false.
int64_t countFramesToEnd(AudioFileHandle* handle, int32_t channels, int64_t limit,
                         const CountProgress& progress, bool* damaged) {
  if (damaged) *damaged = false;
  if (!handle || channels < 1) return 0;
  std::vector<float> scratch(static_cast<size_t>(kDecodePiece) * static_cast<size_t>(channels));
  int64_t total = 0;
  int64_t told = 0;
  bool broken = false;
  // The target pointer is ignored, so n must stay within kDecodePiece frames, which is what
  // scratch holds.
  auto read = [&](float*, int64_t n) { return handle->readFloatFrames(scratch.data(), n); };
  while (total <= limit) {
    // Pieces land on the same scratch: only their count matters.
    const int64_t got = readInPieces(scratch.data(), 32 * kDecodePiece, 0, read, &broken);
    total += got;
    // A round that comes back short means the end of the audio or a failed read; broken and the
    // error text tell them apart below.
    if (got < 32 * kDecodePiece) break;
    if (progress && total - told >= 32 * kDecodePiece) {
      told = total;
      if (!progress(total)) return -1;
    }
  }
  // KVAF handles give no error text, so for them only broken can report damage.
  if (damaged) *damaged = broken || !handle->errorText().empty();
  return total;
}

namespace {

// Tells whether a path still names the file that was counted; a size of -1 stands for a file that
// stat could not reach.
struct FileIdentity {
  int64_t size = -1;
  int64_t modified = 0;
  bool operator==(const FileIdentity& o) const { return size == o.size && modified == o.modified; }
};

FileIdentity identityOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return FileIdentity();
  return FileIdentity{static_cast<int64_t>(st.st_size),
                      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Holds one entry per path, replaced by a later count and kept until the process ends.
struct DecodedLengths {
  std::mutex mutex;
  std::unordered_map<std::string, std::pair<FileIdentity, DecodedLength>> lengths;
};

DecodedLengths& decodedLengths() {
  static DecodedLengths table;
  return table;
}

std::atomic<LengthCountObserver> g_countObserver{nullptr};
std::atomic<LengthCountObserver> g_inOrderObserver{nullptr};

}  // namespace

// The file is looked up before the lock is taken, so the mutex is not held during disk access. An
// entry whose size or modification time no longer matches gives the same answer as an unknown
// path.
DecodedLength knownDecodedLength(const std::string& path) {
  const FileIdentity id = identityOf(path);
  if (id.size < 0) return DecodedLength();
  DecodedLengths& t = decodedLengths();
  std::lock_guard<std::mutex> lock(t.mutex);
  const auto it = t.lengths.find(path);
  return it != t.lengths.end() && it->second.first == id ? it->second.second : DecodedLength();
}

void rememberDecodedLength(const std::string& path, int64_t frames, bool damaged) {
  const FileIdentity id = identityOf(path);
  if (id.size < 0 || frames < 0) return;
  DecodedLengths& t = decodedLengths();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.lengths[path] = {id, DecodedLength{frames, damaged}};
}

void setLengthCountObserver(LengthCountObserver observer) { g_countObserver.store(observer); }

void setInOrderDecodeObserver(LengthCountObserver observer) { g_inOrderObserver.store(observer); }

void noteInOrderDecode(const std::string& path) {
  // The pointer is loaded once, so clearing the observer on another thread cannot turn it null
  // between the test and the call.
  if (LengthCountObserver observer = g_inOrderObserver.load()) observer(path);
}

int64_t countFileFrames(const std::string& path, AudioFileHandle* handle, int32_t channels,
                        int64_t limit, const CountProgress& progress, bool* damaged) {
  if (LengthCountObserver observer = g_countObserver.load()) observer(path);
  bool broken = false;
  const int64_t counted = countFramesToEnd(handle, channels, limit, progress, &broken);
  // A cancelled count (-1) or one beyond limit is not a whole length and must not enter the table.
  if (counted >= 0 && counted <= limit) rememberDecodedLength(path, counted, broken);
  if (damaged) *damaged = broken;
  return counted;
}

std::string emptyHeaderText(const std::string& path) {
  return "Cannot use " + path + ": its header gives 0 audio frames: there is nothing to play";
}

std::string noAudioDecodedText(const std::string& path, const std::string& reason) {
  return "Cannot use " + path + ": no audio could be decoded from it" +
         (reason.empty() ? std::string() : " (" + reason + ")");
}

std::string cutStreamText(const std::string& path, const AudioFileHeader& header,
                          int64_t declared, int64_t kept) {
  if (kept <= 0 || kept >= declared) return std::string();
  // A FLAC stream and a file of fixed-size samples state their length exactly: ending early,
  // they are damaged (other compressed streams may only estimate it).
  AudioFileHeader stated = header;
  // The size test uses the kept count because the declared one would fail it in a shortened file.
  // Take 16-bit stereo with 1000 frames declared and 2044 bytes on disk: there is room for 511
  // frames, so 500 kept frames pass where 1000 would not.
  stated.frames = kept;
  if (header.majorType() != sf::kFormatFlac && !frameCountExact(stated, fileSizeOnDisk(path)))
    return std::string();
  return path + " is damaged: its audio ends at frame " + std::to_string(kept) + " of the " +
         std::to_string(declared) + " its header gives";
}

// Any failure gives 0, with which frameCountExact is false and frameCountPlausible accepts only a
// count of 0 frames.
int64_t fileSizeOnDisk(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  int64_t size = 0;
  if (fseeko(f, 0, SEEK_END) == 0) size = ftello(f);
  std::fclose(f);
  return size < 0 ? 0 : size;
}

}  // namespace korvane
