#pragma once
// Recording audio into a file without letting the processing thread wait
// for the disk: interleaved 32-bit float samples are gathered into large
// write requests (2 seconds each) that the streamer writes on its thread.
// Offline rendering writes directly instead, after every queued request of
// the file has been written, so the order of the samples is kept.

#include <atomic>
#include <cstdint>
#include <string>

#include "media/streamer.h"

namespace korvane {

// File-format codes of the recorder: 0 WAV (or WAVEX by the WAV mode),
// 1 AIFF, 2 FLAC, 3 W64.
enum AudioFileFormatCode : int { kFileWav = 0, kFileAiff = 1, kFileFlac = 2, kFileW64 = 3 };

// The code for a path's extension ("aif"/"aiff" 1, "flac" 2, "w64" 3, else 0).
int audioFileFormatForPath(const std::string& path);

// The header format word for a code, WAV mode (0 WAV, 1 WAVEX unless below
// 24 bits with fewer than 3 channels, 2 always WAVEX), bits and channels;
// FLAC writes 32 bits as 24. Bits other than 16, 24, 32 add no encoding.
int recordingFormatWord(int fileFormat, int wavMode, int bits, int channels);

class StreamedAudioFileWrite : public AudioFile {
 public:
  static constexpr int kSecondsPerRequest = 2;

  // Opens path for writing (for reading and writing when appending, placed
  // after the last frame). Throws AudioFileException
  // "Can not open file for writing : <path>" when it cannot.
  static StreamedAudioFileWrite* create(const std::string& path, int fileFormat, int wavMode,
                                        unsigned sampleRate, int bits, unsigned channels,
                                        bool append);
  StreamedAudioFileWrite(const std::string& path, int fileFormat, int wavMode, unsigned sampleRate,
                         int bits, unsigned channels, int secondsPerRequest, bool append);
  ~StreamedAudioFileWrite() override;

  // Appends count interleaved samples (processing thread). With direct the
  // samples are written at once on the calling thread.
  void write(const float* samples, uint32_t count, bool direct);
  // Bytes in the file so far (0 without a handle).
  uint64_t fileLength();

  // A write came up short or samples had to be dropped: the recording is
  // incomplete. Set from the streamer thread, read by the recorder.
  bool hasWriteError() const { return writeError_.load(std::memory_order_acquire); }
  uint64_t droppedSamples() const { return dropped_.load(std::memory_order_relaxed); }

  void processRequest(IORequest* request) override;
  void flushPending() override;
  void freeBuffers() override {}

  // Requests kept ready for the writing thread, so that a hand-in on a processing thread never
  // allocates: enough for the streamer thread to lag a few requests behind.
  static constexpr int kSpareRequests = 3;
  // Fills the empty spare slots (never on a processing thread): at opening and on the streamer
  // thread after each write.
  void refillSpares();

 private:
  // The next request to fill: a spare when one is ready, else one from the pool.
  IORequest* nextRequest();
  void handIn();
  void writeNow(const float* samples, uint32_t count);
  void drop(uint32_t count);

  IORequest* current_ = nullptr;
  uint64_t fill_ = 0;
  std::atomic<IORequest*> spares_[kSpareRequests] = {};
  std::atomic<bool> writeError_{false};
  std::atomic<uint64_t> dropped_{0};
  bool dropLogged_ = false;
};

}  // namespace korvane
