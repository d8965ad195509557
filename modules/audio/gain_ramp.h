#pragma once
// The ramped gain every mixing module shares, and the block kernels of its steady state.
//
// A GainRamp is a set of gain factors that move together: when a change is requested, every
// factor moves linearly from the value in use to its new target over the ramp length
// (ceil(sample rate * 256 / 44100) samples, 256 at 44100 Hz). A change that arrives during a
// ramp restarts a full-length ramp from the values reached; a ramp always ends exactly on its
// targets. All factors start at 0, so a new module fades in.
//
// Threads: setTarget and requestRestart may be called from any thread (GUI, OSC, links, the
// processing thread itself); they only store atomics. Everything else belongs to the thread
// that processes the module. The requested targets are copied into the ramp's own targets when
// the processing thread takes up the restart at the start of a block, so a change made while a
// block runs is applied, through a ramp, from the next block on.
//
// Typical block:
//   uint32_t n = ramp.beginBlock(blockSize);   // ramped samples at the start of the block
//   for (s = 0; s < n; ++s) { use ramp.current(i)...; ramp.step(); }
//   ramp.endBlock();                           // snaps to the targets when the ramp is over
//   for (s = n; s < blockSize; ++s) { use ramp.current(i) (now constant) }

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>

namespace korvane {

class DSPInfo;

// ceil(sampleRate * 256 / 44100), at least 1 (256 at 44100, 279 at 48000, 128 at 22050).
uint32_t gainRampLength(double sampleRate);

class GainRamp {
 public:
  explicit GainRamp(size_t factors = 1);
  ~GainRamp();
  GainRamp(const GainRamp&) = delete;
  GainRamp& operator=(const GainRamp&) = delete;

  // Reallocates for another number of factors, everything zeroed. Not on the processing thread.
  void resize(size_t factors);
  size_t size() const { return count_; }

  // ---- any thread ----
  // The target factor i moves to at the next restart.
  void setTarget(size_t i, double value) { requested_[i].store(value, std::memory_order_relaxed); }
  double requestedTarget(size_t i) const { return requested_[i].load(std::memory_order_relaxed); }
  // Asks for a full-length ramp to the requested targets from the next block on.
  void requestRestart() { restart_.store(true, std::memory_order_release); }
  bool restartPending() const { return restart_.load(std::memory_order_acquire); }

  // ---- processing thread ----
  // Current, targets, increments and the running ramp to 0 (a pending restart is kept).
  void reset();
  // New ramp length (at least 1) for ramps started from now on. With cutRunning a running ramp
  // is cut short: the next block ends it on its targets unless a restart is pending; without
  // it a running ramp keeps its remaining samples and increments.
  void setLength(uint32_t samples, bool cutRunning = true);
  void setLengthFor(double sampleRate, bool cutRunning = true) {
    setLength(gainRampLength(sampleRate), cutRunning);
  }
  uint32_t length() const { return length_; }
  // Drops a pending restart without applying it.
  void dropRestart() { restart_.store(false, std::memory_order_relaxed); }

  // Start of a block of blockSize samples (1 for the one-value path). When a restart is pending
  // the requested targets are copied, refresh(targets) may then overwrite them (for factors
  // the module derives itself), and a full-length ramp starts from the current values. A ramp
  // found with no samples left ends on its targets. Answers the number of samples at the start
  // of the block that ramp: call step() after each of them, then endBlock().
  template <typename Refresh>
  uint32_t beginBlock(uint32_t blockSize, Refresh&& refresh) {
    // A plain load first: the exchange is a locked instruction, and most blocks find nothing.
    if (restart_.load(std::memory_order_relaxed) &&
        restart_.exchange(false, std::memory_order_acquire)) {
      for (size_t i = 0; i < count_; ++i)
        target_[i] = requested_[i].load(std::memory_order_relaxed);
      refresh(target_);
      start();
    }
    return take(blockSize);
  }
  uint32_t beginBlock(uint32_t blockSize) {
    return beginBlock(blockSize, [](double*) {});
  }
  // Advances every factor by its increment (one ramped sample done).
  void step() {
    for (size_t i = 0; i < count_; ++i) current_[i] += increment_[i];
  }
  // step() `samples` times over (the same additions, so the same values), for loops that walk
  // a factor's ramp themselves.
  void advance(uint32_t samples) {
    for (size_t i = 0; i < count_; ++i) {
      double value = current_[i];
      const double inc = increment_[i];
      for (uint32_t s = 0; s < samples; ++s) value += inc;
      current_[i] = value;
    }
  }
  // After the ramped samples of the block: when the ramp has no samples left, every factor is
  // set exactly to its target, the increments to 0 and the ramp stops.
  void endBlock() {
    if (running_ && remaining_ == 0) finish();
  }

  bool running() const { return running_; }
  uint32_t remaining() const { return remaining_; }
  double current(size_t i) const { return current_[i]; }
  double target(size_t i) const { return target_[i]; }
  double increment(size_t i) const { return increment_[i]; }
  // 32-byte aligned arrays of size() doubles.
  const double* currents() const { return current_; }
  const double* targets() const { return target_; }
  // Sets factor i at once (current and target), without a ramp.
  void jumpTo(size_t i, double value);

 private:
  void start();
  uint32_t take(uint32_t blockSize);
  void finish();
  void release();

  size_t count_ = 0;
  double* current_ = nullptr;
  double* target_ = nullptr;
  double* increment_ = nullptr;
  std::unique_ptr<std::atomic<double>[]> requested_;
  std::atomic<bool> restart_{false};
  uint32_t length_ = 256;
  uint32_t remaining_ = 0;
  bool running_ = false;
};

// ---- block kernels ----
// Each kernel has a plain loop and a four-wide one; both give the same bits (same operations in
// the same order, no fused multiply-add). The four-wide loop runs only when vectorPathAllowed
// says so.

// Process-wide switch over the four-wide loops (on by default); tests force the plain loops.
void setVectorKernelsEnabled(bool enabled);
bool vectorKernelsEnabled();

inline bool isAligned32(const void* p) {
  return p != nullptr && (reinterpret_cast<uintptr_t>(p) & 31u) == 0;
}

// True when the DSP configuration offers the vector path, the switch is on, n is a multiple of
// 4 and every buffer given starts on a 32-byte boundary.
bool vectorPathAllowed(const DSPInfo* dsp, uint32_t n, std::initializer_list<const void*> buffers);

// out[s] = in[s] * gain.
void scaleBlock(const double* in, double* out, double gain, uint32_t n, bool vector);
// out[s] += in[s] * gain.
void accumulateScaled(const double* in, double* out, double gain, uint32_t n, bool vector);
// out[s] *= gain.
void scaleInPlace(double* out, double gain, uint32_t n, bool vector);
// out[s] = (in[s] * a) * b, or out[s] += (in[s] * a) * b when accumulate is set: one strip of a
// panned mix (pan factor a, strip gain b).
void panAccumulate(const double* in, double* out, double a, double b, uint32_t n, bool accumulate,
                   bool vector);

}  // namespace korvane
