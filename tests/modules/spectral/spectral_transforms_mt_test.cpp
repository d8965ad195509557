// The frame gates in a block that runs while another thread (an edit on the GUI thread) holds the
// parameter lock: the bounds read then are the parameters' values, so the next block gates with
// them and not with bounds of 0.

#include <gtest/gtest.h>

#include <vector>

#include "tests/model/support/parameter_lock_busy.h"
#include "tests/modules/spectral/spectral_frames_test_support.h"

namespace korvane::testing {
namespace {

TEST(SpectralGateThreads, BoundsReadWhileTheParameterLockIsBusyAreTheParametersValues) {
  // Bin k holds k units (tens of Hz or 1024ths, exact in both precisions).
  const struct Case {
    const char* typeId;
    PortKind kind;
    float unit;
  } cases[] = {{"com.korvane.FrequencyGate", PortKind::Frequency, 10.0f},
               {"com.korvane.MagnitudeGate", PortKind::Magnitude, 1.0f / 1024.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeId);
    SpectralFrameBench bench(256, 512, 2);
    SpectralFeed& feed = bench.feed(1, 1);
    Zimble& gate = bench.make(c.typeId);
    SpectralFrameBench::connect(feed, c.kind == PortKind::Frequency ? 0 : 1, gate, 0);
    std::vector<float> bins(bench.bins());
    for (uint32_t k = 0; k < bench.bins(); ++k) bins[k] = c.unit * float(k);
    feed.set(c.kind, 0, bins);
    setReal(gate, 0, 50 * c.unit);
    setReal(gate, 1, 100 * c.unit);
    bench.cycle(gate);
    // The busy block reads the bounds, the next one gates with them.
    onProcessingThreadWhileParameterLockBusy([&] { bench.cycle(gate); });
    bench.cycle(gate);
    for (uint32_t f = 0; f < bench.frames(); ++f)
      for (uint32_t k = 0; k < bench.bins(); ++k)
        ASSERT_EQ(spectralOut(gate, c.kind, 0, f)[k], k >= 50 && k <= 100 ? bins[k] : 0.0f)
            << "bin " << k << " frame " << f;
  }
}

}  // namespace
}  // namespace korvane::testing
