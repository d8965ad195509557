// A VST3 module that hangs while a class is created: its probe is ended at the time limit and
// reported, the other modules load, and the next start does not probe it again.

#include <gtest/gtest.h>

#include "tests/hosts/vst2_scan_shell_recorder.h"
#include "tests/hosts/vst3/vst3_scan_support.h"

namespace {

TEST(VST3HangingModule, IsReportedSkippedAndNotProbedAgain) {
  vst3test::VST3ScanEnvironment env;
  vst2test::RecordingScanShell shell;
  const std::string hanging = env.place("hanging/CreateHang.vst3", "hanging/CreateHang.vst3");
  env.place("Instruments/Synth.vst3", "Synth.vst3");
  {
    auto factory = env.start();
    EXPECT_EQ(factory->classRecords().size(), 1u);
    EXPECT_EQ(factory->fileList().count(hanging), 1u);
  }
  ASSERT_EQ(shell.boxes.size(), 1u);
  EXPECT_EQ(shell.boxes[0].text,
            "1 VST3 plugin(s) found\n\nThese VST3 problems were encountered: \n\n"
            "Unknown exception while querying " +
                hanging + ". It will not be used.\n");
  auto again = env.start();
  EXPECT_EQ(again->probeCount(), 0);
}

}  // namespace
