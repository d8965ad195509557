// The step sequencer's catalogue row: bound to its class and reloaded from a board file as
// saved.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/midigen/midigen_binds.h"
#include "registry/factory.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

TEST(BindStepSequencerTest, TheRowIsBoundToItsKind) {
  testing::useTemporarySettings();
  const bool before = BuiltinBindings::instance().isBound("com.korvane.MidiStepSequencer");
  EXPECT_EQ(bindStepSequencerKinds(), before ? 0 : 1);  // a row binds once
  testing::expectEveryKindMadeAsItself(testing::rowsOfClasses({"korvane::MIDIStepSequencer"}));
}

class StepSequencerRoundTripTest : public filetest::ModuleRoundTrip {};

TEST_F(StepSequencerRoundTripTest, TheBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindStepSequencerKinds);
  EXPECT_EQ(ids, (std::vector<std::string>{"com.korvane.MidiStepSequencer"}));
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane
