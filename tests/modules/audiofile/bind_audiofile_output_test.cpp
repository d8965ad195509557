// The Audio File Recorder rows of the catalogue: every row bound to its own kind, and every bound
// kind reloads from a board file as saved.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/audiofile/audiofile_binds.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

TEST(BindAudioFileOutputTest, EveryRowOfTheClassIsBoundToItsKind) {
  testing::useTemporarySettings();
  bindAudioFileOutputKinds();
  const std::vector<std::string> ids = testing::rowsOfClasses({"korvane::AudioFileOutput"});
  EXPECT_EQ(ids.size(), 38u);  // 1 to 32, 36, 40, 44, 48, 49 and 64
  testing::expectEveryKindMadeAsItself(ids);
}

class AudioFileOutputRoundTripTest : public filetest::ModuleRoundTrip {};

TEST_F(AudioFileOutputRoundTripTest, EveryBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindAudioFileOutputKinds);
  EXPECT_EQ(ids.size(), 38u);
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane
