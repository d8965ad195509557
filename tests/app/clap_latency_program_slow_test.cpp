// The real program on a board holding a module of a CLAP test plug-in that reports its latency
// only once it is active (inside its activation, or at the activation after a restart it asked
// for): as the board plays, the module gains its "Latency in samples" output, and Ctrl+S writes
// it with three audio outputs, its four cables and its processing mode as they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/app/fault_plugin_board.h"

namespace realprogram::clap_latency_program_test {

using startup_test::Process;
using startup_test::readFile;

const FaultPlugin kAtActivate{"CLAP", ZIMBLE_CLAP_FIXTURE_DIR "/latency/LatencyAtActivate.clap",
                              ".clap", "com.zimble.tests.latencyatactivate", "LatencyAtActivate"};
const FaultPlugin kAfterRestart{"CLAP", ZIMBLE_CLAP_FIXTURE_DIR "/latency/LatencyAfterRestart.clap",
                                ".clap", "com.zimble.tests.latencyafterrestart", "LatencyAfterRestart"};

class CLAPLatencyProgram : public FaultPluginBoard,
                           public ::testing::WithParamInterface<const FaultPlugin*> {};

TEST_P(CLAPLatencyProgram, ALatencyToldOnceActiveGivesTheModuleItsLatencyOutputKeepingCablesAndMode) {
  const FaultPlugin& p = *GetParam();
  install(p);
  ASSERT_FALSE(HasFailure());
  const std::string board = boards + "/latency.zimble";
  const std::string text = boardWith(p.type);
  ASSERT_FALSE(text.empty());
  std::ofstream(board) << text;
  const std::vector<std::string> cables = cablesOf(text, "faulty");
  ASSERT_EQ(cables.size(), 4u);

  std::unique_ptr<Process> zimble;
  ASSERT_NO_FATAL_FAILURE(startOn(board, "latency.zimble", zimble));
  // The board plays: the plug-in activates and tells its latency, and the module's ports are
  // made again on the GUI thread, where the save that follows runs.
  ASSERT_TRUE(startup_test::waitForText(logPath(), "Faulty adding an extra output for latency", 60000))
      << log();
  std::filesystem::remove(board);
  keysTo(mainId, "ctrl+s");
  ASSERT_TRUE(waitFor([&] { return readFile(board).find("</BoardLayout>") != std::string::npos; }, 30000))
      << log();
  const std::string saved = readFile(board);
  const std::string element = moduleElement(saved, "faulty");
  EXPECT_NE(element.find("<ChannelConfig numSampleIn=\"2\" numSampleOut=\"3\""), std::string::npos)
      << element;
  EXPECT_NE(element.find("processingMode=\"process\""), std::string::npos) << element;
  EXPECT_EQ(cablesOf(saved, "faulty"), cables);
  ASSERT_NO_FATAL_FAILURE(quitEnds(*zimble));
}

INSTANTIATE_TEST_SUITE_P(Plugin, CLAPLatencyProgram, ::testing::Values(&kAtActivate, &kAfterRestart),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace realprogram::clap_latency_program_test
