#pragma once
// libsndfile, loaded at run time.
//
// The program carries no libsndfile header: the few types, commands and
// entry-point signatures it needs are declared here from the library's
// public binary interface. `Sndfile` is the table of the 33 entry points;
// every one must resolve or the library counts as absent.

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/singleton.h"

namespace korvane {

namespace sf {

using Count = int64_t;  // sf_count_t
struct File;            // SNDFILE, opaque

// SF_INFO: frames, samplerate, channels, format, sections, seekable (32 bytes
// with padding on 64-bit targets). The header record starts with this layout.
struct Info {
  Count frames;
  int32_t samplerate;
  int32_t channels;
  int32_t format;
  int32_t sections;
  int32_t seekable;
};
static_assert(sizeof(Info) == 32);

// SF_INSTRUMENT (272 bytes).
struct InstrumentLoop {
  int32_t mode;
  uint32_t start;
  uint32_t end;
  uint32_t count;
};
struct Instrument {
  int32_t gain;
  int8_t basenote, detune;
  int8_t velocityLow, velocityHigh;
  int8_t keyLow, keyHigh;
  int32_t loopCount;
  InstrumentLoop loops[16];
};
static_assert(sizeof(Instrument) == 272);

// SF_LOOP_INFO (44 bytes).
struct LoopInfo {
  int16_t timeSigNum;
  int16_t timeSigDen;
  int32_t loopMode;
  int32_t numBeats;
  float bpm;
  int32_t rootKey;
  int32_t future[6];
};
static_assert(sizeof(LoopInfo) == 44);

// SF_FORMAT_INFO.
struct FormatInfo {
  int32_t format;
  const char* name;
  const char* extension;
};

// SF_EMBED_FILE_INFO.
struct EmbedFileInfo {
  Count offset;
  Count length;
};

// Open modes.
constexpr int kRead = 0x10;
constexpr int kWrite = 0x20;
constexpr int kReadWrite = 0x30;

// Format words.
constexpr int kFormatWav = 0x010000;
constexpr int kFormatAiff = 0x020000;
constexpr int kFormatW64 = 0x0B0000;
constexpr int kFormatWavex = 0x130000;
constexpr int kFormatFlac = 0x170000;
constexpr int kFormatPcmS8 = 0x0001;
constexpr int kFormatPcm16 = 0x0002;
constexpr int kFormatPcm24 = 0x0003;
constexpr int kFormatPcm32 = 0x0004;
constexpr int kFormatPcmU8 = 0x0005;
constexpr int kFormatFloat = 0x0006;
constexpr int kFormatDouble = 0x0007;
constexpr int kSubMask = 0x0000FFFF;
constexpr int kTypeMask = 0x0FFF0000;

// Commands.
constexpr int kGetLibVersion = 0x1000;
constexpr int kGetLogInfo = 0x1001;
constexpr int kSetNormFloat = 0x1013;
constexpr int kGetFormatInfo = 0x1028;
constexpr int kGetFormatMajorCount = 0x1030;
constexpr int kGetFormatMajor = 0x1031;
constexpr int kSetUpdateHeaderAuto = 0x1061;
constexpr int kGetEmbedFileInfo = 0x10B0;
constexpr int kGetInstrument = 0x10D0;
constexpr int kSetInstrument = 0x10D1;
constexpr int kGetLoopInfo = 0x10E0;

// Loop modes of the instrument record.
constexpr int kLoopNone = 800;
constexpr int kLoopForward = 801;
constexpr int kLoopBackward = 802;
constexpr int kLoopAlternating = 803;

}  // namespace sf

// The 33 entry points, in the library's documented order.
struct SndfileEntries {
  sf::File* (*sf_open)(const char* path, int mode, sf::Info* info) = nullptr;
  sf::File* (*sf_open_fd)(int fd, int mode, sf::Info* info, int closeDesc) = nullptr;
  sf::File* (*sf_open_virtual)(void* virtualIo, int mode, sf::Info* info, void* user) = nullptr;
  int (*sf_error)(sf::File* file) = nullptr;
  const char* (*sf_strerror)(sf::File* file) = nullptr;
  const char* (*sf_error_number)(int errnum) = nullptr;
  int (*sf_perror)(sf::File* file) = nullptr;
  int (*sf_error_str)(sf::File* file, char* str, size_t len) = nullptr;
  int (*sf_command)(sf::File* file, int command, void* data, int datasize) = nullptr;
  int (*sf_format_check)(const sf::Info* info) = nullptr;
  sf::Count (*sf_seek)(sf::File* file, sf::Count frames, int whence) = nullptr;
  int (*sf_set_string)(sf::File* file, int strType, const char* str) = nullptr;
  const char* (*sf_get_string)(sf::File* file, int strType) = nullptr;
  sf::Count (*sf_read_raw)(sf::File* file, void* ptr, sf::Count bytes) = nullptr;
  sf::Count (*sf_write_raw)(sf::File* file, const void* ptr, sf::Count bytes) = nullptr;
  sf::Count (*sf_readf_short)(sf::File* file, int16_t* ptr, sf::Count frames) = nullptr;
  sf::Count (*sf_writef_short)(sf::File* file, const int16_t* ptr, sf::Count frames) = nullptr;
  sf::Count (*sf_readf_int)(sf::File* file, int32_t* ptr, sf::Count frames) = nullptr;
  sf::Count (*sf_writef_int)(sf::File* file, const int32_t* ptr, sf::Count frames) = nullptr;
  sf::Count (*sf_readf_float)(sf::File* file, float* ptr, sf::Count frames) = nullptr;
  sf::Count (*sf_writef_float)(sf::File* file, const float* ptr, sf::Count frames) = nullptr;
  sf::Count (*sf_readf_double)(sf::File* file, double* ptr, sf::Count frames) = nullptr;
  sf::Count (*sf_writef_double)(sf::File* file, const double* ptr, sf::Count frames) = nullptr;
  sf::Count (*sf_read_short)(sf::File* file, int16_t* ptr, sf::Count items) = nullptr;
  sf::Count (*sf_write_short)(sf::File* file, const int16_t* ptr, sf::Count items) = nullptr;
  sf::Count (*sf_read_int)(sf::File* file, int32_t* ptr, sf::Count items) = nullptr;
  sf::Count (*sf_write_int)(sf::File* file, const int32_t* ptr, sf::Count items) = nullptr;
  sf::Count (*sf_read_float)(sf::File* file, float* ptr, sf::Count items) = nullptr;
  sf::Count (*sf_write_float)(sf::File* file, const float* ptr, sf::Count items) = nullptr;
  sf::Count (*sf_read_double)(sf::File* file, double* ptr, sf::Count items) = nullptr;
  sf::Count (*sf_write_double)(sf::File* file, const double* ptr, sf::Count items) = nullptr;
  int (*sf_close)(sf::File* file) = nullptr;
  void (*sf_write_sync)(sf::File* file) = nullptr;
};

class Sndfile : public Singleton<Sndfile>, public SndfileEntries {
 public:
  Sndfile() = default;

  // Loads the library named by path (a file path or a soname) and resolves
  // every entry point. Only the first call does anything; later calls give
  // the first result again.
  bool load(const std::string& path);
  bool isLoaded() const { return loaded != 0; }

  // Clears the table so that the next load tries again (the library itself
  // is never unloaded).
  void reset();

  uint8_t notYetTried = 1;
  uint8_t loaded = 0;

  // The entry-point names in table order.
  static const char* const kEntryNames[33];
};

// The soname loaded when start-up names no other library.
inline constexpr const char* kDefaultSndfileLibrary = "libsndfile.so.1";

}  // namespace korvane
