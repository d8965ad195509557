#pragma once
// Small kernels that multiply, clear or copy runs of samples four at a time, and the "%f" text
// of a number for port names.
//
// Every kernel works on whole groups of four elements: it treats count rounded up to a
// multiple of four (a count of 5 treats 8 elements, 0 none), so the caller's arrays must hold
// that many. Loads and stores are unaligned, so any address is accepted; callers keep their
// buffers 32-byte aligned for speed. The multiply kernels may write out over a or b. No
// allocation and no branch per element: they run on processing threads for every block.
//
// The float kernels use 128-bit SSE groups. The double kernels use 256-bit AVX groups where
// platform::cpuFeatures() reports AVX usable, and two 128-bit SSE2 halves otherwise; both give
// the same results as the scalar loops.

#include <cstdint>
#include <string>

namespace korvane {

// out[i] = b[i] * a[i]
void multiplyFloatVectors(const float* a, const float* b, float* out, uint32_t count);
void multiplyDoubleVectors(const double* a, const double* b, double* out, uint32_t count);
// data[i] = 0
void clearFloatVector(float* data, uint32_t count);
void clearDoubleVector(double* data, uint32_t count);
// destination[i] = source[i]
void copyFloatVector(float* destination, const float* source, uint32_t count);
// out[i] = ((inputs[0][i] + inputs[1][i]) + inputs[2][i]) + ...: each element summed in input
// order, exactly as one add pass per input gives it, but with out written once. Any count (no
// rounding up); inputCount >= 1; out may be inputs[0] but overlaps no other input.
void sumDoubleVectors(double* out, const double* const* inputs, uint32_t inputCount,
                      uint32_t count);
// Whether every one of the count elements equals value (not-a-number equals nothing; an
// empty run holds any value). Any count (no rounding up).
bool doubleVectorHolds(const double* data, uint32_t count, double value);

// Asks for the cache line holding p with intent to write. Where the processor has PREFETCHW,
// that instruction: it takes the line from another core's cache ahead of the stores. The
// compiler's own write prefetch is a plain read prefetch for this build's instruction set, and
// a line another core read then still has to be taken when it is written.
bool writePrefetchUsable();
inline void prefetchForWrite(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool usable = writePrefetchUsable();
  if (usable) {
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
    return;
  }
#endif
  __builtin_prefetch(p, 1);
}

// The value formatted with "%f" (six decimals) in a string sized to the formatted length.
std::string doubleToString(double value);

// The separate forms, for the tests and benchmarks that compare them. The AVX forms may only
// be called when vectorKernelsUseAVX() (or platform::cpuFeatures().avx) is true.
namespace vector_kernels {
bool avxAvailable();
void multiplyDoubleScalar(const double* a, const double* b, double* out, uint32_t count);
void multiplyDoubleSSE2(const double* a, const double* b, double* out, uint32_t count);
void multiplyDoubleAVX(const double* a, const double* b, double* out, uint32_t count);
void clearDoubleScalar(double* data, uint32_t count);
void clearDoubleSSE2(double* data, uint32_t count);
void clearDoubleAVX(double* data, uint32_t count);
void multiplyFloatScalar(const float* a, const float* b, float* out, uint32_t count);
void clearFloatScalar(float* data, uint32_t count);
void copyFloatScalar(float* destination, const float* source, uint32_t count);
void sumDoubleScalar(double* out, const double* const* inputs, uint32_t inputCount, uint32_t count);
void sumDoubleSSE2(double* out, const double* const* inputs, uint32_t inputCount, uint32_t count);
void sumDoubleAVX(double* out, const double* const* inputs, uint32_t inputCount, uint32_t count);
bool holdsDoubleSSE2(const double* data, uint32_t count, double value);
bool holdsDoubleAVX(const double* data, uint32_t count, double value);
}  // namespace vector_kernels

}  // namespace korvane
