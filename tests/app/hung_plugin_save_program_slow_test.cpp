// The real program with a fault test plug-in of each format on a board, its process call stuck
// (it never returns): Ctrl+S still writes the board, the plug-in's module in it, as with the
// other formats.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/app/fault_plugin_board.h"

namespace realprogram::hung_plugin_save_program_test {

using startup_test::Process;
using startup_test::readFile;

class HungPluginSaveProgram : public FaultPluginBoard,
                              public ::testing::WithParamInterface<const FaultPlugin*> {};

TEST_P(HungPluginSaveProgram, CtrlSSavesWhileThePluginHangsInItsProcessCall) {
  const FaultPlugin& p = *GetParam();
  install(p);
  ASSERT_FALSE(HasFailure());
  const std::string type = typeOf(p);
  ASSERT_FALSE(type.empty()) << readFile(home.logFolder() + "/vst_x64.cache");
  const std::string hung = home.path() + "/hung";
  home.setEnv("ZIMBLE_FAULTS_HUNG_FILE", hung);
  const std::string board = boards + "/hung.zimble";
  std::ofstream(board) << boardWith(type);
  std::unique_ptr<Process> zimble;
  ASSERT_NO_FATAL_FAILURE(startOn(board, "hung.zimble", zimble));

  // The process call hangs from its next block on.
  setFaults("process=hang");
  ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(hung); }, 30000)) << log();
  std::filesystem::remove(board);
  keysTo(mainId, "ctrl+s");
  EXPECT_TRUE(waitFor([&] { return readFile(board).find("</BoardLayout>") != std::string::npos; },
                      30000))
      << "Ctrl+S wrote nothing while the plug-in hangs:\n" << log();
  EXPECT_NE(readFile(board).find("<Zimble id=\"faulty\""), std::string::npos);
  // The stuck call keeps the program from ending cleanly; the test's process ends it.
}

INSTANTIATE_TEST_SUITE_P(Plugin, HungPluginSaveProgram,
                         ::testing::Values(&kFaultVST2, &kFaultVST3, &kFaultCLAP),
                         [](const auto& info) { return std::string(info.param->format); });

}  // namespace realprogram::hung_plugin_save_program_test
