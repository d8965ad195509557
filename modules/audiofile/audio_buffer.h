#pragma once
// The Audio Buffer: a stereo block recorder and looper of five seconds. In Capture mode each
// engine block goes into the next slot of a ring of block slots and passes through; in
// Playback mode the ring plays back block by block; in Bypass mode the input only passes
// through. Every mode applies "Playback Amplitude" with a linear glide across each block.
// "Recording" writes the left channel of the slots as they pass to the "File" path (one mono
// file, from the block after the request to the end of the ring); a finished file is handed
// to the GUI thread (context event 6), which loads it into the media pool.
//
// Threads: the slots and the recording file belong to the processing thread. "Clear Buffer",
// "Recording" off and the glide restart after a full parameter update are posted as request
// bits that the processing thread takes at the start of its next block; the mode, size, bit
// depth and start request are atomics it reads there. The slots are allocated, zeroed, while
// audio is stopped (initialize, dspSettingsChanged).

#include <atomic>
#include <cstdint>
#include <memory>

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
  void onNonGuiIdle() override {}

  // The slot count M of five seconds and the active count A that "Buffer Size" chooses.
  int32_t slotCount() const { return slotCount_; }
  int32_t activeSlots() const;
  int32_t slotIndex() const { return slotIndex_; }
  bool isRecordingFileOpen() const { return fileOpen_.load(std::memory_order_acquire); }
  int32_t bitDepth() const { return bitDepth_.load(std::memory_order_relaxed); }

 private:
  enum Request : uint32_t { kRequestClear = 1, kRequestStop = 2, kRequestFadeIn = 4 };
  void postRequest(uint32_t bits);
  uint32_t takeRequests();
  void allocateSlots();
  void freeSlots();
  void createRecordingFile();
  void endRecording();
  double* leftSlot(int32_t k) const { return left_ + int64_t(k) * blockSize_; }
  double* rightSlot(int32_t k) const { return right_ + int64_t(k) * blockSize_; }

  double currentGain_ = 0.0;
  std::unique_ptr<KxAudioFile> recording_;
  std::atomic<int32_t> bitDepth_{16};
  int32_t slotCount_ = 0;
  std::atomic<double> bufferSeconds_{5.0};
  int32_t slotIndex_ = 0;
  int32_t blockSize_ = 0;
  std::atomic<bool> fileOpen_{false};
  std::atomic<bool> recordRequested_{false};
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
