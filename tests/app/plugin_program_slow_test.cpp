// The real program with module plug-in libraries in the "plugins" folder beside it: the
// libraries are read at start-up in the probe program (a crashing one reported while the
// program goes on), and a board naming a plug-in kind, with damaged state, loads its module.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/settings_store.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/app/startup_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/xvfb_display.h"

using namespace startup_test;

namespace {

namespace fs = std::filesystem;

// The program's folder copied whole (program, probe program and data), so that its "plugins"
// folder belongs to this test.
std::string copyProgramFolder(const std::string& target) {
  const fs::path built = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app";
  fs::create_directories(target);
  for (const char* entry : {"zimble", "zimble_probe", "Skins", "html", "images", "layouts", "sdk"}) {
    if (fs::exists(built / entry))
      fs::copy(built / entry, fs::path(target) / entry, fs::copy_options::recursive);
  }
  return target + "/zimble";
}

void pluginProgramSetting(const ScenarioHome& home, const char* key, int value) {
  const std::string previous = platform::settingsFolder();
  platform::setSettingsFolder(home.path() + "/config/KorvaneZimble");
  korvane::writeRegistryInt(korvane::settingsRoot, key, value);
  platform::setSettingsFolder(previous);
}

TEST(PluginProgram, LibrariesAreReadAtStartAndABoardOfAPluginKindLoads) {
  KeptDisplay keptDisplay;
  testenv::XvfbDisplay display;
  if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
  ScenarioHome home;
  const std::string folder = home.path() + "/program";
  const std::string program = copyProgramFolder(folder);
  if (!fs::exists(program)) GTEST_SKIP() << "program not built";
  fs::create_directories(folder + "/plugins/more");
  fs::copy_file(std::string(ZIMBLE_PLUG_FIXTURE_DIR) + "/plug_gain.so", folder + "/plugins/gain.so");
  fs::copy_file(std::string(ZIMBLE_PLUG_FIXTURE_DIR) + "/plug_crash.so",
                folder + "/plugins/more/crash.so");
  pluginProgramSetting(home, korvane::Application_autoProcess, 0);

  const std::string board = home.path() + "/docs/plug.zimble";
  std::ofstream(board)
      << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
         "<BoardLayout scaleFactor=\"1\">\n"
         "\t<ZimbleGroup id=\"main\" displayName=\"Main\" processingMode=\"process\" version=\"1.0\">\n"
         "\t\t<Zimble id=\"p1\" type=\"test.gain\" displayName=\"Test Gain_0\" processingMode=\"process\">\n"
         "\t\t\t<Parameter id=\"0\" userMin=\"0\" userMax=\"4\" lockedForRandom=\"false\" mutationFactor=\"0.1\">2.0</Parameter>\n"
         "\t\t\t<CustomData name=\"pluginData\">@@@@</CustomData>\n"
         "\t\t\t<CustomData name=\"pluginDataSize\">100</CustomData>\n"
         "\t\t\t<CustomData name=\"pluginDataSizeCompressed\">3</CustomData>\n"
         "\t\t</Zimble>\n"
         "\t</ZimbleGroup>\n"
         "</BoardLayout>\n";

  const std::string logPath = home.logFolder() + "/zimble.log";
  {
    // The boxes telling what the scans found wait for the user, who answers them.
    startup_test::MessageBoxAnswerer answerer;
    Process zimble({program, board}, home.path() + "/zimble.out");
    ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 120000)) << readFile(logPath);
    EXPECT_EQ(zimble.terminate(60000), 0);
  }
  const std::string log = readFile(logPath);
  EXPECT_NE(log.find("attempting to load: " + folder + "/plugins/gain.so"), std::string::npos) << log;
  EXPECT_NE(log.find("back from filling info: 0"), std::string::npos);
  EXPECT_NE(log.find(folder + "/plugins/more/crash.so is not a Zimble plugin1! "), std::string::npos);
  EXPECT_NE(log.find("module plug-in probe of " + folder + "/plugins/more/crash.so ended with "),
            std::string::npos);
  EXPECT_EQ(log.find("nothing found for type: test.gain"), std::string::npos);
  EXPECT_EQ(log.find("eff->init failed"), std::string::npos);
  EXPECT_NE(log.find(": state refused: pluginData is no base64 text"), std::string::npos);
  EXPECT_NE(log.find("plugin test.gain dtor out"), std::string::npos);
}

}  // namespace
