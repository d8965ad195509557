// The frame operators, transforms, breeders, buffers and variables: each catalogue row is bound
// and made as itself, and every kind reloads from its board file as saved.

#include <gtest/gtest.h>

#include "modules/spectral/spectral_binds.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"
#include "tests/modules/spectral/spectral_frames_test_support.h"

namespace korvane::filetest {
namespace {

const std::initializer_list<const char*> kSpectralOperatorClasses = {
    "korvane::FrequencyBinaryOperator", "korvane::MagBinaryOperator",
    "korvane::FrequencyLogicGate",      "korvane::MagnitudeLogicGate",
    "korvane::FrequencyGate",           "korvane::MagnitudeGate",
    "korvane::FrequencyInversion",      "korvane::FrequencyScaler",
    "korvane::MagnitudeScaler",         "korvane::FrequencyShifter",
    "korvane::MagnitudeShifter",        "korvane::FrequencyStretcher",
    "korvane::MagnitudeStretcher",      "korvane::FrequencyBreeder",
    "korvane::MagnitudeBreeder",        "korvane::FrequencyBuffer",
    "korvane::MagnitudeBuffer",         "korvane::FrequencyVariable",
    "korvane::MagnitudeVariable"};

TEST(SpectralOperatorBindings, EveryRowIsBoundAndMadeAsItself) {
  testing::bindSpectralOperatorKindsOnce();
  const std::vector<std::string> ids = testing::rowsOfClasses(kSpectralOperatorClasses);
  EXPECT_EQ(ids.size(), 19u);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "com.korvane.PitchScaler"), ids.end());
  testing::expectEveryKindMadeAsItself(ids);
}

TEST_F(ModuleRoundTrip, EverySpectralOperatorKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy([] { return bindSpectralOperatorKinds(); });
  EXPECT_EQ(ids.size(), 19u);
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane::filetest
