#pragma once
// The real program on an X server of a given density (dots per inch), 1920 by 1080, under a
// window manager, started on a board of the given modules with the palette hidden (unless told
// otherwise): its main
// window, found with the board drawn in it; optionally with GDK's own scale factor (GDK_SCALE)
// set for it, as a desktop sets it. DISPLAY is given back after.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

// The screen's size.
inline constexpr int kDensityScreenWidth = 1920, kDensityScreenHeight = 1080;

// xdotool, ImageMagick and xwininfo, which drive the program and judge its pixels.
inline bool densityToolsPresent() {
  return !output("command -v xdotool").empty() && !output("command -v convert").empty() &&
         !output("command -v xwininfo").empty();
}

// The window of the item at place (its place among the menu's enabled items; or the item the
// keys reach, by its underlined letter) of the menu bar's menu of the letter (t: Tools, e: Edit,
// h: Help), opened from the keyboard as a user does; empty when no window titled title came up.
inline std::string openedFromMenu(const std::string& mainId, char letter, int place,
                                  const std::string& title, const char* keys = nullptr) {
  shellRun("xdotool windowfocus --sync " + mainId + " key --clearmodifiers alt+" +
           std::string(1, letter) + " >/dev/null 2>&1");
  if (!waitFor(menuShown, 10000)) return "";
  if (keys != nullptr) {
    shellRun("xdotool key --clearmodifiers " + std::string(keys) + " >/dev/null 2>&1");
  } else {
    for (int i = 0; i < place; ++i) shellRun("xdotool key --clearmodifiers Down >/dev/null 2>&1");
    shellRun("xdotool key --clearmodifiers Return >/dev/null 2>&1");
  }
  return windowNamed("^" + title + "$", 20000);
}

inline std::string openedFromToolsMenu(const std::string& mainId, int place,
                                       const std::string& title) {
  return openedFromMenu(mainId, 't', place, title);
}

// The window `id` lies whole on the screen with the window manager's frame around it (its
// widths from _NET_FRAME_EXTENTS).
inline ::testing::AssertionResult wholeOnScreen(const std::string& id, const std::string& what) {
  const Geometry g = screenPlaceOf(id);
  int left = 0, right = 0, top = 0, bottom = 0;
  const std::string extents =
      output("xprop -id " + id + " _NET_FRAME_EXTENTS 2>/dev/null | sed 's/.*= //'");
  std::sscanf(extents.c_str(), "%d, %d, %d, %d", &left, &right, &top, &bottom);
  const int x0 = g.x - left, y0 = g.y - top, x1 = g.x + g.width + right,
            y1 = g.y + g.height + bottom;
  if (g.width > 0 && x0 >= 0 && y0 >= 0 && x1 <= kDensityScreenWidth &&
      y1 <= kDensityScreenHeight)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << what << " with its frame spans " << x0 << "," << y0 << " to " << x1 << "," << y1
         << " on a screen of " << kDensityScreenWidth << "x" << kDensityScreenHeight;
}

class ProgramAtDensity {
 public:
  // desktopText: the server also carries the desktop's text density (the resource Xft.dpi), as
  // a desktop of that density sets it, and GTK draws its texts at it. gdkScale: GDK_SCALE of the
  // program (1: none).
  explicit ProgramAtDensity(int dpi, bool desktopText = false, int gdkScale = 1)
      : display("1920x1080x24", dpi), dpi_(dpi), desktopText_(desktopText),
        gdkScale_(std::max(1, gdkScale)) {
    // Without the system's icon theme and settings schemas GTK aborts in the file chooser.
    home.setEnv("XDG_DATA_DIRS", home.path() + "/sysdata:/usr/local/share:/usr/share");
    if (gdkScale > 1) {
      home.setEnv("GDK_SCALE", std::to_string(gdkScale));
    } else {
      home.unsetEnv("GDK_SCALE");
    }
  }
  bool up() {
    if (!display.ok() || !wm.ok()) return false;
    // Set once the window manager holds the server open (the last client's leaving resets it).
    return !desktopText_ ||
           shellRun("xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER \"$(printf "
                    "'Xft.dpi:\\t" + std::to_string(dpi_) + "\\n')\" 2>/dev/null") == 0;
  }

  // Writes the board file name.zimble of the modules (group groupName) and their parameter
  // links, starts the program on it and waits for its start-up, its main window and the board's
  // rows in it.
  ::testing::AssertionResult start(const std::string& name, const std::string& groupName,
                                   const std::vector<BoardModule>& modules,
                                   const std::vector<BoardParameterLink>& parameterLinks = {}) {
    if (!std::filesystem::exists(builtProgram()))
      return ::testing::AssertionFailure() << "no program at " << builtProgram();
    if (paletteHidden) startup_test::writeProgramSetting(home, korvane::Palette_shown, 0);
    const std::string board = home.path() + "/" + name + ".zimble";
    std::ofstream(board) << boardFileText(groupName, modules, {}, parameterLinks);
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
    return moduleBodyPoint(main, rows, m.x, m.y, gdkScale_);
  }

  // Whether start() hides the palette; else its settings (a session before left them) decide.
  bool paletteHidden = true;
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
  int gdkScale_;
};

}  // namespace realprogram
