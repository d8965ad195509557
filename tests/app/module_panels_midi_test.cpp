// The MIDI modules' own panels in the real program. A board with a CC value remapper and a note
// velocity remapper, each double-clicked on the board, opens a window titled with its name that
// shows the 128-step graph (the identity curve drawn as a rising triangle of bars), not the
// generic editor. A drag across the graph sets a flat curve; File > Save writes it and the
// reopened board shows it again; "Copy" puts it on the clipboard as text (read with xclip), and
// a text another program put there is set by "Paste" and saved. A channel filter opens its grid
// of switches with the toolbar's range dialog; a multi channel remapper its table with
// "Reset all". The step sequencer opens its piano roll: notes drawn with the mouse and a tempo
// typed into its play-list window's grid each mark the board changed, are saved and kept by a new
// start. An edit in each of these panels marks the board changed and Ctrl+Q asks to save.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/midi_panels_program.h"

namespace realprogram::module_panels_midi_test {

using namespace realprogram::midi_panels;

const PanelModule kModules[] = {
    {"ccv", "com.korvane.MIDICCValueRemapper", "CCRemap", -300, 150},
    {"vel", "com.korvane.MIDINoteVelocityRemapper", "VelRemap", 100, 150},
};

TEST_F(MIDIPanelsProgram, GraphRemappersOpenTheirGraphAndEditedOrPastedCurvesSurviveSaveAndReopen) {
  const std::string board = boards + "/panels.zimble";
  std::ofstream(board, std::ios::binary)
      << boardText(std::vector<PanelModule>(std::begin(kModules), std::end(kModules)), 1, 1);
  const std::string shot = home.path() + "/screen.png";
  Graph edited;
  {
    Process zimble({program, board}, home.path() + "/zimble.out");
    std::string mainId;
    ASSERT_TRUE(startedWith("panels.zimble", mainId));
    Board onScreen(mainId);
    ASSERT_TRUE(onScreen.find(shot));

    for (const PanelModule& m : kModules) {
      const std::string id = openPanel(onScreen, m, shot);
      ASSERT_FALSE(id.empty()) << m.name << ": no graph panel; windows: " << visibleWindows()
                               << "\n" << log();
      const Graph graph = graphIn(shot, geometryOf(id), home.path());
      // The identity curve: a rising triangle of bars in a drawing area of 370 x 128 units.
      EXPECT_NEAR(graph.right - graph.left, 370, 4) << m.name;
      EXPECT_NEAR(graph.bottom - graph.top, 128, 4) << m.name;
      EXPECT_NEAR(graph.tallest(), 128, 4) << m.name;
      EXPECT_LT(graph.columns(0, 0.25) * 3, graph.columns(0.75, 1.0)) << m.name;
      ASSERT_TRUE(closedLikeTheUser(id)) << m.name;
      ASSERT_TRUE(waitFor([&] { return windowNamed(std::string("^") + m.name + "$", 100).empty(); }, 30000))
          << m.name << ": closing did not hide the panel";
    }

    // A drag across the CC value remapper's graph at half its height: a flat curve.
    const PanelModule& cc = kModules[0];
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
  const PanelModule channels{"chn", "com.korvane.MidiChannelFilter", "ChanFilter", -300, 150};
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
  const PanelModule remapper{"rmp", "com.korvane.MIDIChannelRemapperMulti", "ChanRemap", -300, 150,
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

// The step sequencer's piano roll on a screenshot: the grid's first horizontal line (the active
// grey, 225) and its left end, window coordinates; rows 16 pixels high at the start zoom.
struct PianoRoll {
  FilterGrid window;
  int left = -1, top = -1;
  bool found() const { return left >= 0; }
  std::pair<int, int> cell(int step, int note) const {
    return {left + 16 * step + 8, top + (127 - note) * 16 + 8};
  }
  // A note's fill: a saturated colour, neither the black background nor a grid grey.
  bool note(int step, int noteNumber) const {
    const auto [x, y] = cell(step, noteNumber);
    const uint8_t* p = window.pixels.at(x, y);
    return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60;
  }
};

PianoRoll pianoRollIn(const std::string& png, const Geometry& g, const std::string& folder) {
  PianoRoll roll;
  roll.window = filterGridIn(png, g, folder);
  for (int y = 0; y < g.height && roll.left < 0; ++y) {
    int n = 0, first = -1;
    for (int x = 0; x < g.width; ++x) {
      if (!roll.window.near(x, y, 225, 225, 225)) continue;
      if (first < 0) first = x;
      ++n;
    }
    // Each line starts one pixel left of its first pixel: the line of step 0 crosses it there.
    if (n >= 400) {
      roll.left = first - 1;
      roll.top = y;
    }
  }
  return roll;
}

// Decoded with Python from a saved board: the step sequencer's cells of sequence 1 at the
// given (step, note) pairs and the first play-list entry's tempo and steps.
std::string savedSteps(const std::string& board, const std::string& cells) {
  return output(
      "python3 -c \"import re,sys,base64,zlib; t=open(sys.argv[1]).read(); "
      "g=zlib.decompress(base64.b64decode(re.search(r'name=.sequences.>([^<]*)<',t).group(1))); "
      "l=re.search(r'name=.playList.>([^<]*)<',t).group(1).split(chr(10))[0].split(','); "
      "print(' '.join(str((g[s*128+n]+128)%256-128) for s,n in [" + cells + "]), "
      "float(l[16]), l[17])\" " + board + " 2>&1");
}

TEST_F(MIDIPanelsProgram, StepSequencerNotesAndPlayListTempoSurviveSaveAndANewStart) {
  const PanelModule steps{"seq", "com.korvane.MidiStepSequencer", "StepSeq", -300, 150};
  const std::string board = boards + "/steps.zimble";
  std::ofstream(board, std::ios::binary) << boardText({steps}, 0, 1);
  const std::string cells = "(4,125),(6,123),(7,123),(8,123),(9,123),(10,123)";
  {
    ASSERT_TRUE(startOn("steps.zimble"));
    const std::string id = openWindowOf(steps);
    ASSERT_FALSE(id.empty()) << visibleWindows() << "\n" << log();
    const Geometry g = geometryOf(id);
    PianoRoll roll;
    ASSERT_TRUE(waitFor(
        [&] {
          if (!settledScreenshot(shot)) return false;
          roll = pianoRollIn(shot, g, home.path());
          return roll.found();
        },
        60000))
        << "no piano roll in the window";
    // A click draws a one-step note, a drag a note over four steps.
    const auto [x1, y1] = roll.cell(4, 125);
    shellRun("xdotool mousemove " + std::to_string(g.x + x1) + " " + std::to_string(g.y + y1) +
             " click 1");
    const auto [x2, y2] = roll.cell(6, 123);
    const auto [x3, y3] = roll.cell(9, 123);
    shellRun("xdotool mousemove " + std::to_string(g.x + x2) + " " + std::to_string(g.y + y2) +
             " mousedown 1");
    ASSERT_TRUE(waitFor(
        [&] {
          if (shellRun("import -window root " + shot + " 2>/dev/null") != 0) return false;
          roll = pianoRollIn(shot, g, home.path());
          return roll.found() && roll.note(4, 125) && roll.note(6, 123);
        },
        60000))
        << "the pressed notes are not drawn";
    shellRun("xdotool mousemove " + std::to_string(g.x + x3) + " " + std::to_string(g.y + y3) +
             " mouseup 1");
    ASSERT_TRUE(waitFor(
        [&] {
          if (!settledScreenshot(shot)) return false;
          roll = pianoRollIn(shot, g, home.path());
          return roll.found() && roll.note(7, 123) && roll.note(9, 123);
        },
        60000))
        << "the dragged note is not drawn over four steps";
    EXPECT_FALSE(roll.note(10, 123));
    EXPECT_TRUE(quitAsksThenSaveClears(mainId)) << "the drawn notes";
    // The main window took the keys: the editor back on top for the next clicks.
    shellRun("xdotool windowraise " + id + " windowfocus --sync " + id + " >/dev/null 2>&1");
    ASSERT_TRUE(settledScreenshot(shot));

    // "Edit PlayList", the last button of the panel's control row just above the roll (below
    // the frame's own rows), opens the play list; a tempo typed into the first entry's BPM cell
    // (row 17 of the grid, reached by the keys).
    int faceRow = -1, mostFace = 0;
    for (int y = std::max(0, roll.top - 45); y < roll.top; ++y) {
      int n = 0;
      for (int x = 0; x < g.width; ++x) n += roll.window.near(x, y, 170, 176, 186) ? 1 : 0;
      if (n > mostFace) {
        mostFace = n;
        faceRow = y;
      }
    }
    ASSERT_GE(faceRow, 0) << "no buttons above the roll";
    const auto [bx, by] = lastToolbarButton(roll.window, faceRow);
    ASSERT_GT(bx, 0);
    shellRun("xdotool mousemove " + std::to_string(g.x + bx) + " " + std::to_string(g.y + by) +
             " click 1");
    const std::string list = windowNamed("^Playlist for StepSeq$", 60000);
    ASSERT_FALSE(list.empty()) << visibleWindows();
    const std::string listShot = home.path() + "/list.png";
    ASSERT_TRUE(waitFor([&] { return testenv::xLightWindowDrawn(list, listShot); }, 60000));
    ASSERT_TRUE(settledScreenshot(shot));
    const Geometry lg = geometryOf(list);
    shellRun("xdotool mousemove " + std::to_string(lg.x + lg.width / 2) + " " +
             std::to_string(lg.y + lg.height * 2 / 3) + " click 1");
    ASSERT_TRUE(settledScreenshot(shot));
    shellRun("xdotool key --clearmodifiers ctrl+Home");
    for (int k = 0; k < 16; ++k) shellRun("xdotool key --clearmodifiers Down");
    shellRun("xdotool type --delay 50 90");
    ASSERT_TRUE(settledScreenshot(shot));
    shellRun("xdotool key --clearmodifiers Return");
    ASSERT_TRUE(settledScreenshot(shot));
    // An edit in the play list's own window marks the board too.
    EXPECT_TRUE(quitAsksThenSaveClears(mainId)) << "the play list's tempo";
    keysTo(mainId, "ctrl+s");
    EXPECT_TRUE(waitFor([&] { return savedSteps(board, cells) == "127 127 -1 -1 -2 0 90.0 32"; },
                        30000))
        << savedSteps(board, cells);
    EXPECT_EQ(zimble->terminate(30000), 0);
  }
  // A new start shows the notes, and saving again keeps them and the tempo.
  ASSERT_TRUE(startOn("steps.zimble"));
  const std::string id = openWindowOf(steps);
  ASSERT_FALSE(id.empty()) << visibleWindows();
  const Geometry g = geometryOf(id);
  PianoRoll roll;
  EXPECT_TRUE(waitFor(
      [&] {
        if (!settledScreenshot(shot)) return false;
        roll = pianoRollIn(shot, g, home.path());
        return roll.found() && roll.note(4, 125) && roll.note(6, 123) && roll.note(8, 123);
      },
      60000))
      << "the reopened roll does not show the notes";
  std::filesystem::remove(board);
  keysTo(mainId, "ctrl+s");
  EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(board) &&
                                   savedSteps(board, cells) == "127 127 -1 -1 -2 0 90.0 32"; },
                      30000))
      << savedSteps(board, cells);
  EXPECT_EQ(zimble->terminate(30000), 0);
}

// Every edit in a panel marks the board changed, whatever the panel edits (a cell of the step
// sequencer's own grid, a switch parameter of a filter, a point of a remapper's curve): after the
// edit the title shows the change and Ctrl+Q asks to save (answered with Cancel); after Ctrl+S
// the mark is gone again. One start serves every row.
TEST_F(MIDIPanelsProgram, AnEditInEachPanelMarksTheBoardChangedAndQuitAsksToSave) {
  const PanelModule steps{"seq", "com.korvane.MidiStepSequencer", "StepSeq", -300, 150};
  const PanelModule channels{"chn", "com.korvane.MidiChannelFilter", "ChanFilter", 100, 150};
  const PanelModule remapper{"ccv", "com.korvane.MIDICCValueRemapper", "CCRemap", -300, -50};
  const std::string board = boards + "/marks.zimble";
  std::ofstream(board, std::ios::binary) << boardText({steps, channels, remapper}, 1, 1);
  ASSERT_TRUE(startOn("marks.zimble"));
  const auto clickAt = [](const Geometry& g, int x, int y) {
    shellRun("xdotool mousemove " + std::to_string(g.x + x) + " " + std::to_string(g.y + y) +
             " click 1");
  };
  struct Row {
    const PanelModule* module;
    // Finds the panel's element on the settled screenshot and edits it with the mouse; false
    // while the element is not drawn yet.
    std::function<bool(const Geometry&)> edit;
  };
  const Row rows[] = {
      {&steps,
       [&](const Geometry& g) {
         const PianoRoll roll = pianoRollIn(shot, g, home.path());
         if (!roll.found()) return false;
         const auto [x, y] = roll.cell(3, 125);
         clickAt(g, x, y);
         return true;
       }},
      {&channels,
       [&](const Geometry& g) {
         const FilterGrid grid = filterGridIn(shot, g, home.path());
         if (!grid.found() || !grid.on(5, 4)) return false;
         const auto [x, y] = grid.centre(5, 4);
         clickAt(g, x, y);
         return true;
       }},
      {&remapper,
       [&](const Geometry& g) {
         const Graph graph = graphIn(shot, g, home.path());
         if (!graph.found()) return false;
         // Low in the right half, where the identity curve is high.
         clickAt(g, graph.left + (graph.right - graph.left) * 3 / 4,
                 graph.top + (graph.bottom - graph.top) * 7 / 8);
         return true;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.module->name);
    ASSERT_FALSE(boardMarked(mainId)) << "marked before the edit";
    const std::string id = openWindowOf(*row.module);
    ASSERT_FALSE(id.empty()) << visibleWindows();
    const Geometry g = geometryOf(id);
    ASSERT_TRUE(waitFor([&] { return settledScreenshot(shot) && row.edit(g); }, 60000))
        << "the panel's element was not drawn";
    ASSERT_TRUE(quitAsksThenSaveClears(mainId));
    ASSERT_TRUE(closedLikeTheUser(id));
  }
  // Nothing changed since the last save: Ctrl+Q quits at once.
  keysTo(mainId, "ctrl+q");
  EXPECT_EQ(zimble->wait(60000), 0) << visibleWindows();
}

}  // namespace realprogram::module_panels_midi_test
