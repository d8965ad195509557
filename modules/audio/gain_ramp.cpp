/*
 * Moves a set of gain factors linearly to new targets, and multiplies blocks by constant gains
 * with plain or AVX loops. start() fixes the increments and the sample count, take() hands out
 * ramped samples block by block, and finish() lands on the targets. Because take() subtracts its
 * samples before the caller has processed them, the caller has to make the matching steps and then
 * call endBlock(). The kernels use no ramp state; their vector flag has to come from
 * vectorPathAllowed() for the same buffers and length.
 */
#include "modules/audio/gain_ramp.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <new>

#include "model/dsp_buffers.h"
#include "model/dsp_info.h"

namespace korvane {

uint32_t gainRampLength(double sampleRate) {
  // Written as a negation so that NaN also ends here.
  if (!(sampleRate > 0.0)) return 1;
  double samples = std::ceil(sampleRate * 256.0 / 44100.0);
  if (samples < 1.0) return 1;
  // The cap keeps the cast to uint32_t defined, even for an infinite rate.
  if (samples > 16777216.0) return 16777216;
  return static_cast<uint32_t>(samples);
}

namespace {

double* allocZeroed(size_t count) {
  // At least one element so the arrays are never null.
  size_t n = count == 0 ? 1 : count;
  auto* p = static_cast<double*>(alignedAlloc(n * sizeof(double)));
  if (p == nullptr) throw std::bad_alloc();
  std::memset(p, 0, n * sizeof(double));
  return p;
}

}  // namespace

GainRamp::GainRamp(size_t factors) { resize(factors); }

GainRamp::~GainRamp() { release(); }

void GainRamp::release() {
  alignedFreeIfSet(current_);
  alignedFreeIfSet(target_);
  alignedFreeIfSet(increment_);
  current_ = target_ = increment_ = nullptr;
}

// restart_ and length_ survive a resize; a restart still pending would ramp to the zeros stored
// here.
void GainRamp::resize(size_t factors) {
  release();
  count_ = factors;
  current_ = allocZeroed(factors);
  target_ = allocZeroed(factors);
  increment_ = allocZeroed(factors);
  requested_ = std::make_unique<std::atomic<double>[]>(factors == 0 ? 1 : factors);
  for (size_t i = 0; i < factors; ++i) requested_[i].store(0.0, std::memory_order_relaxed);
  remaining_ = 0;
  running_ = false;
}

void GainRamp::reset() {
  for (size_t i = 0; i < count_; ++i) current_[i] = target_[i] = increment_[i] = 0.0;
  remaining_ = 0;
  running_ = false;
}

void GainRamp::setLength(uint32_t samples, bool cutRunning) {
  length_ = samples == 0 ? 1 : samples;
  // running_ stays true, so the next take() finds no samples left and calls finish(), which sets
  // the targets.
  if (cutRunning) remaining_ = 0;
}

void GainRamp::jumpTo(size_t i, double value) {
  current_[i] = target_[i] = value;
  increment_[i] = 0.0;
  // Without this store the next restart would copy the older request and move the factor away
  // again.
  requested_[i].store(value, std::memory_order_relaxed);
}

void GainRamp::start() {
  const double len = static_cast<double>(length_);
  // From 0.5 to 1.0 over 256 samples each step adds 0.001953125; a restart after 128 steps begins
  // at 0.75.
  for (size_t i = 0; i < count_; ++i) increment_[i] = (target_[i] - current_[i]) / len;
  remaining_ = length_;
  running_ = true;
}

uint32_t GainRamp::take(uint32_t blockSize) {
  if (!running_) return 0;
  if (remaining_ == 0) {
    finish();
    return 0;
  }
  // A ramp of 256 samples in blocks of 100 gives 100, 100 and 56.
  uint32_t n = remaining_ < blockSize ? remaining_ : blockSize;
  remaining_ -= n;
  return n;
}

void GainRamp::finish() {
  for (size_t i = 0; i < count_; ++i) {
    // Summed increments can miss the target by rounding, so it is assigned.
    current_[i] = target_[i];
    increment_[i] = 0.0;
  }
  remaining_ = 0;
  running_ = false;
}

// ---- kernels ----

namespace {

std::atomic<bool> gVectorKernels{true};

// The target attribute enables AVX for this function alone, so the CPU has to be checked before
// the call. Loads and stores are the aligned kind and the loop moves in fours: a misaligned
// pointer faults, and n = 6 would touch 8 elements.
__attribute__((target("avx"))) void scaleAVX(const double* in, double* out, double gain,
                                             uint32_t n) {
  const __m256d g = _mm256_set1_pd(gain);
  for (uint32_t s = 0; s < n; s += 4) {
    _mm256_store_pd(out + s, _mm256_mul_pd(_mm256_load_pd(in + s), g));
  }
}

__attribute__((target("avx"))) void accumulateAVX(const double* in, double* out, double gain,
                                                  uint32_t n) {
  const __m256d g = _mm256_set1_pd(gain);
  for (uint32_t s = 0; s < n; s += 4) {
    __m256d product = _mm256_mul_pd(_mm256_load_pd(in + s), g);
    _mm256_store_pd(out + s, _mm256_add_pd(_mm256_load_pd(out + s), product));
  }
}

__attribute__((target("avx"))) void scaleInPlaceAVX(double* out, double gain, uint32_t n) {
  const __m256d g = _mm256_set1_pd(gain);
  for (uint32_t s = 0; s < n; s += 4) {
    _mm256_store_pd(out + s, _mm256_mul_pd(_mm256_load_pd(out + s), g));
  }
}

__attribute__((target("avx"))) void panAVX(const double* in, double* out, double a, double b,
                                           uint32_t n, bool accumulate) {
  const __m256d va = _mm256_set1_pd(a);
  const __m256d vb = _mm256_set1_pd(b);
  if (accumulate) {
    for (uint32_t s = 0; s < n; s += 4) {
      // Multiplying by a and then by b rounds like the plain loop; a precomputed a * b could
      // differ in the last bit.
      __m256d term = _mm256_mul_pd(_mm256_mul_pd(_mm256_load_pd(in + s), va), vb);
      _mm256_store_pd(out + s, _mm256_add_pd(_mm256_load_pd(out + s), term));
    }
  } else {
    for (uint32_t s = 0; s < n; s += 4) {
      _mm256_store_pd(out + s, _mm256_mul_pd(_mm256_mul_pd(_mm256_load_pd(in + s), va), vb));
    }
  }
}

bool cpuHasAVX() {
  static const bool has = __builtin_cpu_supports("avx");
  return has;
}

}  // namespace

void setVectorKernelsEnabled(bool enabled) {
  gVectorKernels.store(enabled, std::memory_order_relaxed);
}

bool vectorKernelsEnabled() { return gVectorKernels.load(std::memory_order_relaxed); }

bool vectorPathAllowed(const DSPInfo* dsp, uint32_t n, std::initializer_list<const void*> buffers) {
  if (dsp == nullptr || !dsp->vectorAvailable || !vectorKernelsEnabled() || !cpuHasAVX()) {
    return false;
  }
  if (n == 0 || n % 4 != 0) return false;
  for (const void* b : buffers) {
    // An address ending in 0x20 passes, one ending in 0x10 does not.
    if (b == nullptr || (reinterpret_cast<uintptr_t>(b) & 31u) != 0) return false;
  }
  return true;
}

void scaleBlock(const double* in, double* out, double gain, uint32_t n, bool vector) {
  // The flag is not checked again here or in the kernels below.
  if (vector) return scaleAVX(in, out, gain, n);
  for (uint32_t s = 0; s < n; ++s) out[s] = in[s] * gain;
}

void accumulateScaled(const double* in, double* out, double gain, uint32_t n, bool vector) {
  if (vector) return accumulateAVX(in, out, gain, n);
  for (uint32_t s = 0; s < n; ++s) out[s] += in[s] * gain;
}

void scaleInPlace(double* out, double gain, uint32_t n, bool vector) {
  if (vector) return scaleInPlaceAVX(out, gain, n);
  for (uint32_t s = 0; s < n; ++s) out[s] *= gain;
}

void panAccumulate(const double* in, double* out, double a, double b, uint32_t n, bool accumulate,
                   bool vector) {
  if (vector) return panAVX(in, out, a, b, n, accumulate);
  if (accumulate) {
    for (uint32_t s = 0; s < n; ++s) out[s] += (in[s] * a) * b;
  } else {
    for (uint32_t s = 0; s < n; ++s) out[s] = (in[s] * a) * b;
  }
}

}  // namespace korvane
