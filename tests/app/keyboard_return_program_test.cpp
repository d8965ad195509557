// The keyboard comes back to the main window of the real program, under a window manager, after
// the focus left the board and the pane, tool window, editor window or dialog that took it hid or
// closed: each shortcut of the main window typed then (to whatever window has the X focus, as a
// user types) does what it does, judged by the file written, the question shown, the palette and
// the status drawn.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/real_program.h"
#include "tests/support/x_window_manager.h"

namespace realprogram::keyboard_return_program_test {

using startup_test::readFile;

// Keys to whatever window has the X focus, as a user types them.
void typeKeys(const std::string& keys) {
  shellRun("xdotool key --clearmodifiers --delay 60 " + keys + " >/dev/null 2>&1");
}

void clickAt(int x, int y, int times = 1) {
  shellRun("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click --repeat " +
           std::to_string(times) + " --delay 80 1");
}

class KeyboardReturnProgram : public RealProgram {
 protected:
  testenv::XWindowManager wm{home.path() + "/wm"};
  std::string mainId;
  Geometry main;
  int boardTop = 0, boardBottom = 0;

  // The board's centre on the screen.
  int centreX() const { return main.x + main.width / 2; }
  int centreY() const { return main.y + boardTop + (boardBottom - boardTop) / 2; }
  // The name box of the module placed at (x, y) of the board.
  void clickModule(int x, int y, int times = 1) {
    clickAt(centreX() + x + 15, centreY() - y + 14, times);
  }
  // The palette's place while it shows at the board's top left corner.
  Geometry paletteArea() const { return {main.x + 20, main.y + boardTop + 150, 150, 200}; }
  bool paletteDrawn(bool shown) const {
    const std::string shot = home.path() + "/palette.png";
    if (!testenv::xScreenshot(shot)) return false;
    const double light = testenv::xBrightnessOf(shot, paletteArea());
    return shown ? light > 0.5 : light < 0.35;
  }
  // The right end of the status bar, where the transport's state reads.
  Geometry statusArea() const {
    return {main.x + main.width - 230, main.y + boardBottom + 2, 200,
            std::max(4, main.height - boardBottom - 4)};
  }
  // A question of the program ("Save changes to ...") shows, and Escape (Cancel) takes it away.
  ::testing::AssertionResult asksAndCancels(const std::string& keys) {
    typeKeys(keys);
    const std::string box = messageBox(20000);
    if (box.empty())
      return ::testing::AssertionFailure() << keys << " asked nothing; windows: " << visibleWindows();
    shellRun("xdotool windowfocus --sync " + box + " key --clearmodifiers Escape >/dev/null 2>&1");
    if (!waitFor([] { return messageBox(0).empty(); }, 15000))
      return ::testing::AssertionFailure() << "the question stayed";
    // The desktop gives the main window the keyboard back once it has taken the question down;
    // keys typed before then reach no window of the program, as a user's would.
    if (!waitFor([&] { return output("xdotool getwindowfocus") == mainId; }, 15000))
      return ::testing::AssertionFailure() << "the main window did not get the keyboard back";
    return ::testing::AssertionSuccess();
  }
};

// The process has ended (a zombie not yet waited for) or is gone.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

// Eight gain modules right of the palette; each way the focus leaves deletes one.
constexpr int kModules = 8;
int moduleX(int n) { return -40 + 150 * (n % 4); }
int moduleY(int n) { return n < 4 ? 120 : -60; }

TEST_F(KeyboardReturnProgram, EveryShortcutWorksFromTheBoardAfterTheFocusLeftIt) {
  if (!wm.ok()) SKIP_OR_FAIL_WITHOUT_PEER("openbox");
  std::vector<BoardModule> modules;
  for (int n = 0; n < kModules; ++n)
    modules.push_back({"com.korvane.Gain", "G" + std::to_string(n), moduleX(n), moduleY(n), ""});
  const std::string board = boards + "/keys.zimble";
  std::ofstream(board) << boardFileText("Keys", modules);
  startup_test::writeProgramSetting(home, korvane::Palette_shown, 1);
  startup_test::Process zimble({program, board}, home.path() + "/zimble.out");
  ASSERT_TRUE(startedWith("keys.zimble", mainId));
  main = screenPlaceOf(mainId);
  std::tie(boardTop, boardBottom) = framedBoardRows(mainId, home.path() + "/board.png");
  ASSERT_GT(boardBottom - boardTop, 300) << "no board found in the window";
  ASSERT_TRUE(waitFor([&] { return paletteDrawn(true); }, 20000)) << "no palette at the left";
  // The palette: its top left corner, found by its colour on the board.
  const testenv::XGeometry left{main.x, main.y + boardTop, 260, boardBottom - boardTop};
  const testenv::XGeometry palette =
      testenv::xBoxOfColour(home.path() + "/board.png", left, "#A0A0A0");
  ASSERT_GT(palette.width, 100) << "no palette drawn";
  const auto showPalette = [&] {
    if (paletteDrawn(true)) return true;
    clickAt(centreX(), main.y + boardBottom - 30);
    typeKeys("ctrl+b");
    return waitFor([&] { return paletteDrawn(true); }, 10000);
  };
  // The filter given "Gain" (the tree then shows Zimbles / Mixing / Gain, ...).
  const auto filterGain = [&] {
    // The text waits for the click to give the field the keyboard.
    if (!testenv::xClickDrawn(palette.x + 50, palette.y + 14,
                              {palette.x + 5, palette.y + 2, 150, 24}, home.path() + "/filter.png",
                              20000))
      return false;
    shellRun("xdotool type --delay 60 Gain");
    typeKeys("Return");
    const std::string shot = home.path() + "/filtered.png";
    // The row "Gain (unlimited)" under "Gain" appears.
    return waitFor(
        [&] {
          return testenv::xScreenshot(shot) &&
                 testenv::xBrightnessOf(shot, {palette.x + 20, palette.y + 92, 100, 8}) < 0.6;
        },
        10000);
  };
  const int gainRowX = palette.x + 40, gainRowY = palette.y + 76;
  const auto closePalette = [&] { clickAt(palette.x + 168, palette.y + 13); };
  // A tool window opened from the Tools menu (its n-th enabled item), clicked inside, closed.
  const auto toolWindow = [&](int downs, const std::string& title) {
    return [=, this]() -> ::testing::AssertionResult {
      shellRun("xdotool windowfocus --sync " + mainId + " >/dev/null 2>&1");
      typeKeys("alt+t");
      if (!waitFor(menuShown, 10000)) return ::testing::AssertionFailure() << "no Tools menu";
      for (int i = 0; i < downs; ++i) typeKeys("Down");
      typeKeys("Return");
      const std::string id = windowNamed("^" + title + "$", 20000);
      if (id.empty()) return ::testing::AssertionFailure() << "no " << title << ": " << visibleWindows();
      const std::string shot = home.path() + "/tool.png";
      waitFor([&] { return testenv::xWindowDrawn(id, shot); }, 20000);
      const Geometry g = screenPlaceOf(id);
      clickAt(g.x + g.width / 2, g.y + g.height / 2);
      if (!waitFor([&] { return output("xdotool getwindowfocus") == id; }, 10000))
        return ::testing::AssertionFailure() << title << " took no keyboard";
      return closedLikeTheUser(id);
    };
  };
  const std::string before = readFile(board);

  // The palette shown, its filter given "Gain", the row "Gain" clicked that many times (twice
  // adds a module), then the palette hidden with its Close button or Ctrl+B.
  const auto paletteWay = [&](int rowClicks, bool withButton) {
    return [=, &showPalette, &filterGain, &closePalette, this]() -> ::testing::AssertionResult {
      if (!showPalette()) return ::testing::AssertionFailure() << "no palette";
      if (!filterGain()) return ::testing::AssertionFailure() << "the filter found no Gain";
      if (rowClicks > 0) clickAt(gainRowX, gainRowY, rowClicks);
      if (rowClicks == 2 && !waitFor([&] { return boardMarked(mainId); }, 10000))
        return ::testing::AssertionFailure() << "no module added";
      if (withButton) {
        closePalette();
      } else {
        typeKeys("ctrl+b");
      }
      if (!waitFor([&] { return paletteDrawn(false); }, 10000))
        return ::testing::AssertionFailure() << "the palette did not hide";
      return ::testing::AssertionSuccess();
    };
  };
  struct Way {
    const char* what;
    std::function<::testing::AssertionResult()> leave;
  };
  const Way ways[] = {
      {"a palette row clicked, the palette hidden with Ctrl+B", paletteWay(1, false)},
      {"a palette row double-clicked (a module added), the palette closed with its button",
       paletteWay(2, true)},
      {"the palette filter typed into, the palette closed with its button", paletteWay(0, true)},
      {"the media pool", toolWindow(0, "Media Pool")},
      {"the parameters window", toolWindow(1, "Parameters")},
      {"the OSC monitor", toolWindow(6, "OSC Monitor")},
      {"an editor window's field clicked, the editor closed",
       [&]() -> ::testing::AssertionResult {
         clickModule(moduleX(7), moduleY(7), 2);
         const std::string id = windowNamed("^G7$", 20000);
         if (id.empty()) return ::testing::AssertionFailure() << "no editor: " << visibleWindows();
         const std::string shot = home.path() + "/editor.png";
         waitFor([&] { return testenv::xWindowDrawn(id, shot); }, 20000);
         const Geometry g = screenPlaceOf(id);
         // The presets entry at the top left of the frame's rows.
         clickAt(g.x + 40, g.y + 18);
         if (!waitFor([&] { return output("xdotool getwindowfocus") == id; }, 10000))
           return ::testing::AssertionFailure() << "the editor took no keyboard";
         typeKeys("x");
         return closedLikeTheUser(id);
       }},
      {"a dialog answered (Find, Escape)",
       [&]() -> ::testing::AssertionResult {
         clickAt(centreX(), main.y + boardBottom - 30);
         typeKeys("ctrl+f");
         const std::string id = windowNamed("^Highlight zimble by name$", 20000);
         if (id.empty()) return ::testing::AssertionFailure() << "no Find dialog: " << visibleWindows();
         const std::string shot = home.path() + "/find.png";
         waitFor([&] { return testenv::xWindowDrawn(id, shot); }, 20000);
         shellRun("xdotool windowfocus --sync " + id + " key --clearmodifiers Escape >/dev/null 2>&1");
         if (!waitFor([&] { return windowNamed("^Highlight zimble by name$", 0).empty(); }, 15000))
           return ::testing::AssertionFailure() << "the Find dialog stayed";
         return ::testing::AssertionSuccess();
       }},
  };
  static_assert(std::size(ways) <= kModules);
  int n = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    const int module = n++;
    const std::string name = "G" + std::to_string(module);
    ASSERT_TRUE(way.leave());
    // Delete, once the module clicked on the board is drawn selected: it goes (read from the
    // file saved below).
    const int x = centreX() + moduleX(module), y = centreY() - moduleY(module);
    EXPECT_TRUE(
        testenv::xClickDrawn(x + 15, y + 14, {x, y, 120, 40}, home.path() + "/selected.png", 20000))
        << "the click did not select " << name << "; windows: " << visibleWindows()
        << "; the program " << (ended(zimble.pid()) ? "had ended" : "ran");
    typeKeys("Delete");
    EXPECT_TRUE(waitFor([&] { return boardMarked(mainId); }, 10000)) << "Delete did nothing";
    // Ctrl+Q, Ctrl+N, Ctrl+O ask to save the changed board first.
    EXPECT_TRUE(asksAndCancels("ctrl+q"));
    EXPECT_TRUE(asksAndCancels("ctrl+n"));
    EXPECT_TRUE(asksAndCancels("ctrl+o"));
    // Ctrl+Space stops the transport and starts it again: the status reads otherwise, then back.
    const std::string status = home.path() + "/status.png", changed = status + ".changed.png";
    ASSERT_TRUE(settledScreenshot(status));
    const Geometry statusPlace = statusArea();
    typeKeys("ctrl+space");
    EXPECT_TRUE(testenv::xRegionChanges(status, changed, statusPlace, 20, 10000))
        << "Ctrl+Space left the transport's status as it was";
    typeKeys("ctrl+space");
    EXPECT_TRUE(waitFor(
        [&] {
          return testenv::xScreenshot(changed) &&
                 testenv::xDifferingPixels(status, changed, &statusPlace) <= 20;
        },
        10000))
        << "the second Ctrl+Space did not bring the status back";
    // Ctrl+B shows the palette and hides it again.
    typeKeys("ctrl+b");
    EXPECT_TRUE(waitFor([&] { return paletteDrawn(true); }, 10000)) << "Ctrl+B showed no palette";
    typeKeys("ctrl+b");
    EXPECT_TRUE(waitFor([&] { return paletteDrawn(false); }, 10000)) << "Ctrl+B left the palette";
    // Ctrl+S writes the board without the module and clears the title's mark.
    typeKeys("ctrl+s");
    EXPECT_TRUE(waitFor([&] { return !boardMarked(mainId); }, 20000)) << "Ctrl+S left the mark";
    const std::string written = readFile(board);
    EXPECT_NE(written, before) << "Ctrl+S wrote nothing";
    EXPECT_EQ(written.find("displayName=\"" + name + "\""), std::string::npos)
        << name << " is still on the saved board";
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(zimble.terminate(30000), 0);
}

}  // namespace realprogram::keyboard_return_program_test
