// The real program end to end under a private X server, driven like a user with xdotool:
// started with the example board, a screenshot with the board drawn and the File menu open,
// a second board opened through File > Open and the GTK file chooser (Ctrl+L, the path,
// Return), edited by a key, saved through File > Save, reopened and saved again unchanged,
// played and stopped with Ctrl+Space on the timer driver, then ended by SIGTERM through the
// normal shutdown.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "tests/app/road_support.h"
#include "tests/app/startup_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/x_window_close.h"
#include "tests/support/command_output.h"
#include "tests/support/x_user.h"

using namespace startup_test;

namespace {

std::string output(const std::string& command) { return testenv::trimmedCommandOutput(command); }

int shellRun(const std::string& command) { return std::system(command.c_str()); }

// The first X window whose name holds the text; empty after the time-out.
std::string windowNamed(const std::string& name, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    const std::string id = output("xdotool search --onlyvisible --name '" + name + "' | head -1");
    if (!id.empty()) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

Geometry geometryOf(const std::string& id) {
  Geometry g;
  const std::string shell = output("xdotool getwindowgeometry --shell " + id);
  std::istringstream in(shell);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

// ImageMagick's crop geometry of a window's place.
std::string cropOf(const Geometry& g) {
  return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) +
         "+" + std::to_string(g.y);
}

// Number of distinct colours in a region of a screenshot.
int coloursIn(const std::string& png, const Geometry& g) {
  const std::string crop = cropOf(g);
  return std::atoi(
      output("convert " + png + " -crop " + crop + " +repage -format %k info:").c_str());
}

// Pixels that differ between two screenshots.
long differingPixels(const std::string& a, const std::string& b) {
  return std::atol(output("compare -metric AE " + a + " " + b + " null: 2>&1").c_str());
}

// The rows of the board window inside the main window on a screenshot: those where the board's
// background (the commonest colour of the window) fills more than half the row. Rows relative
// to the window; {0, 0} when none.
std::pair<int, int> boardRowsOf(const std::string& png, const Geometry& g) {
  const std::string crop = cropOf(g);
  const std::string histogram = output("convert " + png + " -crop " + crop +
                                       " +repage -format %c histogram:info:- | sort -rn | head -1");
  const size_t hash = histogram.find('#');
  if (hash == std::string::npos) return {0, 0};
  const std::string background = histogram.substr(hash, 7);
  // Background white, all else black, each row averaged into one grey pixel.
  const std::string rows = output("convert " + png + " -crop " + crop +
                                  " +repage -fill white -opaque '" + background +
                                  "' -fill black +opaque white -scale 1x" +
                                  std::to_string(g.height) + "! -depth 8 txt:-");
  int top = -1, bottom = -1;
  std::istringstream in(rows);
  for (std::string line; std::getline(in, line);) {
    int column = 0, row = 0, grey = 0;
    if (std::sscanf(line.c_str(), "%d,%d: (%d", &column, &row, &grey) != 3) continue;
    if (grey <= 128) continue;
    if (top < 0) top = row;
    bottom = row + 1;
  }
  if (top < 0) return {0, 0};
  return {top, bottom};
}

// A screenshot of the whole screen once the program's drawing has settled: two shots in a row
// differ in fewer pixels than the status line's running figures change. False when it does not
// settle within the time-out.
bool settledScreenshot(const std::string& png, int timeoutMs = 60000) {
  const std::string previous = png + ".previous.png";
  if (shellRun("import -window root " + previous + " 2>/dev/null") != 0) return false;
  return waitFor(
      [&] {
        if (shellRun("import -window root " + png + " 2>/dev/null") != 0) return false;
        const long changed = differingPixels(previous, png);
        std::filesystem::copy_file(png, previous,
                                   std::filesystem::copy_options::overwrite_existing);
        return changed >= 0 && changed < 1000;
      },
      timeoutMs);
}

// A double click of the left button at a screen point.
void doubleClickAt(int x, int y) {
  shellRun("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
           " click --repeat 2 --delay 80 1");
}

// Double-clicks a module's body until the window titled `title` is shown, three times at most:
// on a loaded machine a double click can reach the board before it has taken its place.
std::string doubleClickUntilWindow(int x, int y, const std::string& title) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    doubleClickAt(x, y);
    const std::string id = windowNamed(title, 10000);
    if (!id.empty()) return id;
  }
  return "";
}

bool chooserOpen() {
  return !output("xdotool search --onlyvisible --name 'Select a file'").empty();
}

// The chooser window `id` drawn on a screenshot (saved to png): its place mostly light, as the
// dialog's background is, where the dark board or the empty screen showed before.
bool chooserDrawn(const std::string& id, const std::string& png) {
  const Geometry g = geometryOf(id);
  if (g.width <= 0 || g.height <= 0) return false;
  if (shellRun("import -window root " + png + " 2>/dev/null") != 0) return false;
  const std::string crop = cropOf(g);
  const std::string mean = output("convert " + png + " -crop " + crop +
                                  " +repage -colorspace Gray -format %[fx:mean] info:");
  return std::atof(mean.c_str()) > 0.6;
}

// A menu of the program is up: GTK maps its popup as a top-level window named after the program.
bool menuShown() {
  return !output("xdotool search --onlyvisible --maxdepth 1 --name '^zimble$' 2>/dev/null").empty();
}

// Alt+F and the File menu mapped on the screen, ready for an item's letter.
::testing::AssertionResult openFileMenu() {
  shellRun("xdotool key --clearmodifiers alt+f");
  if (waitFor(menuShown, 10000)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the File menu did not open";
}

bool menuClosed() {
  return waitFor([] { return !menuShown(); }, 10000);
}

// Escape closes the open menu. On a loaded machine the key can reach the server before the menu
// holds the keyboard, so it is pressed again while the menu stays up.
::testing::AssertionResult escapeClosesTheMenu() {
  for (int attempt = 0; attempt < 5; ++attempt) {
    shellRun("xdotool key --clearmodifiers Escape");
    if (waitFor([] { return !menuShown(); }, 3000)) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "the menu stayed open; visible windows: "
         << output("for w in $(xdotool search --onlyvisible --maxdepth 1 --name . 2>/dev/null); "
                   "do xdotool getwindowname $w; done");
}

// File > Open through the menu, then the GTK chooser: Ctrl+L, the path, Return. On a loaded
// machine the chooser can take the first keys before its location entry holds the keyboard, or the
// entry can complete the name first, so the path is typed again while the chooser stays.
::testing::AssertionResult openThroughTheChooser(const std::string& mainId,
                                                 const std::string& path) {
  shellRun("xdotool windowfocus --sync " + mainId + " >/dev/null 2>&1");
  if (::testing::AssertionResult menu = openFileMenu(); !menu) return menu;
  shellRun("xdotool key --clearmodifiers o");
  const std::string chooser = windowNamed("Select a file", 15000);
  if (chooser.empty()) {
    return ::testing::AssertionFailure()
           << "no file chooser; windows: "
           << output("for w in $(xdotool search --name .); do xdotool getwindowname $w; done");
  }
  // GTK maps the chooser before it has drawn it, and a slow build (sanitizers) takes a while to
  // draw it: keys sent before then are lost. The path goes in once the chooser's light
  // background fills its place on the screen and the screen has settled.
  const std::string shot =
      (std::filesystem::path(path).parent_path() / "chooser-screen.png").string();
  if (!waitFor([&] { return chooserDrawn(chooser, shot); }, 30000))
    return ::testing::AssertionFailure() << "the chooser was not drawn";
  if (!testenv::xSettledScreenshot(shot, roadtest::kPatience))
    return ::testing::AssertionFailure() << "the chooser kept changing";
  if (!testenv::xFocus(chooser)) return ::testing::AssertionFailure() << "the chooser took no focus";
  // Whatever the location entry holds gives way to the path, pasted whole: typed a letter at a
  // time, the entry's completion of a name typed so far can land after later letters on a
  // loaded machine.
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
  if (!waitFor([&] { return testenv::xScreenshot(pasted) &&
                            testenv::xDifferingPixels(before, pasted, &entry) > 50; },
               roadtest::kPatience))
    return ::testing::AssertionFailure() << "the path was not pasted into the chooser";
  shellRun("xdotool key --clearmodifiers Return");
  if (!waitFor([] { return !chooserOpen(); }, roadtest::kPatience))
    return ::testing::AssertionFailure() << "the chooser stayed open";
  return ::testing::AssertionSuccess();
}

// The program beside the test programs' folder.
std::string builtProgram() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() +
         "/app/zimble";
}

// The leak checker of a sanitizer build leaves the GUI and MIDI libraries' own allocations alone.
void leaveLibraryLeaksAlone(ScenarioHome& home) {
  const std::string suppressions = home.path() + "/lsan.supp";
  std::ofstream(suppressions) << "leak:libfontconfig\nleak:libgtk-3\nleak:libgdk-3\n"
                                 "leak:libpango\nleak:MidiOutJack\nleak:MidiInJack\n";
  home.setEnv("LSAN_OPTIONS", "suppressions=" + suppressions);
}

// DISPLAY as it was: the tests after this one keep talking to their own X server.
class DisplayKept {
 public:
  DisplayKept() {
    const char* display = ::getenv("DISPLAY");
    had_ = display != nullptr;
    if (had_) value_ = display;
  }
  ~DisplayKept() {
    if (had_) {
      ::setenv("DISPLAY", value_.c_str(), 1);
    } else {
      ::unsetenv("DISPLAY");
    }
  }

 private:
  bool had_ = false;
  std::string value_;
};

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

  DisplayKept kept;
  testenv::XvfbDisplay display;
  ScenarioHome home;
  const std::string program = builtProgram();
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
  leaveLibraryLeaksAlone(home);
  // The GTK file chooser needs the system's icon theme and settings schemas (without them GTK
  // aborts the process): the system data folders follow the private one, as on a desktop.
  home.setEnv("XDG_DATA_DIRS", home.path() + "/sysdata:/usr/local/share:/usr/share");
  const std::string logPath = home.logFolder() + "/zimble.log";

  Process zimble({program, example}, home.path() + "/zimble.out");
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 180000)) << readFile(logPath);
  const std::string mainId = windowNamed("example.zimble", 20000);
  ASSERT_FALSE(mainId.empty()) << "no main window";
  ASSERT_EQ(shellRun("xdotool windowfocus --sync " + mainId + " >/dev/null 2>&1"), 0);

  // The screenshot: the board drawn in the window, and the File menu when opened.
  const Geometry g = geometryOf(mainId);
  ASSERT_GT(g.width, 300);
  ASSERT_GT(g.height, 300);
  const std::string closed = home.path() + "/closed.png";
  const std::string menu = home.path() + "/menu.png";
  ASSERT_TRUE(settledScreenshot(closed)) << "the window kept changing";
  EXPECT_GT(coloursIn(closed, g), 20) << "the window looks empty";
  EXPECT_TRUE(openFileMenu());
  // The dropped File menu covers a good part of the board below the menu bar; a slow build
  // (sanitizers) may take a while to draw it once it is mapped.
  long changed = 0;
  for (int attempt = 0; attempt < 60 && changed <= 5000; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(shellRun("import -window root " + menu + " 2>/dev/null"), 0);
    changed = differingPixels(closed, menu);
  }
  EXPECT_GT(changed, 5000);
  EXPECT_TRUE(escapeClosesTheMenu());

  // File > Open of the second board.
  ASSERT_TRUE(openThroughTheChooser(mainId, second));
  // Under the sanitizers on a loaded machine, closing one board and reading the next takes a while.
  ASSERT_FALSE(windowNamed("second.zimble", 60000).empty()) << readFile(logPath);
  EXPECT_TRUE(
      waitFor([&] { return count(readFile(logPath), "openFile Processing at startup is on") == 1; },
              10000));

  // The edit: Page Up zooms the board in; File > Save (Ctrl+S) writes it.
  // The board is loaded (above); the keys queue up in order for the focused window.
  shellRun("xdotool windowfocus --sync " + mainId + " >/dev/null 2>&1");
  shellRun("xdotool key --clearmodifiers Prior");
  shellRun("xdotool key --clearmodifiers ctrl+s");
  ASSERT_TRUE(
      waitFor([&] { return readFile(second).find("zoom=\"1.1") != std::string::npos; }, 10000))
      << readFile(second).substr(0, 600);
  const std::string saved = readFile(second);
  EXPECT_NE(saved.find("displayName=\"Second\""), std::string::npos);

  // Reopened and saved again through the menu: the same file.
  ASSERT_TRUE(openThroughTheChooser(mainId, second));
  EXPECT_TRUE(
      waitFor([&] { return count(readFile(logPath), "openFile Processing at startup is on") == 2; },
              10000));
  const auto stamp = std::filesystem::last_write_time(second);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  shellRun("xdotool windowfocus --sync " + mainId + " >/dev/null 2>&1");
  ASSERT_TRUE(openFileMenu());
  shellRun("xdotool key --clearmodifiers s");
  ASSERT_TRUE(waitFor([&] { return std::filesystem::last_write_time(second) != stamp; }, 10000));
  EXPECT_EQ(readFile(second), saved);
  // Ctrl+Space below goes to the main window, not to the menu.
  EXPECT_TRUE(menuClosed());

  // It plays on the timer driver (the open restarted it); Ctrl+Space stops it, and again starts
  // it.
  const size_t toggles = count(readFile(logPath), "play toggle key shortcut");
  const size_t starts = count(readFile(logPath), "DeviceManager::privPlay()");
  EXPECT_EQ(starts, 3u);  // at start-up and after each open
  // Each play or stop request logs its begin and its end.
  const char* const requestBegun = "###### PSR LOCK ACQUIRED ######";
  const char* const requestDone = "###### PSR LOCK RELEASED ###### sc:";
  const size_t requests = count(readFile(logPath), requestBegun);
  shellRun("xdotool key --clearmodifiers ctrl+space");
  EXPECT_TRUE(waitFor(
      [&] { return count(readFile(logPath), "play toggle key shortcut") == toggles + 1; }, 10000));
  // The stop has ended before the second press.
  EXPECT_TRUE(waitFor(
      [&] {
        const std::string log = readFile(logPath);
        const size_t begun = count(log, requestBegun);
        return begun > requests && count(log, requestDone) >= begun;
      },
      10000));
  shellRun("xdotool key --clearmodifiers ctrl+space");
  EXPECT_TRUE(waitFor(
      [&] { return count(readFile(logPath), "DeviceManager::privPlay()") == starts + 1; }, 10000));
  EXPECT_EQ(count(readFile(logPath), "play toggle key shortcut"), toggles + 2);

  EXPECT_EQ(zimble.terminate(30000), 0);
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
// module's name; closing it hides it, and a second double click shows the same window.
TEST_F(MainRoad, DoubleClickOnAModuleOpensItsEditorWindowInTheRealProgram) {
  // A copy of the example board, so that the run can save what opening an editor changes.
  const std::string boards = home.path() + "/boards";
  std::filesystem::create_directories(boards);
  const std::string example = boards + "/example.zimble";
  std::filesystem::copy_file(
      std::filesystem::path(program).parent_path() / "layouts" / "example.zimble", example);
  leaveLibraryLeaksAlone(home);
  const std::string logPath = home.logFolder() + "/zimble.log";

  Process zimble({program, example}, home.path() + "/zimble.out");
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 180000)) << readFile(logPath);
  const std::string mainId = windowNamed("example.zimble", 20000);
  ASSERT_FALSE(mainId.empty()) << "no main window";
  ASSERT_EQ(shellRun("xdotool windowfocus --sync " + mainId + " >/dev/null 2>&1"), 0);

  const Geometry g = geometryOf(mainId);
  const std::string shot = home.path() + "/board.png";
  // The menu bar and the toolbar are above the board: a shot whose board starts at the window's
  // top row was taken before they were drawn, and is taken again.
  std::pair<int, int> rows{0, 0};
  for (int attempt = 0; attempt < 40 && rows.first == 0; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ASSERT_TRUE(settledScreenshot(shot)) << "the window kept changing";
    rows = boardRowsOf(shot, g);
  }
  const auto [top, bottom] = rows;
  ASSERT_GT(top, 0) << "no menu bar above the board";
  ASSERT_GT(bottom - top, 300) << "no board found in the window";
  // The body's top edge is at its board y; its name box starts a few pixels below.
  const int bodyX = g.x + g.width / 2 - 80 + 15;
  const int bodyY = g.y + top + (bottom - top) / 2 - 150 + 14;

  const std::string editor = doubleClickUntilWindow(bodyX, bodyY, "^Gain_0$");
  ASSERT_FALSE(editor.empty()) << readFile(logPath);

  ASSERT_TRUE(testenv::closeWindowLikeTheUser(editor));
  EXPECT_TRUE(waitFor([&] { return windowNamed("^Gain_0$", 100).empty(); }, 10000))
      << "closing did not hide the editor";

  // A user's pause while the main window takes the focus back.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(doubleClickUntilWindow(bodyX, bodyY, "^Gain_0$"), editor) << "not the same window";

  // Saved, so the end asks nothing.
  shellRun("xdotool windowfocus --sync " + mainId + " >/dev/null 2>&1");
  const auto stamp = std::filesystem::last_write_time(example);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  shellRun("xdotool key --clearmodifiers ctrl+s");
  EXPECT_TRUE(waitFor([&] { return std::filesystem::last_write_time(example) != stamp; }, 10000));
  EXPECT_EQ(zimble.terminate(30000), 0);
  EXPECT_TRUE(endsWithSuccessfulExit(readFile(logPath)));
}

}  // namespace
