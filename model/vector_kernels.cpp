#include "model/vector_kernels.h"

#include <immintrin.h>

#include "platform/cpu.h"
#include "runtime/text.h"

namespace korvane {

namespace {
// Elements of the whole groups of four that cover count.
inline uint32_t vectorGroupCount(uint32_t count) { return (count + 3u) & ~3u; }

// The vector sums keep tiles of 16 elements in registers across all inputs, so every input is
// read once and out written once; the elements past the last whole tile take the scalar loop.
constexpr uint32_t kSumTile = 16;
// How many inputs ahead the AVX sum asks for the next blocks.
constexpr uint32_t kSumAhead = 8;
// Up to this many inputs (more than kSumAhead), the AVX sum asks for the next tile of every
// input while it sums this one, and for the first tile of all before it starts: blocks another
// core wrote this cycle (a mixer's voices on workers) take several hundred nanoseconds each,
// and a few inputs ahead keeps only a few of them in flight at once. Every input's next tile
// (two lines each) still fits the nearest cache; a wider fan-in keeps the rolling prefetch.
constexpr uint32_t kSumWide = 128;

inline void sumDoubleElements(double* out, const double* const* inputs, uint32_t inputCount,
                              uint32_t from, uint32_t count) {
  for (uint32_t i = from; i < count; ++i) {
    double sum = inputs[0][i];
    for (uint32_t k = 1; k < inputCount; ++k) sum += inputs[k][i];
    out[i] = sum;
  }
}

}  // namespace

namespace vector_kernels {

bool avxAvailable() {
  static const bool usable = platform::cpuFeatures().avx;
  return usable;
}

// ---- scalar loops (the reference the vector forms equal) ----

void multiplyDoubleScalar(const double* a, const double* b, double* out, uint32_t count) {
  const uint32_t n = vectorGroupCount(count);
  for (uint32_t i = 0; i < n; ++i) out[i] = b[i] * a[i];
}

void clearDoubleScalar(double* data, uint32_t count) {
  const uint32_t n = vectorGroupCount(count);
  for (uint32_t i = 0; i < n; ++i) data[i] = 0.0;
}

void multiplyFloatScalar(const float* a, const float* b, float* out, uint32_t count) {
  const uint32_t n = vectorGroupCount(count);
  for (uint32_t i = 0; i < n; ++i) out[i] = b[i] * a[i];
}

void clearFloatScalar(float* data, uint32_t count) {
  const uint32_t n = vectorGroupCount(count);
  for (uint32_t i = 0; i < n; ++i) data[i] = 0.0f;
}

void copyFloatScalar(float* destination, const float* source, uint32_t count) {
  const uint32_t n = vectorGroupCount(count);
  for (uint32_t i = 0; i < n; ++i) destination[i] = source[i];
}

void sumDoubleScalar(double* out, const double* const* inputs, uint32_t inputCount,
                     uint32_t count) {
  sumDoubleElements(out, inputs, inputCount, 0, count);
}

// ---- SSE2: the baseline of every x86-64 processor ----

void multiplyDoubleSSE2(const double* a, const double* b, double* out, uint32_t count) {
  const uint32_t n = vectorGroupCount(count);
  for (uint32_t i = 0; i < n; i += 4) {
    const __m128d lo = _mm_mul_pd(_mm_loadu_pd(b + i), _mm_loadu_pd(a + i));
    const __m128d hi = _mm_mul_pd(_mm_loadu_pd(b + i + 2), _mm_loadu_pd(a + i + 2));
    _mm_storeu_pd(out + i, lo);
    _mm_storeu_pd(out + i + 2, hi);
  }
}

void clearDoubleSSE2(double* data, uint32_t count) {
  const uint32_t n = vectorGroupCount(count);
  const __m128d zero = _mm_setzero_pd();
  for (uint32_t i = 0; i < n; i += 4) {
    _mm_storeu_pd(data + i, zero);
    _mm_storeu_pd(data + i + 2, zero);
  }
}

void sumDoubleSSE2(double* out, const double* const* inputs, uint32_t inputCount, uint32_t count) {
  const uint32_t whole = count - count % kSumTile;
  for (uint32_t i = 0; i < whole; i += kSumTile) {
    for (uint32_t half = 0; half < kSumTile; half += 8) {
      const double* first = inputs[0] + i + half;
      __m128d a0 = _mm_loadu_pd(first), a1 = _mm_loadu_pd(first + 2);
      __m128d a2 = _mm_loadu_pd(first + 4), a3 = _mm_loadu_pd(first + 6);
      for (uint32_t k = 1; k < inputCount; ++k) {
        const double* in = inputs[k] + i + half;
        a0 = _mm_add_pd(a0, _mm_loadu_pd(in));
        a1 = _mm_add_pd(a1, _mm_loadu_pd(in + 2));
        a2 = _mm_add_pd(a2, _mm_loadu_pd(in + 4));
        a3 = _mm_add_pd(a3, _mm_loadu_pd(in + 6));
      }
      double* o = out + i + half;
      _mm_storeu_pd(o, a0);
      _mm_storeu_pd(o + 2, a1);
      _mm_storeu_pd(o + 4, a2);
      _mm_storeu_pd(o + 6, a3);
    }
  }
  sumDoubleElements(out, inputs, inputCount, whole, count);
}

// Two compares a step, the four accumulators independent so the loads are not held up.
bool holdsDoubleSSE2(const double* data, uint32_t count, double value) {
  const __m128d v = _mm_set1_pd(value);
  __m128d a = _mm_cmpeq_pd(v, v), b = a;
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    a = _mm_and_pd(a, _mm_cmpeq_pd(_mm_loadu_pd(data + i), v));
    b = _mm_and_pd(b, _mm_cmpeq_pd(_mm_loadu_pd(data + i + 2), v));
  }
  bool holds = _mm_movemask_pd(_mm_and_pd(a, b)) == 3;
  for (; i < count; ++i) holds = holds && data[i] == value;
  return holds;
}

// ---- AVX: only reached after the processor feature check ----

// Whether sixteen elements all equal v.
[[gnu::always_inline]] inline __attribute__((target("avx"))) __m256d sixteenHold(const double* p,
                                                                                 __m256d v) {
  return _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(_mm256_loadu_pd(p), v, _CMP_EQ_OQ),
                                     _mm256_cmp_pd(_mm256_loadu_pd(p + 4), v, _CMP_EQ_OQ)),
                       _mm256_and_pd(_mm256_cmp_pd(_mm256_loadu_pd(p + 8), v, _CMP_EQ_OQ),
                                     _mm256_cmp_pd(_mm256_loadu_pd(p + 12), v, _CMP_EQ_OQ)));
}

// Sixteen elements a step in four independent compares, so that a block's lines are all asked
// for at once; the last whole groups of four, then one by one.
__attribute__((target("avx"))) bool holdsDoubleAVX(const double* data, uint32_t count,
                                                   double value) {
  const __m256d v = _mm256_set1_pd(value);
  if (count == 64) {  // the usual block, without the loops' counting
    return _mm256_movemask_pd(_mm256_and_pd(
               _mm256_and_pd(sixteenHold(data, v), sixteenHold(data + 16, v)),
               _mm256_and_pd(sixteenHold(data + 32, v), sixteenHold(data + 48, v)))) == 15;
  }
  __m256d a = _mm256_cmp_pd(v, v, _CMP_EQ_OQ);
  const double* p = data;
  for (const double* const end = data + (count & ~15u); p != end; p += 16)
    a = _mm256_and_pd(a, sixteenHold(p, v));
  for (const double* const end = data + (count & ~3u); p != end; p += 4)
    a = _mm256_and_pd(a, _mm256_cmp_pd(_mm256_loadu_pd(p), v, _CMP_EQ_OQ));
  bool holds = _mm256_movemask_pd(a) == 15;
  for (const double* const end = data + count; p != end; ++p) holds = holds && *p == value;
  return holds;
}

__attribute__((target("avx"))) void multiplyDoubleAVX(const double* a, const double* b, double* out,
                                                      uint32_t count) {
  const uint32_t n = vectorGroupCount(count);
  for (uint32_t i = 0; i < n; i += 4) {
    _mm256_storeu_pd(out + i, _mm256_mul_pd(_mm256_loadu_pd(b + i), _mm256_loadu_pd(a + i)));
  }
}

__attribute__((target("avx"))) void clearDoubleAVX(double* data, uint32_t count) {
  const uint32_t n = vectorGroupCount(count);
  const __m256d zero = _mm256_setzero_pd();
  for (uint32_t i = 0; i < n; i += 4) _mm256_storeu_pd(data + i, zero);
}

// One tile (two lines) asked for.
inline void prefetchSumTile(const double* tile) {
  __builtin_prefetch(tile);
  __builtin_prefetch(tile + 8);
}

// The tile of kSumTile elements at `in` added to the four accumulators.
struct SumTile {
  __m256d a0, a1, a2, a3;
};
__attribute__((target("avx"), always_inline)) inline void addSumTile(SumTile& a,
                                                                     const double* in) {
  a.a0 = _mm256_add_pd(a.a0, _mm256_loadu_pd(in));
  a.a1 = _mm256_add_pd(a.a1, _mm256_loadu_pd(in + 4));
  a.a2 = _mm256_add_pd(a.a2, _mm256_loadu_pd(in + 8));
  a.a3 = _mm256_add_pd(a.a3, _mm256_loadu_pd(in + 12));
}

__attribute__((target("avx"))) void sumDoubleAVX(double* out, const double* const* inputs,
                                                 uint32_t inputCount, uint32_t count) {
  const uint32_t whole = count - count % kSumTile;
  if (inputCount == 2) {
    // Two cables, the most common fan-in: one pass without the loop over the inputs.
    const double* const a = inputs[0];
    const double* const b = inputs[1];
    for (uint32_t i = 0; i < whole; i += 8) {
      _mm256_storeu_pd(out + i, _mm256_add_pd(_mm256_loadu_pd(a + i), _mm256_loadu_pd(b + i)));
      _mm256_storeu_pd(out + i + 4,
                       _mm256_add_pd(_mm256_loadu_pd(a + i + 4), _mm256_loadu_pd(b + i + 4)));
    }
    sumDoubleElements(out, inputs, inputCount, whole, count);
    return;
  }
  const bool wide = inputCount > kSumAhead && inputCount <= kSumWide;
  if (wide && whole != 0)
    for (uint32_t k = 0; k < inputCount; ++k) prefetchSumTile(inputs[k]);
  for (uint32_t i = 0; i < whole; i += kSumTile) {
    const double* first = inputs[0] + i;
    SumTile a{_mm256_loadu_pd(first), _mm256_loadu_pd(first + 4), _mm256_loadu_pd(first + 8),
              _mm256_loadu_pd(first + 12)};
    uint32_t k = 1;
    if (wide) {
      const uint32_t next = i + kSumTile < whole ? i + kSumTile : i;
      prefetchSumTile(inputs[0] + next);
      for (; k < inputCount; ++k) {
        prefetchSumTile(inputs[k] + next);
        addSumTile(a, inputs[k] + i);
      }
    }
    // A fan-in of many cables reads each block once, from farther than the nearest cache: the
    // tile of the input kSumAhead places on is asked for meanwhile.
    for (; k + kSumAhead < inputCount; ++k) {
      prefetchSumTile(inputs[k + kSumAhead] + i);
      addSumTile(a, inputs[k] + i);
    }
    for (; k < inputCount; ++k) addSumTile(a, inputs[k] + i);
    double* o = out + i;
    _mm256_storeu_pd(o, a.a0);
    _mm256_storeu_pd(o + 4, a.a1);
    _mm256_storeu_pd(o + 8, a.a2);
    _mm256_storeu_pd(o + 12, a.a3);
  }
  sumDoubleElements(out, inputs, inputCount, whole, count);
}

}  // namespace vector_kernels

namespace {

struct DoubleKernels {
  void (*multiply)(const double*, const double*, double*, uint32_t);
  void (*clear)(double*, uint32_t);
  void (*sum)(double*, const double* const*, uint32_t, uint32_t);
  bool (*holds)(const double*, uint32_t, double);
};

// Chosen once, from the processor's features.
const DoubleKernels& doubleKernels() {
  static const DoubleKernels chosen =
      vector_kernels::avxAvailable()
          ? DoubleKernels{vector_kernels::multiplyDoubleAVX, vector_kernels::clearDoubleAVX,
                          vector_kernels::sumDoubleAVX, vector_kernels::holdsDoubleAVX}
          : DoubleKernels{vector_kernels::multiplyDoubleSSE2, vector_kernels::clearDoubleSSE2,
                          vector_kernels::sumDoubleSSE2, vector_kernels::holdsDoubleSSE2};
  return chosen;
}

}  // namespace

void multiplyFloatVectors(const float* a, const float* b, float* out, uint32_t count) {
  const uint32_t n = vectorGroupCount(count);
  for (uint32_t i = 0; i < n; i += 4) {
    _mm_storeu_ps(out + i, _mm_mul_ps(_mm_loadu_ps(b + i), _mm_loadu_ps(a + i)));
  }
}

void multiplyDoubleVectors(const double* a, const double* b, double* out, uint32_t count) {
  doubleKernels().multiply(a, b, out, count);
}

void clearFloatVector(float* data, uint32_t count) {
  const uint32_t n = vectorGroupCount(count);
  const __m128 zero = _mm_setzero_ps();
  for (uint32_t i = 0; i < n; i += 4) _mm_storeu_ps(data + i, zero);
}

void clearDoubleVector(double* data, uint32_t count) { doubleKernels().clear(data, count); }
void sumDoubleVectors(double* out, const double* const* inputs, uint32_t inputCount,
                      uint32_t count) {
  doubleKernels().sum(out, inputs, inputCount, count);
}

bool doubleVectorHolds(const double* data, uint32_t count, double value) {
  return doubleKernels().holds(data, count, value);
}

bool writePrefetchUsable() { return platform::cpuFeatures().prefetchWrite; }

void copyFloatVector(float* destination, const float* source, uint32_t count) {
  const uint32_t n = vectorGroupCount(count);
  for (uint32_t i = 0; i < n; i += 4) _mm_storeu_ps(destination + i, _mm_loadu_ps(source + i));
}

std::string doubleToString(double value) {
  const int length = formattedLength("%f", value);
  if (length <= 0) return std::string();
  std::string text(size_t(length) + 1, '\0');
  formatString(text.data(), text.size(), "%f", value);
  text.resize(size_t(length));
  return text;
}

}  // namespace korvane
