// A library that hangs while it is probed: the scan ends its probe at the time limit, reports
// it, keeps the other libraries and skips it at the next start.
#include <gtest/gtest.h>

#include <memory>

#include "hosts/vst2/vst2_factory.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/hosts/vst2_scan_shell_recorder.h"
#include "tests/hosts/vst2_scan_support.h"

namespace {

std::unique_ptr<korvane::VSTFactory> startScan(const vst2test::ScanEnvironment& environment) {
  korvane::VSTFactoryOptions options;
  options.dataFolder = environment.data.str();
  options.probeProgram = vst2test::probeProgram();
  return std::unique_ptr<korvane::VSTFactory>(
      static_cast<korvane::VSTFactory*>(korvane::provideVST2Factory(options).factory));
}

TEST(VST2HangingScan, AHangInEffOpenIsEndedReportedAndSkippedAtTheNextStart) {
  vst2test::ScanEnvironment environment;
  testenv::TempDir plugins;
  vst2test::RecordingScanShell shell;
  korvane::writeRegistryString(korvane::settingsRoot, korvane::VST_path_x64, plugins.str());
  const std::string hanging = vst2test::placeFixture("hanging/hang_open.so", plugins.str(), "a_hang.so");
  vst2test::placeFixture("gain.so", plugins.str(), "gain.so");
  {
    testenv::CapturedLog log;
    auto factory = startScan(environment);
    EXPECT_EQ(factory->probeCount(), 2);
    EXPECT_EQ(factory->entries().size(), 4u) << "the library after the hanging one is probed";
    EXPECT_NE(log.text().find("VST probe of " + hanging + " did not finish within 30 s (regionA)"),
              std::string::npos)
        << log.text();
  }
  ASSERT_EQ(shell.boxes.size(), 1u);
  EXPECT_NE(shell.boxes[0].text.find("caused an error while trying to access its infos  in: " +
                                     hanging + "\n"),
            std::string::npos)
      << shell.boxes[0].text;
  EXPECT_GT(shell.keepAlives, 100) << "the dialog is kept alive while the probe hangs";
  EXPECT_EQ(startScan(environment)->probeCount(), 0);
}

}  // namespace
