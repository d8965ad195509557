// The real program end to end under a private X server, driven like a user with xdotool, the
// road a new user walks: the first start on a fresh settings folder (the plug-in scan and its
// progress window, the example board playing with its meter moving); a board built from the
// board's right-click menu, cabled, edited in each module's editor, saved, heard (rendered
// offline and measured by sox), grouped, quit and found again after a restart; File > Open of
// a PNG and of a damaged board; a board opened through File > Open and the GTK file chooser,
// edited, saved and reopened, played and stopped with Ctrl+Space; a module's editor opened by a
// double click. The device step with a JACK server is in main_road_jack_test.cpp.
//
// Each key or click goes to a window once it is mapped, drawn and focused, waiting on what the
// screen or the log shows; nothing is sent twice.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/app/road_support.h"
#include "tests/app/saved_board_render.h"
#include "tests/app/startup_support.h"
#include "tests/support/command_output.h"
#include "tests/support/expected_peer.h"
#include "tests/support/x_user.h"
#include "tests/support/x_window_close.h"

using namespace startup_test;

namespace {

std::string output(const std::string& command) { return testenv::trimmedCommandOutput(command); }

int shellRun(const std::string& command) { return std::system(command.c_str()); }

// Where the body of a module placed at (boardX, boardY) on a board opened at its home view is on
// the screen: the board is drawn centred in the part of the main window `mainId` below its menu
// bar and toolbar, found on a screenshot (saved to `shot`) once they are drawn.
::testing::AssertionResult bodyOnScreen(const std::string& mainId, int boardX, int boardY,
                                        const std::string& shot, int& x, int& y) {
  const testenv::XGeometry g = testenv::xGeometryOf(mainId);
  // A shot whose board starts at the window's top row was taken before the bars were drawn.
  std::pair<int, int> rows{0, 0};
  if (!testenv::waitUntil(
          [&] {
            if (!testenv::xSettledScreenshot(shot, roadtest::kPatience)) return false;
            rows = testenv::xBoardRowsOf(shot, g);
            return rows.first > 0;
          },
          roadtest::kPatience))
    return ::testing::AssertionFailure() << "no menu bar above the board";
  const auto [top, bottom] = rows;
  if (bottom - top <= 300) return ::testing::AssertionFailure() << "no board found in the window";
  // The body's top edge is at its board y; its name box starts a few pixels below.
  x = g.x + g.width / 2 + boardX + 15;
  y = g.y + top + (bottom - top) / 2 - boardY + 14;
  return ::testing::AssertionSuccess();
}

// A double click on a module's body of the drawn board, and the window titled `title` it shows.
std::string doubleClickForWindow(int x, int y, const std::string& title) {
  testenv::xDoubleClick(x, y);
  return testenv::xWindowShown(title, roadtest::kPatience);
}

bool chooserOpen() {
  return !output("xdotool search --onlyvisible --name 'Select a file'").empty();
}

// A menu of the program is up (GTK maps its popup as a top-level window named after the program).
bool menuShown() { return !roadtest::popupMenus().empty(); }

// Alt+F and the File menu drawn on the screen, ready for an item's letter.
::testing::AssertionResult openFileMenu() {
  shellRun("xdotool key --clearmodifiers alt+f");
  const std::string shot = "/tmp/zimble-road-menu-" + std::to_string(::getpid()) + ".png";
  if (testenv::waitUntil([&] { return roadtest::popupMenusDrawn(1, shot); }, roadtest::kPatience))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the File menu did not open";
}

bool menuClosed() {
  return testenv::waitUntil([] { return !menuShown(); }, roadtest::kPatience);
}

// Escape closes the open menu once the menu is drawn.
::testing::AssertionResult escapeClosesTheMenu() {
  if (!testenv::waitUntil(
          [] {
            return roadtest::popupMenusDrawn(
                1, "/tmp/zimble-road-menu-" + std::to_string(::getpid()) + ".png");
          },
          roadtest::kPatience))
    return ::testing::AssertionFailure() << "the menu was not drawn";
  shellRun("xdotool key --clearmodifiers Escape");
  if (testenv::waitUntil([] { return !menuShown(); }, roadtest::kPatience))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the menu stayed open; visible windows: " << testenv::xVisibleTitles();
}

// File > Open through the menu, then the GTK chooser: once it is drawn and focused, Ctrl+L, the
// path and Return, each sent once.
::testing::AssertionResult openThroughTheChooser(const std::string& mainId,
                                                 const std::string& path) {
  if (!testenv::xFocus(mainId))
    return ::testing::AssertionFailure() << "the main window took no focus";
  if (::testing::AssertionResult menu = openFileMenu(); !menu) return menu;
  shellRun("xdotool key --clearmodifiers o");
  const std::string chooser = testenv::xWindowShown("Select a file", roadtest::kPatience);
  if (chooser.empty()) {
    return ::testing::AssertionFailure()
           << "no file chooser; windows: " << testenv::xVisibleTitles();
  }
  // GTK maps the chooser before it has drawn it, and a slow build (sanitizers) takes a while to
  // draw it: keys sent before then are lost.
  const std::string shot =
      (std::filesystem::path(path).parent_path() / "chooser-screen.png").string();
  if (!testenv::waitUntil([&] { return testenv::xLightWindowDrawn(chooser, shot); },
                          roadtest::kPatience))
    return ::testing::AssertionFailure() << "the chooser was not drawn";
  if (!testenv::xSettledScreenshot(shot, roadtest::kPatience))
    return ::testing::AssertionFailure() << "the chooser kept changing";
  if (!testenv::xFocus(chooser))
    return ::testing::AssertionFailure() << "the chooser took no focus";
  // The keys queue up in order for the focused chooser; whatever the location entry holds gives
  // way to the path, pasted whole: typed a letter at a time, the entry's completion of a name
  // typed so far can land after later letters on a loaded machine.
  if (shellRun("printf %s '" + path + "' | xclip -selection clipboard") != 0)
    return ::testing::AssertionFailure() << "xclip did not take the path";
  shellRun("xdotool key --clearmodifiers ctrl+l");
  shellRun("xdotool key --clearmodifiers ctrl+a");
  if (!testenv::xSettledScreenshot(shot, roadtest::kPatience))
    return ::testing::AssertionFailure() << "the chooser kept changing";
  // The paste arrives after the key, once the clipboard's owner has answered: Return waits
  // until the location entry (the chooser's top rows) shows it.
  const std::string before = shot + ".before.png", pasted = shot + ".pasted.png";
  std::filesystem::copy_file(shot, before, std::filesystem::copy_options::overwrite_existing);
  const testenv::XGeometry c = testenv::xGeometryOf(chooser);
  const testenv::XGeometry entry{c.x, c.y, c.width, 60};
  shellRun("xdotool key --clearmodifiers ctrl+v");
  if (!testenv::xRegionChanges(before, pasted, entry, 50, roadtest::kPatience))
    return ::testing::AssertionFailure() << "the path was not pasted into the chooser";
  // GTK's chooser takes the entry's changed text a moment after the change and drops a Return
  // that comes before then, with nothing on the screen to show that moment: Return waits until
  // the entry has shown the path unchanged (but for its caret) for half a second.
  if (!testenv::xRegionStill(pasted, entry, 500, 20, roadtest::kPatience))
    return ::testing::AssertionFailure() << "the chooser's entry kept changing";
  shellRun("xdotool key --clearmodifiers Return");
  if (!testenv::waitUntil([] { return !chooserOpen(); }, roadtest::kPatience)) {
    return ::testing::AssertionFailure() << "the chooser stayed open";
  }
  return ::testing::AssertionSuccess();
}

// The real program on an X server of its own, 1280 by 1024, stopped at the end; DISPLAY is
// given back after. The user's home is a scenario folder.
class MainRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
    if (output("command -v xdotool").empty() || output("command -v import").empty()) {
      SKIP_OR_FAIL_WITHOUT_PEER("xdotool or ImageMagick");
    }
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "program not built: " << program;
  }

  KeptDisplay kept;
  testenv::XvfbDisplay display;
  ScenarioHome home;
  const std::string program = roadtest::builtProgram();
};

TEST_F(MainRoad, OpenEditSaveReopenAndPlayTheRealProgram) {
  const std::string example =
      std::filesystem::path(program).parent_path().string() + "/layouts/example.zimble";
  // The second board: the example under another name.
  const std::string boards = home.path() + "/boards";
  std::filesystem::create_directories(boards);
  const std::string second = boards + "/second.zimble";
  {
    std::string text = readFile(example);
    const size_t at = text.find("displayName=\"Example\"");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 21, "displayName=\"Second\"");
    std::ofstream(second) << text;
  }
  roadtest::prepareHome(home);
  // The GTK file chooser needs the system's icon theme and settings schemas (without them GTK
  // aborts the process): the system data folders follow the private one, as on a desktop.
  home.setEnv("XDG_DATA_DIRS", home.path() + "/sysdata:/usr/local/share:/usr/share");
  const std::string logPath = home.logFolder() + "/zimble.log";

  Process zimble({program, example}, home.path() + "/zimble.out");
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 180000)) << readFile(logPath);
  const std::string mainId = testenv::xWindowShown("example.zimble", roadtest::kPatience);
  ASSERT_FALSE(mainId.empty()) << "no main window";
  ASSERT_EQ(shellRun("xdotool windowfocus --sync " + mainId + " >/dev/null 2>&1"), 0);

  // The screenshot: the board drawn in the window, and the File menu when opened.
  const testenv::XGeometry g = testenv::xGeometryOf(mainId);
  ASSERT_GT(g.width, 300);
  ASSERT_GT(g.height, 300);
  const std::string closed = home.path() + "/closed.png";
  const std::string menu = home.path() + "/menu.png";
  ASSERT_TRUE(testenv::xSettledScreenshot(closed, roadtest::kPatience))
      << "the window kept changing";
  EXPECT_GT(testenv::xColoursIn(closed, g), 20) << "the window looks empty";
  EXPECT_TRUE(openFileMenu());
  // The dropped File menu covers a good part of the board below the menu bar; a slow build
  // (sanitizers) may take a while to draw it once it is mapped.
  long changed = 0;
  EXPECT_TRUE(testenv::waitUntil(
      [&] {
        changed = testenv::xScreenshot(menu) ? testenv::xDifferingPixels(closed, menu) : 0;
        return changed > 5000;
      },
      roadtest::kPatience))
      << "the File menu changed only " << changed << " pixels of the screen";
  EXPECT_TRUE(escapeClosesTheMenu());

  // File > Open of the second board.
  ASSERT_TRUE(openThroughTheChooser(mainId, second));
  // Under the sanitizers on a loaded machine, closing one board and reading the next takes a while.
  ASSERT_FALSE(testenv::xWindowShown("second.zimble", roadtest::kPatience).empty())
      << readFile(logPath);
  EXPECT_TRUE(testenv::waitUntil(
      [&] {
        return roadtest::countOf(readFile(logPath), "openFile Processing at startup is on") == 1;
      },
      roadtest::kPatience));

  // The edit: Page Up zooms the board in; File > Save (Ctrl+S) writes it.
  // The board is loaded (above); the keys queue up in order for the focused window.
  shellRun("xdotool windowfocus --sync " + mainId + " >/dev/null 2>&1");
  shellRun("xdotool key --clearmodifiers Prior");
  shellRun("xdotool key --clearmodifiers ctrl+s");
  ASSERT_TRUE(
      testenv::waitUntil([&] { return readFile(second).find("zoom=\"1.1") != std::string::npos; },
                         roadtest::kPatience))
      << readFile(second).substr(0, 600);
  const std::string saved = readFile(second);
  EXPECT_NE(saved.find("displayName=\"Second\""), std::string::npos);

  // Reopened and saved again through the menu: the same file.
  ASSERT_TRUE(openThroughTheChooser(mainId, second));
  EXPECT_TRUE(testenv::waitUntil(
      [&] {
        return roadtest::countOf(readFile(logPath), "openFile Processing at startup is on") == 2;
      },
      roadtest::kPatience));
  const auto stamp = std::filesystem::last_write_time(second);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  shellRun("xdotool windowfocus --sync " + mainId + " >/dev/null 2>&1");
  ASSERT_TRUE(openFileMenu());
  shellRun("xdotool key --clearmodifiers s");
  ASSERT_TRUE(testenv::waitUntil([&] { return std::filesystem::last_write_time(second) != stamp; },
                                 roadtest::kPatience));
  EXPECT_EQ(readFile(second), saved);
  // Ctrl+Space below goes to the main window, not to the menu.
  EXPECT_TRUE(menuClosed());

  // It plays on the timer driver (the open restarted it); Ctrl+Space stops it, and again starts
  // it.
  const size_t toggles = roadtest::countOf(readFile(logPath), "play toggle key shortcut");
  const size_t starts = roadtest::countOf(readFile(logPath), "DeviceManager::privPlay()");
  EXPECT_EQ(starts, 3u);  // at start-up and after each open
  // Each play or stop request logs its begin and its end.
  const char* const requestBegun = "###### PSR LOCK ACQUIRED ######";
  const char* const requestDone = "###### PSR LOCK RELEASED ###### sc:";
  const size_t requests = roadtest::countOf(readFile(logPath), requestBegun);
  shellRun("xdotool key --clearmodifiers ctrl+space");
  EXPECT_TRUE(testenv::waitUntil(
      [&] {
        return roadtest::countOf(readFile(logPath), "play toggle key shortcut") == toggles + 1;
      },
      roadtest::kPatience));
  // The stop has ended before the second press.
  EXPECT_TRUE(testenv::waitUntil(
      [&] {
        const std::string log = readFile(logPath);
        const size_t begun = roadtest::countOf(log, requestBegun);
        return begun > requests && roadtest::countOf(log, requestDone) >= begun;
      },
      roadtest::kPatience));
  shellRun("xdotool key --clearmodifiers ctrl+space");
  EXPECT_TRUE(testenv::waitUntil(
      [&] {
        return roadtest::countOf(readFile(logPath), "DeviceManager::privPlay()") == starts + 1;
      },
      roadtest::kPatience));
  EXPECT_EQ(roadtest::countOf(readFile(logPath), "play toggle key shortcut"), toggles + 2);

  EXPECT_EQ(zimble.terminate(roadtest::kPatience), 0);
  const std::string log = readFile(logPath);
  EXPECT_TRUE(inOrder(
      log, {"initMainWindow DONE!", "openFile Processing is on, so stopping audio",
            "openFile Processing at startup is on, so starting audio",
            "openFile Processing is on, so stopping audio",
            "openFile Processing at startup is on, so starting audio", "play toggle key shortcut",
            "play toggle key shortcut", "Zimble successful exit"}));
  EXPECT_EQ(log.find("Saving of layout failed"), std::string::npos);
  EXPECT_TRUE(endsWithSuccessfulExit(log));
}

// A module's editor from the board: a double click on the body of "Gain_0" (placed at -80, 150
// on the example board; the board's centre is the window's) opens a window titled with the
// module's name; closing it with its close box hides it, and a second double click soon after
// shows the same window. The user's double-click time is long (10 s, in GTK's settings), so
// the second double click always comes within twice that time of the first one's first press,
// where GTK takes its first press for a triple click.
TEST_F(MainRoad, DoubleClickOnAModuleOpensItsEditorWindowInTheRealProgram) {
  // A copy of the example board, so that the run can save what opening an editor changes.
  const std::string boards = home.path() + "/boards";
  std::filesystem::create_directories(boards);
  const std::string example = boards + "/example.zimble";
  std::filesystem::copy_file(
      std::filesystem::path(program).parent_path() / "layouts" / "example.zimble", example);
  roadtest::prepareHome(home);
  std::filesystem::create_directories(home.path() + "/config/gtk-3.0");
  std::ofstream(home.path() + "/config/gtk-3.0/settings.ini")
      << "[Settings]\ngtk-double-click-time=10000\n";
  const std::string logPath = home.logFolder() + "/zimble.log";

  Process zimble({program, example}, home.path() + "/zimble.out");
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 180000)) << readFile(logPath);
  const std::string mainId = testenv::xWindowShown("example.zimble", roadtest::kPatience);
  ASSERT_FALSE(mainId.empty()) << "no main window";
  ASSERT_EQ(shellRun("xdotool windowfocus --sync " + mainId + " >/dev/null 2>&1"), 0);

  const std::string shot = home.path() + "/board.png";
  int bodyX = 0, bodyY = 0;
  ASSERT_TRUE(bodyOnScreen(mainId, -80, 150, shot, bodyX, bodyY));

  const std::string editor = doubleClickForWindow(bodyX, bodyY, "^Gain_0$");
  ASSERT_FALSE(editor.empty()) << readFile(logPath);
  // Seen before it is closed.
  ASSERT_TRUE(
      testenv::waitUntil([&] { return testenv::xWindowDrawn(editor, shot); }, roadtest::kPatience));

  const std::string frame = testenv::xFrameOf(editor);
  ASSERT_TRUE(testenv::closeWindowLikeTheUser(editor));
  EXPECT_TRUE(testenv::waitUntil(
      [&] {
        return testenv::xWindowShown("^Gain_0$", 100).empty() && testenv::xOffScreen(editor, frame);
      },
      roadtest::kPatience))
      << "closing did not hide the editor";

  // The main window takes the focus back.
  ASSERT_TRUE(testenv::xFocus(mainId));
  EXPECT_EQ(doubleClickForWindow(bodyX, bodyY, "^Gain_0$"), editor)
      << "a second double click on Gain_0 after its editor was closed did not show the same "
         "editor (empty: it showed nothing)";

  // Saved, so the end asks nothing.
  shellRun("xdotool windowfocus --sync " + mainId + " >/dev/null 2>&1");
  const auto stamp = std::filesystem::last_write_time(example);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  shellRun("xdotool key --clearmodifiers ctrl+s");
  EXPECT_TRUE(testenv::waitUntil([&] { return std::filesystem::last_write_time(example) != stamp; },
                                 roadtest::kPatience));
  EXPECT_EQ(zimble.terminate(roadtest::kPatience), 0);
  EXPECT_TRUE(endsWithSuccessfulExit(readFile(logPath)));
}

// The modules of the road's board: where a right click adds each (its body's top left on the
// screen) and its rows in the board menu.
struct RoadModule {
  const char* name;
  int x, y;
  std::vector<int> rows;
  int inputX(int i) const { return x + 4 + 16 * i; }
  int inputY() const { return y - 2; }
  int outputX(int i) const { return x + 4 + 16 * i; }
  int outputY() const { return y + 25; }
  int bodyX() const { return x + 15; }
  int bodyY() const { return y + 12; }
};

// Building Blocks > Math > Constant, Building Blocks > Oscillators > Basic Oscillator, Building
// Blocks > Filters > Basic Filter, Mixing > Mono Mixer 04.
const RoadModule kFrequency{"Constant_0", 350, 300, {1, 11, 5}};
const RoadModule kLevel{"Constant_1", 350, 450, {1, 11, 5}};
const RoadModule kOscillator{"Oscillator_0", 550, 360, {1, 17, 0}};
const RoadModule kFilter{"Basic Filter_0", 750, 360, {1, 5, 2}};
const RoadModule kMixer{"Mono Mixer 4_0", 950, 360, {7, 4}};

// The mixer's panel at UI scale 1: its background, the colour of its faders' handles, the width
// of a strip (the first one 5 pixels in from the panel's left edge) and the top of the part of
// a strip that holds the fader, below its pan knob and its buttons.
constexpr const char* kPanelBackground = "#A0A0A0";
constexpr const char* kHandleColour = "#5A7B9A";
constexpr int kStripWidth = 43;
constexpr int kFaderTop = 90;

// The lines of a board file that say what is on it: modules, groups, cables and values.
std::vector<std::string> boardContent(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find("<Zimble ") != std::string::npos ||
        line.find("<ZimbleGroup ") != std::string::npos ||
        line.find("<Link ") != std::string::npos || line.find("<Parameter ") != std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The value of parameter `id` of the module named `name` in a board file; empty when absent.
std::string savedValue(const std::string& text, const std::string& name, int id) {
  const size_t at = text.find("displayName=\"" + name + "\"");
  if (at == std::string::npos) return {};
  const size_t end = text.find("</Zimble>", at);
  const std::string tag = "<Parameter id=\"" + std::to_string(id) + "\"";
  const size_t p = text.find(tag, at);
  if (p == std::string::npos || p > end) return {};
  const size_t open = text.find('>', p);
  const size_t close = text.find('<', open);
  return text.substr(open + 1, close - open - 1);
}

// The value of parameter `id` of the module named `name` in a board file as a number; NaN when
// absent.
double savedNumber(const std::string& text, const std::string& name, int id) {
  const std::string value = savedValue(text, name, id);
  return value.empty() ? std::nan("") : std::atof(value.c_str());
}

// The values of the board file's constants, in the file's order.
std::vector<double> constantValues(const std::string& text) {
  std::vector<double> values;
  for (size_t at = text.find("type=\"com.korvane.Constant\""); at != std::string::npos;
       at = text.find("type=\"com.korvane.Constant\"", at + 1)) {
    const size_t end = text.find("</Zimble>", at);
    const size_t p = text.find("<Parameter id=\"1\"", at);
    if (p == std::string::npos || p > end) continue;
    values.push_back(std::atof(text.c_str() + text.find('>', p) + 1));
  }
  return values;
}

// A user builds a board from the board's right-click menu (two constants, an oscillator, a filter
// and a mixer), cables it, changes a value in each module's editor, saves it and hears it (the
// saved board rendered offline, measured by sox); groups the oscillator and the filter with
// Ctrl+G and hears the same; quits through File > Quit, starts the program again with the file
// and finds the same board, drawn as it was.
TEST_F(MainRoad, ABoardBuiltFromTheMenuSoundsKeepsItsSoundWhenGroupedAndComesBackAfterARestart) {
  if (output("command -v sox").empty()) SKIP_OR_FAIL_WITHOUT_PEER("sox");
  if (output("command -v xclip").empty()) SKIP_OR_FAIL_WITHOUT_PEER("xclip");
  const std::string boards = home.path() + "/boards";
  std::filesystem::create_directories(boards);
  const std::string board = boards + "/road.zimble";
  std::filesystem::copy_file(roadtest::shippedBoard("default.zimble"), board);
  roadtest::prepareHome(home);

  std::string beforeQuit, savedText;
  roadtest::SavedBoardSound heard;
  {
    roadtest::RoadProgram zimble(home, {board}, "zimble1.out");
    ASSERT_TRUE(zimble.started("road.zimble"));
    // With audio devices found, "Audio Devices" heads the board menu.
    const std::string found = startup_test::lineWith(zimble.log(), "Found ");
    const int devices = std::atoi(found.c_str() + found.find("Found ") + 6);
    for (const RoadModule* m : {&kFrequency, &kLevel, &kOscillator, &kFilter, &kMixer}) {
      std::vector<int> rows = m->rows;
      if (devices > 0) ++rows[0];
      ASSERT_TRUE(zimble.addModule(m->x, m->y, rows)) << m->name;
    }
    // The cables, each dragged from an output to an input.
    testenv::xDrag(kFrequency.outputX(0), kFrequency.outputY(), kOscillator.inputX(0),
                   kOscillator.inputY());
    testenv::xDrag(kLevel.outputX(0), kLevel.outputY(), kOscillator.inputX(1),
                   kOscillator.inputY());
    testenv::xDrag(kOscillator.outputX(0), kOscillator.outputY(), kFilter.inputX(0),
                   kFilter.inputY());
    testenv::xDrag(kFilter.outputX(0), kFilter.outputY(), kMixer.inputX(0), kMixer.inputY());

    // Each module's editor: a value changed, and closed again.
    {
      const std::string editor =
          zimble.openEditor(kOscillator.bodyX(), kOscillator.bodyY(), kOscillator.name);
      ASSERT_FALSE(editor.empty()) << "no editor for the oscillator";
      const testenv::XGeometry e = testenv::xGeometryOf(editor);
      // "Band Limited" takes clicks only for a band-limited wave: the wave made "Triangular"
      // (the second entry of the menu a click on "Wave Type" opens), "Band Limited" switched
      // off, and the wave made "Sine" again (the first entry), which keeps the flag. Menus are
      // opened by a click, as the filter's below.
      const auto chooseWave = [&](const std::string& downs) {
        testenv::xClick(e.x + 136, e.y + 92);
        const bool opened = testenv::waitUntil(
            [&] { return roadtest::popupMenusDrawn(1, zimble.shot("menu")); }, roadtest::kPatience);
        EXPECT_TRUE(opened) << "a click on the oscillator's Wave Type opened no menu";
        if (!opened) return;
        testenv::xKeys(downs + " Return");
        EXPECT_TRUE(testenv::waitUntil(roadtest::noPopupMenu, roadtest::kPatience));
      };
      chooseWave("Down Down");
      EXPECT_TRUE(zimble.pressAndRelease(e.x + 136, e.y + 116, e.x + 136, e.y + 116,
                                         {e.x + 90, e.y + 106, 100, 20}));
      chooseWave("Down");
      ASSERT_TRUE(zimble.closeWindow(editor));
    }
    {
      const std::string editor = zimble.openEditor(kFilter.bodyX(), kFilter.bodyY(), kFilter.name);
      ASSERT_FALSE(editor.empty()) << "no editor for the filter";
      const testenv::XGeometry e = testenv::xGeometryOf(editor);
      // A click on "Type" opens its menu; the third entry is "One-Zero HP". A click, not a
      // held press: the menu opens at the pointer, and GTK takes a release more than half a
      // second after it opened as the choice of the entry under the pointer.
      testenv::xClick(e.x + 138, e.y + 96);
      const bool opened = testenv::waitUntil(
          [&] { return roadtest::popupMenusDrawn(1, zimble.shot("menu")); }, roadtest::kPatience);
      EXPECT_TRUE(opened) << "a click on the filter's Type opened no menu (the option menu "
                             "opens only with the mouse wheel)";
      if (opened) {
        testenv::xKeys("Down Down Down Return");
        EXPECT_TRUE(testenv::waitUntil(roadtest::noPopupMenu, roadtest::kPatience));
      }
      ASSERT_TRUE(zimble.closeWindow(editor));
    }
    {
      // The mixer opens its own panel: "Volume Channel 1" is the fader of the first strip, its
      // handle dragged 60 pixels down.
      const std::string editor = zimble.openEditor(kMixer.bodyX(), kMixer.bodyY(), kMixer.name);
      ASSERT_FALSE(editor.empty()) << "no panel for the mixer";
      const std::string shot = zimble.shot("mixer");
      ASSERT_TRUE(testenv::xSettledScreenshot(shot, roadtest::kPatience));
      const testenv::XGeometry panel =
          testenv::xBoxOfColour(shot, testenv::xGeometryOf(editor), kPanelBackground, 0);
      ASSERT_GT(panel.width, 0) << "no mixer panel in its window";
      const testenv::XGeometry handle = testenv::xBoxOfColour(
          shot, {panel.x + 5, panel.y + kFaderTop, kStripWidth, panel.height - kFaderTop},
          kHandleColour);
      ASSERT_GT(handle.width, 0) << "no fader handle on the mixer's first strip";
      const int x = handle.x + handle.width / 2, y = handle.y + handle.height / 2;
      // The pointer on the handle first: the fader shows it is under the pointer (lighter, with
      // its value above it) before the button goes down on it.
      const testenv::XGeometry strip{panel.x + 5, panel.y + kFaderTop, kStripWidth,
                                     panel.height - kFaderTop};
      testenv::xRun("xdotool mousemove " + testenv::xAt(x, y));
      ASSERT_TRUE(testenv::xRegionChanges(shot, zimble.shot("hovered"), strip, 20,
                                          roadtest::kPatience))
          << "the mixer's first fader did not show the pointer over it";
      // The button goes down on the handle, and once the grabbed fader is drawn the pointer
      // walks down with it held, a step at a time: the window takes the pointer's motion as
      // hints (motion made before the program has handled the last one is dropped), so a step
      // goes once the fader has drawn the one before. The button is let go
      // once the handle is drawn 60 pixels down (the track 40 pixels below it changed).
      std::string drawn = zimble.shot("pressed");
      testenv::xRun("xdotool mousedown 1");
      ASSERT_TRUE(testenv::xSettledScreenshot(drawn, roadtest::kPatience));
      const std::string first = drawn;
      bool followed = true;
      for (int step = 1; step <= 6 && followed; ++step) {
        const std::string next = zimble.shot("dragged-" + std::to_string(step));
        testenv::xRun("xdotool mousemove " + testenv::xAt(x, y + 10 * step));
        followed = testenv::xRegionChanges(drawn, next, strip, 20, roadtest::kPatience);
        drawn = next;
      }
      EXPECT_TRUE(followed) << "the mixer's first fader did not follow the drag";
      const testenv::XGeometry below{handle.x, handle.y + 40, handle.width, 40};
      EXPECT_GT(testenv::xDifferingPixels(first, drawn, &below), 20)
          << "dragging the mixer's first fader did not move its handle";
      testenv::xRun("xdotool mouseup 1");
      ASSERT_TRUE(zimble.closeWindow(editor));
    }

    for (const auto& [constant, value] :
         {std::pair{&kFrequency, "1000"}, std::pair{&kLevel, "0.5"}}) {
      const std::string editor =
          zimble.openEditor(constant->bodyX(), constant->bodyY(), constant->name);
      ASSERT_FALSE(editor.empty()) << "no editor for " << constant->name;
      const testenv::XGeometry e = testenv::xGeometryOf(editor);
      // The value's text becomes a text field with the value selected.
      ASSERT_TRUE(zimble.clickAndSeeChange(e.x + 95, e.y + 116, {e.x + 90, e.y + 108, 200, 16}));
      testenv::xKeys("ctrl+a");
      testenv::xType(value);
      testenv::xKeys("Return");
      // A constant keeps its name (its editor's title) whatever value it is given.
      EXPECT_EQ(testenv::xTitleOf(editor), constant->name);
      ASSERT_TRUE(zimble.closeWindow(editor));
    }
    // Saved with Ctrl+S; the title loses its mark of changes.
    zimble.keys("ctrl+s");
    ASSERT_TRUE(testenv::waitUntil([&] { return zimble.title() == roadtest::mainTitle(board); },
                                   roadtest::kPatience))
        << "after Ctrl+S the title is \"" << zimble.title() << "\"";
    savedText = readFile(board);
    EXPECT_EQ(roadtest::countOf(savedText, "<Link "), 4u) << "the four cables\n" << savedText;
    EXPECT_EQ(constantValues(savedText), (std::vector<double>{1000.0, 0.5})) << savedText;
    EXPECT_EQ(savedNumber(savedText, kFrequency.name, 1), 1000.0) << savedText;
    EXPECT_EQ(savedNumber(savedText, kLevel.name, 1), 0.5) << savedText;
    EXPECT_EQ(savedNumber(savedText, kOscillator.name, 0), 0.0)
        << "the oscillator's Wave Type did not come back to \"Sine\"";
    EXPECT_EQ(savedNumber(savedText, kOscillator.name, 1), 0.0)
        << "the click on \"Band Limited\" did not switch it off";
    EXPECT_EQ(savedNumber(savedText, kFilter.name, 0), 2.0)
        << "the filter's Type did not become \"One-Zero HP\"";
    EXPECT_NE(savedNumber(savedText, kMixer.name, 3), 1.0)
        << "the click on \"Volume Channel 1\" did not move it";

    // Heard: the mixer's output is the oscillator's 1000 Hz.
    heard = roadtest::SavedBoardRender::render(board, kMixer.name, 2.0, home.path());
    ASSERT_EQ(heard.fault, "");
    EXPECT_GT(heard.rms, 0.005) << "the board is silent\n" << heard.report;
    EXPECT_NEAR(heard.frequency, 1000.0, 50.0) << heard.report;

    // The oscillator and the filter grouped: a rubber band around both, then Ctrl+G, in the
    // main window with the focus back from the editors.
    ASSERT_TRUE(zimble.redrawnAndFocused());
    {
      const std::string before = zimble.shot("before-group"), after = zimble.shot("after-group");
      testenv::xScreenshot(before);
      // From the free place right of the filter and above its cable to the mixer (a press on a
      // cable would take the cable).
      testenv::xDrag(kFilter.x + 110, kFilter.y - 40, kOscillator.x - 12, kOscillator.y + 45);
      // Both bodies drawn selected.
      const std::string selected = zimble.shot("selected");
      const testenv::XGeometry bodies{kOscillator.x, kOscillator.y, kFilter.x + 80 - kOscillator.x,
                                      20};
      ASSERT_TRUE(testenv::xRegionChanges(before, selected, bodies, 400, roadtest::kPatience))
          << "the rubber band selected nothing (after a module's editor was opened by a double "
             "click and closed, a drag on the empty board only clears the selection)";
      zimble.keys("ctrl+g");
      // Ctrl+G asks the group's properties first; OK takes them as proposed.
      const std::string dialog = testenv::xWindowShown("^Group Properties$", roadtest::kPatience);
      ASSERT_FALSE(dialog.empty())
          << "Ctrl+G showed no Group Properties; windows: " << testenv::xVisibleTitles();
      ASSERT_TRUE(
          testenv::waitUntil([&] { return testenv::xWindowDrawn(dialog, zimble.shot("dialog")); },
                             roadtest::kPatience));
      const testenv::XGeometry d = testenv::xGeometryOf(dialog);
      testenv::xClick(d.x + 225, d.y + 303);
      ASSERT_TRUE(
          testenv::waitUntil([&] { return testenv::xVisibleWindows("^Group Properties$").empty(); },
                             roadtest::kPatience))
          << "OK did not close the Group Properties";
      const testenv::XGeometry place{kOscillator.x, kOscillator.y, kFilter.x + 100 - kOscillator.x,
                                     24};
      ASSERT_TRUE(testenv::xRegionChanges(before, after, place, 200, roadtest::kPatience))
          << "Ctrl+G changed nothing on the board";
    }
    zimble.keys("ctrl+s");
    ASSERT_TRUE(testenv::waitUntil(
        [&] {
          return readFile(board) != savedText && zimble.title() == roadtest::mainTitle(board);
        },
        roadtest::kPatience))
        << "the grouped board was not saved";
    savedText = readFile(board);
    EXPECT_EQ(roadtest::countOf(savedText, "<ZimbleGroup "), 2u) << "the root and the new group";
    const roadtest::SavedBoardSound grouped =
        roadtest::SavedBoardRender::render(board, kMixer.name, 2.0, home.path());
    ASSERT_EQ(grouped.fault, "");
    EXPECT_GT(grouped.rms, 0.005)
        << "after Ctrl+G the board is silent: grouping dropped the cables into and out of the "
           "group\n"
        << grouped.report;
    EXPECT_NEAR(grouped.rms, heard.rms, 1e-6) << grouped.report;
    EXPECT_NEAR(grouped.frequency, heard.frequency, 1.0) << grouped.report;

    // The picture before quitting, then File > Quit.
    ASSERT_TRUE(zimble.redrawnAndFocused());
    beforeQuit = zimble.shot("before-quit");
    ASSERT_TRUE(testenv::xSettledScreenshot(beforeQuit, roadtest::kPatience));
    ASSERT_TRUE(zimble.chooseFromMenuBar("alt+f", "q"));
    EXPECT_EQ(zimble.process().wait(roadtest::kPatience), 0) << "File > Quit did not end it";
    EXPECT_TRUE(endsWithSuccessfulExit(zimble.log()));
  }

  // Started again with the file: the same board, drawn as it was, saved as it was.
  std::filesystem::remove(home.logFolder() + "/zimble.log");
  roadtest::RoadProgram zimble(home, {board}, "zimble2.out");
  ASSERT_TRUE(zimble.started("road.zimble"));
  EXPECT_EQ(zimble.title(), roadtest::mainTitle(board)) << "the board opened as changed";
  const std::string again = zimble.shot("again");
  ASSERT_TRUE(testenv::xSettledScreenshot(again, roadtest::kPatience));
  // The board without the status line, whose figures run.
  const testenv::XGeometry boardPlace{0, 60, 1260, 880};
  EXPECT_LT(testenv::xDifferingPixels(beforeQuit, again, &boardPlace), 500)
      << "the board looks different after the restart";
  const auto stamp = std::filesystem::last_write_time(board);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a later stamp than this one
  zimble.keys("ctrl+s");
  ASSERT_TRUE(testenv::waitUntil([&] { return std::filesystem::last_write_time(board) != stamp; },
                                 roadtest::kPatience));
  EXPECT_EQ(boardContent(readFile(board)), boardContent(savedText));
  EXPECT_EQ(zimble.end(), 0);
  EXPECT_TRUE(endsWithSuccessfulExit(zimble.log()));
}

// The first start on a fresh settings folder with a few plug-ins to find: the scan's progress
// window shows its text and bar while the probe reads them, the box that tells what was found
// waits for the user's answer, the example board opens and plays on the timer driver, and its
// meter moves.
TEST_F(MainRoad,
       TheFirstStartScansThePlugInsWithItsProgressWindowAndTheExampleBoardPlaysWithItsMeterMoving) {
  const std::string plugins = home.path() + "/vst";
  size_t found = 0;
  if (std::filesystem::is_directory("/usr/lib/vst")) {
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/vst")) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 7 && name.compare(name.size() - 7, 7, "-vst.so") == 0) {
        std::filesystem::create_symlink(entry.path(), plugins + "/" + name);
        ++found;
      }
    }
  }
  if (found == 0) SKIP_OR_FAIL_WITHOUT_PEER("dpf-plugins-vst (/usr/lib/vst/*-vst.so)");
  roadtest::prepareHome(home);
  const std::string example = roadtest::shippedBoard("example.zimble");
  const std::string exampleText = readFile(example);

  // The progress window is looked for from the start until the start is done; half a second
  // after it came up (long after its first frame) it shows its text and bar.
  std::atomic<bool> startDone{false}, progressSeen{false}, progressLooked{false},
      progressDrawn{false}, summaryAnswered{false};
  const std::string progressShot = home.path() + "/progress.png";
  std::thread watch([&] {
    std::chrono::steady_clock::time_point firstSeen;
    while (!startDone.load()) {
      const std::vector<std::string> shown =
          testenv::xVisibleWindows("^Updating VST plugins cache$");
      const auto now = std::chrono::steady_clock::now();
      if (!shown.empty() && !progressSeen) {
        progressSeen = true;
        firstSeen = now;
      } else if (!shown.empty() && !progressLooked &&
                 now - firstSeen >= std::chrono::milliseconds(500)) {
        progressLooked = true;
        progressDrawn = testenv::xLightWindowDrawn(shown.front(), progressShot);
      }
      // The box that tells what the scan found waits for the user, who answers it.
      if (progressSeen && shown.empty() && !summaryAnswered) {
        for (const std::string& id : testenv::xVisibleWindows("^Zimble$")) {
          if (testenv::xOutput("xprop -id " + id + " _NET_WM_WINDOW_TYPE 2>/dev/null")
                  .find("_NET_WM_WINDOW_TYPE_DIALOG") == std::string::npos)
            continue;
          testenv::xRun("xdotool windowfocus --sync " + id +
                        " key --clearmodifiers Return >/dev/null 2>&1");
          summaryAnswered = true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  roadtest::RoadProgram zimble(home, {example}, "zimble.out");
  const ::testing::AssertionResult started = zimble.started("example.zimble");
  startDone = true;
  watch.join();
  ASSERT_TRUE(started);
  EXPECT_TRUE(progressSeen)
      << "no \"Updating VST plugins cache\" window while the plug-ins were read";
  EXPECT_TRUE(progressLooked) << "the progress window was up for less than half a second";
  EXPECT_TRUE(progressDrawn) << "the progress window showed no text and bar: " << progressShot;
  EXPECT_TRUE(summaryAnswered) << "no box told what the scan found";
  const std::string log = zimble.log();
  EXPECT_NE(log.find("Updating VST cache .. in " + home.logFolder() + "/vst_x64.cache with " +
                     std::to_string(found) + " new entries."),
            std::string::npos)
      << log;
  EXPECT_NE(readFile(home.logFolder() + "/vst_x64.cache").find(";3BandEQ-vst;3 Band EQ;DISTRHO;"),
            std::string::npos);
  EXPECT_NE(log.find("DeviceManager::privPlay()"), std::string::npos) << "it does not play";

  // Playing, its level meter moves: the meter shows in its editor, opened by a double click
  // on "Level Meter_0" (placed at 520, 100 on the example board).
  int meterX = 0, meterY = 0;
  ASSERT_TRUE(bodyOnScreen(zimble.mainId(), 520, 100, zimble.shot("board"), meterX, meterY));
  const std::string meter = zimble.openEditor(meterX, meterY, "Level Meter_0");
  ASSERT_FALSE(meter.empty()) << "a double click on the level meter opened no editor";
  const testenv::XGeometry meterPlace = testenv::xGeometryOf(meter);
  const std::string first = zimble.shot("playing-1"), later = zimble.shot("playing-2");
  ASSERT_TRUE(testenv::xScreenshot(first));
  EXPECT_TRUE(testenv::xRegionChanges(first, later, meterPlace, 20, roadtest::kPatience))
      << "the level meter's editor does not move while the example board plays (it stays "
         "at -oo)";
  ASSERT_TRUE(zimble.closeWindow(meter));
  EXPECT_EQ(zimble.end(), 0);
  EXPECT_TRUE(endsWithSuccessfulExit(zimble.log()));
  EXPECT_EQ(readFile(example), exampleText) << "the shipped example was changed";
}

// A visible window of the program other than the main window and its menus (a message), or
// empty.
std::string otherWindow(const std::string& mainId) {
  const std::vector<std::string> menus = roadtest::popupMenus();
  for (const std::string& id : testenv::xVisibleWindows(".")) {
    if (id == mainId || std::find(menus.begin(), menus.end(), id) != menus.end()) continue;
    if (testenv::xGeometryOf(id).width > 20 && !testenv::xTitleOf(id).empty()) return id;
  }
  return {};
}

// File > Open of a file that is no board (a PNG) keeps the open board and says why in a message;
// File > Open of a board with garbage after its end opens what could be read, says so in a
// message and marks the board changed, and File > Quit then asks before anything is written
// over the damaged file.
TEST_F(MainRoad, OpeningAPngKeepsTheBoardAndADamagedBoardOpensMarkedChangedEachWithAMessage) {
  const std::string boards = home.path() + "/boards";
  std::filesystem::create_directories(boards);
  const std::string board = boards + "/example.zimble";
  std::filesystem::copy_file(roadtest::shippedBoard("example.zimble"), board);
  const std::string png = boards + "/picture.png";
  ASSERT_EQ(shellRun("convert -size 64x64 xc:red '" + png + "'"), 0);
  const std::string damaged = boards + "/damaged.zimble";
  const std::string damagedText = readFile(board) + "\n<garbage>\x01\x02 not a board";
  std::ofstream(damaged, std::ios::binary) << damagedText;
  roadtest::prepareHome(home);

  roadtest::RoadProgram zimble(home, {board}, "zimble.out");
  ASSERT_TRUE(zimble.started("example.zimble"));
  const std::string title = zimble.title();

  // The PNG: the open ends with the board replaced or with a message.
  ASSERT_TRUE(openThroughTheChooser(zimble.mainId(), png));
  std::string message;
  ASSERT_TRUE(testenv::waitUntil(
      [&] {
        message = otherWindow(zimble.mainId());
        return !message.empty() || zimble.title() != title;
      },
      roadtest::kPatience));
  EXPECT_EQ(zimble.title(), title)
      << "File > Open of a PNG replaced the open board with an empty one";
  EXPECT_FALSE(message.empty()) << "File > Open of a PNG said nothing (only the log knows)";
  if (!message.empty()) { ASSERT_TRUE(zimble.closeWindow(message)); }

  // The damaged board.
  ASSERT_TRUE(zimble.redrawnAndFocused());
  ASSERT_TRUE(openThroughTheChooser(zimble.mainId(), damaged));
  message.clear();
  ASSERT_TRUE(testenv::waitUntil(
      [&] {
        message = otherWindow(zimble.mainId());
        return !message.empty() || zimble.title() != title;
      },
      roadtest::kPatience));
  if (message.empty()) {
    // The board may be drawn before its message.
    testenv::waitUntil([&] { return !(message = otherWindow(zimble.mainId())).empty(); },
                       roadtest::kPatience);
  }
  EXPECT_FALSE(message.empty()) << "the damaged board opened without a word about the damage";
  if (!message.empty()) { ASSERT_TRUE(zimble.closeWindow(message)); }
  // What could be read opens as a new board, marked changed: saving it asks for a name, so the
  // damaged file is not written over.
  EXPECT_EQ(zimble.title(), roadtest::mainTitle("Untitled") + "*")
      << "the damaged board is not opened as a new board marked changed";

  // Quitting asks first; the damaged file stays as it was.
  ASSERT_TRUE(zimble.redrawnAndFocused());
  ASSERT_TRUE(zimble.chooseFromMenuBar("alt+f", "q"));
  std::string question;
  const bool asked = testenv::waitUntil(
                         [&] {
                           question = otherWindow(zimble.mainId());
                           return !question.empty() ||
                                  zimble.log().find("Zimble successful exit") != std::string::npos;
                         },
                         roadtest::kPatience) &&
                     !question.empty();
  EXPECT_TRUE(asked) << "File > Quit left the recovered board without asking to save it";
  EXPECT_EQ(readFile(damaged), damagedText) << "the damaged file was written over";
  // The question stays unanswered: the program is ended with the test.
}

}  // namespace
