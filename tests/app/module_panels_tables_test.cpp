// The table modules' own panels in the real program, on a board the test writes: a double click
// on each body opens the frame titled with the module's name, holding the table's curve (the
// lookup table's zero line with its default sine above it on the left and below on the right,
// the FIR table's flat taps after the first), not the generic editor. A ramp made on the lookup
// table through "Graph Settings" (a double click on the canvas, Return) marks the board changed
// (Ctrl+Q asks), is saved with File > Save (Ctrl+S) and drawn again by its panel after the
// program started anew on the saved board.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/real_program.h"
#include "tests/support/x_window_close.h"

// Inside the helpers' namespace: their names come first, before any a test file of the same
// unity batch declares.
namespace realprogram::module_panels_tables_test {

using startup_test::Process;
using startup_test::readFile;

using TablePanelsProgram = BoardProgram;

struct TableKind {
  const char* type;
  const char* name;
  int x;  // on the board, from its centre
  const char* ports;
};

constexpr int kTableRow = 150;
const TableKind kTables[] = {
    {"com.korvane.LookupTable", "Lookup Table", -200, R"(numSampleIn="1" numSampleOut="1")"},
    {"com.korvane.FIRTable", "FIR Table", 200, R"(numSampleIn="1" numSampleOut="2")"},
};

std::string tablesBoard() {
  std::vector<BoardModule> modules;
  for (const TableKind& k : kTables)
    modules.push_back({k.type, k.name, k.x, kTableRow,
                       std::string(k.ports) +
                           " numMidiIn=\"0\" numMidiOut=\"0\" numFreqIn=\"0\" numFreqOut=\"0\" "
                           "numMagIn=\"0\" numMagOut=\"0\" numDiscIn=\"0\" numDiscOut=\"0\""});
  return boardFileText("Tables", modules);
}

// The row holding the window's longest bright run (the table's zero line or flat taps) with
// the run's start and length.
struct LongLine {
  int row = -1, start = 0, length = 0;
};
LongLine longestLine(const WindowPixels& g) {
  LongLine best;
  for (int y = 0; y < g.height; ++y) {
    const auto [start, length] = brightRun(g, y);
    if (length > best.length) best = {y, start, length};
  }
  return best;
}

// Whether column x has a bright pixel in the rows from .. to.
bool brightInColumn(const WindowPixels& g, int x, int from, int to) {
  for (int y = std::max(from, 0); y <= std::min(to, g.height - 1); ++y)
    if (g.at(x, y) > 120) return true;
  return false;
}

// The lookup curve around its zero line: rising (a ramp from -1 to 1: point 100 below the line,
// point 412 above it) or falling there (the default sine: 100 above, 412 below). Only the plot's
// rows count (within 118 of the zero line of a 240-pixel plot), not the scale below it.
bool lookupCurveRises(const WindowPixels& g, const LongLine& zero, bool rising) {
  const int left = zero.start + 100, right = zero.start + 412;
  const int above = rising ? right : left, below = rising ? left : right;
  return brightInColumn(g, above, zero.row - 118, zero.row - 20) &&
         brightInColumn(g, below, zero.row + 20, zero.row + 118) &&
         !brightInColumn(g, above, zero.row + 20, zero.row + 118) &&
         !brightInColumn(g, below, zero.row - 118, zero.row - 20);
}

class TablePanels : public TablePanelsProgram {
 protected:
  void start(std::unique_ptr<Process>& zimble) { startOn(board, "tables.zimble", zimble); }
  std::string openEditorOf(const TableKind& k) { return openEditorAt(k.x, kTableRow, k.name); }
  // The editor's screenshot once it shows the table's long line and what drawn holds of it (the
  // window may be mapped before its canvas is painted), with the line.
  bool tableShown(const std::string& id, WindowPixels& shot, LongLine& line, int minLength,
                  const std::function<bool(const LongLine&)>& drawn) {
    return waitFor(
        [&] {
          if (!greyOf(id, home.path() + "/editor", shot)) return false;
          line = longestLine(shot);
          return line.length >= minLength && drawn(line);
        },
        20000);
  }

  const std::string board = boards + "/tables.zimble";
};

TEST_F(TablePanels, EachTableKindOpensItsPanelAndARampSurvivesSaveAndReopen) {
  std::ofstream(board) << tablesBoard();
  const std::string written = readFile(board);
  std::unique_ptr<Process> zimble;
  ASSERT_NO_FATAL_FAILURE(start(zimble));

  // The FIR table: its taps after the first lie flat across the canvas, tap 0 rises above them.
  {
    const std::string id = openEditorOf(kTables[1]);
    ASSERT_FALSE(id.empty()) << "no editor titled FIR Table: " << visibleWindows();
    WindowPixels shot;
    LongLine taps;
    auto tapZeroAtOne = [&](const LongLine& l) {
      return brightInColumn(shot, l.start - 1, l.row - 150, l.row - 20) ||
             brightInColumn(shot, l.start, l.row - 150, l.row - 20);
    };
    EXPECT_TRUE(tableShown(id, shot, taps, 450, tapZeroAtOne))
        << "no tap canvas with tap 0 at 1 above the flat taps";
    // Gone before the next double click, which would land on it.
    ASSERT_TRUE(closedLikeTheUser(id));
    ASSERT_TRUE(waitFor([] { return testenv::xVisibleWindows("^FIR Table$").empty(); }, 20000));
  }

  // The lookup table: the default sine around the zero line; a double click on the canvas opens
  // "Graph Settings", whose Return ramps the whole table from -1 to 1.
  const std::string id = openEditorOf(kTables[0]);
  ASSERT_FALSE(id.empty()) << "no editor titled Lookup Table: " << visibleWindows();
  WindowPixels shot;
  LongLine zero;
  ASSERT_TRUE(tableShown(id, shot, zero, 500,
                         [&](const LongLine& l) { return lookupCurveRises(shot, l, false); }))
      << "no table canvas with the default sine";
  const Geometry g = geometryOf(id);
  doubleClickAt(g.x + zero.start + 250, g.y + zero.row - 30);
  const std::string dialog = windowNamed("^Graph Settings$", 20000);
  ASSERT_FALSE(dialog.empty()) << visibleWindows();
  keysTo(dialog, "Return");
  EXPECT_TRUE(waitFor([&] { return windowNamed("^Graph Settings$", 0).empty(); }, 20000));
  EXPECT_TRUE(waitFor(
      [&] { return greyOf(id, home.path() + "/ramp", shot) && lookupCurveRises(shot, zero, true); },
      20000))
      << "no ramp drawn";
  EXPECT_TRUE(quitAsksThenSaveClears(mainId)) << "the ramp of the settings dialog";
  ASSERT_TRUE(closedLikeTheUser(id));

  keysTo(mainId, "ctrl+s");
  ASSERT_TRUE(waitFor([&] { return readFile(board) != written; }, 20000)) << "not saved";
  keysTo(mainId, "ctrl+q");
  EXPECT_EQ(zimble->wait(60000), 0) << visibleWindows();

  // Started anew on the saved board: the panel draws the ramp.
  ASSERT_NO_FATAL_FAILURE(start(zimble));
  const std::string again = openEditorOf(kTables[0]);
  ASSERT_FALSE(again.empty()) << visibleWindows();
  LongLine line;
  EXPECT_TRUE(tableShown(again, shot, line, 500,
                         [&](const LongLine& l) { return lookupCurveRises(shot, l, true); }))
      << "the saved ramp is not drawn";
  keysTo(mainId, "ctrl+q");
  EXPECT_EQ(zimble->wait(60000), 0);
}

}  // namespace realprogram::module_panels_tables_test
