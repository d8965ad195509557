#pragma once
// Spectral analysis and resynthesis aligned to the board's sample clock.
//
// FFT turns one audio signal into phase-vocoder frames: every hop it windows
// the last FFT-size samples, transforms them and writes per bin the magnitude
// and the estimated true frequency in Hz. iFFT turns such frames back into
// audio by phase accumulation, inverse transform, windowing and overlap-add.
// Both work in runs that start at cycle stamps that are whole multiples of
// the FFT size, so every spectral module of a board frames the signal at the
// same sample positions; both tick on the pre-clock list.

#include <atomic>
#include <memory>

#include "engine/clock_registration.h"
#include "model/clock_listener.h"
#include "model/fft.h"
#include "model/zimble.h"

namespace korvane {

// What FFT and iFFT share: the two parameters, the pre-clock registration,
// the transform object in use and its scratch buffer.
class SpectralModule : public Zimble, public ClockListener {
 public:
  SpectralModule();
  ~SpectralModule() override;

  void initialize() override;
  void preDSPInfoChanged() override;
  void dspSettingsChanged() override;
  void start() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void tick(uint64_t stamp, bool isPre) override;

  int windowType() const { return windowType_.load(std::memory_order_relaxed); }
  bool isRunning() const { return running_; }
  const FFTReal* transform() const { return fft_; }
  const ClockRegistration& registration() const { return registration_; }

 protected:
  // Clears the history (start, reset, disconnection, a missed cycle).
  virtual void clearHistory() = 0;
  // Stamp S of this cycle's tick: the run bookkeeping after reset and missed cycles.
  virtual void onTick(uint64_t stamp) = 0;
  virtual void allocateBuffers() = 0;
  virtual void freeBuffers() = 0;

  void takeTransform();
  // Leaves the clock list; derived destructors call it before freeing their buffers.
  void leaveClock() { registration_.detach(); }
  const float* window() const;

  uint32_t N_ = 0, H_ = 0, O_ = 1;
  FFTReal* fft_ = nullptr;  // not owned unless it is ownFFT_
  std::unique_ptr<FFTReal> ownFFT_;
  double* scratch_ = nullptr;
  bool armed_ = false;
  bool running_ = false;
  int64_t lastProcessed_ = 0;
  int64_t tickStamp_ = 0;
  std::atomic<int> windowType_{3};
  std::atomic<bool> resetPending_{false};

 private:
  // "Reset", kept for the pre-clock tick, which turns it off: a lookup in the parameter table
  // fails on the processing thread while another thread holds the parameter lock.
  Parameter* reset_ = nullptr;
  ClockRegistration registration_{this, ClockRegistration::List::Pre};
};

class FFT : public SpectralModule {
 public:
  static constexpr const char* kTypeId = "com.korvane.FFT";

  FFT();
  ~FFT() override;

  void process() override;
  void channelConnectionChanged(int side, uint32_t port, bool disconnected) override;

 protected:
  void clearHistory() override;
  void onTick(uint64_t stamp) override;
  void allocateBuffers() override;
  void freeBuffers() override;

 private:
  void analyseFrame(uint32_t frame);

  double* input_ = nullptr;
  double* windowed_ = nullptr;
  double* spectrum_ = nullptr;
  double* previousPhase_ = nullptr;
  uint32_t writePosition_ = 0;
  uint32_t frameCount_ = 0;
};

class iFFT : public SpectralModule {
 public:
  static constexpr const char* kTypeId = "com.korvane.iFFT";

  iFFT();
  ~iFFT() override;

  void process() override;
  void channelConnectionChanged(int side, uint32_t port, bool disconnected) override;

 protected:
  void clearHistory() override;
  void onTick(uint64_t stamp) override;
  void allocateBuffers() override;
  void freeBuffers() override;

 private:
  void synthesiseFrame(uint32_t frame);

  float* magnitudes_ = nullptr;
  float* frequencies_ = nullptr;
  double* phase_ = nullptr;
  double* spectrum_ = nullptr;
  double* time_ = nullptr;
  double* accumulator_ = nullptr;  // 2N
  double* ring_ = nullptr;
  uint32_t readPosition_ = 0;
  uint32_t writePosition_ = 0;
  uint32_t frameCount_ = 0;
  bool frameDue_ = false;
};

}  // namespace korvane
