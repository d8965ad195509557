// Text the user is typing, in the real program on a board the test writes: a field of a module's
// editor (a Comment's text, a multi-line edit, or a mixer's first strip name, a one-line one; the
// editor opened by a double click on the module's body) clicked and typed into, and then, the
// field still holding the focus, a document command: the key of Save, Quit, New or Open (Ctrl+S,
// Ctrl+Q, Ctrl+N, Ctrl+O) or the main window's close box; or File > Save As, chosen from the main
// window's menu once that window has the focus (no key of an editor reaches that menu). The
// command sees the typed text: the saves write it, the others ask first and the save the
// question offers writes it, and a board so saved asks nothing when the program ends. Boards
// opened from the command line join the recent files; an empty recent files submenu says that it
// is empty.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "runtime/settings.h"
#include "tests/app/real_program.h"
#include "tests/app/road_support.h"

// Inside the helpers' namespace: their names come first, before any a test file of the same
// unity batch declares.
namespace realprogram::typed_text_test {

using startup_test::Process;
using startup_test::readFile;

constexpr int kCommentX = 0;
constexpr int kCommentY = 150;
constexpr int kMixerX = -250;
constexpr int kMixerY = -150;
constexpr const char* kMixerName = "Stereo Mixer 4_0";
constexpr const char* kTyped = "words typed last";

// A Comment and a four-strip stereo mixer.
std::string notesBoard() {
  return boardFileText("Notes",
                       {{"com.korvane.Comment", "Comment", kCommentX, kCommentY,
                         "numSampleIn=\"0\" numSampleOut=\"0\" numMidiIn=\"0\" numMidiOut=\"0\" "
                         "numDiscIn=\"0\" numDiscOut=\"0\""},
                        {"com.korvane.StereoMixer4", kMixerName, kMixerX, kMixerY,
                         "numSampleIn=\"8\" numSampleOut=\"2\" numMidiIn=\"0\" numMidiOut=\"0\" "
                         "numDiscIn=\"0\" numDiscOut=\"0\""}});
}

class TypedText : public BoardProgram {
 protected:
  // The Comment's editor opened and its text typed into; the field keeps the focus.
  void typeIntoTheComment() {
    const std::string editor = openEditorAt(kCommentX, kCommentY, "Comment");
    ASSERT_FALSE(editor.empty()) << "no Comment editor: " << visibleWindows();
    const Geometry g = geometryOf(editor);
    // The text area's middle, below the frame's rows of controls.
    shellRun("xdotool mousemove " + std::to_string(g.x + g.width / 2) + " " +
             std::to_string(g.y + g.height - 60) + " click 1");
    ASSERT_EQ(shellRun(std::string("xdotool type --delay 40 '") + kTyped + "'"), 0);
  }
  // The mixer's editor opened and its first strip's name ("Strip 1") typed over; the field
  // keeps the focus. The panel is found in the window by its grey, whose last row in the first
  // strip's column (26 pixels in) is the panel's bottom; the name field's middle is 237 pixels
  // above it, over the strip's fader and the rows below.
  void typeIntoTheMixerStrip() {
    const std::string editor = openEditorAt(kMixerX, kMixerY, kMixerName);
    ASSERT_FALSE(editor.empty()) << "no mixer editor: " << visibleWindows();
    constexpr int kColumn = 26;
    constexpr int kNameAbove = 237;
    int bottom = -1;
    const auto panelBottom = [&] {
      WindowPixels shot;
      if (!windowPixels(editor, home.path() + "/mixer", false, shot)) return false;
      for (int y = shot.height - 1; y >= 0 && bottom < 0; --y)
        if (shot.at(kColumn, y, 0) == 0xA0 && shot.at(kColumn, y, 1) == 0xA0 &&
            shot.at(kColumn, y, 2) == 0xA0)
          bottom = y;
      return bottom > kNameAbove;
    };
    ASSERT_TRUE(testenv::xSettledScreenshot(home.path() + "/mixer-screen.png", 30000));
    ASSERT_TRUE(waitFor(panelBottom, 30000)) << "no mixer panel drawn in its window";
    const Geometry g = geometryOf(editor);
    testenv::xClick(g.x + kColumn, g.y + bottom - kNameAbove);
    ASSERT_EQ(shellRun("xdotool key ctrl+a"), 0);
    ASSERT_EQ(shellRun(std::string("xdotool type --delay 40 '") + kTyped + "'"), 0);
  }
};

TEST_F(TypedText, EachDocumentCommandTakesTheTextStillBeingTyped) {
  // The fields, and what a saved board holds of the text typed into each.
  const struct {
    const char* what;
    std::function<void()> type;
    std::string saved;
  } fields[] = {
      {"the Comment's text", [this] { typeIntoTheComment(); },
       std::string(">") + kTyped + "</Parameter>"},
      {"the mixer's first strip name", [this] { typeIntoTheMixerStrip(); },
       std::string("<CustomData name=\"StripName0\">") + kTyped + "</CustomData>"},
  };
  const struct {
    const char* how;
    std::function<void()> act;
    bool asks;            // the save-changes question comes (answered Yes)
    bool quits;           // the program ends after the save
    const char* savedAs;  // the name the chooser is given (empty: the board's own file)
    const char* titled;   // the main window's title afterwards (a pattern; empty: as it was)
  } cases[] = {
      {"Ctrl+S", [] { shellRun("xdotool key ctrl+s"); }, false, false, "", ""},
      {"Ctrl+Q", [] { shellRun("xdotool key ctrl+q"); }, true, true, "", ""},
      {"Ctrl+N", [] { shellRun("xdotool key ctrl+n"); }, true, false, "", "\\[ Untitled \\]$"},
      {"Ctrl+O", [] { shellRun("xdotool key ctrl+o"); }, true, false, "", ""},
      {"the main window's close box", [this] { testenv::closeWindowLikeTheUser(mainId); }, true,
       true, "", ""},
      // No key of an editor reaches the main window's menu: the main window takes the focus, as
      // a click on it does under a window manager (the field gives up its text then), and
      // Alt+F, A choose File > Save As.
      {"File > Save As",
       [this] {
         ASSERT_TRUE(testenv::xFocus(mainId));
         ASSERT_TRUE(openFileMenu());
         testenv::xKeys("a");
         EXPECT_TRUE(chooseInTheChooser("renamed.zimble", home.path()));
       },
       false, false, "renamed.zimble", "renamed.zimble \\]$"},
  };
  const std::string board = boards + "/notes.zimble";
  for (const auto& field : fields) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.how) + " after typing into " + field.what);
      std::ofstream(board, std::ios::trunc) << notesBoard();
      const std::string written = *c.savedAs ? boards + "/" + c.savedAs : board;
      if (*c.savedAs) std::filesystem::remove(written);
      std::unique_ptr<Process> zimble;
      ASSERT_NO_FATAL_FAILURE(startOn(board, "notes.zimble", zimble));
      ASSERT_NO_FATAL_FAILURE(field.type());
      ASSERT_NO_FATAL_FAILURE(c.act());
      if (c.asks) {
        const std::string box = messageBox(30000);
        ASSERT_FALSE(box.empty()) << "no save question: " << visibleWindows();
        keysTo(box, "alt+y");
      }
      EXPECT_TRUE(
          waitFor([&] { return readFile(written).find(field.saved) != std::string::npos; }, 30000))
          << readFile(written);
      if (*c.titled) {
        EXPECT_FALSE(windowNamed(c.titled, 30000).empty())
            << "no main window titled " << c.titled << ": " << visibleWindows();
      }
      if (!c.quits) {
        // Open's chooser, when it came, is left with Escape.
        if (std::string(c.how) == "Ctrl+O") {
          EXPECT_TRUE(waitFor([] { return chooserOpen(); }, 30000)) << "Open showed no chooser";
          shellRun("xdotool key --clearmodifiers Escape");
          waitFor([] { return !chooserOpen(); }, 10000);
        }
        // The board was saved with what was typed: the end asks nothing. A question means the
        // board was marked changed after its save; it is answered No.
        ::kill(zimble->pid(), SIGTERM);
        int status = -1;
        std::string box;
        waitFor([&] { return (status = zimble->wait(50)) != -1 || !(box = messageBox(0)).empty(); },
                30000);
        EXPECT_TRUE(box.empty()) << "the saved board asks to be saved as the program ends";
        if (!box.empty()) {
          keysTo(box, "alt+n");
          status = zimble->wait(30000);
        }
        EXPECT_EQ(status, 0);
      } else {
        EXPECT_EQ(zimble->wait(30000), 0);
      }
    }
  }
}

TEST_F(TypedText, ABoardFromTheCommandLineJoinsTheRecentFiles) {
  const std::string board = boards + "/notes.zimble";
  std::ofstream(board) << notesBoard();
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
  // (The popups alone: xdotool's search ignores case, and the splash titled "Zimble" may still
  // be going.)
  std::vector<std::string> menus = roadtest::popupMenus();
  ASSERT_EQ(menus.size(), 1u) << visibleWindows();
  const Geometry file = geometryOf(menus.front());
  for (int y = file.y + 4; y < file.y + file.height && menus.size() < 2; y += 8) {
    shellRun("xdotool mousemove " + std::to_string(file.x + file.width / 2) + " " +
             std::to_string(y));
    waitFor([&] { return (menus = roadtest::popupMenus()).size() >= 2; }, 500);
  }
  ASSERT_GE(menus.size(), 2u) << "no submenu: " << visibleWindows();
  // The submenu is the popup furthest right.
  std::string submenu = menus.front();
  for (const std::string& id : menus)
    if (geometryOf(id).x > geometryOf(submenu).x) submenu = id;
  const Geometry g = geometryOf(submenu);
  ASSERT_GT(g.width, 0);
  const std::string png = home.path() + "/recent.png";
  EXPECT_TRUE(
      waitFor([&] { return testenv::xScreenshot(png) && testenv::xColoursIn(png, g) > 6; }, 10000))
      << "the submenu is a blank box of " << g.width << "x" << g.height << ": " << png;
  shellRun("xdotool key --clearmodifiers Escape Escape");
  ::kill(zimble.pid(), SIGTERM);
  EXPECT_EQ(zimble.wait(30000), 0) << outputEnd();
}

}  // namespace realprogram::typed_text_test
