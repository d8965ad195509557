// The note filters, remappers, latch and shuffler in the catalogue: every row of their classes
// is bound and made as itself, and every kind reloads as saved from a board file.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "modules/midigen/midigen_binds.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

const std::initializer_list<const char*> kNoteMappingClasses = {"korvane::MIDINoteFilterRange",
                                                                "korvane::MIDINoteDynamicFilter",
                                                                "korvane::MIDINoteRemapperMulti",
                                                                "korvane::MIDINoteRemapper",
                                                                "korvane::MIDINoteVelocityRemapper",
                                                                "korvane::MIDINoteOffToNoteOn",
                                                                "korvane::MIDINoteLatch",
                                                                "korvane::MIDINoteShuffler"};

class NoteMappingRoundTripTest : public filetest::ModuleRoundTrip {};

TEST_F(NoteMappingRoundTripTest, EveryRowIsBoundAndReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindNoteMappingKinds);
  const std::vector<std::string> rows = testing::rowsOfClasses(kNoteMappingClasses);
  // Both velocity remappers and both note-on/note-off converters have a row each.
  EXPECT_EQ(ids.size(), 10u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()),
            std::set<std::string>(rows.begin(), rows.end()));
  testing::expectEveryKindMadeAsItself(ids);
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane
