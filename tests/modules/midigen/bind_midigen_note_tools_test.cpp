// The splitter, transposer, velocity scaler and program-change rows of the catalogue: every row
// bound to its own kind, and every bound kind reloads from a board file as saved.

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

const std::initializer_list<const char*> kNoteToolClasses = {"korvane::MIDISplitter",
                                                             "korvane::MIDITranspose",
                                                             "korvane::BasicMIDINoteTranspose",
                                                             "korvane::MIDIVelocityScaler",
                                                             "korvane::MIDIPCTransposer",
                                                             "korvane::MIDIBasicPCTransposer",
                                                             "korvane::MIDIPCFilter",
                                                             "korvane::MIDIPCRemapperMulti",
                                                             "korvane::MIDIProgramChangeCreator",
                                                             "korvane::MIDIProgramChangeExtractor"};

TEST(BindNoteToolKindsTest, EveryRowOfTheClassesIsBoundToItsKind) {
  testing::useTemporarySettings();
  bindNoteToolKinds();
  testing::expectEveryKindMadeAsItself(testing::rowsOfClasses(kNoteToolClasses));
}

class NoteToolKindsRoundTripTest : public filetest::ModuleRoundTrip {};

TEST_F(NoteToolKindsRoundTripTest, EveryBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindNoteToolKinds);
  EXPECT_EQ(ids.size(), 12u);  // 8 single kinds, creator and extractor in two forms each
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane
