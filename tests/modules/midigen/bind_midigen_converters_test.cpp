// The converter rows of the catalogue: every row bound to its own kind, and every bound kind
// reloads from a board file as saved.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/midigen/midigen_binds.h"
#include "registry/builtin/binding.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

TEST(BindMIDIConverterKindsTest, EveryRowOfTheClassesIsBoundToItsKind) {
  testing::useTemporarySettings();
  bindMIDIConverterKinds();
  testing::expectEveryKindMadeAsItself(
      testing::rowsOfClasses({"korvane::MIDINoteNumberToParam", "korvane::MIDINoteVelocityToParams",
                              "korvane::MIDIPCToParam", "korvane::MIDINoteOnToValueList",
                              "korvane::MIDIToValue", "korvane::MIDIParticleArpegiator"}));
}

class MIDIConverterKindsRoundTripTest : public filetest::ModuleRoundTrip {};

TEST_F(MIDIConverterKindsRoundTripTest, EveryBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindMIDIConverterKinds);
  EXPECT_EQ(ids.size(), 10u);  // 4 sinks, 4 passthroughs, MIDI to value, particles
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane
