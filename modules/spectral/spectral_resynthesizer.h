#pragma once
// Spectral Resynthesizer: turns phase-vocoder frames (per bin a frequency in Hz and a magnitude)
// back into audio with a bank of table-lookup oscillators, one per bin, run over a whole analysis
// frame, weighted with an analysis window and overlap-added at the engine's hop.
//
// It ticks on the pre-clock list and starts at a cycle whose stamp is a multiple of the FFT size,
// so its frames line up with those of the FFT module; it resets as soon as it is not pulled for
// a cycle. Oscillator phases and increments are 16-bit: a phase wraps by integer overflow and an
// increment is the low 16 bits of the rounded frequency times 65536 / sample rate, so frequencies
// at or above the Nyquist frequency and negative ones wrap. Each frame's oscillators start where
// the previous frame's stood one hop into it, so overlapping frames add in phase.

#include <atomic>
#include <cstdint>

#include "engine/clock_registration.h"
#include "model/clock_listener.h"
#include "model/zimble.h"

namespace korvane {

class SpectralResynthesizer : public Zimble, public ClockListener {
 public:
  static constexpr const char* kTypeId = "com.korvane.SpectralResynthesizer";
  static constexpr int32_t kWaveType = 0;
  static constexpr int32_t kWindowType = 1;
  // Bins at or below this magnitude (compared in double precision) stay silent.
  static constexpr double kSilentMagnitude = 4e-5;

  SpectralResynthesizer();
  ~SpectralResynthesizer() override;

  void dspSettingsChanged() override;
  void process() override;
  void start() override;
  void preDSPInfoChanged() override;
  void initialize() override;
  void channelConnectionChanged(int side, uint32_t port, bool disconnected) override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void tick(uint64_t stamp, bool isPre) override;

  // Inspection for tests and editors.
  bool isRunning() const { return running_; }
  uint32_t readIndex() const { return readIndex_; }
  int16_t increment(uint32_t bin) const { return increments_[bin]; }
  uint16_t phase(uint32_t bin) const { return phases_[bin]; }
  const ClockRegistration& registration() const { return registration_; }

  // One frame of N samples into frame (zeroed first): each bin above the silence threshold runs
  // its oscillator over N samples from its phase and keeps the phase it reached after one hop.
  // Exposed for the benchmark.
  void synthesizeFrame(const float* magnitudes, const float* frequencies, double* frame);

 private:
  void allocateBuffers();
  void freeBuffers();
  // False when an allocation failed: the module then plays silence.
  bool buffersReady() const;
  void resetState();
  void synthesizeFrames();

  uint32_t N_ = 0, bins_ = 0, hop_ = 1, overlap_ = 1;
  std::atomic<int32_t> waveType_{0};
  std::atomic<int32_t> windowType_{3};
  uint16_t* phases_ = nullptr;
  int16_t* increments_ = nullptr;
  uint32_t* activeBins_ = nullptr;  // the bins above the threshold in this frame
  float* frequencyCopy_ = nullptr;
  float* magnitudeCopy_ = nullptr;
  double* frame_ = nullptr;
  double* accumulator_ = nullptr;  // 2N, only the lower N ever added to
  double* ring_ = nullptr;
  uint32_t writeIndex_ = 0, frameCounter_ = 0, readIndex_ = 0;
  bool running_ = false, syncedThisCycle_ = false, frameDue_ = false;
  uint64_t tickStamp_ = 0;
  uint64_t lastProcessed_ = 0;
  ClockRegistration registration_{this, ClockRegistration::List::Pre};
};

}  // namespace korvane
