// Plug-in windows in the real program are no change of the board: the own editors of a VST 2.x
// plug-in (Debian's ZamComp), the VST3 view fixture and the CLAP editor fixture, each opened by
// a double click on its module and closed with its close box, leave the board unmarked, and
// Ctrl+Q then ends the program without asking.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/app/real_program.h"
#include "tests/app/vst2_cache_support.h"

namespace realprogram::plugin_windows_program_test {

using startup_test::Process;
using startup_test::readFile;

constexpr char kVST2Library[] = "/usr/lib/vst/ZamComp-vst.so";

struct PluginModule {
  const char* format;
  std::string type, name;
  int x, y;
};

using PluginWindowsProgram = BoardProgram;

TEST_F(PluginWindowsProgram, OpeningAndClosingEveryFormatsOwnWindowIsNoChange) {
  if (!std::filesystem::exists(kVST2Library)) SKIP_OR_FAIL_WITHOUT_PEER("zam-plugins (ZamComp)");
  namespace fs = std::filesystem;
  // The plug-ins in private folders: the VST2 library by VST_PATH, the fixtures in ~/.vst3 and
  // ~/.clap.
  const std::string vst2 = home.path() + "/vst";
  fs::create_directories(vst2);
  fs::create_symlink(kVST2Library, vst2 + "/ZamComp-vst.so");
  home.setEnv("VST_PATH", vst2);
  ::unsetenv("CLAP_PATH");
  fs::create_directories(fs::path(home.path()) / ".vst3");
  fs::copy(std::string(ZIMBLE_VST3_FIXTURE_DIR) + "/view/GainView.vst3",
           fs::path(home.path()) / ".vst3/GainView.vst3", fs::copy_options::recursive);
  fs::create_directories(fs::path(home.path()) / ".clap");
  fs::copy_file(std::string(ZIMBLE_CLAP_FIXTURE_DIR) + "/editor/Editor.clap",
                fs::path(home.path()) / ".clap/Editor.clap");
  // The first start scans; the VST2 module's type comes from the cache it writes. The boxes
  // telling what the scans found wait for the user, who answers them.
  {
    startup_test::MessageBoxAnswerer answerer;
    Process zimble({program}, home.path() + "/scan.out");
    std::string mainId;
    ASSERT_TRUE(startedWith("Untitled", mainId));
    EXPECT_EQ(zimble.terminate(60000), 0);
  }
  const std::string vst2Type =
      vst2ModuleTypeId(readFile(home.logFolder() + "/vst_x64.cache"), "ZamComp-vst");
  ASSERT_FALSE(vst2Type.empty()) << readFile(home.logFolder() + "/vst_x64.cache");

  const PluginModule modules[] = {
      {"VST2", vst2Type, "PluginComp", 40, 150},
      {"VST3", "{5A474E33-0000-0000-5A69-6D626C654733}_2_2", "PluginView", 40, 0},
      {"CLAP", "com.zimble.tests.editor", "PluginEditor", 40, -150},
  };
  std::vector<BoardModule> onBoard;
  for (const PluginModule& m : modules) onBoard.push_back({m.type, m.name, m.x, m.y, ""});
  const std::string board = boards + "/plugins.zimble";
  std::ofstream(board) << boardFileText("Plugins", onBoard);
  const std::string written = readFile(board);
  std::filesystem::remove(logPath());
  std::unique_ptr<Process> zimble;
  ASSERT_NO_FATAL_FAILURE(startOn(board, "plugins.zimble", zimble));
  ASSERT_FALSE(boardMarked(mainId));

  for (const PluginModule& m : modules) {
    SCOPED_TRACE(m.format);
    const std::string window = openEditorAt(m.x, m.y, m.name);
    ASSERT_FALSE(window.empty()) << "no window; windows: " << visibleWindows() << "\n" << log();
    ASSERT_TRUE(closedLikeTheUser(window));
    EXPECT_FALSE(boardMarked(mainId)) << "marked after the window closed";
  }
  // Ctrl+Q asks when the board is marked: the program ends at once, the file untouched.
  keysTo(mainId, "ctrl+q");
  EXPECT_EQ(zimble->wait(60000), 0) << "the program did not end: " << visibleWindows() << "\n"
                                    << readFile(home.path() + "/zimble.out");
  EXPECT_EQ(readFile(board), written);
}

}  // namespace realprogram::plugin_windows_program_test
