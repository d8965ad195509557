// The MIDI file player and looper rows of the catalogue: every row bound to its own kind, and
// every bound kind reloads from a board file as saved.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/midi/midi_binds.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

TEST(BindMIDIFilesTest, EveryRowOfTheClassesIsBoundToItsKind) {
  testing::useTemporarySettings();
  bindMIDIFileKinds();
  testing::expectEveryKindMadeAsItself(
      testing::rowsOfClasses({"korvane::MIDIFilePlayer", "korvane::MIDIFileLooper"}));
}

class MIDIFilesRoundTripTest : public filetest::ModuleRoundTrip {};

TEST_F(MIDIFilesRoundTripTest, EveryBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindMIDIFileKinds);
  EXPECT_EQ(ids.size(), 4u);
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane
