// The resynthesizer, freeze and file looper rows of the catalogue: each bound to its class and
// made as itself, and each reloads from a board file as saved.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modules/spectral/spectral_binds.h"
#include "registry/factory.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

TEST(BindSpectralSynthesisTest, EveryRowOfTheClassesIsBoundToItsKind) {
  testing::useTemporarySettings();
  bindSpectralSynthesisKinds();  // bound already when another test of this program ran first
  const std::vector<std::string> ids = testing::rowsOfClasses(
      {"korvane::SpectralResynthesizer", "korvane::SpectralFreeze", "korvane::SpectralFileLooper"});
  EXPECT_EQ(ids, (std::vector<std::string>{"com.korvane.SpectralResynthesizer",
                                           "com.korvane.SpectralFreeze",
                                           "com.korvane.SpectralFileLooper"}));
  testing::expectEveryKindMadeAsItself(ids);
}

class SpectralSynthesisRoundTripTest : public filetest::ModuleRoundTrip {};

TEST_F(SpectralSynthesisRoundTripTest, EveryBoundKindReloadsAsSaved) {
  std::vector<std::string> ids = kindsBoundBy(bindSpectralSynthesisKinds);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"com.korvane.SpectralFileLooper",
                                           "com.korvane.SpectralFreeze",
                                           "com.korvane.SpectralResynthesizer"}));
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane
