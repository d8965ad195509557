#pragma once
// The two audio-file back ends behind one handle: libsndfile (read and
// write) and KVAF, the maker's read-only audio-format library. Both are
// loaded at run time by name; either may be missing and every caller copes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/sndfile_library.h"
#include "runtime/singleton.h"

namespace korvane {

// One loop of the header record (32 bytes).
struct AudioFileLoop {
  uint64_t start;
  uint64_t end;
  uint64_t playCount;
  uint8_t mode;  // 0 none, 1 forward, 2 backward, 3 alternating
  uint8_t padding[7];
};
static_assert(sizeof(AudioFileLoop) == 32);

// The 832-byte header record an open fills. Its first 28 bytes are
// libsndfile's SF_INFO; the whole record is handed to KVAF's Open.
struct AudioFileHeader {
  int64_t frames;
  int32_t sampleRate;
  int32_t channels;
  int32_t format;  // major type in the high 16 bits, encoding in the low 16
  int32_t sections;
  int32_t seekable;
  uint8_t reserved0[37];
  uint8_t baseNote;
  int8_t detune;
  uint8_t keyLow;
  uint8_t keyHigh;
  uint8_t velocityLow;
  uint8_t velocityHigh;
  uint8_t loopCount;
  int32_t gain;
  uint8_t reserved1[244];
  AudioFileLoop loops[8];
  char formatDescription[256];

  static constexpr int kMaxLoops = 16;

  void clear();
  int subtype() const { return format & sf::kSubMask; }
  int majorType() const { return format & sf::kTypeMask; }
  // Loop entry i below kMaxLoops; entries 8 to 15 lie over the format
  // description.
  AudioFileLoop& loop(int i);
  const AudioFileLoop& loop(int i) const;
};
static_assert(sizeof(AudioFileHeader) == 832);
static_assert(offsetof(AudioFileHeader, seekable) == 24);
static_assert(offsetof(AudioFileHeader, baseNote) == 65);
static_assert(offsetof(AudioFileHeader, loopCount) == 71);
static_assert(offsetof(AudioFileHeader, gain) == 72);
static_assert(offsetof(AudioFileHeader, loops) == 320);
static_assert(offsetof(AudioFileHeader, formatDescription) == 576);

// Loop and tempo information of a file (libsndfile's loop-info chunk).
struct HandleLoopInfo {
  int16_t timeSigNumerator = 0;
  int16_t timeSigDenominator = 0;
  int32_t loopMode = 0;
  int32_t beats = 0;
  float bpm = 0.0f;
  int32_t rootKey = 0;
};

// Open modes of OpenHeader.
constexpr int kOpenRead = 1;
constexpr int kOpenWrite = 2;
constexpr int kOpenReadWrite = 3;
constexpr int kOpenStreamRead = 0x10001;

// One open file of either back end. Operations a back end lacks give 0
// (false, null) and do nothing.
struct AudioFileHandle {
  static constexpr int32_t kSndfile = 1000;
  static constexpr int32_t kKvaf = 2000;

  int32_t kind = 0;
  uint64_t libraryHandle = 0;

  int64_t seek(int64_t frames, int whence);
  int64_t readShortFrames(int16_t* buffer, int64_t frames);
  int64_t readFloatFrames(float* buffer, int64_t frames);
  int64_t readDoubleFrames(double* buffer, int64_t frames);
  int64_t writeFloatFrames(const float* frames, int64_t count);
  int64_t writeDoubleFrames(const double* frames, int64_t count);
  // Counts samples, not frames.
  int64_t writeFloatSamples(const float* samples, int64_t count);
  bool getLoopInfo(HandleLoopInfo& out);
  void setNormalizeFloat(bool on);
  int command(int command, void* data, int size);
  // The library's words for the file's last error; empty when it reports none, and for KVAF
  // handles.
  std::string errorText();
  bool isKVAF() const { return kind == kKvaf; }

  sf::File* sndfileFile() const { return reinterpret_cast<sf::File*>(libraryHandle); }
};

// KVAF's entry points as the program calls them.
struct KvafEntries {
  uint64_t (*Open)(const char16_t* path, AudioFileHeader* header, uint32_t mode) = nullptr;
  uint8_t (*Close)(uint64_t handle) = nullptr;
  int64_t (*Seek)(uint64_t handle, int64_t frame, int32_t whence) = nullptr;
  int64_t (*Reads)(uint64_t handle, int16_t* buffer, int64_t frames) = nullptr;
  int64_t (*Readi)(uint64_t handle, int32_t* buffer, int64_t frames) = nullptr;
  int64_t (*Readf)(uint64_t handle, float* buffer, int64_t frames) = nullptr;
  int64_t (*Readd)(uint64_t handle, double* buffer, int64_t frames) = nullptr;
  void (*GetFormatInfo)(uint64_t handle, char* description) = nullptr;
  void (*SetLogCallback)(void (*callback)(const char* text, int level)) = nullptr;

  static const char* const kEntryNames[9];
};

// The library name KVAF is looked for by when start-up names none.
inline constexpr const char* kDefaultKvafLibrary = "libkvaf.so";

namespace KVAF {

class Factory : public Singleton<Factory> {
 public:
  Factory() = default;
  ~Factory() override;

  // Loads both libraries; true when at least one is usable.
  bool load(const std::string& kvafPath, const std::string& sndfilePath);
  // Closes the back-end file and deletes the handle; false for null.
  bool close(AudioFileHandle* handle);
  // sf_command with no file; nothing when libsndfile is not loaded.
  int libraryCommand(int command, void* data, int size);

  void* kvafModule = nullptr;
  bool kvafAvailable = false;
  bool sndfileAvailable = false;
};

}  // namespace KVAF

// The process-wide KVAF table (empty until the factory loads it).
KvafEntries& kvafEntries();

// Opens path (UTF-8) with the first back end that accepts it and fills the
// header (which it clears first only where the caller asked for it: callers
// zero the record). Null on failure, after the log lines.
AudioFileHandle* OpenHeader(const std::string& path, AudioFileHeader* header, int mode);
// Why the calling thread's last OpenHeader returned null, as the library words it; empty after
// a successful open.
const std::string& lastOpenFailure();

// KVAF's log sink: level 0 information, 3 error, others ignored.
void kvafLogCallback(const char* text, int level);

// UTF-8 to UTF-16 into at most 520 units, terminator included; empty when
// the path is longer or not valid UTF-8.
std::u16string utf8ToWide(const std::string& path);

}  // namespace korvane
