#include "model/fft.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "model/dsp_buffers.h"
#include "runtime/log.h"

// The baseline kernels handle 32-byte vectors as pairs of 16-byte ones; their
// helpers are internal and inlined, so the vector-return ABI note does not
// apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace korvane {

// The read-only tables of one precision. All arrays live in one aligned
// block owned by the object.
template <typename T>
struct FFTTables {
  static constexpr int kMaxPasses = 16;

  int32_t m = 0;                 // complex points (N / 2)
  bool first8 = false;           // the end passes do three stages (8 points), else two
  const int32_t* rev = nullptr;  // bit reversal of the group index (M/8 or M/4 entries)
  const T* w8 = nullptr;         // W_8^i, i < 4: four real then four imaginary parts, for
                                 // the radix-2 pass; null when there is none
  int32_t passCount = 0;
  int32_t passSpan[kMaxPasses] = {};
  const T* passTable[kMaxPasses] = {};
  const T* postRe = nullptr;  // W_N^k, k < M/2 (and 0 past the end up to a
  const T* postIm = nullptr;  // multiple of four)

  void (*forward)(const FFTTables&, T*, const T*) = nullptr;
  void (*inverse)(const FFTTables&, const T*, T*, T*) = nullptr;

  void* block = nullptr;
};

struct FFTTablesDouble : FFTTables<double> {};
struct FFTTablesFloat : FFTTables<float> {};

// The kernels, once for the baseline instruction set and once for AVX2 with
// fused multiply-add, each in its own namespace.
namespace fft_base {
#include "model/fft_kernel.inc"
}  // namespace fft_base

#pragma GCC push_options
#pragma GCC target("avx2,fma")
#pragma GCC optimize("fp-contract=fast")
namespace fft_avx2 {
#include "model/fft_kernel.inc"
}  // namespace fft_avx2
#pragma GCC pop_options

namespace {

std::atomic<bool> gForceBaseline{false};

bool useAvx2Kernels() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has && !gForceBaseline.load(std::memory_order_relaxed);
}

int32_t log2Of(int32_t n) {
  int32_t b = 0;
  while ((int64_t{1} << (b + 1)) <= n) ++b;
  return b;
}

size_t roundUp(size_t bytes) { return (bytes + 31) & ~size_t{31}; }

// Builds the tables for N = 2^bits (bits >= 3) in one aligned block.
template <typename T>
bool buildTables(FFTTables<T>& t, int32_t bits) {
  const int32_t M = int32_t{1} << (bits - 1);
  const int32_t L = bits - 1;  // log2 M
  const int32_t q = M / 4;
  t.m = M;

  // Spans of the radix-4 passes.
  int32_t span = (L % 2 == 1) ? 8 : 4;
  t.passCount = 0;
  size_t passValues = 0;
  for (; span * 4 <= M; span *= 4) {
    t.passSpan[t.passCount++] = span;
    passValues += 6 * static_cast<size_t>(span);
  }

  // Odd log2 M: the first pass does three stages (8 points) where there are
  // enough groups for the vector code, else two stages and a radix-2 pass.
  t.first8 = (L % 2 == 1) && M >= 32;
  const bool radix2 = (L % 2 == 1) && !t.first8;
  const int32_t groups = t.first8 ? M / 8 : q;
  const int32_t rbits = t.first8 ? L - 3 : L - 2;

  const size_t revBytes = roundUp(sizeof(int32_t) * groups);
  const size_t w8Bytes = radix2 ? roundUp(sizeof(T) * 8) : 0;
  const size_t passBytes = roundUp(sizeof(T) * passValues);
  const size_t postRow = roundUp(sizeof(T) * (M / 2 + 4));
  const size_t postBytes = 2 * postRow;
  auto* base = static_cast<uint8_t*>(alignedAlloc(revBytes + w8Bytes + passBytes + postBytes));
  if (!base) return false;
  t.block = base;

  auto* rev = reinterpret_cast<int32_t*>(base);
  for (int32_t i = 0; i < groups; ++i) {
    int32_t r = 0;
    for (int32_t b = 0; b < rbits; ++b) r |= ((i >> b) & 1) << (rbits - 1 - b);
    rev[i] = r;
  }
  t.rev = rev;
  uint8_t* p = base + revBytes;

  if (w8Bytes) {
    auto* w8 = reinterpret_cast<T*>(p);
    for (int i = 0; i < 4; ++i) {
      w8[i] = static_cast<T>(std::cos(2.0 * M_PI * i / 8.0));
      w8[4 + i] = static_cast<T>(-std::sin(2.0 * M_PI * i / 8.0));
    }
    t.w8 = w8;
    p += w8Bytes;
  } else {
    t.w8 = nullptr;
  }

  auto* pass = reinterpret_cast<T*>(p);
  for (int32_t k = 0; k < t.passCount; ++k) {
    const int32_t m = t.passSpan[k];
    t.passTable[k] = pass;
    for (int32_t i = 0; i < m; ++i) {
      T* chunk = pass + 6 * (i & ~3);
      for (int32_t r = 1; r <= 3; ++r) {
        // W^(r i), W = e^(-2 pi i / 4m); r i < 3m keeps the angle in range.
        const double a = 2.0 * M_PI * static_cast<double>(r * i) / (4.0 * m);
        chunk[8 * (r - 1) + (i & 3)] = static_cast<T>(std::cos(a));
        chunk[8 * (r - 1) + 4 + (i & 3)] = static_cast<T>(-std::sin(a));
      }
    }
    pass += 6 * m;
  }
  p += passBytes;

  auto* postRe = reinterpret_cast<T*>(p);
  auto* postIm = reinterpret_cast<T*>(p + postRow);
  const int32_t h = M / 2;
  const double n = 2.0 * M;
  for (int32_t k = 0; k < h + 4; ++k) {
    const double a = 2.0 * M_PI * k / n;
    postRe[k] = k <= h ? static_cast<T>(std::cos(a)) : T(0);
    postIm[k] = k <= h ? static_cast<T>(-std::sin(a)) : T(0);
  }
  t.postRe = postRe;
  t.postIm = postIm;

  if (useAvx2Kernels()) {
    t.forward = &fft_avx2::forward<T>;
    t.inverse = &fft_avx2::inverse<T>;
  } else {
    t.forward = &fft_base::forward<T>;
    t.inverse = &fft_base::inverse<T>;
  }
  return true;
}

// Sizes below 8 points, written out (inputs read first, so in place works).
template <typename T>
void smallForward(int32_t n, T* f, const T* x) {
  if (n == 2) {
    const T a = x[0], b = x[1];
    f[0] = a + b;
    f[1] = a - b;
  } else if (n == 4) {
    const T x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
    f[0] = (x0 + x2) + (x1 + x3);
    f[1] = x0 - x2;
    f[2] = (x0 + x2) - (x1 + x3);
    f[3] = x1 - x3;
  } else {
    f[0] = x[0];
  }
}

template <typename T>
void smallInverse(int32_t n, const T* f, T* x) {
  if (n == 2) {
    const T a = f[0], b = f[1];
    x[0] = a + b;
    x[1] = a - b;
  } else if (n == 4) {
    const T s = f[0] + f[2], d = f[0] - f[2], one = T(2) * f[1], three = T(2) * f[3];
    x[0] = s + one;
    x[2] = s - one;
    x[1] = d + three;
    x[3] = d - three;
  } else {
    x[0] = f[0];
  }
}

template <typename T>
void runForward(const FFTTables<T>* t, int32_t n, T* f, const T* x, T* scratch) {
  if (n < 8) return smallForward(n, f, x);
  if (f == x && t && scratch) {
    // In place: the first pass reads the signal while it writes the spectrum.
    std::memcpy(scratch, x, sizeof(T) * n);
    x = scratch;
  }
  if (!t || f == x) return std::fill(f, f + n, T(0));
  t->forward(*t, f, x);
}

template <typename T>
void runInverse(const FFTTables<T>* t, int32_t n, const T* f, T* x, T* scratch) {
  if (n < 8) return smallInverse(n, f, x);
  // The first step moves the whole spectrum into scratch, so x may be f.
  if (!t || !scratch) return std::fill(x, x + n, T(0));
  t->inverse(*t, f, x, scratch);
}

template <typename T>
void rescaleBackwards(T* x, int32_t n, T factor) {
  for (int32_t i = n - 1; i >= 0; --i) x[i] *= factor;
}

}  // namespace

FFTReal::FFTReal(int32_t n) : requestedLength_(n) { build(); }

FFTReal::~FFTReal() { release(); }

void FFTReal::release() {
  if (tablesDouble_) alignedFreeIfSet(tablesDouble_->block);
  if (tablesFloat_) alignedFreeIfSet(tablesFloat_->block);
  delete tablesDouble_;
  delete tablesFloat_;
  tablesDouble_ = nullptr;
  tablesFloat_ = nullptr;
}

void FFTReal::build() {
  const int32_t n = requestedLength_ > 0 ? requestedLength_ : 1;
  bitCount_ = log2Of(n);
  length_ = int32_t{1} << bitCount_;
  if (length_ != requestedLength_) {
    logErrorf("FFTReal: size %d is not a power of two, transforming %d points", requestedLength_,
              length_);
  }
  if (bitCount_ < 3) return;
  tablesDouble_ = new FFTTablesDouble;
  tablesFloat_ = new FFTTablesFloat;
  if (!buildTables<double>(*tablesDouble_, bitCount_) ||
      !buildTables<float>(*tablesFloat_, bitCount_)) {
    logErrorf("FFTReal: no memory for the tables of size %d", length_);
    release();
    // Without tables the transforms only clear their output.
  }
}

void FFTReal::forceBaselineKernels(bool force) {
  gForceBaseline.store(force, std::memory_order_relaxed);
}

bool FFTReal::usesAvx2() const {
  return tablesDouble_ && tablesDouble_->forward == &fft_avx2::forward<double>;
}

void FFTReal::rebuild() {
  release();
  build();
}

void FFTReal::doFFT(double* f, const double* x, double* scratch) const {
  runForward<double>(tablesDouble_, length_, f, x, scratch);
}

void FFTReal::doFFT(float* f, const float* x, float* scratch) const {
  runForward<float>(tablesFloat_, length_, f, x, scratch);
}

void FFTReal::doIFFT(const double* f, double* x, double* scratch) const {
  runInverse<double>(tablesDouble_, length_, f, x, scratch);
}

void FFTReal::doIFFT(const float* f, float* x, float* scratch) const {
  runInverse<float>(tablesFloat_, length_, f, x, scratch);
}

void FFTReal::rescale(double* x) const { rescaleBackwards(x, length_, 1.0 / length_); }

void FFTReal::rescale(float* x) const {
  rescaleBackwards(x, length_, static_cast<float>(1.0 / length_));
}

double* FFTReal::allocScratchDouble() const {
  return bitCount_ < 3 ? nullptr : alignedAllocArray<double>(length_);
}

float* FFTReal::allocScratchFloat() const {
  return bitCount_ < 3 ? nullptr : alignedAllocArray<float>(length_);
}

double* FFTReal::reallocScratchDouble(double* old) const {
  alignedFreeIfSet(old);
  return allocScratchDouble();
}

float* FFTReal::reallocScratchFloat(float* old) const {
  alignedFreeIfSet(old);
  return allocScratchFloat();
}

// ---------------------------------------------------------------------------
// FFTSync

int32_t FFTSync::computeBlocksPerFrame(int32_t fftSize, int32_t overlap, int32_t blockSize) {
  if (fftSize <= 0 || overlap <= 0 || blockSize <= 0) return 1;
  const double v = std::ceil(static_cast<double>(fftSize) / overlap / blockSize);
  if (v < 2.0) return 1;
  if (v > 2147483647.0) return 2147483647;
  return static_cast<int32_t>(v);
}

FFTSync::FFTSync(int32_t fftSize, int32_t overlap, int32_t blockSize)
    : blocksPerFrame_(computeBlocksPerFrame(fftSize, overlap, blockSize)) {}

FFTSync::~FFTSync() = default;

void FFTSync::reset(int32_t fftSize, int32_t overlap, int32_t blockSize) {
  blockCount_.store(0, std::memory_order_relaxed);
  blocksPerFrame_.store(computeBlocksPerFrame(fftSize, overlap, blockSize),
                        std::memory_order_relaxed);
}

void FFTSync::addListener(FFTSyncListener* listener) {
  if (listener != nullptr) listeners_.add(listener);
}

bool FFTSync::removeListener(FFTSyncListener* listener) {
  return listener != nullptr && listeners_.remove(listener);
}

void FFTSync::tick(uint64_t stamp, bool /*isPre*/) {
  const int32_t count = blockCount_.load(std::memory_order_relaxed) + 1;
  if (count < blocksPerFrame_.load(std::memory_order_relaxed)) {
    blockCount_.store(count, std::memory_order_relaxed);
    return;
  }
  // A listener that removes itself from inside frameTick does not wait for this walk.
  listeners_.walk([stamp](FFTSyncListener* listener) { listener->frameTick(stamp); });
  blockCount_.store(0, std::memory_order_relaxed);
}

}  // namespace korvane
