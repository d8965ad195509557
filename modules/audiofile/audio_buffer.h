#pragma once
// The Audio Buffer: a stereo block recorder and looper of five seconds. In Capture mode each
// engine block goes into the next slot of a ring of block slots and passes through; in
// Playback mode the ring plays back block by block; in Bypass mode the input only passes
// through. Every mode applies "Playback Amplitude" with a linear glide across each block.
// "Recording" writes the left channel of the slots as they pass to the "File" path (one mono
// file, from the block after the request to the end of the ring); a finished file is handed
// to the GUI thread (context event 6), which loads it into the media pool.
//
// Threads: the slots belong to the processing thread. "Clear Buffer", "Recording" off and the
// glide restart after a full parameter update are posted as request bits that the processing
// thread takes at the start of its next block; the mode, size, bit depth and start request are
// atomics it reads there. The slots are allocated, zeroed, while audio is stopped (initialize,
// dspSettingsChanged). The recording file belongs to the non-GUI idle tick: the processing thread
// copies the recorded blocks into a take ring of five seconds and states the take's progress in
// one atomic word; the tick opens the file, writes what the ring holds, and at the take's end
// closes it and offers it to the media pool. The processing thread never touches the disk.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "model/gui_timer.h"
#include "model/handoff.h"
#include "model/idle_registration.h"
#include "model/zimble.h"

namespace korvane {

class KxAudioFile;

class AudioBuffer : public Zimble, public NonGuiIdleListener {
 public:
  enum ParameterId : int32_t {
    kBufferMode = 0,
    kBufferSize = 1,
    kBitDepth = 2,
    kFile = 3,
    kRecording = 4,
    kPlaybackAmplitude = 5,
    kClearBuffer = 6,
  };
  enum Mode : int32_t { kBypass = 0, kCapture = 1, kPlayback = 2, kNoMode = 3 };

  AudioBuffer();
  ~AudioBuffer() override;

  void initialize() override;
  void dspSettingsChanged() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void onNonGuiIdle() override;

  // The slot count M of five seconds and the active count A that "Buffer Size" chooses.
  int32_t slotCount() const { return slotCount_; }
  int32_t activeSlots() const;
  int32_t slotIndex() const { return slotIndex_; }
  // A take is being recorded (its blocks still go to the file).
  bool isRecordingFileOpen() const {
    const int32_t state = take_.load(std::memory_order_acquire);
    return state == kTakeOpening || state == kTakeOpen;
  }
  int32_t bitDepth() const { return bitDepth_.load(std::memory_order_relaxed); }

 private:
  enum Request : uint32_t { kRequestClear = 1, kRequestStop = 2, kRequestFadeIn = 4 };
  // The take's progress. The processing thread starts a take (none -> opening) and ends it
  // (opening or open -> ended); the idle tick opens its file (opening -> open, or -> failed when
  // it cannot) and finishes it (ended -> none); the processing thread gives up a failed take
  // (failed -> none).
  enum TakeState : int32_t { kNoTake, kTakeOpening, kTakeOpen, kTakeEnded, kTakeFailed };
  void postRequest(uint32_t bits);
  uint32_t takeRequests();
  void allocateSlots();
  void freeSlots();
  void startTake();
  void endTake();
  void writeTakeBlock(const double* block);
  // Idle tick (or while audio is stopped), under takeLock_.
  void serviceTake(bool finishing);
  bool drainTake();
  void failTake();
  void finishTake(bool offerToPool);
  double* leftSlot(int32_t k) const { return left_ + int64_t(k) * blockSize_; }
  double* rightSlot(int32_t k) const { return right_ + int64_t(k) * blockSize_; }

  double currentGain_ = 0.0;
  std::atomic<int32_t> bitDepth_{16};
  int32_t slotCount_ = 0;
  std::atomic<double> bufferSeconds_{5.0};
  int32_t slotIndex_ = 0;
  int32_t blockSize_ = 0;
  std::atomic<bool> recordRequested_{false};
  std::atomic<bool> hasFile_{false};
  // The take: a ring of takeFrames_ frames the processing thread fills; produced_ frames so far
  // (published with release). Its bit depth and rate are set before the take starts.
  std::atomic<int32_t> take_{kNoTake};
  std::atomic<uint64_t> produced_{0};
  double* takeRing_ = nullptr;
  uint64_t takeFrames_ = 0;
  int32_t takeBits_ = 16;
  int32_t takeRate_ = 0;
  // The idle side of the take: its file and how many frames it holds.
  std::mutex takeLock_;
  std::unique_ptr<KxAudioFile> recording_;
  uint64_t written_ = 0;
  double* left_ = nullptr;
  double* right_ = nullptr;
  std::atomic<int32_t> mode_{kNoMode};
  int32_t previousMode_ = kNoMode;
  Parameter* amplitude_ = nullptr;
  Parameter* recordingParameter_ = nullptr;
  HandOffQueue<uint32_t, 16> requests_;
  IdleRegistration idle_{nullptr, this};
};

}  // namespace korvane
