// The main window of the real program driven like a user: an editor opened by a double click
// leaves the board unmodified and Ctrl+Q then quits at once; Help > Content hands the bundled
// help to the desktop's opener, or says that it could not be shown.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/real_program.h"

// Inside the helpers' namespace: their names come first, before any a test file of the same
// unity batch declares.
namespace realprogram::main_window_program_test {

using startup_test::Process;
using startup_test::readFile;

using MainWindowProgram = RealProgram;

// "Gain_0" sits at -80, 150 on the example board, whose centre is the board window's.
TEST_F(MainWindowProgram, AnEditorOpenedByDoubleClickLeavesTheBoardUnmodifiedAndCtrlQQuitsAtOnce) {
  const std::string board = boards + "/example.zimble";
  std::filesystem::copy_file(exampleBoard(), board);
  const std::string bytes = readFile(board);
  Process zimble({program, board}, home.path() + "/zimble.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("example.zimble", mainId));

  const Geometry g = geometryOf(mainId);
  const std::string shot = home.path() + "/board.png";
  const auto [top, bottom] = drawnBoardRows(mainId, shot);
  ASSERT_GT(top, 0) << "no menu bar above the board";
  ASSERT_GT(bottom - top, 300) << "no board found in the window";
  // The whole board shows: nothing of it is cut at the window's right edge (the column of the
  // output and the monitor), above the navigator in the bottom corner. The board's background
  // is the colour at its top left corner, above the palette.
  const std::string background =
      output("convert '" + shot + "' -crop 1x1+" + std::to_string(g.x + 5) + "+" +
             std::to_string(g.y + top + 5) + " +repage -format '#%[hex:u.p{0,0}]' info:");
  const std::string edge = std::to_string(10) + "x" + std::to_string(bottom - top - 80) + "+" +
                           std::to_string(g.x + g.width - 12) + "+" + std::to_string(g.y + top + 5);
  EXPECT_EQ(output("convert '" + shot + "' -crop " + edge + " +repage -fill white -opaque '" +
                   background + "' -fill black +opaque white -format '%[fx:minima]' info:"),
            "1")
      << "a body cut at the right edge (board background " << background << ")";
  const int bodyX = g.x + g.width / 2 - 80 + 15;
  const int bodyY = g.y + top + (bottom - top) / 2 - 150 + 14;
  doubleClickAt(bodyX, bodyY);
  ASSERT_FALSE(windowNamed("^Gain_0$", 20000).empty()) << "no editor: " << visibleWindows();

  // Unmodified: Ctrl+Q asks nothing and the program ends; the board file is as it was.
  keysTo(mainId, "ctrl+q");
  EXPECT_EQ(zimble.wait(60000), 0) << "windows: " << visibleWindows();
  EXPECT_NE(log().find("quit key shortcut"), std::string::npos);
  EXPECT_TRUE(startup_test::endsWithSuccessfulExit(log()));
  EXPECT_EQ(readFile(board), bytes);
}

TEST_F(MainWindowProgram, HelpContentOpensTheBundledHelpOrSaysItCouldNotBeShown) {
  if (output("command -v xdg-open").empty()) SKIP_OR_FAIL_WITHOUT_PEER("xdg-open");
  const std::string help =
      std::filesystem::path(program).parent_path().string() + "/html/index.html";
  ASSERT_TRUE(std::filesystem::exists(help));
  // The desktop's opener finds no handler in the scenario's own data folders and takes the
  // browser named by BROWSER: a recorder of what it was given, or a browser that fails. The
  // recorder writes a file of its own and renames it, so the record appears whole.
  home.setEnv("XDG_DATA_DIRS", home.path() + "/sysdata");
  const std::string opened = home.path() + "/opened.txt";
  const std::string recorder = home.path() + "/browser";
  std::ofstream(recorder) << "#!/bin/sh\nprintf '%s' \"$1\" > " << opened << ".part && mv "
                          << opened << ".part " << opened << "\n";
  ::chmod(recorder.c_str(), 0755);
  const struct {
    const char* what;
    std::string browser;
    bool shown;
  } table[] = {{"a browser", recorder, true}, {"no browser", "false", false}};
  for (const auto& c : table) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(logPath());
    std::filesystem::remove(opened);
    home.setEnv("BROWSER", c.browser);
    Process zimble({program, exampleBoard()}, home.path() + "/zimble.out");
    std::string mainId;
    ASSERT_TRUE(startedWith("example.zimble", mainId));
    shellRun("xdotool windowfocus --sync " + mainId + " >/dev/null 2>&1");
    shellRun("xdotool key --clearmodifiers alt+h");
    ASSERT_TRUE(waitFor(menuShown, 10000)) << "the Help menu did not open";
    shellRun("xdotool key --clearmodifiers c");
    if (c.shown) {
      EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(opened); }, 30000));
      EXPECT_EQ(readFile(opened), "file://" + help);
    } else {
      const std::string box = messageBox(30000);
      ASSERT_FALSE(box.empty()) << "no message: " << visibleWindows();
      EXPECT_TRUE(waitFor(
          [&] {
            return log().find("The help could not be shown: no program here opens " + help) !=
                   std::string::npos;
          },
          10000));
      EXPECT_TRUE(dismissMessageBox(box));
    }
    EXPECT_EQ(zimble.terminate(30000), 0);
    EXPECT_TRUE(startup_test::endsWithSuccessfulExit(log()));
  }
}

}  // namespace realprogram::main_window_program_test
