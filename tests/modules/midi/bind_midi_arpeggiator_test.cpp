// The arpeggiator rows of the catalogue: every row bound to its own variant, and every bound kind
// reloads from a board file as saved.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modules/midi/midi_arpeggiator.h"
#include "modules/midi/midi_binds.h"
#include "registry/factory.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

TEST(BindMIDIArpeggiatorTest, EveryRowOfTheClassIsBoundToItsKind) {
  testing::useTemporarySettings();
  bindMIDIArpeggiatorKinds();
  testing::expectEveryKindMadeAsItself(testing::rowsOfClasses({"korvane::ZimbleArpeggiator"}));
}

class MIDIArpeggiatorRoundTripTest : public filetest::ModuleRoundTrip {};

TEST_F(MIDIArpeggiatorRoundTripTest, EveryBoundKindReloadsAsSaved) {
  std::vector<std::string> ids = kindsBoundBy(bindMIDIArpeggiatorKinds);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"com.korvane.Arpeggiator",
                                           "com.korvane.Arpeggiator.basic",
                                           "com.korvane.Arpeggiator.trigger"}));
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane
