// The echo rows of the catalogue: both bound to their own variant, and both reload from a board
// file as saved.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modules/midigen/midigen_binds.h"
#include "registry/factory.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

TEST(BindMIDIEchoTest, EveryRowOfTheClassIsBoundToItsKind) {
  testing::useTemporarySettings();
  bindMIDIEchoKinds();  // bound already when another test of this program ran first
  testing::expectEveryKindMadeAsItself(testing::rowsOfClasses({"korvane::ZimbleMIDIEcho"}));
}

class MIDIEchoRoundTripTest : public filetest::ModuleRoundTrip {};

TEST_F(MIDIEchoRoundTripTest, EveryBoundKindReloadsAsSaved) {
  std::vector<std::string> ids = kindsBoundBy(bindMIDIEchoKinds);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"com.korvane.MIDIEcho", "com.korvane.MIDIEcho.basic"}));
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane
