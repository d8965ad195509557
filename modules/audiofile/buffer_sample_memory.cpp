/*
 * Keeps several channels of doubles in one aligned, zeroed allocation and reads a channel at
 * fractional positions. Each channel takes a stride of its samples plus guard entries, which leave
 * room for interpolation past the last sample. readBufferSample() gets only a bare pointer, so its
 * caller must keep the position in range.
 */
#include "modules/audiofile/buffer_sample_memory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace korvane {

namespace {
constexpr size_t kBufferMemoryAlignment = 32;
}  // namespace

// The old memory goes before the arguments are checked, so a failed call leaves the object empty.
// Zero samples is accepted and gives guard entries only.
bool BufferSampleMemory::allocate(uint32_t channels, int64_t samples) {
  release();
  if (channels == 0 || samples < 0) return false;
  const int64_t stride = samples + kBufferGuardSamples;
  const size_t entries = size_t(channels) * size_t(stride);
  // calloc: a large block is mapped zero pages, so a long buffer costs memory only as it is used.
  void* raw = std::calloc(entries * sizeof(double) + kBufferMemoryAlignment, 1);
  if (raw == nullptr) return false;
  // Rounds up to a multiple of 32, for example 1000 to 1024; the 32 extra bytes requested cover
  // the shift.
  const uintptr_t at = (reinterpret_cast<uintptr_t>(raw) + kBufferMemoryAlignment - 1) &
                       ~uintptr_t(kBufferMemoryAlignment - 1);
  // The unshifted pointer is kept because free() accepts no other.
  raw_ = raw;
  base_ = reinterpret_cast<double*>(at);
  channels_ = channels;
  stride_ = stride;
  return true;
}

// Freeing null does nothing, so repeated releases are harmless.
void BufferSampleMemory::release() {
  std::free(raw_);
  raw_ = nullptr;
  base_ = nullptr;
  channels_ = 0;
  stride_ = 0;
}

// Clears the guard entries along with the samples.
void BufferSampleMemory::zero() {
  if (base_ != nullptr) std::memset(base_, 0, size_t(channels_) * size_t(stride_) * sizeof(double));
}

double readBufferSample(int32_t mode, const double* b, double x) {
  switch (mode) {
    case 0:
      return b[int64_t(x)];
    case 1:
      return b[int64_t(std::floor(x + 0.5))];
    case 2: {
      const int64_t i = int64_t(x);
      const double f = x - double(i);
      return b[i] + (b[i + 1] - b[i]) * f;
    }
    case 3: {
      // Raised so that b[i - 1] exists: x = 0.25 returns b[1].
      const double y = std::max(x, 1.0);
      const int64_t i = int64_t(y);
      const double f = y - double(i);
      const double A = b[i - 1], B = b[i], C = b[i + 1], D = b[i + 2];
      return B + 0.5 * f *
                     ((C - A) +
                      f * ((A - 2.0 * B + C) + f * (9.0 * (C - B) + 3.0 * (A - D) +
                                                    f * (15.0 * (B - C) + 5.0 * (D - A) +
                                                         f * (2.0 * (A - D) + 6.0 * (C - B))))));
    }
    case 4: {
      const double y = std::max(x, 1.0);
      const int64_t i = int64_t(y);
      const double f = y - double(i);
      const double A = b[i - 1], B = b[i], C = b[i + 1], D = b[i + 2];
      return B + f * (0.5 * (C - A) + f * ((A - 2.5 * B + 2.0 * C - 0.5 * D) +
                                           f * (1.5 * (B - C) + 0.5 * (D - A))));
    }
    case 5: {
      const double y = std::max(x, 2.0);
      const int64_t i = int64_t(y);
      const double f = y - double(i);
      const double P0 = b[i - 2], P1 = b[i - 1], P2 = b[i], P3 = b[i + 1], P4 = b[i + 2],
                   P5 = b[i + 3];
      // 1/24 rounded to single precision, then used in 64 bits.
      const double k = double(1.0f / 24.0f);
      // On a ramp 0, 1, 2, 3, 4, 5 with f = 0.5, only the first bracket is non-zero, at 24, giving
      // about 2.5.
      return P2 +
             k * f *
                 ((2.0 * (P0 - P4) + 16.0 * (P3 - P1)) +
                  f * ((16.0 * (P3 + P1) - P0 - 30.0 * P2 - P4) +
                       f * ((66.0 * P3 - 70.0 * P2 - 33.0 * P4 + 39.0 * P1 + 7.0 * P5 - 9.0 * P0) +
                            f * ((126.0 * P2 - 124.0 * P3 + 61.0 * P4 - 64.0 * P1 - 12.0 * P5 +
                                  13.0 * P0) +
                                 f * (25.0 * (P1 - P4) + 50.0 * (P3 - P2) + 5.0 * (P5 - P0))))));
    }
    default:
      return 0.0;
  }
}

}  // namespace korvane
