// The delay and quantizer rows of the catalogue: every row bound to its own kind, and every
// bound kind reloads from a board file as saved.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/midi/midi_binds.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

TEST(BindMIDITimeTest, EveryRowOfTheClassesIsBoundToItsKind) {
  testing::useTemporarySettings();
  bindMIDITimeKinds();
  testing::expectEveryKindMadeAsItself(testing::rowsOfClasses(
      {"korvane::MIDIDelay", "korvane::MIDIBasicDelay", "korvane::MIDISyncedDelay",
       "korvane::MIDIQuantizer"}));
}

class MIDITimeRoundTripTest : public filetest::ModuleRoundTrip {};

TEST_F(MIDITimeRoundTripTest, EveryBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindMIDITimeKinds);
  EXPECT_EQ(ids.size(), 5u);
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane
