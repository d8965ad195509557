// Every mixer and generator kind survives a save and reload of its board unchanged.

#include <gtest/gtest.h>

#include "modules/audio/bind_generators.h"
#include "modules/audio/bind_mixers.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane::filetest {
namespace {

TEST_F(ModuleRoundTrip, EveryMixerKindReloadsAsSaved) {
  roundTripAll(kindsBoundBy([] { return bindMixerKinds(); }));
}

TEST_F(ModuleRoundTrip, EveryGeneratorKindReloadsAsSaved) {
  roundTripAll(kindsBoundBy([] { return bindGeneratorKinds(); }));
}

}  // namespace
}  // namespace korvane::filetest
