// Text the user is typing, in the real program on a board the test writes: a Comment module's
// editor opened by a double click on its body, its text clicked and typed into, and then, the
// field still holding the focus, a key of a document command (Ctrl+Q, Ctrl+S, Ctrl+N, Ctrl+O) or
// the main window's close box. The command sees the typed text: Ctrl+S saves it, the others ask
// first, and the save the question offers writes it. Boards opened from the command line join
// the recent files; an empty recent files submenu says that it is empty.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "runtime/settings.h"
#include "tests/app/real_program.h"

// Inside the helpers' namespace: their names come first, before any a test file of the same
// unity batch declares.
namespace realprogram::typed_text_test {

using startup_test::Process;
using startup_test::readFile;

constexpr int kCommentX = 0;
constexpr int kCommentY = 150;
constexpr const char* kTyped = "words typed last";

std::string commentBoard() {
  return boardFileText(
      "Notes", {{"com.korvane.Comment", "Comment", kCommentX, kCommentY,
                 "numSampleIn=\"0\" numSampleOut=\"0\" numMidiIn=\"0\" numMidiOut=\"0\" "
                 "numDiscIn=\"0\" numDiscOut=\"0\""}});
}

class TypedText : public BoardProgram {
 protected:
  // The value a setting of the program holds in this home (empty when it has none).
  std::string storedText(const char* name) const {
    const auto value = platform::SettingsFile(home.path() + "/config/KorvaneZimble")
                           .get(korvane::settingsRoot, name);
    return value ? value->text : std::string();
  }
  // The Comment's editor opened and its text typed into; the field keeps the focus.
  void typeIntoTheComment(std::string& editor) {
    editor = openEditorAt(kCommentX, kCommentY, "Comment");
    ASSERT_FALSE(editor.empty()) << "no Comment editor: " << visibleWindows();
    const Geometry g = geometryOf(editor);
    // The text area's middle, below the frame's rows of controls.
    shellRun("xdotool mousemove " + std::to_string(g.x + g.width / 2) + " " +
             std::to_string(g.y + g.height - 60) + " click 1");
    ASSERT_EQ(shellRun(std::string("xdotool type --delay 40 '") + kTyped + "'"), 0);
  }
};

TEST_F(TypedText, EachDocumentCommandTakesTheTextStillBeingTyped) {
  const struct {
    const char* how;
    std::function<void(const std::string& mainId)> act;
    bool asks;   // the save-changes question comes (answered Yes)
    bool quits;  // the program ends after the save
  } cases[] = {
      {"Ctrl+S", [](const std::string&) { shellRun("xdotool key ctrl+s"); }, false,
       false},
      {"Ctrl+Q", [](const std::string&) { shellRun("xdotool key ctrl+q"); }, true,
       true},
      {"Ctrl+N", [](const std::string&) { shellRun("xdotool key ctrl+n"); }, true,
       false},
      {"Ctrl+O", [](const std::string&) { shellRun("xdotool key ctrl+o"); }, true,
       false},
      {"the main window's close box",
       [](const std::string& main) { testenv::closeWindowLikeTheUser(main); }, true,
       true},
  };
  const std::string board = boards + "/notes.zimble";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    std::ofstream(board, std::ios::trunc) << commentBoard();
    std::unique_ptr<Process> zimble;
    ASSERT_NO_FATAL_FAILURE(startOn(board, "notes.zimble", zimble));
    std::string editor;
    ASSERT_NO_FATAL_FAILURE(typeIntoTheComment(editor));
    c.act(mainId);
    if (c.asks) {
      const std::string box = messageBox(30000);
      ASSERT_FALSE(box.empty()) << "no save question: " << visibleWindows();
      keysTo(box, "alt+y");
    }
    EXPECT_TRUE(waitFor([&] { return readFile(board).find(kTyped) != std::string::npos; },
                        30000))
        << readFile(board);
    if (!c.quits) {
      // Open's chooser, when it came, is left with Escape; then the program is ended (a board
      // still changed, after a failure, is let go).
      if (std::string(c.how) == "Ctrl+O") {
        EXPECT_TRUE(waitFor([] { return chooserOpen(); }, 30000)) << "Open showed no chooser";
        shellRun("xdotool key --clearmodifiers Escape");
        waitFor([] { return !chooserOpen(); }, 10000);
      }
      ::kill(zimble->pid(), SIGTERM);
      if (const std::string box = messageBox(3000); !box.empty()) keysTo(box, "alt+n");
    }
    EXPECT_EQ(zimble->wait(30000), 0);
  }
}

TEST_F(TypedText, ABoardFromTheCommandLineJoinsTheRecentFiles) {
  const std::string board = boards + "/notes.zimble";
  std::ofstream(board) << commentBoard();
  std::unique_ptr<Process> zimble;
  ASSERT_NO_FATAL_FAILURE(startOn(board, "notes.zimble", zimble));
  EXPECT_TRUE(waitFor([&] { return storedText("file1") == board; }, 10000))
      << "the first recent file: " << storedText("file1");
  ::kill(zimble->pid(), SIGTERM);
  EXPECT_EQ(zimble->wait(30000), 0);
  EXPECT_EQ(storedText("file1"), board);
}

// File > Recent files with nothing in the list: the submenu shows its text (the drawn box holds
// more than its background and frame).
TEST_F(TypedText, AnEmptyRecentFilesSubmenuSaysSo) {
  Process zimble({program}, home.path() + "/zimble.out");
  ASSERT_TRUE(startedWith("\\[ Untitled \\]$", mainId));
  shellRun("xdotool windowfocus --sync " + mainId + " >/dev/null 2>&1");
  ASSERT_TRUE(openFileMenu());
  // The pointer walks down the File menu until the one item with a submenu shows it.
  std::vector<std::string> menus = testenv::xVisibleWindows("^zimble$");
  ASSERT_EQ(menus.size(), 1u) << visibleWindows();
  const Geometry file = geometryOf(menus.front());
  for (int y = file.y + 4; y < file.y + file.height && menus.size() < 2; y += 8) {
    shellRun("xdotool mousemove " + std::to_string(file.x + file.width / 2) + " " +
             std::to_string(y));
    waitFor([&] { return (menus = testenv::xVisibleWindows("^zimble$")).size() >= 2; }, 500);
  }
  ASSERT_GE(menus.size(), 2u) << "no submenu: " << visibleWindows();
  // The submenu is the popup furthest right.
  std::string submenu = menus.front();
  for (const std::string& id : menus)
    if (geometryOf(id).x > geometryOf(submenu).x) submenu = id;
  const Geometry g = geometryOf(submenu);
  ASSERT_GT(g.width, 0);
  const std::string png = home.path() + "/recent.png";
  EXPECT_TRUE(waitFor(
      [&] { return testenv::xScreenshot(png) && testenv::xColoursIn(png, g) > 6; }, 10000))
      << "the submenu is a blank box of " << g.width << "x" << g.height << ": " << png;
  shellRun("xdotool key --clearmodifiers Escape Escape");
  ::kill(zimble.pid(), SIGTERM);
  EXPECT_EQ(zimble.wait(30000), 0) << outputEnd();
}

}  // namespace realprogram::typed_text_test
