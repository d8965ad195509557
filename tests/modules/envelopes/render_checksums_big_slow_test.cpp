// The standard workload at the benchmark's size and rate, its every sample pinned as the
// smaller boards' are: 10000 voices of sines and of band-limited saws at 48 kHz, each on the
// driving thread alone and on workers. Opening and closing a board of 30000 modules takes
// seconds, several times that under the sanitizers: two placings each.

#include <gtest/gtest.h>

#include "tests/modules/support/render_checksums.h"

namespace korvane::testing {
namespace {

using BigRenderChecksumsTest = ChecksumRenderTest;

TEST_F(BigRenderChecksumsTest, TheWorkloadAtTheBenchmarksSizeRendersTheRecordedSamples) {
  const ChecksumBoard boards[] = {
      {standardWorkload("workload, 10000 sines at 48 kHz", 10000, kSine), 12, 0x5750324ba7bdddb4ull,
       kWorkloadRate, kUnitsOnWorkers},
      {standardWorkload("workload, 10000 saws at 48 kHz", 10000, kBandLimitedSaw), 12,
       0x47e9e506d8d98018ull, kWorkloadRate, kCablesAcross},
  };
  expectChecksums(boards);
}

}  // namespace
}  // namespace korvane::testing
