// The real program scanning Debian's VST 2.x plug-ins (dpf-plugins-vst, dragonfly-reverb-vst,
// iem-plugin-suite-vst, lsp-plugins-vst) in the default Linux folders at its first start, each
// library in the probe program, and trusting its caches at the second start.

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

std::string vst2ProgramPath() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() +
         "/app/zimble";
}

void vst2WriteProgramSetting(const ScenarioHome& home, const char* key, int value) {
  const std::string previous = platform::settingsFolder();
  platform::setSettingsFolder(home.path() + "/config/KorvaneZimble");
  korvane::writeRegistryInt(korvane::settingsRoot, key, value);
  platform::setSettingsFolder(previous);
}

size_t vst2Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(VST2ScanProgram, DebianPluginsAreListedWithNamesAndVendorsOnceAndTheSecondStartProbesNone) {
  for (const char* library : {"/usr/lib/vst/3BandEQ-vst.so", "/usr/lib/lxvst/DragonflyRoomReverb-vst.so",
                              "/usr/lib/vst/iem.at", "/usr/lib/vst/lsp-plugins"}) {
    if (!std::filesystem::exists(library)) SKIP_OR_FAIL_WITHOUT_PEER(library);
  }
  KeptDisplay keptDisplay;
  testenv::XvfbDisplay display;
  if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
  const std::string program = vst2ProgramPath();
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "program not built: " << program;

  ScenarioHome home;
  home.unsetEnv("VST_PATH");
  vst2WriteProgramSetting(home, korvane::Application_autoProcess, 0);
  const std::string logPath = home.logFolder() + "/zimble.log";
  const std::string cachePath = home.logFolder() + "/vst_x64.cache";

  {
    // The boxes telling what the scans found wait for the user, who answers them.
    startup_test::MessageBoxAnswerer answerer;
    Process zimble({program}, home.path() + "/zimble1.out");
    ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 600000)) << readFile(logPath);
    EXPECT_EQ(zimble.terminate(60000), 0);
  }
  const std::string first = readFile(logPath);
  EXPECT_NE(first.find("VST Path(s) : " + home.path() + "/.vst|" + home.path() +
                       "/.lxvst|/usr/local/lib/vst|/usr/local/lib/lxvst|/usr/lib/vst|/usr/lib/lxvst"),
            std::string::npos);
  EXPECT_NE(first.find("Updating VST cache .. in " + cachePath), std::string::npos) << first;
  EXPECT_EQ(first.find("Duplicate ID"), std::string::npos) << "iem.at is reached twice";
  // The lsp core library lies among the plug-ins and is no plug-in.
  EXPECT_NE(first.find("lsp-plugins-vst2-1.2.5.so."), std::string::npos);
  EXPECT_NE(first.find(" is not a VST plugin! "), std::string::npos);
  const std::string cache = readFile(cachePath);
  for (const char* kind : {";3BandEQ-vst;3 Band EQ;DISTRHO;", ";Kars-vst;Kars;falkTX;",
                           ";DragonflyRoomReverb-vst;Dragonfly Room Reverb;Michael Willis;",
                           ";MaFreeverb-vst;MaFreeverb;DISTRHO;"}) {
    EXPECT_NE(cache.find(kind), std::string::npos) << kind << "\n" << cache.substr(0, 2000);
  }
  EXPECT_NE(cache.find(";IEM;"), std::string::npos);
  EXPECT_NE(cache.find(";LSP"), std::string::npos);
  EXPECT_EQ(vst2Count(cache, "/usr/lib/lxvst/iem.at/"), 0u) << "collected under /usr/lib/vst";
  const size_t kinds = vst2Count(cache, "\r\n");
  EXPECT_GT(kinds, 100u);

  std::filesystem::remove(logPath);
  {
    Process zimble({program}, home.path() + "/zimble2.out");
    ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 120000)) << readFile(logPath);
    EXPECT_EQ(zimble.terminate(60000), 0);
  }
  const std::string second = readFile(logPath);
  EXPECT_EQ(second.find("Updating VST cache"), std::string::npos) << "a probe ran";
  EXPECT_EQ(readFile(cachePath), cache);
}

}  // namespace
