// The memory buffer rows of the catalogue: each bound to its own kind, and each bound kind
// reloads from a board file as saved.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/audiofile/audiofile_binds.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

TEST(BindAudioMemoryBuffersTest, EveryRowOfTheClassesIsBoundToItsKind) {
  testing::useTemporarySettings();
  bindAudioMemoryBufferKinds();
  testing::expectEveryKindMadeAsItself(
      testing::rowsOfClasses({"korvane::BasicAudioBuffer", "korvane::BasicAudioBuffer2"}));
}

class AudioMemoryBuffersRoundTripTest : public filetest::ModuleRoundTrip {};

TEST_F(AudioMemoryBuffersRoundTripTest, EveryBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindAudioMemoryBufferKinds);
  EXPECT_EQ(ids.size(), 13u);
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane
