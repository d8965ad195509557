#include "modules/envelopes/time_domain_convolver.h"

#include <algorithm>
#include <cstdint>

namespace korvane {

namespace {

// out[j] += a * b[j] for j < n, with output and input known apart so that the loop runs over
// several samples at a time. A multiply and an add each (no fused multiply-add on the target).
void convolverAccumulate(double* __restrict out, const double* __restrict b, double a, uint32_t n) {
  for (uint32_t j = 0; j < n; ++j) out[j] += a * b[j];
}

bool convolverOverlaps(const double* out, uint32_t outLength, const double* in, uint32_t inLength) {
  const auto o = reinterpret_cast<uintptr_t>(out), i = reinterpret_cast<uintptr_t>(in);
  return o < i + inLength * sizeof(double) && i < o + outLength * sizeof(double);
}

// out[0 .. 2n) = the linear convolution of a[0 .. n) and b[0 .. n) (out[2n - 1] stays 0); each
// out[k] sums a[i] * b[k - i] in ascending i.
void convolveRuns(const double* a, const double* b, uint32_t n, double* out) {
  std::fill(out, out + 2 * n, 0.0);
  if (!convolverOverlaps(out, 2 * n, a, n) && !convolverOverlaps(out, 2 * n, b, n)) {
    for (uint32_t i = 0; i < n; ++i) convolverAccumulate(out + i, b, a[i], n);
    return;
  }
  // An output that is also an input (a cable from the module to itself) is read as it is
  // written, one sample at a time.
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j) out[i + j] += a[i] * b[j];
}

}  // namespace

TimeDomainConvolver::TimeDomainConvolver() {
  setTypeId("com.korvane.TimeDomainConvolver");
  setTypeName("Time-Domain Convolver");
  setName("Time-Domain Convolver");
  setPortCounts(PortKind::Sample, 2, 2);
  setFlags(getFlags() & ~(kFlagRandomize | kFlagPresets));
  setEditorKind(2);
}

void TimeDomainConvolver::process() {
  const uint32_t block = getDSPInfo()->bufferSize;
  const uint32_t half = block / 2;
  const double* a = sampleInput(0);
  const double* b = sampleInput(1);
  double* first = sampleOutput(0);
  double* second = sampleOutput(1);
  convolveRuns(a, b, half, first);
  convolveRuns(a + half, b + half, half, second);
  // A block of one sample has no halves: its outputs are silent.
  std::fill(first + 2 * half, first + block, 0.0);
  std::fill(second + 2 * half, second + block, 0.0);
}

}  // namespace korvane
