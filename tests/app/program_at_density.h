#pragma once
// The real program on an X server of a given density (dots per inch), 1920 by 1200, under a
// window manager, started on a board of the given modules with the palette hidden: its main
// window, found with the board drawn in it. DISPLAY is given back after.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/config_keys.h"
#include "tests/app/real_program.h"
#include "tests/support/x_window_manager.h"

namespace realprogram {

// xdotool, ImageMagick and xwininfo, which drive the program and judge its pixels.
inline bool densityToolsPresent() {
  return !output("command -v xdotool").empty() && !output("command -v convert").empty() &&
         !output("command -v xwininfo").empty();
}

// The window of the Tools menu's item at place (its place among the menu's enabled items),
// opened from the keyboard as a user does; empty when no window titled title came up.
inline std::string openedFromToolsMenu(const std::string& mainId, int place,
                                       const std::string& title) {
  shellRun("xdotool windowfocus --sync " + mainId + " key --clearmodifiers alt+t >/dev/null 2>&1");
  if (!waitFor(menuShown, 10000)) return "";
  for (int i = 0; i < place; ++i) shellRun("xdotool key --clearmodifiers Down >/dev/null 2>&1");
  shellRun("xdotool key --clearmodifiers Return >/dev/null 2>&1");
  return windowNamed("^" + title + "$", 20000);
}

class ProgramAtDensity {
 public:
  // desktopText: the server also carries the desktop's text density (the resource Xft.dpi), as
  // a desktop of that density sets it, and GTK draws its texts at it.
  explicit ProgramAtDensity(int dpi, bool desktopText = false)
      : display("1920x1200x24", dpi), dpi_(dpi), desktopText_(desktopText) {}
  bool up() {
    if (!display.ok() || !wm.ok()) return false;
    // Set once the window manager holds the server open (the last client's leaving resets it).
    return !desktopText_ ||
           shellRun("xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER \"$(printf "
                    "'Xft.dpi:\\t" + std::to_string(dpi_) + "\\n')\" 2>/dev/null") == 0;
  }

  // Writes the board file name.zimble of the modules (group groupName), starts the program on
  // it and waits for its start-up, its main window and the board's rows in it.
  ::testing::AssertionResult start(const std::string& name, const std::string& groupName,
                                   const std::vector<BoardModule>& modules) {
    if (!std::filesystem::exists(builtProgram()))
      return ::testing::AssertionFailure() << "no program at " << builtProgram();
    startup_test::writeProgramSetting(home, korvane::Palette_shown, 0);
    const std::string board = home.path() + "/" + name + ".zimble";
    std::ofstream(board) << boardFileText(groupName, modules);
    program = std::make_unique<startup_test::Process>(
        std::vector<std::string>{builtProgram(), board}, home.path() + "/zimble.out");
    if (!startup_test::waitForText(home.logFolder() + "/zimble.log", "OnInit end: ", 180000))
      return ::testing::AssertionFailure() << "the program did not start";
    mainId = windowNamed(name + ".zimble", 60000);
    if (mainId.empty())
      return ::testing::AssertionFailure() << "no main window: " << visibleWindows();
    rows = framedBoardRows(mainId, shots + "-board.png");
    if (rows.second - rows.first <= 200)
      return ::testing::AssertionFailure() << "no board found in the main window";
    main = screenPlaceOf(mainId);
    return ::testing::AssertionSuccess();
  }
  // The screen point of a module's body on the board.
  std::pair<int, int> bodyOf(const BoardModule& m) const {
    return moduleBodyPoint(main, rows, m.x, m.y);
  }

  startup_test::KeptDisplay kept;
  testenv::XvfbDisplay display;
  startup_test::ScenarioHome home;
  testenv::XWindowManager wm{home.path() + "/wm"};
  std::unique_ptr<startup_test::Process> program;
  // The screenshots' stem in the scenario's folder.
  std::string shots = home.path() + "/shot";
  std::string mainId;
  std::pair<int, int> rows{0, 0};
  Geometry main;

 private:
  int dpi_;
  bool desktopText_;
};

}  // namespace realprogram
