// The board's pointer gestures in the real program under a window manager, on a board of Gain
// modules the test writes, judged by the board that Ctrl+S writes: a menu of the menu bar opened
// by a click and closed with Escape leaves the next click on the board to the board (the module
// clicked is selected, and Delete deletes it); Ctrl+V pastes in a row with the pointer where it
// was put each copy one step right of and above the one before (a cascade), a paste after the
// pointer moved lands under the pointer, and the board menu's Paste at the spot clicked.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/real_program.h"
#include "tests/support/x_window_manager.h"

namespace realprogram::board_pointer_test {

// The menu bar's middle row, from the main window's top.
constexpr int kMenuBarMiddle = 12;

using startup_test::Process;
using startup_test::readFile;

constexpr const char* kGainChannels =
    "numSampleIn=\"2\" numSampleOut=\"2\" numMidiIn=\"0\" numMidiOut=\"0\" numDiscIn=\"0\" "
    "numDiscOut=\"0\"";

// A module of a written board: its name and place.
struct Placed {
  std::string name;
  double x = 0;
  double y = 0;
};

// The modules of a written board, in the file's order (a module's first Geometry is its place).
std::vector<Placed> savedModules(const std::string& text) {
  std::vector<Placed> out;
  const std::regex zimble(
      "<Zimble [^>]*displayName=\"([^\"]*)\"[^>]*>\\s*<Geometry x=\"(-?[0-9.]+)\" "
      "y=\"(-?[0-9.]+)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), zimble);
       it != std::sregex_iterator(); ++it)
    out.push_back({(*it)[1], std::stod((*it)[2]), std::stod((*it)[3])});
  return out;
}

std::string listed(const std::vector<Placed>& modules) {
  std::string text;
  for (const Placed& m : modules)
    text += (text.empty() ? "" : ", ") + m.name + " (" + std::to_string(m.x) + ", " +
            std::to_string(m.y) + ")";
  return text;
}

// The popup of the open menu (GTK maps it as a top-level window named after the program), or
// empty.
std::string menuPopup() {
  return output("xdotool search --onlyvisible --maxdepth 1 --name '^zimble$' 2>/dev/null | head -1");
}

class BoardPointer : public RealProgram {
 protected:
  void start(const std::vector<Placed>& modules) {
    if (!wm.ok()) SKIP_OR_FAIL_WITHOUT_PEER("openbox");
    std::vector<BoardModule> written;
    for (const Placed& m : modules)
      written.push_back({"com.korvane.Gain", m.name, int(m.x), int(m.y), kGainChannels});
    board = boards + "/pointer.zimble";
    std::ofstream(board) << boardFileText("Pointer", written);
    zimble = std::make_unique<Process>(std::vector<std::string>{program, board},
                                       home.path() + "/zimble.out");
    ASSERT_TRUE(startedWith("pointer.zimble", mainId));
    main = screenPlaceOf(mainId);
    rows = framedBoardRows(mainId, home.path() + "/board.png");
    ASSERT_GT(rows.second - rows.first, 300) << "no board found in the window";
  }
  void TearDown() override {
    if (zimble) endAnsweringNo(*zimble);
  }
  // The screen point of the name box of the body at (x, y) of the board.
  std::pair<int, int> bodyPoint(int x, int y) const { return moduleBodyPoint(main, rows, x, y); }
  // Ctrl+S once the board is marked changed, and the modules of the file written.
  std::vector<Placed> saved() {
    EXPECT_TRUE(waitFor([&] { return boardMarked(mainId); }, 30000)) << "no change marked";
    keysTo(mainId, "ctrl+s");
    EXPECT_TRUE(waitFor([&] { return !boardMarked(mainId); }, 30000)) << "Ctrl+S saved nothing";
    return savedModules(readFile(board));
  }

  testenv::XWindowManager wm{home.path() + "/wm"};
  std::string board;
  std::unique_ptr<Process> zimble;
  std::string mainId;
  Geometry main;
  std::pair<int, int> rows;
};

TEST_F(BoardPointer, AClickAfterAMenuClosedWithEscapeSelectsTheModuleClicked) {
  // A module per menu of the menu bar tried.
  struct Menu {
    const char* title;
    int x;  // the title's middle, from the menu bar's left end (GTK's text at 96 dpi)
  };
  const Menu menus[] = {{"File", 18}, {"Edit", 55}, {"Tools", 97}, {"Help", 140}};
  std::vector<Placed> modules;
  for (size_t i = 0; i < std::size(menus); ++i)
    modules.push_back({"G" + std::to_string(i), -200.0 + 150 * double(i), 100});
  ASSERT_NO_FATAL_FAILURE(start(modules));
  const std::string shot = home.path() + "/menu.png";
  for (size_t i = 0; i < std::size(menus); ++i) {
    SCOPED_TRACE(menus[i].title);
    // The menu opened by a click on its title, closed with Escape.
    testenv::xClick(main.x + menus[i].x, main.y + kMenuBarMiddle);
    std::string popup;
    ASSERT_TRUE(waitFor([&] { return !(popup = menuPopup()).empty(); }, 10000))
        << "the click opened no menu";
    // Escape once the user sees the menu.
    ASSERT_TRUE(waitFor([&] { return testenv::xWindowDrawn(popup, shot); }, 10000));
    ASSERT_TRUE(testenv::xSettledScreenshot(shot, 10000));
    testenv::xKeys("Escape");
    EXPECT_TRUE(waitFor([] { return !menuShown(); }, 10000)) << "Escape left the menu open";
    // One click on the module, then Delete once the module is drawn selected.
    const auto [x, y] = bodyPoint(int(modules[i].x), int(modules[i].y));
    EXPECT_TRUE(testenv::xClickDrawn(x, y, {x - 15, y - 14, 120, 40}, shot, 20000))
        << "the click selected nothing";
    testenv::xKeys("Delete");
    ASSERT_TRUE(waitFor([&] { return boardMarked(mainId); }, 10000))
        << "the click selected nothing: Delete deleted nothing";
    const std::vector<Placed> left = saved();
    EXPECT_EQ(left.size(), modules.size() - i - 1) << listed(left);
    EXPECT_TRUE(std::none_of(left.begin(), left.end(),
                             [&](const Placed& m) { return m.name == modules[i].name; }))
        << listed(left);
  }
}

// The modules of `now` whose names `before` does not hold.
std::vector<Placed> added(const std::vector<Placed>& before, const std::vector<Placed>& now) {
  std::vector<Placed> out;
  for (const Placed& m : now)
    if (std::none_of(before.begin(), before.end(), [&](const Placed& b) { return b.name == m.name; }))
      out.push_back(m);
  return out;
}

TEST_F(BoardPointer, PastesInARowCascadeAndAPasteAfterTheMoveLandsUnderThePointer) {
  ASSERT_NO_FATAL_FAILURE(start({{"G0", 0, 100}}));
  // The board's centre on the screen (at zoom 1 a pixel is a board unit; y grows upwards).
  const int centreX = main.x + main.width / 2, centreY = main.y + (rows.first + rows.second) / 2;
  const auto [gx, gy] = bodyPoint(0, 100);
  ASSERT_TRUE(testenv::xClickDrawn(gx, gy, {gx - 15, gy - 14, 120, 40},
                                   home.path() + "/selected.png", 20000))
      << "the click selected nothing";
  keysTo(mainId, "ctrl+c");
  // Each paste saved, and the module it brought.
  std::vector<Placed> board = savedModules(readFile(this->board));
  const auto paste = [&]() -> Placed {
    keysTo(mainId, "ctrl+v");
    const std::vector<Placed> now = saved();
    const std::vector<Placed> brought = added(board, now);
    board = now;
    EXPECT_EQ(brought.size(), 1u) << listed(now);
    return brought.empty() ? Placed{} : brought.front();
  };
  // The pointer on an empty spot below the module, then two pastes: the first lands under it
  // (the drawn rows give the centre to within a pixel), the second one step right and up.
  const int px = centreX - 150, py = centreY + 80;
  shellRun("xdotool mousemove " + std::to_string(px) + " " + std::to_string(py));
  const Placed first = paste();
  EXPECT_NEAR(first.x, px - centreX, 2) << listed(board);
  EXPECT_NEAR(first.y, centreY - py, 2) << listed(board);
  const Placed second = paste();
  EXPECT_EQ(std::pair(second.x, second.y), std::pair(first.x + 10, first.y + 10)) << listed(board);
  const Placed third = paste();
  EXPECT_EQ(std::pair(third.x, third.y), std::pair(first.x + 20, first.y + 20)) << listed(board);
  // The pointer moved: the next paste lands under it again.
  shellRun("xdotool mousemove " + std::to_string(px + 200) + " " + std::to_string(py + 50));
  const Placed moved = paste();
  EXPECT_EQ(std::pair(moved.x, moved.y), std::pair(first.x + 200, first.y - 50)) << listed(board);
  // The board menu's Paste (nothing selected: Escape first) lands at the spot clicked for the
  // menu, and Ctrl+V with the pointer still there one step right of and above it.
  const int rx = px + 100, ry = py - 120;
  keysTo(mainId, "Escape");
  testenv::xClick(rx, ry, 3);
  ASSERT_TRUE(waitFor(menuShown, 10000)) << "no board menu";
  ASSERT_TRUE(testenv::xSettledScreenshot(home.path() + "/board-menu.png", 10000));
  testenv::xKeys("p");
  ASSERT_TRUE(waitFor([] { return !menuShown(); }, 10000)) << "the menu stayed";
  const std::vector<Placed> now = saved();
  const std::vector<Placed> brought = added(board, now);
  board = now;
  ASSERT_EQ(brought.size(), 1u) << listed(now);
  const Placed clicked = brought.front();
  EXPECT_EQ(std::pair(clicked.x, clicked.y), std::pair(first.x + 100, first.y + 120))
      << listed(board);
  const Placed after = paste();
  EXPECT_EQ(std::pair(after.x, after.y), std::pair(clicked.x + 10, clicked.y + 10))
      << listed(board);
}

}  // namespace realprogram::board_pointer_test
