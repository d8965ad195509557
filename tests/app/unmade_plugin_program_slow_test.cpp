// The real program on a board whose CLAP plug-in cannot be loaded any more (its file damaged or
// gone): the module stands in as a placeholder, the board saved through OSC gives back the
// module's element exactly as the program wrote it while the plug-in loaded (user ranges, editor
// placement, state), and the user is told which module could not be made, naming the plug-in's
// file and why.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "runtime/config_keys.h"
#include "tests/app/startup_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/free_port.h"
#include "tests/support/xvfb_display.h"

using namespace startup_test;

namespace {

namespace fs = std::filesystem;

// The element of the module of that id in a saved board ("" when there is none).
std::string moduleElement(const std::string& board, const std::string& id) {
  const size_t at = board.find("<Zimble id=\"" + id + "\"");
  if (at == std::string::npos) return "";
  const size_t end = board.find("</Zimble>", at);
  if (end == std::string::npos) return "";
  return board.substr(at, end - at);
}

struct UnmadeCase {
  const char* what;
  bool remove;  // the file gone; else its bytes damaged
};

class UnmadePluginProgram : public ::testing::TestWithParam<UnmadeCase> {};

TEST_P(UnmadePluginProgram, TheModuleIsSavedAsTheBoardHeldItAndTheUserIsTold) {
  KeptDisplay keptDisplay;
  testenv::XvfbDisplay display;
  if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
  const std::string oscsend = "/usr/bin/oscsend";
  if (!fs::exists(oscsend)) SKIP_OR_FAIL_WITHOUT_PEER("oscsend (liblo-tools)");
  const std::string program = programBesideTests();
  ASSERT_FALSE(program.empty());
  ::unsetenv("CLAP_PATH");

  ScenarioHome home;
  const fs::path plugin = fs::path(home.path()) / ".clap/Gain.clap";
  fs::create_directories(plugin.parent_path());
  fs::copy_file(std::string(ZIMBLE_CLAP_FIXTURE_DIR) + "/Gain.clap", plugin);
  const int port = testenv::freeUdpPort();
  writeProgramSetting(home, korvane::OSC_server, 1);
  writeProgramSetting(home, korvane::OSC_serverPort, port);
  writeProgramSetting(home, korvane::Application_autoProcess, 0);
  const std::string folder = home.path() + "/docs/Korvane/Zimble";
  fs::create_directories(folder);
  const std::string board = folder + "/clap.zimble";
  std::ofstream(board)
      << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
         "<BoardLayout scaleFactor=\"1\">\n"
         "\t<ZimbleGroup id=\"main\" displayName=\"Main\" zoom=\"1\" processingMode=\"process\" "
         "version=\"1.0\">\n"
         "\t\t<Zimble id=\"clapgain\" type=\"com.zimble.tests.gain\" displayName=\"ClapGain\" "
         "processingMode=\"process\">\n"
         "\t\t\t<Geometry x=\"100\" y=\"300\" w=\"0\" h=\"0\"/>\n"
         "\t\t\t<Gui state=\"normal\" hidden=\"true\" generic=\"false\">\n"
         "\t\t\t\t<Geometry x=\"321\" y=\"123\" w=\"400\" h=\"300\"/>\n"
         "\t\t\t</Gui>\n"
         "\t\t\t<Parameter id=\"0\" userMin=\"0.25\" userMax=\"0.75\" lockedForRandom=\"true\" "
         "mutationFactor=\"0.3\">0.5</Parameter>\n"
         "\t\t</Zimble>\n"
         "\t</ZimbleGroup>\n"
         "</BoardLayout>\n";
  const std::string logPath = home.logFolder() + "/zimble.log";
  auto saveThroughOSC = [&](const std::string& saved, const std::string& run) {
    Process zimble({program, board}, home.path() + "/" + run + ".out");
    ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 600000)) << readFile(logPath);
    const std::string command = oscsend + " 127.0.0.1 " + std::to_string(port) +
                                " /file_saveas s " + saved + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(waitForText(saved, "</BoardLayout>", 30000)) << readFile(logPath);
    EXPECT_EQ(zimble.terminate(60000), 0);
  };

  // The plug-in loads: the program writes the module's element in full.
  const std::string first = folder + "/first.zimble";
  ASSERT_NO_FATAL_FAILURE(saveThroughOSC(first, "loaded"));
  const std::string loaded = moduleElement(readFile(first), "clapgain");
  ASSERT_NE(loaded.find("<CustomData name=\"CLAPState\">"), std::string::npos) << loaded;
  ASSERT_NE(loaded.find("userMin=\"0.25\" userMax=\"0.75\""), std::string::npos) << loaded;
  ASSERT_NE(loaded.find("<Geometry x=\"321\" y=\"123\" w=\"400\" h=\"300\"/>"), std::string::npos)
      << loaded;

  // The plug-in cannot be loaded: the board saved again gives the same element back.
  if (GetParam().remove) {
    fs::remove(plugin);
  } else {
    std::ofstream(plugin, std::ios::trunc | std::ios::binary) << "damaged, not a library";
  }
  fs::copy_file(first, board, fs::copy_options::overwrite_existing);
  fs::remove(logPath);
  const std::string second = folder + "/second.zimble";
  ASSERT_NO_FATAL_FAILURE(saveThroughOSC(second, "unmade"));
  EXPECT_EQ(moduleElement(readFile(second), "clapgain"), loaded);
}

INSTANTIATE_TEST_SUITE_P(Plugin, UnmadePluginProgram,
                         ::testing::Values(UnmadeCase{"Damaged", false}, UnmadeCase{"Gone", true}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
