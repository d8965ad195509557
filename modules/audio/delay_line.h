#pragma once
// Fractional delay of an audio signal, read with one of six interpolations
// from a power-of-two ring (DelayBuffer). "com.korvane.DelayLine" takes the
// delay per sample from an input (in samples); "com.korvane.DelayLine2" from
// its "Delay time in ms" parameter. A trigger input clears the memory, at once
// or on the next non-GUI idle tick under the module's lock.
//
// The processing thread never allocates: a delay longer than the ring asks
// for a larger ring, which the idle tick prepares and the next block takes
// (silent, as a grown ring always is); until then the delay is held inside
// the ring in use. Delays are bounded to kMaxDelay samples and a delay that
// is not a number counts as 0. The ring exists from construction to
// destruction, also after stop.

#include <atomic>
#include <memory>

#include "model/delay_buffer.h"
#include "model/gui_timer.h"
#include "model/zimble.h"
#include "runtime/threads.h"

namespace korvane {

class DelayLine : public Zimble, public NonGuiIdleListener {
 public:
  static constexpr uint32_t kMaxDelay = 4194304;
  enum Interpolation : int {
    kTruncation = 0,
    kRounding = 1,
    kLinear = 2,
    kSpline4 = 3,
    kHermite4 = 4,
    kSpline6 = 5,
  };

  explicit DelayLine(int kind = 0);
  ~DelayLine() override;

  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void initialize() override;
  void start() override;
  void stop() override;
  void dspSettingsChanged() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  // Non-GUI idle: a pending clear, and a larger ring the processing asked for.
  void onNonGuiIdle() override;

  int kind() const { return kind_; }
  bool clearPending() const { return clearPending_.load(std::memory_order_acquire); }
  uint32_t bufferSize() const { return buffer_ ? buffer_->size : 0; }
  double delaySamples() const { return delaySamples_.load(std::memory_order_relaxed); }
  Mutex& lock() { return lock_; }

  // The interpolated read of the sample delayed by e + t samples; `written`
  // is the write index of the sample just written (delay 0).
  static double interpolate(int interpolation, const DelayBuffer& ring, uint32_t written, int64_t e,
                            double t) {
    return interpolate(interpolation, ring.samples, ring.mask, written, e, t);
  }
  // The same read on any power-of-two ring of mask + 1 samples.
  static double interpolate(int interpolation, const double* samples, uint32_t mask,
                            uint32_t written, int64_t e, double t);

 private:
  // One sample: clear trigger, write, read. False when the ring could not be used.
  double step(double input, double delay, double trigger, bool minimums, bool oneValue);
  void ensureBuffer();
  void recomputeDelay();

  const int kind_;
  std::unique_ptr<DelayBuffer> buffer_;
  std::atomic<int> interpolation_{kTruncation};
  std::atomic<bool> immediate_{false};
  std::atomic<bool> clearPending_{false};
  std::atomic<double> delaySamples_{0.0};
  Mutex lock_{"ZDL"};
  ZimbleContext* idleContext_ = nullptr;
};

}  // namespace korvane
