#pragma once
// The sample memory of the Basic Audio Buffers: C channels of K usable samples each, every channel
// followed by seven guard samples that repeat its first seven, so that interpolated reads just
// past the end continue at the start without a wrap test per sample. The channels lie in one
// 32-byte aligned block of C x (K + 7) 64-bit floats; a new block is zero-filled.
//
// The six interpolated reads are the buffers' own (the Delay Line reads its ring with other
// expressions).

#include <cstddef>
#include <cstdint>

namespace korvane {

inline constexpr int32_t kBufferGuardSamples = 7;

class BufferSampleMemory {
 public:
  BufferSampleMemory() = default;
  ~BufferSampleMemory() { release(); }
  BufferSampleMemory(const BufferSampleMemory&) = delete;
  BufferSampleMemory& operator=(const BufferSampleMemory&) = delete;

  // Replaces the block by a zeroed one of `channels` x (samples + 7); false (and no block) when
  // the memory cannot be had. Large blocks come zeroed from the system without being touched.
  bool allocate(uint32_t channels, int64_t samples);
  void release();

  bool empty() const { return base_ == nullptr; }
  uint32_t channelCount() const { return channels_; }
  int64_t stride() const { return stride_; }  // allocated samples + 7
  double* channel(uint32_t j) const { return base_ + size_t(j) * size_t(stride_); }
  // Zeroes every channel's stride entries.
  void zero();

 private:
  void* raw_ = nullptr;
  double* base_ = nullptr;
  uint32_t channels_ = 0;
  int64_t stride_ = 0;
};

// Entry k of a guarded channel of n usable samples; k <= 6 also writes its guard copy n + k.
inline void writeGuardedSample(double* b, int64_t n, int64_t k, double v) {
  b[k] = v;
  if (k < kBufferGuardSamples) b[n + k] = v;
}

// The interpolated read of a guarded channel at x (0 <= x < usable samples) in one of the six
// modes (0 truncation, 1 rounding, 2 linear, 3 4-point spline, 4 4-point hermite, 5 6-point
// spline); any other mode gives 0.
double readBufferSample(int32_t mode, const double* b, double x);

}  // namespace korvane
