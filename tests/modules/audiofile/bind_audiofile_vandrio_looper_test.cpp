// The Vandrio Looper's row of the catalogue: bound to its own kind, and the kind reloads from a
// board file as saved.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/audiofile/audiofile_binds.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

TEST(BindVandrioLooperTest, TheRowIsBoundToItsKind) {
  testing::useTemporarySettings();
  bindVandrioLooperKinds();
  const std::vector<std::string> ids = testing::rowsOfClasses({"korvane::AudioFileLooper"});
  EXPECT_EQ(ids, std::vector<std::string>{"com.korvane.AudioFileLooper"});
  testing::expectEveryKindMadeAsItself(ids);
}

class VandrioLooperRoundTripTest : public filetest::ModuleRoundTrip {};

TEST_F(VandrioLooperRoundTripTest, TheBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindVandrioLooperKinds);
  EXPECT_EQ(ids.size(), 1u);
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane
