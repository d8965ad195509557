// The monitor family's catalogue bindings: every row bound and making its kind, and every bound
// kind reloading from a board file as it was saved.

#include "modules/audio/bind_monitors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/audio/wave_viewer.h"
#include "registry/builtin/binding.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/module_roundtrip_support.h"
#include "tests/modules/bind_test_support.h"

namespace korvane {
namespace {

TEST(BindMonitorsTest, EveryRowMakesItsKind) {
  testing::useTemporarySettings();
  bindMonitorKinds();  // a second call (another test bound first) binds nothing new
  std::vector<std::string> ids;
  for (const char* kind : {"AudioMonitor", "AudioStats", "AudioStats.passthrough",
                           "AudioValueDisplay", "AudioValueDisplay.Terminal", "AudioLevelMeter"})
    ids.push_back(std::string("com.korvane.") + kind);
  for (int n : {1, 2, 4, 6, 8, 10}) {
    ids.push_back("com.korvane.WaveViewer_" + std::to_string(n));
    ids.push_back("com.korvane.BasicWaveViewer_" + std::to_string(n));
  }
  testing::expectEveryKindMadeAsItself(ids);
  BuiltinBindings& bindings = BuiltinBindings::instance();
  for (const BuiltinRowBinding& row : bindings.unboundRows()) {
    for (const char* cls : {"korvane::AudioMonitor", "korvane::AudioStats",
                            "korvane::AudioValueDisplay", "korvane::AudioLevelMeter",
                            "korvane::WaveViewer"})
      EXPECT_NE(row.className, cls) << row.typeId << " left unbound";
  }
  std::unique_ptr<Zimble> basic(bindings.makeGenerator("com.korvane.BasicWaveViewer_6")->create());
  EXPECT_TRUE(static_cast<WaveViewer&>(*basic).isBasic());
  EXPECT_EQ(static_cast<WaveViewer&>(*basic).channels(), 6u);
}

}  // namespace

namespace filetest {
namespace {

TEST_F(ModuleRoundTrip, EveryMonitorKindReloadsAsSaved) {
  roundTripAll(kindsBoundBy([] { return bindMonitorKinds(); }));
}

}  // namespace
}  // namespace filetest
}  // namespace korvane
