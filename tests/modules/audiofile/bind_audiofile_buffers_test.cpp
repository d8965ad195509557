// The Audio Buffer, Basic Audio File Player, Audio File Granulator and Looper rows of the
// catalogue: every row bound to its own kind, and every bound kind reloads from a board file as
// saved.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/audiofile/audiofile_binds.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

TEST(BindAudioFileBuffersTest, EveryRowOfTheClassesIsBoundToItsKind) {
  testing::useTemporarySettings();
  bindAudioBufferKinds();
  const std::vector<std::string> ids =
      testing::rowsOfClasses({"korvane::AudioBuffer", "korvane::BasicAudioFilePlayer",
                              "korvane::SEGranYouL8", "korvane::AudioFileLooper2"});
  EXPECT_EQ(ids.size(), 11u);
  testing::expectEveryKindMadeAsItself(ids);
}

class AudioFileBuffersRoundTripTest : public filetest::ModuleRoundTrip {};

TEST_F(AudioFileBuffersRoundTripTest, EveryBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindAudioBufferKinds);
  EXPECT_EQ(ids.size(), 11u);
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane
