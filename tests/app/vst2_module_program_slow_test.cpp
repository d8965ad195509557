// The real program opening a board that names a scanned VST 2.x plug-in (Debian's 3BandEQ): the
// catalogue's VST2 factory creates the plug-in module, the board reader sets it up, and the
// plug-in is loaded and opened with its parameters.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/settings_store.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/app/startup_support.h"
#include "tests/app/vst2_cache_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/xvfb_display.h"

using namespace startup_test;

namespace {

std::string vst2ModuleProgramPath() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() +
         "/app/zimble";
}

TEST(VST2ModuleProgram, ABoardNamingAScannedPluginLoadsItAsAPluginModule) {
  const std::string library = "/usr/lib/vst/3BandEQ-vst.so";
  if (!std::filesystem::exists(library)) SKIP_OR_FAIL_WITHOUT_PEER("dpf-plugins-vst (3BandEQ)");
  KeptDisplay keptDisplay;
  testenv::XvfbDisplay display;
  if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
  const std::string program = vst2ModuleProgramPath();
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "program not built: " << program;
  ScenarioHome home;
  // One plug-in in the plug-in folder keeps the first start's scan short.
  const std::string folder = home.path() + "/plugins";
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(library, folder + "/3BandEQ-vst.so");
  home.setEnv("VST_PATH", folder);
  const std::string logPath = home.logFolder() + "/zimble.log";
  {
    // The boxes telling what the scans found wait for the user, who answers them.
    startup_test::MessageBoxAnswerer answerer;
    Process zimble({program}, home.path() + "/zimble1.out");
    ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 600000)) << readFile(logPath);
    EXPECT_EQ(zimble.terminate(60000), 0);
  }
  const std::string type = vst2ModuleTypeId(readFile(home.logFolder() + "/vst_x64.cache"), "3BandEQ-vst");
  ASSERT_FALSE(type.empty()) << readFile(home.logFolder() + "/vst_x64.cache");
  std::filesystem::remove(logPath);
  const std::string board = home.path() + "/eq.zimble";
  std::ofstream(board, std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
         "<BoardLayout offline=\"true\" scaleFactor=\"1\">\r\n"
         "\t<ZimbleGroup id=\"main\" displayName=\"Main\" zoom=\"1\" processingMode=\"process\" "
         "version=\"1.0\">\r\n"
         "\t\t<Zimble id=\"eq\" type=\"" + type + "\" displayName=\"EQ\" processingMode=\"process\">\r\n"
         "\t\t\t<Parameter id=\"0\">0.2</Parameter>\r\n"
         "\t\t</Zimble>\r\n"
         "\t</ZimbleGroup>\r\n"
         "</BoardLayout>\r\n";
  {
    Process zimble({program, board}, home.path() + "/zimble2.out");
    ASSERT_TRUE(waitForText(logPath, "VSTPlugin(" + folder, 600000)) << readFile(logPath);
    ASSERT_TRUE(waitForText(logPath, "Presets: ", 60000)) << readFile(logPath);
    ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 120000)) << readFile(logPath);
    EXPECT_EQ(zimble.terminate(60000), 0);
  }
  const std::string log = readFile(logPath);
  EXPECT_NE(log.find("VST loaded 3 Band EQ by DISTRHO"), std::string::npos) << log;
  EXPECT_EQ(log.find("eff->init failed"), std::string::npos) << log;
  EXPECT_EQ(log.find("returning unknown"), std::string::npos) << log;
  EXPECT_NE(log.find(" with 6 parameters"), std::string::npos) << log;
}

}  // namespace
