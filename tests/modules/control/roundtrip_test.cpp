// Every control-value and formula kind survives a save and reload of its board unchanged.

#include <gtest/gtest.h>

#include "modules/control/bind_control.h"
#include "modules/control/bind_formula.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane::filetest {
namespace {

TEST_F(ModuleRoundTrip, EveryControlKindReloadsAsSaved) {
  roundTripAll(kindsBoundBy([] { return bindControlKinds(); }));
}

TEST_F(ModuleRoundTrip, EveryFormulaKindReloadsAsSaved) {
  roundTripAll(kindsBoundBy([] { return bindFormulaKinds(); }));
}

}  // namespace
}  // namespace korvane::filetest
