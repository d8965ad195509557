// The Audio File Player rows of the catalogue: every channel count bound to its own kind, and
// every bound kind reloads from a board file as saved.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/audiofile/audio_file_streamer.h"
#include "modules/audiofile/audiofile_binds.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

TEST(BindAudioFileStreamerTest, EveryChannelCountRowIsBoundToAPlayerOfThatManyOutputs) {
  testing::useTemporarySettings();
  bindAudioFileStreamerKinds();
  const std::vector<std::string> ids = testing::rowsOfClasses({"korvane::AudioFileStreamer"});
  EXPECT_EQ(ids.size(), 38u);
  testing::expectEveryKindMadeAsItself(ids);
  for (const char* id : {"com.korvane.AudioFileInput_1", "com.korvane.AudioFileInput_49",
                         "com.korvane.AudioFileInput_64"}) {
    std::unique_ptr<Zimble> m(BuiltinBindings::instance().makeGenerator(id)->create());
    auto* player = dynamic_cast<AudioFileStreamer*>(m.get());
    ASSERT_NE(player, nullptr) << id;
    EXPECT_EQ("com.korvane.AudioFileInput_" + std::to_string(player->outputCount()), id);
    EXPECT_EQ(player->getTypeName(), "Audio File Player");
    EXPECT_FALSE(player->hasFlags(kFlagRandomize));
  }
}

class AudioFileStreamerRoundTripTest : public filetest::ModuleRoundTrip {};

TEST_F(AudioFileStreamerRoundTripTest, EveryBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindAudioFileStreamerKinds);
  EXPECT_EQ(ids.size(), 38u);
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane
