#pragma once
// The real FFT shared by the spectral modules, and the frame clock that keeps
// all spectral modules of a board on the same FFT hop.
//
// FFTReal transforms N real points (N a power of two) into the spectrum
// layout
//   f[0]            Re X[0]
//   f[k]            Re X[k]        1 <= k < N/2
//   f[N/2]          Re X[N/2]
//   f[N/2 + k]      -Im X[k]       1 <= k < N/2
// with X[k] = sum x[n] e^(-2 pi i k n / N), unscaled. The imaginary parts are
// stored negated: the usual phase of bin k is atan2(-f[N/2 + k], f[k]).
// The inverse takes the same layout and gives N times the signal.
//
// All tables are built by the constructor; the transforms allocate nothing
// and read the tables without locks, so one object serves any number of
// threads at once, each call bringing its own scratch buffer.

#include <atomic>
#include <cstdint>
#include <vector>

#include "model/clock_listener.h"
#include "runtime/threads.h"
#include "runtime/ticked_list.h"

namespace korvane {

struct FFTTablesDouble;
struct FFTTablesFloat;

class FFTReal {
 public:
  // n should be a power of two; any other value is logged and the largest
  // power of two below it is used, so no transform reads past n points.
  explicit FFTReal(int32_t n);
  virtual ~FFTReal();
  FFTReal(const FFTReal&) = delete;
  FFTReal& operator=(const FFTReal&) = delete;

  // Forward transform of x[N] into f[N]; x is not modified unless it is f
  // (in place, which needs the scratch). scratch must not overlap f or x; it
  // may be null when allocScratch gives null.
  void doFFT(double* f, const double* x, double* scratch) const;
  void doFFT(float* f, const float* x, float* scratch) const;
  // Inverse of f[N] into x[N], unnormalised; f is not modified unless it is
  // x. Needs the scratch from N = 8 on; without it x is set to zero.
  void doIFFT(const double* f, double* x, double* scratch) const;
  void doIFFT(const float* f, float* x, float* scratch) const;
  // x[i] *= 1 / N.
  void rescale(double* x) const;
  void rescale(float* x) const;

  // A 32-byte aligned, uninitialised scratch buffer of N values, or null for
  // N below 8 where none is needed. Free with alignedFreeIfSet.
  double* allocScratchDouble() const;
  float* allocScratchFloat() const;
  double* reallocScratchDouble(double* old) const;
  float* reallocScratchFloat(float* old) const;

  int32_t getLength() const { return requestedLength_; }
  // The size transformed (equal to getLength for a power of two).
  int32_t transformLength() const { return length_; }
  int32_t bitCount() const { return bitCount_; }
  // Rebuilds every table from the requested length. Not while transforming.
  void rebuild();

  // Objects built afterwards use the baseline kernels even where AVX2 is
  // available (to check one against the other).
  static void forceBaselineKernels(bool force);
  // Whether this object runs the AVX2 kernels.
  bool usesAvx2() const;

 private:
  void build();
  void release();

  int32_t length_ = 1;
  int32_t bitCount_ = 0;
  int32_t requestedLength_ = 1;
  FFTTablesDouble* tablesDouble_ = nullptr;
  FFTTablesFloat* tablesFloat_ = nullptr;
};

// A spectral module that changes its settings on the board's FFT frame clock.
class FFTSyncListener {
 public:
  virtual ~FFTSyncListener() = default;
  virtual void frameTick(uint64_t stamp) = 0;
};

// Counts processing blocks and ticks its listeners each time one FFT hop
// (FFT size / overlap samples) has passed. Registered as a post-clock
// listener, so tick runs on the cycle's thread; listeners are added and
// removed on the GUI thread. The tick walks them without a lock; a removal
// waits for a tick in progress.
class FFTSync : public ClockListener {
 public:
  FFTSync(int32_t fftSize, int32_t overlap, int32_t blockSize);
  ~FFTSync() override;

  void tick(uint64_t stamp, bool isPre) override;

  void reset(int32_t fftSize, int32_t overlap, int32_t blockSize);
  // Null is ignored; no duplicate check.
  void addListener(FFTSyncListener* listener);
  // Removes the first entry equal to listener; false for null or absent.
  bool removeListener(FFTSyncListener* listener);

  int32_t blocksPerFrame() const { return blocksPerFrame_.load(std::memory_order_relaxed); }

  // Blocks per hop: ceil(fftSize / overlap / blockSize), at least 1.
  static int32_t computeBlocksPerFrame(int32_t fftSize, int32_t overlap, int32_t blockSize);

 private:
  TickedList<FFTSyncListener> listeners_{"FFTS"};
  // Written by tick on the cycle's thread (and by reset while audio is
  // stopped); atomics only so that the two never race.
  std::atomic<int32_t> blockCount_{0};
  std::atomic<int32_t> blocksPerFrame_{1};
};

}  // namespace korvane
