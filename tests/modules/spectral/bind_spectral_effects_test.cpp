// The frame effects, spectrum-to-values-and-MIDI and bin value kinds: every catalogue row of
// their classes is bound, made as itself, and reloads from a saved board as saved.

#include <gtest/gtest.h>

#include "modules/spectral/spectral_binds.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane::filetest {
namespace {

const std::initializer_list<const char*> kEffectClasses = {
    "korvane::SpectralCherizer",       "korvane::SpectralCrossFader",
    "korvane::SpectralInverter",       "korvane::SpectralSustain",
    "korvane::SpectralToFreqAmp",      "korvane::SpectralToMIDI",
    "korvane::FrequencyValueDisplay",  "korvane::MagnitudeValueDisplay",
    "korvane::FrequencyValueExtractor", "korvane::MagnitudeValueExtractor",
};

TEST_F(ModuleRoundTrip, EveryFrameEffectAndBinValueKindIsBoundAndReloadsAsSaved) {
  const std::vector<std::string> bound = kindsBoundBy([] { return bindSpectralEffectKinds(); });
  const std::vector<std::string> rows = korvane::testing::rowsOfClasses(kEffectClasses);
  EXPECT_EQ(bound.size(), rows.size());
  korvane::testing::expectEveryKindMadeAsItself(rows);
  roundTripAll(bound);
}

}  // namespace
}  // namespace korvane::filetest
