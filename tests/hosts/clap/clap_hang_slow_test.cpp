// A CLAP library that hangs while a plug-in is created: its probe is ended at the time limit and
// reported, the other files load, and the next start does not probe it again.

#include <gtest/gtest.h>

#include "tests/hosts/clap/clap_scan_support.h"
#include "tests/hosts/vst2_scan_shell_recorder.h"

namespace {

TEST(CLAPHangingLibrary, IsReportedSkippedAndNotProbedAgain) {
  claptest::CLAPScanEnvironment env;
  vst2test::RecordingScanShell shell;
  const std::string hanging = env.place("hanging/CreateHang.clap", "hanging/CreateHang.clap");
  env.place("more/Synth.clap", "Synth.clap");
  {
    auto factory = env.start();
    EXPECT_EQ(factory->records().size(), 1u);
    EXPECT_EQ(factory->fileList().count(hanging), 1u);
  }
  ASSERT_EQ(shell.boxes.size(), 1u);
  EXPECT_EQ(shell.boxes[0].text,
            "1 CLAP plugin(s) found\n\nThese CLAP problems were encountered: \n\n"
            "Unknown exception while querying " +
                hanging + ". It will not be used.\n");
  auto again = env.start();
  EXPECT_EQ(again->probeCount(), 0);
}

}  // namespace
