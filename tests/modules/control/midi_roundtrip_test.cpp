// Every MIDI bridge kind is bound to its catalogue row and survives a save and reload of its
// board unchanged.

#include <gtest/gtest.h>

#include "modules/control/bind_midi_values.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane::filetest {
namespace {

TEST_F(ModuleRoundTrip, EveryMIDIValueKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy([] { return bindMIDIValueKinds(); });
  // Seven message creators (the SysEx one in three sizes), seven extractors, two note creators,
  // two note extractors and six utilities, in both forms where they have two.
  EXPECT_EQ(ids.size(), 45u);
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane::filetest
