// The MIDI modules' own panels in the real program. A board with a CC value remapper and a note
// velocity remapper, each double-clicked on the board, opens a window titled with its name that
// shows the 128-step graph (the identity curve drawn as a rising triangle of bars), not the
// generic editor. A drag across the graph sets a flat curve; File > Save writes it and the
// reopened board shows it again; "Copy" puts it on the clipboard as text (read with xclip), and
// a text another program put there is set by "Paste" and saved. A channel filter opens its grid
// of switches with the toolbar's range dialog; a multi channel remapper its table with
// "Reset all".

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/midi_panels_program.h"

namespace realprogram::module_panels_midi_test {

using namespace realprogram::midi_panels;

const BoardModule kModules[] = {
    {"ccv", "com.korvane.MIDICCValueRemapper", "CCRemap", -300, 150},
    {"vel", "com.korvane.MIDINoteVelocityRemapper", "VelRemap", 100, 150},
};

TEST_F(MIDIPanelsProgram, GraphRemappersOpenTheirGraphAndEditedOrPastedCurvesSurviveSaveAndReopen) {
  const std::string board = boards + "/panels.zimble";
  std::ofstream(board, std::ios::binary)
      << boardText(std::vector<BoardModule>(std::begin(kModules), std::end(kModules)), 1, 1);
  const std::string shot = home.path() + "/screen.png";
  Graph edited;
  {
    Process zimble({program, board}, home.path() + "/zimble.out");
    std::string mainId;
    ASSERT_TRUE(startedWith("panels.zimble", mainId));
    Board onScreen(mainId);
    ASSERT_TRUE(onScreen.find(shot));

    for (const BoardModule& m : kModules) {
      const std::string id = openPanel(onScreen, m, shot);
      ASSERT_FALSE(id.empty()) << m.name << ": no graph panel; windows: " << visibleWindows()
                               << "\n" << log();
      const Graph graph = graphIn(shot, geometryOf(id), home.path());
      // The identity curve: a rising triangle of bars in a drawing area of 370 x 128 units.
      EXPECT_NEAR(graph.right - graph.left, 370, 4) << m.name;
      EXPECT_NEAR(graph.bottom - graph.top, 128, 4) << m.name;
      EXPECT_NEAR(graph.tallest(), 128, 4) << m.name;
      EXPECT_LT(graph.columns(0, 0.25) * 3, graph.columns(0.75, 1.0)) << m.name;
      ASSERT_TRUE(testenv::closeWindowLikeTheUser(id)) << m.name;
      ASSERT_TRUE(waitFor([&] { return windowNamed(std::string("^") + m.name + "$", 100).empty(); }, 30000))
          << m.name << ": closing did not hide the panel";
    }

    // A drag across the CC value remapper's graph at half its height: a flat curve.
    const BoardModule& cc = kModules[0];
    const std::string id = openPanel(onScreen, cc, shot);
    ASSERT_FALSE(id.empty());
    const Geometry g = geometryOf(id);
    const Graph before = graphIn(shot, g, home.path());
    const int y = g.y + (before.top + before.bottom) / 2;
    const int fromX = g.x + before.left + 3, toX = g.x + before.right - 3;
    // The pointer walks across with the button held, each step once the bar under the pointer
    // shows the new height (the window takes the next move only after it handled the last one);
    // the button is let go at the end.
    const int flat = (before.bottom - before.top) / 2;
    shellRun("xdotool mousemove " + std::to_string(fromX) + " " + std::to_string(y) + " mousedown 1");
    bool followed = true;
    for (int step = 1; step <= 6 && followed; ++step) {
      const int x = fromX + (toX - fromX) * step / 6;
      shellRun("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
      followed = waitFor(
          [&] {
            if (shellRun("import -window root " + shot + " 2>/dev/null") != 0) return false;
            edited = graphIn(shot, g, home.path());
            const int bar = std::max(edited.column(x - g.x), edited.column(x - g.x - 1));
            return edited.found() && std::abs(bar - flat) <= 3;
          },
          60000);
    }
    shellRun("xdotool mouseup 1");
    ASSERT_TRUE(followed) << "the graph did not follow the drag";
    ASSERT_TRUE(settledScreenshot(shot));
    edited = graphIn(shot, g, home.path());
    const int leftPart = edited.columns(0.05, 0.25), rightPart = edited.columns(0.75, 0.95);
    EXPECT_LT(std::abs(leftPart - rightPart) * 10, rightPart) << "the dragged curve is not flat";

    keysTo(mainId, "ctrl+s");
    ASSERT_TRUE(waitFor(
        [&] {
          const std::vector<double> curve = savedCurve(board, cc.id);
          return curve[20] > 50 && curve[20] < 78 && curve[100] == curve[20];
        },
        30000))
        << "the saved board does not hold the flat curve:\n" << readFile(board);
    EXPECT_EQ(zimble.terminate(30000), 0);
  }
  const std::vector<double> curve = savedCurve(board, kModules[0].id);
  for (int i = 5; i < 120; ++i) EXPECT_EQ(curve[size_t(i)], curve[20]) << i;
  EXPECT_EQ(savedCurve(board, kModules[1].id)[100], 100) << "the other remapper kept its curve";

  // Reopened: the panel shows the saved curve.
  Process zimble({program, board}, home.path() + "/zimble2.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("panels.zimble", mainId));
  Board onScreen(mainId);
  ASSERT_TRUE(onScreen.find(shot));
  const std::string id = openPanel(onScreen, kModules[0], shot);
  ASSERT_FALSE(id.empty());
  const Graph reopened = graphIn(shot, geometryOf(id), home.path());
  const int left = reopened.columns(0.05, 0.25), right = reopened.columns(0.75, 0.95);
  EXPECT_LT(std::abs(left - right) * 10, right) << "the reopened graph is not flat";
  EXPECT_NEAR(reopened.column(reopened.left + 100), edited.column(edited.left + 100), 2);

  // "Copy" puts the curve on the clipboard as text; a text put there by another program and
  // "Paste" set the steps. The buttons sit right of the graph (panel units, the drawing area at
  // 8, 12 of the panel).
  const Geometry g = geometryOf(id);
  const int buttonX = g.x + reopened.left - 8 + 421;
  const int copyY = g.y + reopened.top - 12 + 69, pasteY = g.y + reopened.top - 12 + 94;
  std::string expected = "CZ01StepEditor;";
  for (double v : curve) expected += std::to_string(int(v)) + ";";
  shellRun("xdotool mousemove " + std::to_string(buttonX) + " " + std::to_string(copyY) +
           " click 1");
  std::string copied;
  EXPECT_TRUE(waitFor(
      [&] {
        copied = output("xclip -selection clipboard -o 2>/dev/null");
        return copied == expected;
      },
      30000))
      << "copied: " << copied;

  std::string falling = "CZ01StepEditor;";
  for (int i = 0; i < 128; ++i) falling += std::to_string(127 - i) + ";";
  shellRun("printf '%s' '" + falling + "' | xclip -selection clipboard -i");
  ASSERT_TRUE(waitFor([&] { return output("xclip -selection clipboard -o 2>/dev/null") == falling; },
                      30000));
  shellRun("xdotool mousemove " + std::to_string(buttonX) + " " + std::to_string(pasteY) +
           " click 1");
  EXPECT_TRUE(waitFor([&] { return fallingGraphShown(shot, g, home.path()); }, 60000))
      << "the pasted falling curve is not shown";
  keysTo(mainId, "ctrl+s");
  EXPECT_TRUE(waitFor([&] { return savedCurveFalls(board, kModules[0].id); }, 30000))
      << "the pasted curve was not saved";
  EXPECT_EQ(zimble.terminate(30000), 0);
}

// The centre of the rightmost toolbar button (the skin's button face) on the row `y` of a window.
std::pair<int, int> lastToolbarButton(const FilterGrid& grid, int y) {
  int right = -1, left = -1;
  for (int x = grid.pixels.width - 1; x >= 0; --x) {
    const bool face = grid.near(x, y, 170, 176, 186);
    if (face && right < 0) right = x;
    if (right >= 0 && !face) {
      if (right - x > 20) {
        left = x + 1;
        break;
      }
      right = -1;
    }
  }
  return {(left + right) / 2, y};
}

// The centre of the last button of the toolbar row just above a grid: found on the row of that
// band that crosses the most button face (above or below the labels' letters); x is -1 when
// there is none.
std::pair<int, int> lastButtonAbove(const FilterGrid& grid) {
  int faceRow = -1, mostFace = 0;
  for (int y = std::max(0, grid.top - 30); y < grid.top; ++y) {
    int n = 0;
    for (int x = 0; x < grid.pixels.width; ++x) n += grid.near(x, y, 170, 176, 186) ? 1 : 0;
    if (n > mostFace) {
      mostFace = n;
      faceRow = y;
    }
  }
  if (faceRow < 0) return {-1, -1};
  return lastToolbarButton(grid, faceRow);
}

// The channel filter's panel: its 16 switches in four rows show the parameters; a click on one
// turns it off; "Set Range" left with Escape changes nothing, confirmed with Return (from the
// first to the last channel) turns them all on; the switches survive save.
TEST_F(MIDIPanelsProgram, FilterGridShowsAndSetsTheSwitchesAndTheRangeDialogKeepsEscape) {
  const BoardModule channels{"chn", "com.korvane.MidiChannelFilter", "ChanFilter", -300, 150};
  const std::string board = boards + "/filters.zimble";
  std::ofstream(board, std::ios::binary) << boardText({channels}, 1, 2);
  ASSERT_TRUE(startOn("filters.zimble"));
  const std::string id = openWindowOf(channels);
  ASSERT_FALSE(id.empty()) << visibleWindows();
  const Geometry g = geometryOf(id);
  FilterGrid grid;
  auto allOnExcept = [&](int off) {
    for (int i = 0; i < 16; ++i)
      if (grid.on(i, 4) != (i != off)) return false;
    return true;
  };
  // The grid shows every switch on except `off` (-1: none), once the window has drawn it.
  auto shows = [&](int off) {
    return waitFor(
        [&] {
          if (!settledScreenshot(shot)) return false;
          grid = filterGridIn(shot, g, home.path());
          return grid.found() && allOnExcept(off);
        },
        60000);
  };
  auto clickSwitch = [&](int i) {
    const auto [x, y] = grid.centre(i, 4);
    shellRun("xdotool mousemove " + std::to_string(g.x + x) + " " + std::to_string(g.y + y) +
             " click 1");
  };
  ASSERT_TRUE(shows(-1)) << "no grid of 16 pressed switches";
  clickSwitch(2);
  ASSERT_TRUE(shows(2)) << "the click did not turn \"Chn 3\" off";

  // "Set Range" is the last button of the toolbar row just above the grid.
  const auto [rx, ry] = lastButtonAbove(grid);
  ASSERT_GT(rx, 0) << "no toolbar button found";
  auto openRange = [&] {
    shellRun("xdotool mousemove " + std::to_string(g.x + rx) + " " + std::to_string(g.y + ry) +
             " click 1");
    const std::string dialog = windowNamed("^Select Range$", 60000);
    if (dialog.empty()) return dialog;
    const std::string dialogShot = home.path() + "/dialog.png";
    if (!waitFor([&] { return testenv::xWindowDrawn(dialog, dialogShot); }, 60000)) return std::string();
    shellRun("xdotool windowfocus --sync " + dialog + " >/dev/null 2>&1");
    return dialog;
  };
  std::string dialog = openRange();
  ASSERT_FALSE(dialog.empty()) << visibleWindows();
  shellRun("xdotool key --clearmodifiers Escape");
  ASSERT_TRUE(waitFor([&] { return windowNamed("^Select Range$", 100).empty(); }, 30000));
  ASSERT_TRUE(settledScreenshot(shot));
  grid = filterGridIn(shot, g, home.path());
  EXPECT_TRUE(allOnExcept(2)) << "Escape changed the switches";

  dialog = openRange();
  ASSERT_FALSE(dialog.empty()) << visibleWindows();
  shellRun("xdotool key --clearmodifiers Return");
  ASSERT_TRUE(waitFor([&] { return windowNamed("^Select Range$", 100).empty(); }, 30000));
  EXPECT_TRUE(shows(-1)) << "the range of all channels did not turn them all on";

  // One more off, saved.
  clickSwitch(4);
  ASSERT_TRUE(shows(4));
  keysTo(mainId, "ctrl+s");
  EXPECT_TRUE(waitFor(
      [&] {
        const std::vector<double> saved = savedCurve(board, channels.id);
        return saved[4] == 0 && saved[2] == 1 && saved[15] == 1;
      },
      30000))
      << readFile(board);
  EXPECT_EQ(zimble->terminate(30000), 0);
}

// The multi channel remapper's table: 16 rows of source names and target menus, no scroll bar;
// with channel 6 mapped to channel 10 by the board, "Reset all" maps it back, and the board saved
// holds the identity.
TEST_F(MIDIPanelsProgram, RemapperTableShowsItsRowsAndResetAllMapsEveryValueBack) {
  const std::string board = boards + "/remapper.zimble";
  const BoardModule remapper{"rmp", "com.korvane.MIDIChannelRemapperMulti", "ChanRemap", -300, 150,
                             "\t\t\t<Parameter id=\"5\">9</Parameter>\n"};
  std::ofstream(board, std::ios::binary) << boardText({remapper}, 1, 1);
  ASSERT_TRUE(startOn("remapper.zimble"));
  const std::string id = openWindowOf(remapper);
  ASSERT_FALSE(id.empty()) << visibleWindows();
  const Geometry g = geometryOf(id);
  // The table: 16 rows 24 units apart, each with a 200-unit menu in the style's value grey.
  FilterGrid table;
  int menuRows = 0;
  ASSERT_TRUE(waitFor(
      [&] {
        if (!settledScreenshot(shot)) return false;
        table = filterGridIn(shot, g, home.path());
        if (!table.found()) return false;
        menuRows = 0;
        for (int i = 0; i < 16; ++i) {
          const int y = table.top + 8 + i * 24 + 8, x = table.left + 65 + 100;
          if (y < g.height && x < g.width && table.near(x, y, 124, 124, 124)) ++menuRows;
        }
        return menuRows == 16;
      },
      60000))
      << "menu rows found: " << menuRows;
  EXPECT_EQ(savedCurve(board, remapper.id)[5], 9);

  // "Reset all" is the last button of the toolbar row just above the table.
  const auto [rx, ry] = lastButtonAbove(table);
  ASSERT_GT(rx, 0);
  shellRun("xdotool mousemove " + std::to_string(g.x + rx) + " " + std::to_string(g.y + ry) +
           " click 1");
  // The reset marks the board modified; saving writes the identity.
  ASSERT_TRUE(waitFor([&] { return output("xdotool getwindowname " + mainId).find('*') != std::string::npos; },
                      30000))
      << "Reset all changed nothing";
  keysTo(mainId, "ctrl+s");
  EXPECT_TRUE(waitFor(
      [&] {
        const std::vector<double> saved = savedCurve(board, remapper.id);
        for (int i = 0; i < 16; ++i)
          if (saved[size_t(i)] != i) return false;
        return true;
      },
      30000))
      << readFile(board);
  EXPECT_EQ(zimble->terminate(30000), 0);
}

}  // namespace realprogram::module_panels_midi_test
