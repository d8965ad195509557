// The buffer and file recorder rows of the catalogue: every row bound to its own kind, and every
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

TEST(BindMIDICaptureTest, EveryRowOfTheClassesIsBoundToItsKind) {
  testing::useTemporarySettings();
  bindMIDICaptureKinds();
  testing::expectEveryKindMadeAsItself(testing::rowsOfClasses(
      {"korvane::MIDIBuffer", "korvane::MIDISyncedBuffer", "korvane::MIDIFileRecorder"}));
}

class MIDICaptureRoundTripTest : public filetest::ModuleRoundTrip {};

TEST_F(MIDICaptureRoundTripTest, EveryBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindMIDICaptureKinds);
  EXPECT_EQ(ids, (std::vector<std::string>{"com.korvane.MIDIBuffer", "com.korvane.MIDISyncedBuffer",
                                           "com.korvane.MIDIFileRecorder"}));
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane
