// The real program with the CLAP test editor found in ~/.clap on a board: a double click on the
// module opens the plug-in's own editor embedded in the module's window, and the editor turns
// green from the program's timers and watched descriptors (a screenshot of the window). A click
// in the editor turns the plug-in's Gain while no chain reaches the module, with the board playing
// and stopped: the board is marked changed and its save keeps the value.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/real_program.h"

// Inside the helpers' namespace: their names come first, before any a test file of the same
// unity batch declares.
namespace realprogram::clap_editor_program_test {

using startup_test::Process;
using startup_test::readFile;

using CLAPEditorProgram = RealProgram;

// The module sits at 120, -200 on the board, whose centre is the board window's.
TEST_F(CLAPEditorProgram, ADoubleClickOpensThePluginsEditorEmbeddedAndItsTimersRun) {
  ::unsetenv("CLAP_PATH");
  namespace fs = std::filesystem;
  fs::create_directories(fs::path(home.path()) / ".clap");
  fs::copy_file(std::string(ZIMBLE_CLAP_FIXTURE_DIR) + "/editor/Editor.clap",
                fs::path(home.path()) / ".clap/Editor.clap");
  std::string text = readFile(exampleBoard());
  const size_t end = text.rfind("\t</ZimbleGroup>");
  ASSERT_NE(end, std::string::npos);
  text.insert(end,
              "\t\t<Zimble id=\"clapeditor\" type=\"com.zimble.tests.editor\" "
              "displayName=\"ClapEditor\" processingMode=\"process\">\n"
              "\t\t\t<Geometry x=\"120\" y=\"-200\" w=\"0\" h=\"0\"/>\n"
              "\t\t</Zimble>\n");
  const std::string board = boards + "/clap.zimble";
  std::ofstream(board) << text;
  // The first start scans; the boxes telling what the scan found wait for the user, who answers
  // them. The start on the board finds the cache and shows none: its Ctrl+Q question is the
  // test's to answer (Cancel), no answerer's (Save, which ends the program).
  {
    startup_test::MessageBoxAnswerer answerer;
    Process scan({program}, home.path() + "/scan.out");
    std::string scannedId;
    ASSERT_TRUE(startedWith("Untitled", scannedId));
    EXPECT_EQ(scan.terminate(60000), 0);
  }
  std::filesystem::remove(logPath());
  Process zimble({program, board}, home.path() + "/zimble.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("clap.zimble", mainId));
  ASSERT_NE(log().find("attempting to load : Editor"), std::string::npos) << log();

  const Geometry g = geometryOf(mainId);
  const auto [top, bottom] = drawnBoardRows(mainId, home.path() + "/board.png");
  ASSERT_GT(bottom - top, 300) << "no board found in the window";
  doubleClickAt(g.x + g.width / 2 + 120 + 15, g.y + top + (bottom - top) / 2 + 200 + 14);
  const std::string editor = windowNamed("^ClapEditor$", 20000);
  ASSERT_FALSE(editor.empty()) << "no editor: " << visibleWindows();

  // The plug-in's 200 x 150 editor fills the bottom of the window; green once its watched
  // descriptor was read three times.
  const Geometry e = geometryOf(editor);
  const std::string png = home.path() + "/editor.png";
  std::string colour;
  const auto editorShowsGreen = [&] {
    colour = output("import -window " + editor + " " + png + " 2>/dev/null && convert " + png +
                    " -format '%[pixel:p{100," + std::to_string(e.height - 75) + "}]' info:");
    return colour == "lime" || colour == "srgb(0,255,0)";
  };
  EXPECT_TRUE(waitFor(editorShowsGreen, 20000)) << colour << "\n" << log();

  // A click at x in the editor turns Gain (the module's parameter 0) to x / 200, with the board
  // playing and then stopped; no cable reaches the module.
  const struct {
    const char* when;
    int x;
  } clicks[] = {{"playing", 160}, {"stopped", 60}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.when);
    if (std::string(c.when) == "stopped") {
      keysTo(mainId, "ctrl+space");
      ASSERT_TRUE(waitFor([&] { return log().find("DeviceManager::privStop()") != std::string::npos; },
                          20000))
          << log();
    }
    EXPECT_FALSE(boardMarked(mainId));
    // The main window took the keys: the editor comes back on top before the click.
    shellRun("xdotool windowraise " + editor + " >/dev/null 2>&1");
    ASSERT_TRUE(waitFor(editorShowsGreen, 20000)) << colour;
    testenv::xClick(e.x + c.x, e.y + e.height - 75);
    EXPECT_TRUE(quitAsksThenSaveClears(mainId)) << log();
    const std::string saved = readFile(board);
    const size_t module = saved.find("id=\"clapeditor\"");
    ASSERT_NE(module, std::string::npos) << saved;
    const size_t gain = saved.find("<Parameter id=\"0\"", module);
    ASSERT_NE(gain, std::string::npos) << saved.substr(module, 2000);
    const size_t from = saved.find('>', gain) + 1;
    EXPECT_EQ(std::stod(saved.substr(from, saved.find('<', from) - from)), c.x / 200.0)
        << saved.substr(module, 2000);
  }
  EXPECT_EQ(zimble.terminate(60000), 0);
}

}  // namespace realprogram::clap_editor_program_test
