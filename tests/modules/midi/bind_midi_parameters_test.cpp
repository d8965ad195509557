// The to-parameter, transposer, scaler, latch and splitter rows of the catalogue: every row bound
// to its own kind, and every bound kind reloads from a board file as saved.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/midi/midi_binds.h"
#include "registry/builtin/binding.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

const std::initializer_list<const char*> kParameterKindClasses = {
    "korvane::MIDICCToParams",         "korvane::MIDIRPNToParams",
    "korvane::MIDINRPNToParams",       "korvane::MIDIAftertouchToParams",
    "korvane::MIDICPToParam",          "korvane::MIDICCTransposer",
    "korvane::MIDIAftertouchTransposer", "korvane::BasicMIDICCTransposer",
    "korvane::BasicMIDIAftertouchTransposer", "korvane::MIDICCValueScaler",
    "korvane::MIDICCLatch",            "korvane::MIDICCSplitter",
    "korvane::MIDINoteSplitter"};

TEST(BindMIDIParameterKindsTest, EveryRowOfTheClassesIsBoundToItsKind) {
  testing::useTemporarySettings();
  bindMIDIParameterKinds();
  testing::expectEveryKindMadeAsItself(testing::rowsOfClasses(kParameterKindClasses));
}

class MIDIParameterKindsRoundTripTest : public filetest::ModuleRoundTrip {};

TEST_F(MIDIParameterKindsRoundTripTest, EveryBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindMIDIParameterKinds);
  EXPECT_EQ(ids.size(), 18u);  // 5 sinks, 5 passthroughs, 4 transposers, scaler, latch, 2 splitters
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane
