// The real program on a board holding a module of a plug-in that the scan found but which fails
// when the program creates it (its entry or its set-up throws or answers failure; the fault
// test plug-in of each format, switched through the file ZIMBLE_FAULTS_FILE names): the board
// opens under its own name, not as damaged; the user is told which module, plug-in and file
// could not be created, and why; Ctrl+S writes the module back as the board held it, byte for
// byte, with its cables; and once the plug-in is made again it loads with what the board kept.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/app/fault_plugin_board.h"

namespace realprogram::refused_plugin_program_test {

namespace fs = std::filesystem;
using startup_test::Process;
using startup_test::readFile;

struct RefusedCase {
  const FaultPlugin* plugin;
  const char* fault;  // the fault switch (tests/hosts/fault_switch.h)
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.plugin->format << " " << c.fault; }

class RefusedPluginProgram : public FaultPluginBoard,
                             public ::testing::WithParamInterface<RefusedCase> {
 protected:
  // The program on the board, its boxes answered as a user does (the told text logged first:
  // told, when not empty, is awaited), then Ctrl+S and Ctrl+Q; the file written.
  std::string openAndSave(const std::string& board, const std::string& told) {
    fs::remove(logPath());
    std::unique_ptr<Process> zimble;
    startOn(board, "refused.zimble", zimble);
    if (HasFatalFailure()) return {};
    if (!told.empty()) {
      EXPECT_TRUE(startup_test::waitForText(logPath(), told, 60000)) << log();
      const std::string box = messageBox(30000);
      EXPECT_FALSE(box.empty()) << "no box told the user";
      if (!box.empty()) {
        EXPECT_TRUE(dismissMessageBox(box));
      }
    }
    fs::remove(board);
    keysTo(mainId, "ctrl+s");
    EXPECT_TRUE(waitFor([&] { return readFile(board).find("</BoardLayout>") != std::string::npos; },
                        30000))
        << "not saved:\n" << log();
    keysTo(mainId, "ctrl+q");
    EXPECT_EQ(zimble->wait(60000), 0) << visibleWindows();
    EXPECT_EQ(log().find("is damaged"), std::string::npos) << log();
    return readFile(board);
  }
};

TEST_P(RefusedPluginProgram, TheModuleIsKeptAsTheBoardHeldItWithItsCablesAndTheUserIsTold) {
  const FaultPlugin& p = *GetParam().plugin;
  const std::string plugin = install(p);
  ASSERT_FALSE(HasFailure());
  const std::string type = typeOf(p);
  ASSERT_FALSE(type.empty()) << startup_test::readFile(home.logFolder() + "/vst_x64.cache");
  // The module between the pan and the mixer, its four cables.
  const std::string text = boardWith(type);
  ASSERT_FALSE(text.empty());
  const std::string board = boards + "/refused.zimble";
  std::ofstream(board) << text;

  // The plug-in is made: the program writes the module in full.
  const std::string loaded = openAndSave(board, "");
  ASSERT_FALSE(HasFatalFailure());
  const std::string element = moduleElement(loaded, "faulty");
  ASSERT_NE(element.find("<ChannelConfig numSampleIn=\"2\" numSampleOut=\"2\""), std::string::npos)
      << element;
  const std::vector<std::string> cables = cablesOf(loaded, "faulty");
  ASSERT_EQ(cables.size(), 4u) << loaded;

  // The plug-in fails as it is created: the board opens under its name, the user is told, and
  // the save gives back the module and its cables as the board held them.
  setFaults(GetParam().fault);
  const std::string told = "\"Faulty\": the plug-in \"" + std::string(p.name) + "\" (" + plugin +
                           ") could not be created: ";
  const std::string refused = openAndSave(board, told);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(moduleElement(refused, "faulty"), element);
  EXPECT_EQ(cablesOf(refused, "faulty"), cables);

  // Made again: it loads with what the board kept, and nothing is told.
  setFaults("");
  const std::string back = openAndSave(board, "");
  EXPECT_EQ(moduleElement(back, "faulty"), element);
  EXPECT_EQ(cablesOf(back, "faulty"), cables);
  EXPECT_EQ(log().find("could not be created"), std::string::npos) << log();
}

INSTANTIATE_TEST_SUITE_P(Plugin, RefusedPluginProgram,
                         ::testing::Values(RefusedCase{&kFaultVST2, "create=throw"},
                                           RefusedCase{&kFaultVST2, "create=fail"},
                                           RefusedCase{&kFaultVST3, "create=fail"},
                                           RefusedCase{&kFaultVST3, "init=throw"},
                                           RefusedCase{&kFaultCLAP, "create=fail"},
                                           RefusedCase{&kFaultCLAP, "init=fail"}),
                         [](const auto& info) {
                           std::string name = std::string(info.param.plugin->format) + "_" +
                                              info.param.fault;
                           for (char& c : name)
                             if (c == '=') c = '_';
                           return name;
                         });

}  // namespace realprogram::refused_plugin_program_test
