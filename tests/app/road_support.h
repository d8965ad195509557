#pragma once
// The real program driven like a user on a private X server: started on a scenario home, its
// main window placed and drawn, the board's popup menu walked entry by entry, modules' editors
// opened by a double click, the menus of the menu bar and the GTK file chooser. Each key or
// click goes to a window only once it is mapped and drawn (and focused for keys); nothing is
// sent twice.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/startup_support.h"
#include "tests/support/x_user.h"
#include "tests/support/x_window_close.h"

namespace roadtest {

using startup_test::readFile;

// How long a step may take before it counts as a fault: the sanitizer builds on a loaded machine
// are many times slower than the normal build. No step waits for it when things go right.
inline constexpr int kPatience = 120000;

inline size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The program beside the test programs' folder.
inline std::string builtProgram() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() +
         "/app/zimble";
}

inline std::string shippedBoard(const char* name) {
  return std::filesystem::path(builtProgram()).parent_path().string() + "/layouts/" + name;
}

// The leak checker of a sanitizer build leaves the GUI and MIDI libraries' own allocations
// alone; the GTK file chooser finds the system's icon theme and settings schemas (without them
// GTK aborts the process) after the private data folder, as on a desktop.
inline void prepareHome(startup_test::ScenarioHome& home) {
  const std::string suppressions = home.path() + "/lsan.supp";
  std::ofstream(suppressions) << "leak:libfontconfig\nleak:libgtk-3\nleak:libgdk-3\n"
                                 "leak:libpango\nleak:MidiOutJack\nleak:MidiInJack\n";
  home.setEnv("LSAN_OPTIONS", "suppressions=" + suppressions);
  home.setEnv("XDG_DATA_DIRS", home.path() + "/sysdata:/usr/local/share:/usr/share");
}

// GTK maps its popup menus as top-level windows named after the program; a 10 by 10 helper
// window of the same name is no menu, nor is a message titled "Zimble" (xdotool's search
// ignores case).
inline std::vector<std::string> popupMenus() {
  std::vector<std::string> menus;
  for (const std::string& id : testenv::xVisibleWindows("^zimble$", "--maxdepth 1")) {
    if (testenv::xGeometryOf(id).width > 20 && testenv::xTitleOf(id) == "zimble")
      menus.push_back(id);
  }
  return menus;
}

// At least `count` popup menus are up and every one of them is drawn.
inline bool popupMenusDrawn(size_t count, const std::string& shot) {
  const std::vector<std::string> menus = popupMenus();
  if (menus.size() < count) return false;
  for (const std::string& id : menus) {
    if (!testenv::xLightWindowDrawn(id, shot)) return false;
  }
  return true;
}

inline bool noPopupMenu() { return popupMenus().empty(); }

// The main window's title: "Zimble (64-bit processing) [ <path> ]", with "*" while modified.
inline std::string mainTitle(const std::string& path) {
  return "Zimble (64-bit processing) [ " + path + " ]";
}

// The real program on the scenario home, ended by SIGTERM when it still runs at the end.
class RoadProgram {
 public:
  RoadProgram(startup_test::ScenarioHome& home, const std::vector<std::string>& arguments,
              const std::string& outputName)
      : home_(home),
        logPath_(home.logFolder() + "/zimble.log"),
        outputPath_(home.path() + "/" + outputName) {
    std::vector<std::string> argv{builtProgram()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    process_ = std::make_unique<startup_test::Process>(argv, outputPath_);
  }

  // Start-up done, the main window (its title holding `titlePart`) placed at the screen's top
  // left at 1260 by 980, drawn and focused.
  ::testing::AssertionResult started(const std::string& titlePart) {
    if (!startup_test::waitForText(logPath_, "OnInit end: ", 4 * kPatience)) {
      // A program that ended at once (one that could not open the X display) logged nothing.
      return ::testing::AssertionFailure()
             << "the program did not finish its start:\n" << log()
             << "\nits standard output and error (the end):\n"
             << startup_test::fileEnd(outputPath_);
    }
    mainId_ = testenv::xWindowShown(titlePart, kPatience);
    if (mainId_.empty()) {
      return ::testing::AssertionFailure()
             << "no main window titled \"" << titlePart << "\"; windows: "
             << testenv::xVisibleTitles();
    }
    testenv::xRun("xdotool windowmove " + mainId_ + " 0 0 windowsize " + mainId_ + " 1260 980");
    if (!testenv::waitUntil(
            [&] {
              const testenv::XGeometry g = testenv::xGeometryOf(mainId_);
              return g.x == 0 && g.y == 0 && g.width == 1260 && g.height == 980;
            },
            kPatience)) {
      return ::testing::AssertionFailure() << "the main window did not take its new place";
    }
    return redrawnAndFocused();
  }

  // The main window drawn (its picture settled, with the board in it) and holding the focus.
  ::testing::AssertionResult redrawnAndFocused() {
    const std::string shot = home_.path() + "/main.png";
    if (!testenv::xSettledScreenshot(shot, kPatience)) {
      return ::testing::AssertionFailure() << "the main window's picture kept changing";
    }
    if (testenv::xColoursIn(shot, testenv::xGeometryOf(mainId_)) <= 20) {
      return ::testing::AssertionFailure() << "the main window looks empty";
    }
    if (!testenv::xFocus(mainId_)) {
      return ::testing::AssertionFailure() << "the main window did not take the focus";
    }
    return ::testing::AssertionSuccess();
  }

  // Keys to the main window once it holds the focus.
  void keys(const std::string& keys) {
    testenv::xFocus(mainId_);
    testenv::xKeys(keys);
  }

  const std::string& mainId() const { return mainId_; }
  std::string title() const { return testenv::xTitleOf(mainId_); }
  std::string log() const { return readFile(logPath_); }
  const std::string& logPath() const { return logPath_; }
  startup_test::Process& process() { return *process_; }
  std::string shot(const std::string& name) const { return home_.path() + "/" + name + ".png"; }

  // A menu of the menu bar opened by its Alt key, drawn, and `letter` chosen in it.
  ::testing::AssertionResult chooseFromMenuBar(const std::string& altKey, const std::string& letter) {
    if (!testenv::xFocus(mainId_)) {
      return ::testing::AssertionFailure() << "the main window did not take the focus";
    }
    testenv::xKeys(altKey);
    if (!testenv::waitUntil([&] { return popupMenusDrawn(1, shot("menu")); }, kPatience)) {
      return ::testing::AssertionFailure() << altKey << " opened no menu; windows: "
                                           << testenv::xVisibleTitles();
    }
    testenv::xKeys(letter);
    if (!testenv::waitUntil(noPopupMenu, kPatience)) {
      return ::testing::AssertionFailure() << "the menu stayed open after " << letter;
    }
    return ::testing::AssertionSuccess();
  }

  // Right click at (x, y) on the board and the entries of its menu: rows[0] is the entry's row
  // in the board menu (from 0), each next one the row in the submenu the previous opened; the
  // last is chosen with Return. Keys go to a menu once it is drawn.
  ::testing::AssertionResult chooseFromBoardMenu(int x, int y, const std::vector<int>& rows) {
    testenv::xClick(x, y, 3);
    if (!testenv::waitUntil([&] { return popupMenusDrawn(1, shot("menu")); }, kPatience)) {
      return ::testing::AssertionFailure() << "a right click on the board opened no menu";
    }
    for (size_t level = 0; level < rows.size(); ++level) {
      // A menu just opened by the mouse has no entry selected; a submenu opened by Right has
      // its first.
      const int downs = rows[level] + (level == 0 ? 1 : 0);
      std::string keys;
      for (int i = 0; i < downs; ++i) keys += "Down ";
      const bool last = level + 1 == rows.size();
      testenv::xKeys(keys + (last ? "Return" : "Right"));
      if (last) break;
      if (!testenv::waitUntil([&] { return popupMenusDrawn(level + 2, shot("menu")); },
                              kPatience)) {
        return ::testing::AssertionFailure() << "row " << rows[level] << " of menu level "
                                             << level << " opened no submenu";
      }
    }
    if (!testenv::waitUntil(noPopupMenu, kPatience)) {
      return ::testing::AssertionFailure() << "the board menu stayed open after Return";
    }
    return ::testing::AssertionSuccess();
  }

  // A module added from the board menu at (x, y): its body drawn there afterwards.
  ::testing::AssertionResult addModule(int x, int y, const std::vector<int>& rows) {
    const std::string before = shot("before-add"), after = shot("after-add");
    testenv::xScreenshot(before);
    if (::testing::AssertionResult chosen = chooseFromBoardMenu(x, y, rows); !chosen) return chosen;
    const testenv::XGeometry body{x, y, 40, 20};
    if (!testenv::waitUntil(
            [&] { return testenv::xScreenshot(after) && testenv::xDifferingPixels(before, after, &body) > 100; },
            kPatience)) {
      return ::testing::AssertionFailure() << "no module was drawn where the menu was opened";
    }
    return ::testing::AssertionSuccess();
  }

  // The editor window titled `title` opened by a double click at (x, y), drawn and focused.
  std::string openEditor(int x, int y, const std::string& title) {
    testenv::xDoubleClick(x, y);
    const std::string id = testenv::xWindowShown("^" + title + "$", kPatience);
    if (id.empty()) return id;
    if (!testenv::waitUntil([&] { return testenv::xWindowDrawn(id, shot("editor")); }, kPatience))
      return "";
    // An editor lays itself out again after its first picture (its size and place change):
    // clicks wait for a place and a picture that hold.
    if (!testenv::waitUntil(
            [&] {
              const testenv::XGeometry before = testenv::xGeometryOf(id);
              if (!testenv::xSettledScreenshot(shot("editor"), kPatience)) return false;
              const testenv::XGeometry after = testenv::xGeometryOf(id);
              return before.x == after.x && before.y == after.y && before.width == after.width &&
                     before.height == after.height;
            },
            kPatience))
      return "";
    return testenv::xFocus(id) ? id : "";
  }

  // Closed as the window manager's close box closes it; true once it is gone from the screen,
  // the window manager's frame with it.
  bool closeWindow(const std::string& id) {
    const std::string frame = testenv::xFrameOf(id);
    return testenv::closeWindowLikeTheUser(id) &&
           testenv::waitUntil([&] { return testenv::xOffScreen(id, frame); }, kPatience);
  }

  // A click at (x, y) and the wait until the region `changes` of the screen shows something
  // else than before.
  ::testing::AssertionResult clickAndSeeChange(int x, int y, const testenv::XGeometry& changes) {
    const std::string before = shot("before-click"), after = shot("after-click");
    testenv::xScreenshot(before);
    testenv::xClick(x, y);
    if (!testenv::waitUntil(
            [&] {
              return testenv::xScreenshot(after) &&
                     testenv::xDifferingPixels(before, after, &changes) > 20;
            },
            kPatience)) {
      return ::testing::AssertionFailure() << "the click at " << x << "," << y
                                           << " changed nothing on the screen";
    }
    return ::testing::AssertionSuccess();
  }

  // The left button pressed at (x, y) and, with it held, the pointer walked to (toX, toY); the
  // button is let go once the region `shows` of the screen has changed (the pressed control, the
  // rubber band): a control that follows the button's state sees the press before the release.
  ::testing::AssertionResult pressAndRelease(int x, int y, int toX, int toY,
                                             const testenv::XGeometry& shows,
                                             const std::function<bool()>& orElse = nullptr) {
    const std::string before = shot("before-press"), pressed = shot("pressed");
    testenv::xScreenshot(before);
    std::string command = "xdotool mousemove " + testenv::xAt(x, y) + " mousedown 1";
    for (int step = 1; step <= 8 && (toX != x || toY != y); ++step) {
      command += " mousemove " + testenv::xAt(x + (toX - x) * step / 8, y + (toY - y) * step / 8);
    }
    testenv::xRun(command);
    const bool seen = testenv::waitUntil(
        [&] {
          return (orElse && orElse()) ||
                 (testenv::xScreenshot(pressed) &&
                  testenv::xDifferingPixels(before, pressed, &shows) > 20);
        },
        kPatience);
    testenv::xRun("xdotool mouseup 1");
    if (!seen) {
      return ::testing::AssertionFailure() << "pressing at " << x << "," << y
                                           << " changed nothing on the screen";
    }
    return ::testing::AssertionSuccess();
  }

  // SIGTERM unless the program has ended; its exit status.
  int end(int timeoutMs = kPatience) { return process_->terminate(timeoutMs); }
  // Ctrl+S, so the end asks nothing (the title loses its changed mark), then the end: exit
  // status 0 and the log's last line the successful exit.
  void saveAndEnd(const std::string& board) {
    keys("ctrl+s");
    EXPECT_TRUE(testenv::waitUntil([&] { return title() == mainTitle(board); }, kPatience))
        << "after Ctrl+S the title is \"" << title() << "\"";
    EXPECT_EQ(end(), 0);
    EXPECT_TRUE(startup_test::endsWithSuccessfulExit(log()));
  }

 private:
  startup_test::ScenarioHome& home_;
  std::string logPath_;
  std::string mainId_;
  std::string outputPath_;
  std::unique_ptr<startup_test::Process> process_;
};

}  // namespace roadtest
