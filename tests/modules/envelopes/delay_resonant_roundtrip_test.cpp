// The allpass, comb, crossover, Moog VCF, ladder and effect kinds reload as saved.

#include <gtest/gtest.h>

#include "modules/envelopes/bind_envelope_filter.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane::filetest {
namespace {

TEST_F(ModuleRoundTrip, EveryDelayFilterKindReloadsAsSaved) {
  roundTripAll(kindsBoundBy([] { return bindDelayFilterKinds(); }));
}

TEST_F(ModuleRoundTrip, EveryResonantLowPassKindReloadsAsSaved) {
  roundTripAll(kindsBoundBy([] { return bindResonantLowPassKinds(); }));
}

TEST_F(ModuleRoundTrip, EveryEffectKindReloadsAsSaved) {
  const auto ids = kindsBoundBy([] { return bindEffectKinds(); });
  EXPECT_EQ(ids.size(), 4u);  // bit and rate reducer, dither, time-domain convolver, granulator
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane::filetest
