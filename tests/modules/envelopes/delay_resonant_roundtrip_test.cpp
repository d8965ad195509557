// The allpass, comb, crossover, Moog VCF and ladder kinds reload as saved.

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

}  // namespace
}  // namespace korvane::filetest
