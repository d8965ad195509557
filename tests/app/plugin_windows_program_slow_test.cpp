// Plug-in windows in the real program are no change of the board: the own editors of a VST 2.x
// plug-in (Debian's ZamComp), the VST3 view fixture and the CLAP editor fixture, each opened by
// a double click on its module and closed with its close box, leave the board unmarked, and
// Ctrl+Q then ends the program without asking. A parameter moved in a plug-in's own view (a
// click in the view of the VST 2.x, VST3 and CLAP test plug-ins) is a change: the title marks
// it and Ctrl+Q asks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

class PluginWindowsProgram : public BoardProgram {
 protected:
  // The plug-ins in private folders: the VST2 library (its file name fileName) by VST_PATH, the
  // VST3 and CLAP fixtures in ~/.vst3 and ~/.clap; then the first start, which scans. The type
  // the scan gave the VST2 library goes to vst2Type.
  void installAndScan(const std::string& library, const std::string& fileName,
                      std::string& vst2Type) {
    namespace fs = std::filesystem;
    const std::string vst2 = home.path() + "/vst";
    fs::create_directories(vst2);
    fs::create_symlink(library, vst2 + "/" + fileName + ".so");
    home.setEnv("VST_PATH", vst2);
    ::unsetenv("CLAP_PATH");
    fs::create_directories(fs::path(home.path()) / ".vst3");
    fs::copy(std::string(ZIMBLE_VST3_FIXTURE_DIR) + "/view/GainView.vst3",
             fs::path(home.path()) / ".vst3/GainView.vst3", fs::copy_options::recursive);
    fs::create_directories(fs::path(home.path()) / ".clap");
    fs::copy_file(std::string(ZIMBLE_CLAP_FIXTURE_DIR) + "/editor/Editor.clap",
                  fs::path(home.path()) / ".clap/Editor.clap");
    // The boxes telling what the scans found wait for the user, who answers them.
    {
      startup_test::MessageBoxAnswerer answerer;
      Process zimble({program}, home.path() + "/scan.out");
      std::string mainId;
      ASSERT_TRUE(startedWith("Untitled", mainId));
      EXPECT_EQ(zimble.terminate(60000), 0);
    }
    vst2Type = vst2ModuleTypeId(readFile(home.logFolder() + "/vst_x64.cache"), fileName);
    ASSERT_FALSE(vst2Type.empty()) << readFile(home.logFolder() + "/vst_x64.cache");
  }
  // The VST2 module, with the VST3 and CLAP fixtures below it.
  static std::vector<PluginModule> withFixtures(const PluginModule& vst2) {
    return {vst2,
            {"VST3", "{5A474E33-0000-0000-5A69-6D626C654733}_2_2", "PluginView", 40, 0},
            {"CLAP", "com.zimble.tests.editor", "PluginEditor", 40, -150}};
  }
  // The board of the modules written (board) and the program started on it.
  void startOnModules(const std::vector<PluginModule>& modules,
                      std::unique_ptr<Process>& zimble) {
    std::vector<BoardModule> onBoard;
    for (const PluginModule& m : modules) onBoard.push_back({m.type, m.name, m.x, m.y, ""});
    std::ofstream(board) << boardFileText("Plugins", onBoard);
    std::filesystem::remove(logPath());
    ASSERT_NO_FATAL_FAILURE(startOn(board, "plugins.zimble", zimble));
  }

  const std::string board = boards + "/plugins.zimble";
};

// The place of a plug-in's own view in its window (screen coordinates): the box of the pixels
// of the test plug-ins' colours, a pure red or green; empty until the view is drawn.
Geometry viewIn(const std::string& window, const std::string& stem) {
  WindowPixels p;
  if (!windowPixels(window, stem, false, p)) return {};
  int left = p.width, top = p.height, right = -1, bottom = -1;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const int r = p.at(x, y, 0), g = p.at(x, y, 1), b = p.at(x, y, 2);
      if (b < 70 && ((r > 180 && g < 70) || (g > 180 && r < 70))) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  if (right < 0) return {};
  const Geometry w = geometryOf(window);
  return {w.x + left, w.y + top, right - left + 1, bottom - top + 1};
}

TEST_F(PluginWindowsProgram, OpeningAndClosingEveryFormatsOwnWindowIsNoChange) {
  if (!std::filesystem::exists(kVST2Library)) SKIP_OR_FAIL_WITHOUT_PEER("zam-plugins (ZamComp)");
  std::string vst2Type;
  ASSERT_NO_FATAL_FAILURE(installAndScan(kVST2Library, "ZamComp-vst", vst2Type));
  const std::vector<PluginModule> modules =
      withFixtures({"VST2", vst2Type, "PluginComp", 40, 150});
  std::unique_ptr<Process> zimble;
  ASSERT_NO_FATAL_FAILURE(startOnModules(modules, zimble));
  const std::string written = readFile(board);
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

// A click at a quarter of the view's width moves its gain to 0.25 (1 or 0.5 before), as the
// plug-in tells the host: through audioMasterAutomate between its begin and end of the edit, the
// component handler's edit, the CLAP output event. Before it the open window is no change;
// after it the title marks the board and Ctrl+Q asks (cancelled); Ctrl+S saves it and closing
// the window is no change again.
TEST_F(PluginWindowsProgram, AParameterMovedInEveryFormatsOwnViewIsAChange) {
  std::string vst2Type;
  ASSERT_NO_FATAL_FAILURE(installAndScan(
      std::string(ZIMBLE_VST2_FIXTURE_DIR) + "/module/module_gain_editor.so", "module_gain_editor",
      vst2Type));
  const std::vector<PluginModule> modules =
      withFixtures({"VST2", vst2Type, "PluginGain", 40, 150});
  std::unique_ptr<Process> zimble;
  ASSERT_NO_FATAL_FAILURE(startOnModules(modules, zimble));

  for (const PluginModule& m : modules) {
    SCOPED_TRACE(m.format);
    const std::string window = openEditorAt(m.x, m.y, m.name);
    ASSERT_FALSE(window.empty()) << "no window; windows: " << visibleWindows() << "\n" << log();
    Geometry view;
    ASSERT_TRUE(waitFor(
        [&] {
          view = viewIn(window, home.path() + "/view");
          return view.width >= 100 && view.height >= 100;
        },
        30000))
        << "the plug-in's view was not drawn: " << home.path() << "/view.png";
    EXPECT_FALSE(boardMarked(mainId)) << "marked by the open window";
    shellRun("xdotool mousemove " + std::to_string(view.x + view.width / 4) + " " +
             std::to_string(view.y + view.height / 2) + " click 1");
    EXPECT_TRUE(quitAsksThenSaveClears(mainId));
    ASSERT_TRUE(closedLikeTheUser(window));
    EXPECT_FALSE(boardMarked(mainId)) << "marked after the window closed";
  }
  keysTo(mainId, "ctrl+q");
  EXPECT_EQ(zimble->wait(60000), 0) << "the program did not end: " << visibleWindows() << "\n"
                                    << readFile(home.path() + "/zimble.out");
}

}  // namespace realprogram::plugin_windows_program_test
