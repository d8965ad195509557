// Every trigger, clock, operator, converter, value list and variable kind is bound to its
// catalogue row and survives a save and reload of its board unchanged.

#include <gtest/gtest.h>

#include <algorithm>

#include "modules/control/bind_triggers.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane::filetest {
namespace {

TEST_F(ModuleRoundTrip, EveryTriggerKindIsBoundAndReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy([] { return bindTriggerKinds(); });
  for (const char* id :
       {"com.korvane.Trigger", "com.korvane.discrete.Trigger", "com.korvane.TriggerToGate",
        "com.korvane.TriggerClock", "com.korvane.GateClock", "com.korvane.Sanitizer",
        "com.korvane.UnaryOperator", "com.korvane.discrete.UnaryOperator",
        "com.korvane.UnitConverter", "com.korvane.discrete.UnitConverter", "com.korvane.ValueList",
        "com.korvane.ValueList2", "com.korvane.discrete.ValueList",
        "com.korvane.discrete.ValueList2", "com.korvane.Variable", "com.korvane.VariableInt",
        "com.korvane.discrete.Variable", "com.korvane.discrete.VariableInt"}) {
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
  }
  EXPECT_EQ(ids.size(), 18u);
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane::filetest
