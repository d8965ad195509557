// The step sequencer's panel in its editor frame on the tests' private X server: the piano roll's
// mouse gestures (called at canvas points, and through the X server with xdotool) write the
// module's grid and the roll draws what the grid holds; the cursor follows playback on the
// timer driver; step data files saved and opened through the panel round-trip byte for byte in
// the layout Python's struct module reads; the play-list window edits the module's list and its
// status line follows the entry playing; the panel keeps "Sequence" with the channel.

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/statusbr.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "editors/step_sequencer_canvas.h"
#include "editors/step_sequencer_panel.h"
#include "model/parameter.h"
#include "modules/midigen/midi_step_sequencer.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "runtime/static_tables.h"
#include "tests/editors/editor_frame_support.h"
#include "tests/support/command_output.h"
#include "tests/support/scripted_file_dialogs.h"
#include "widgets/file_selector.h"
#include "widgets/k_buttons.h"
#include "widgets/parameter_widgets.h"

namespace korvane::testing {
namespace {

using Seq = MIDIStepSequencer;

class StepSequencerPanelTest : public EditorFrameTest {
 protected:
  void SetUp() override {
    EditorFrameTest::SetUp();
    if (IsSkipped()) return;
    initStaticTables();  // the note names and colours, as start-up makes them
    installStepSequencerPanels();
    setFileDialogDriver(&files);
    folder = std::filesystem::temp_directory_path() /
             ("zimble_stepseq_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    if (instance && dm().isPlaying(instance.get(), true)) dm().playStopRequest(instance.get(), false);
    EditorFrameTest::TearDown();
    clearStepSequencerPanels();
    setFileDialogDriver(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  MIDIStepSequencerGUI* open(Seq& m) {
    GUIContainerFrame& frame = openEditor(m);
    auto* panel = dynamic_cast<MIDIStepSequencerGUI*>(frame.getPanel());
    if (panel != nullptr) {
      frame.Raise();
      toolkit_test::XvfbSession::get()->pumpUntil(
          [&] { return panel->getCanvas()->IsShownOnScreen(); });
      pump(100);
    }
    return panel;
  }
  Parameter& parameter(Seq& m, int32_t id) { return *m.getParameter(id); }
  void setInt(Seq& m, int32_t id, int32_t value) {
    m.setParameterInt(&parameter(m, id), value);
    m.fireParameterUpdate(&parameter(m, id), true);
  }
  static int cell(Seq& m, int32_t seq, int32_t step, int32_t note) {
    return int8_t(m.stepValue(seq, step, note));
  }
  // The middle of a cell in canvas coordinates.
  static wxPoint at(SequencerCanvas* c, int32_t step, int32_t note) {
    return {SequencerCanvas::kLeftMargin + 16 * step + 8,
            SequencerCanvas::kTopMargin + (127 - note) * c->rowHeight() + c->rowHeight() / 2};
  }
  // The row of a note as text, one character a step: "." empty, "S" a start, "-" held, "]" end.
  static std::string row(Seq& m, int32_t seq, int32_t note) {
    std::string text;
    for (int32_t t = 0; t < 32; ++t) {
      const int v = cell(m, seq, t, note);
      text += v == 0 ? '.' : v > 0 ? 'S' : v == -1 ? '-' : v == -2 ? ']' : '?';
    }
    return text;
  }
  // A row pattern with the steps after it empty.
  static std::string padded(const std::string& pattern) {
    return pattern + std::string(32 - pattern.size(), '.');
  }
  static wxColour bufferPixel(SequencerCanvas* c, int x, int y) {
    const wxImage image = c->backBuffer().ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
  }
  static void xdo(const std::string& args) { std::system(("xdotool " + args).c_str()); }
  static std::string xy(wxPoint p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

  testenv::ScriptedFileDialogs files;
  std::filesystem::path folder;
};

// The cell under a point at the UI scales 1, 1.5 and 2: the grid's corner (28, 5) and its step
// width (16) grow with the scale, as the drawn roll does; the row height is the caller's.
TEST(SequencerCellAtTest, TheGridsCornerAndStepWidthFollowTheScale) {
  struct Case {
    double scale;
    int left, top, column, rowHeight;
  };
  for (const Case& c :
       {Case{1.0, 28, 5, 16, 16}, Case{1.5, 42, 8, 24, 24}, Case{2.0, 56, 10, 32, 32}}) {
    SCOPED_TRACE(c.scale);
    // The middle of step 3, note row 5; the last pixel of step 31; the first right of the grid.
    const korvane::SequencerCell inside = korvane::sequencerCellAt(
        c.left + 3 * c.column + c.column / 2, c.top + 5 * c.rowHeight + 1, c.rowHeight, c.scale);
    EXPECT_EQ(inside.column, 3);
    EXPECT_EQ(inside.row, 5);
    const int right = c.left + 32 * c.column;
    EXPECT_EQ(korvane::sequencerCellAt(right - 1, c.top, c.rowHeight, c.scale).column, 31);
    EXPECT_FALSE(korvane::sequencerCellAt(right + 1, c.top, c.rowHeight, c.scale).inRange());
  }
}

TEST_F(StepSequencerPanelTest, CanvasGesturesWriteTheGridCellsTheyAreMeantFor) {
  auto& m = member<Seq>(*root);
  MIDIStepSequencerGUI* panel = open(m);
  ASSERT_NE(panel, nullptr);
  SequencerCanvas* c = panel->getCanvas();
  const int32_t n = 60;
  m.setStepValue(0, 9, n, 100);  // the next note on the row: drags stop before it
  struct Step {
    const char* what;
    char gesture;  // L left, C ctrl+left, R right, M middle, m move, u release
    int32_t step;
    int dy;  // pixels the pointer moves down from where it was
    const char* expectedRow;
    int velocity;  // of the note starting at step 2, -1 unchecked
  };
  const Step steps[] = {
      {"a left press draws a note of velocity 127", 'L', 2, 0, "..S......S", 127},
      {"a drag right lengthens it", 'm', 5, 0, "..S--]...S", 127},
      {"past the next note nothing changes", 'm', 12, 0, "..S--]...S", 127},
      {"up to the cell before the next note", 'm', 8, 0, "..S-----]S", 127},
      {"back onto the pressed step nothing changes", 'm', 2, 0, "..S-----]S", 127},
      {"dragged back it keeps two steps", 'm', 3, 0, "..S].....S", 127},
      {"", 'u', 3, 0, "..S].....S", 127},
      {"a right press on the end cell takes its note", 'R', 3, 0, "..S].....S", 127},
      {"up stops at 127", 'm', 3, -10, "..S].....S", 127},
      {"down one unit a pixel", 'm', 3, 50, "..S].....S", 77},
      {"far down stops at 0, the end cell stays", 'm', 3, 400, "...].....S", 0},
      {"", 'u', 3, 0, "...].....S", -1},
      {"a middle press on the end cell clears what is left", 'M', 3, 0, ".........S", -1},
      {"", 'u', 3, 0, ".........S", -1},
      {"ctrl+left erases like the middle button", 'C', 9, 0, "", -1},
      {"", 'u', 9, 0, "", -1},
  };
  int y = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    wxPoint p = at(c, s.step, n);
    if (s.gesture != 'm') y = p.y;
    p.y = y + s.dy;
    switch (s.gesture) {
      case 'L': c->pressLeft(p, p.y, false); break;
      case 'C': c->pressLeft(p, p.y, true); break;
      case 'R': c->pressRight(p, p.y); break;
      case 'M': c->pressMiddle(p, p.y); break;
      case 'm': c->moveTo(p, p.y); y = p.y; break;
      default: c->release(); break;
    }
    EXPECT_EQ(row(m, 0, n), padded(s.expectedRow));
    if (s.velocity >= 0) { EXPECT_EQ(cell(m, 0, 2, n), s.velocity); }
  }
  c->release();
  EXPECT_EQ(c->editMode(), kSequencerEditNone);

  // Presses at the grid's edges: the 15 pixels left of step 0 and the h - 1 pixels above note
  // 127 still hit step 0 and note 127; one pixel further out hits nothing, nor does the right of
  // the grid. A left press on a note leaves it as it is.
  struct Edge {
    int x, y;
    int32_t step, note;  // the cell written, -1 none
  };
  const int h = c->rowHeight();
  const Edge edges[] = {
      {SequencerCanvas::kLeftMargin - 15, SequencerCanvas::kTopMargin - (h - 1), 0, 127},
      {SequencerCanvas::kLeftMargin - 17, 40, -1, -1},
      {SequencerCanvas::kLeftMargin + 16 * 32 + 1, 40, -1, -1},
      {SequencerCanvas::kLeftMargin + 8, SequencerCanvas::kTopMargin + 128 * h + 1, -1, -1},
  };
  for (const Edge& e : edges) {
    SCOPED_TRACE(::testing::Message() << "press at " << e.x << ", " << e.y);
    std::vector<int8_t> before(Seq::kSequenceBytes);
    for (int32_t t = 0; t < 32; ++t)
      for (int32_t k = 0; k < 128; ++k) before[size_t(t * 128 + k)] = int8_t(m.stepValue(0, t, k));
    c->pressLeft(wxPoint(e.x, e.y), e.y, false);
    c->release();
    for (int32_t t = 0; t < 32; ++t)
      for (int32_t k = 0; k < 128; ++k) {
        const int want = t == e.step && k == e.note ? 127 : before[size_t(t * 128 + k)];
        ASSERT_EQ(cell(m, 0, t, k), want) << "step " << t << " note " << k;
      }
  }
  m.setStepValue(0, 4, n, 90);
  c->pressLeft(at(c, 4, n), at(c, 4, n).y, false);
  c->moveTo(at(c, 7, n), at(c, 7, n).y);
  c->release();
  EXPECT_EQ(row(m, 0, n), padded("....S"));
  EXPECT_EQ(cell(m, 0, 4, n), 90);

  // Hovering shows the velocity of the note under the pointer in the frame's status line, an
  // empty cell an empty text.
  auto* frame = dynamic_cast<GUIContainerFrame*>(m.getEditorFrame());
  ASSERT_NE(frame, nullptr);
  c->moveTo(at(c, 4, n), at(c, 4, n).y);
  EXPECT_EQ(frame->getStatusText(), "Velocity: 90");
  c->moveTo(at(c, 20, n), at(c, 20, n).y);
  EXPECT_EQ(frame->getStatusText(), "");
}

TEST_F(StepSequencerPanelTest, MouseThroughTheServerDrawsLengthensRevoicesAndClearsANote) {
  auto& m = member<Seq>(*root);
  setInt(m, Seq::kSequence, 3);
  MIDIStepSequencerGUI* panel = open(m);
  ASSERT_NE(panel, nullptr);
  SequencerCanvas* c = panel->getCanvas();
  auto* session = toolkit_test::XvfbSession::get();
  const int32_t seq = 2, n = 125, next = 7;
  m.setStepValue(seq, next, n, 50);
  auto screen = [&](int32_t step, int dy = 0) {
    wxPoint p = at(c, step, n);
    p.y += dy;
    return c->ClientToScreen(p);
  };
  // Left press draws a velocity-127 note, drawn in the note's colour.
  xdo("mousemove --sync " + xy(screen(1)) + " mousedown 1");
  ASSERT_TRUE(session->pumpUntil([&] { return cell(m, seq, 1, n) == 127; })) << row(m, seq, n);
  // Dragged right it lengthens; beyond the next note nothing changes; back before it, it ends
  // on the cell before that note.
  xdo("mousemove --sync " + xy(screen(4)));
  EXPECT_TRUE(session->pumpUntil([&] { return row(m, seq, n) == padded(".S--]..S"); }))
      << row(m, seq, n);
  xdo("mousemove --sync " + xy(screen(12)));
  session->pump(100);
  EXPECT_EQ(row(m, seq, n), padded(".S--]..S"));
  xdo("mousemove --sync " + xy(screen(6)));
  EXPECT_TRUE(session->pumpUntil([&] { return row(m, seq, n) == padded(".S----]S"); }))
      << row(m, seq, n);
  xdo("mouseup 1");
  session->pump(50);
  const wxPoint start = at(c, 1, n);
  const wxColour colour = sequencerNoteColour(n, 127);
  ASSERT_NE(colour, *wxBLACK);
  EXPECT_TRUE(session->pumpUntil([&] { return bufferPixel(c, start.x, start.y) == colour; }))
      << "the new note is not drawn in its colour";
  const wxPoint empty = at(c, 20, n);
  EXPECT_EQ(bufferPixel(c, empty.x + 3, empty.y), *wxBLACK) << "an empty cell is drawn";

  // A right drag on a held cell changes the note's velocity and stops at 127 and at 0; at 0 the
  // start empties, the held and end cells stay, and a middle press clears them.
  xdo("mousemove --sync " + xy(screen(3)) + " mousedown 3");
  session->pump(50);
  xdo("mousemove --sync " + xy(screen(3, -40)));
  session->pump(100);
  EXPECT_EQ(cell(m, seq, 1, n), 127);
  xdo("mousemove --sync " + xy(screen(3, -10)));
  EXPECT_TRUE(session->pumpUntil([&] { return cell(m, seq, 1, n) == 97; })) << cell(m, seq, 1, n);
  xdo("mousemove --sync " + xy(screen(3, 150)));
  EXPECT_TRUE(session->pumpUntil([&] { return cell(m, seq, 1, n) == 0; })) << cell(m, seq, 1, n);
  xdo("mouseup 3");
  session->pump(50);
  EXPECT_EQ(row(m, seq, n), padded("..----]S"));
  xdo("mousemove --sync " + xy(screen(4)) + " click 2");
  EXPECT_TRUE(session->pumpUntil([&] { return row(m, seq, n) == padded(".......S"); }))
      << row(m, seq, n);
  EXPECT_EQ(cell(m, seq, next, n), 50);
  for (int32_t s : {0, 1, 3})
    for (int32_t t = 0; t < 32; ++t) ASSERT_EQ(cell(m, s, t, n), 0) << "sequence " << s;
}

TEST_F(StepSequencerPanelTest, EditsPaintedTogetherRedrawEveryRowBetweenThem) {
  // Two notes drawn rows apart before the window paints: their strips reach the window as one
  // box, and every row in it keeps its lines and shows its notes.
  auto& m = member<Seq>(*root);
  MIDIStepSequencerGUI* panel = open(m);
  ASSERT_NE(panel, nullptr);
  SequencerCanvas* c = panel->getCanvas();
  for (int32_t note : {125, 118}) {
    const wxPoint p = at(c, 4, note);
    c->pressLeft(p, p.y, false);
    c->release();
  }
  c->Update();
  pump(100);
  for (int32_t note = 127; note >= 115; --note) {
    SCOPED_TRACE(::testing::Message() << "note " << note);
    const wxPoint line = at(c, 10, note) - wxPoint(8, 0);  // the line left of step 10
    EXPECT_EQ(bufferPixel(c, line.x, line.y), wxColour(125, 125, 125));
    const wxPoint p = at(c, 4, note);
    const bool drawn = note == 125 || note == 118;
    EXPECT_EQ(bufferPixel(c, p.x, p.y) == sequencerNoteColour(note, 127), drawn);
  }
}

TEST_F(StepSequencerPanelTest, NoteColoursFollowTheVelocity) {
  // Note C (colour 0.2290, 1, 0): red 58, green 254, blue 0 at 127 and 29, 128, 0 at 64.
  auto rgb = [](const wxColour& c) {
    return std::to_string(c.Red()) + " " + std::to_string(c.Green()) + " " + std::to_string(c.Blue());
  };
  EXPECT_EQ(rgb(sequencerNoteColour(60, 127)), "58 254 0");
  EXPECT_EQ(rgb(sequencerNoteColour(60, 64)), "29 128 0");
  EXPECT_EQ(rgb(sequencerNoteColour(0, 127)), rgb(sequencerNoteColour(120, 127)));
}

TEST_F(StepSequencerPanelTest, CursorFollowsPlaybackOnTheTimerDriver) {
  auto& m = member<Seq>(*root);
  MIDIStepSequencerGUI* panel = open(m);
  ASSERT_NE(panel, nullptr);
  SequencerCanvas* c = panel->getCanvas();
  auto* session = toolkit_test::XvfbSession::get();
  ASSERT_TRUE(c->showsCursor());
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  wxCommandEvent press(wxEVT_MENU, panel->controlId(10));
  panel->OnTransport(press);
  EXPECT_FALSE(panel->getPlayButton()->IsEnabled());
  EXPECT_TRUE(panel->getStopButton()->IsEnabled());
  std::vector<double> seen;
  ASSERT_TRUE(session->pumpUntil(
      [&] {
        c->onGuiIdle(100.0);
        if (seen.empty() || seen.back() != c->shownPosition()) seen.push_back(c->shownPosition());
        return seen.size() >= 4;
      },
      20000))
      << "the cursor did not move";
  // The last position drawn: a green line at its x, black elsewhere on that row's empty cells.
  c->Refresh(false);
  c->Update();
  const double drawn = c->shownPosition();
  const int x = c->cursorX(drawn);
  EXPECT_TRUE(session->pumpUntil([&] { return bufferPixel(c, x, 7).Green() > 100; }))
      << "no cursor at " << x << " for position " << drawn;
  const int away = x > 300 ? 100 : 400;
  EXPECT_EQ(bufferPixel(c, away, 7), *wxBLACK);
  panel->OnTransport(press);
  EXPECT_TRUE(panel->getPlayButton()->IsEnabled());
  EXPECT_FALSE(panel->getStopButton()->IsEnabled());

  // With "StepSequencer.showCursor" at 0 a panel opened afterwards draws no cursor: above the
  // grid, where only the cursor draws, its column stays black.
  ASSERT_TRUE(writeRegistryInt(settingsRoot, StepSequencer_showCursor, 0));
  auto& quiet = member<Seq>(*root);
  MIDIStepSequencerGUI* second = open(quiet);
  ASSERT_NE(second, nullptr);
  SequencerCanvas* without = second->getCanvas();
  EXPECT_FALSE(without->showsCursor());
  without->Refresh(false);
  session->pump(200);
  EXPECT_EQ(bufferPixel(without, without->cursorX(without->shownPosition()), 2), *wxBLACK);
  EXPECT_GT(bufferPixel(c, x, 2).Green(), 100) << "the first panel's cursor reaches above the grid";
}

TEST_F(StepSequencerPanelTest, StepDataFilesRoundTripAndARefusedFileLeavesTheGrid) {
  auto& m = member<Seq>(*root);
  MIDIStepSequencerGUI* panel = open(m);
  ASSERT_NE(panel, nullptr);
  m.setStepValue(0, 0, 60, 127);
  m.setStepValue(0, 1, 60, uint8_t(-1));
  m.setStepValue(0, 2, 60, uint8_t(-2));
  m.setStepValue(63, 31, 127, 5);
  m.setChannelSequence(4, 11);
  m.setChannelSequence(15, 63);
  const std::string saved = (folder / "take.zmsd").string();
  files.paths = {saved};
  wxCommandEvent click(wxEVT_MENU, panel->controlId(5));
  panel->OnSave(click);
  ASSERT_TRUE(std::filesystem::exists(saved));
  EXPECT_EQ(std::filesystem::file_size(saved), Seq::kDataFileBytes);
  ASSERT_FALSE(files.asked.empty());
  EXPECT_EQ(files.asked.back().title, "Select a file");

  // Python's struct module reads the layout: the grid sequence-major, then step, then note, then
  // sixteen little-endian 32-bit channel entries.
  const std::string python =
      "python3 -c \"import struct,sys; d=open(sys.argv[1],'rb').read(); "
      "g=struct.unpack_from('<262144b',d,0); t=struct.unpack_from('<16i',d,262144); "
      "print(len(d),g[60],g[128+60],g[256+60],g[63*4096+31*128+127],t[4],t[15],t[0])\" " +
      saved;
  EXPECT_EQ(testenv::trimmedCommandOutput(python), "262208 127 -1 -2 5 11 63 0");

  // Opened into a second module and saved again: the same bytes; the second folder dialog
  // starts in the folder of the first.
  auto& other = member<Seq>(*root);
  MIDIStepSequencerGUI* second = open(other);
  ASSERT_NE(second, nullptr);
  files.paths = {saved};
  second->OnOpen(click);
  EXPECT_EQ(files.asked.back().folder, folder.string());
  EXPECT_EQ(cell(other, 0, 1, 60), -1);
  EXPECT_EQ(other.channelSequence(4), 11);
  const std::string again = (folder / "again.zmsd").string();
  files.paths = {again};
  second->OnSave(click);
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  EXPECT_TRUE(bytes(saved) == bytes(again)) << "the file saved again differs";

  // A file the module cannot open changes nothing; a cancelled dialog neither.
  files.paths = {(folder / "missing" / "none.zmsd").string()};
  second->OnOpen(click);
  files.paths.clear();
  second->OnOpen(click);
  EXPECT_EQ(cell(other, 0, 0, 60), 127);
  EXPECT_EQ(cell(other, 63, 31, 127), 5);
  EXPECT_EQ(other.channelSequence(15), 63);
}

TEST_F(StepSequencerPanelTest, PlayListWindowEditsTheListAndFollowsTheEntryPlaying) {
  auto& m = member<Seq>(*root);
  MIDIStepSequencerGUI* panel = open(m);
  ASSERT_NE(panel, nullptr);
  wxCommandEvent edit(wxEVT_MENU, panel->controlId(7));
  panel->OnControl(edit);
  PlayListGridFrame* window = panel->getPlayList();
  ASSERT_NE(window, nullptr);
  panel->OnControl(edit);
  EXPECT_EQ(panel->getPlayList(), window) << "a second press opens no second window";
  EXPECT_EQ(window->GetTitle(), "Playlist for " + m.getName());
  wxGrid* grid = window->getGrid();
  wxGridTableBase* table = grid->GetTable();
  ASSERT_EQ(grid->GetNumberCols(), 16);
  ASSERT_EQ(grid->GetNumberRows(), 18);
  EXPECT_EQ(table->GetValue(0, 0), "none");
  EXPECT_EQ(table->GetValue(16, 3), "120.000000");
  EXPECT_EQ(table->GetValue(17, 3), "32");
  EXPECT_EQ(table->GetRowLabelValue(15), "Channel 16");
  EXPECT_EQ(table->GetRowLabelValue(17), "Nb of steps");
  EXPECT_EQ(table->GetColLabelValue(0), "1");
  std::string choices = "choice:";
  for (int i = 1; i <= 64; ++i) choices += std::to_string(i) + ",";
  EXPECT_EQ(table->GetTypeName(7, 0), choices + "none");
  EXPECT_EQ(table->GetTypeName(16, 0), "double");
  EXPECT_EQ(table->GetTypeName(17, 0), "long");
  // Odd rows ("Channel 2" ... "Channel 16" and "Nb of steps") are light grey.
  for (int r : {1, 15, 17}) EXPECT_EQ(grid->GetCellBackgroundColour(r, 3), *wxLIGHT_GREY) << r;
  for (int r : {0, 14, 16}) EXPECT_NE(grid->GetCellBackgroundColour(r, 3), *wxLIGHT_GREY) << r;

  // Channel cells: "none" and 1..64; anything else brings back the current value.
  struct Cell {
    int row;
    const char* typed;
    const char* shown;
  };
  const Cell cells[] = {
      {0, "1", "1"},    {0, "64", "64"}, {0, "0", "64"},      {0, "65", "64"},
      {0, "12x", "64"}, {0, "-3", "64"}, {0, "none", "none"}, {4, "7", "7"},
      {16, "999.99", "999.989990"},      {16, "0", "999.989990"}, {16, "1000", "999.989990"},
      {16, "88,5", "88.500000"},         {16, "fast", "88.500000"},
  };
  for (const Cell& k : cells) {
    SCOPED_TRACE(std::string("row ") + std::to_string(k.row) + " typed " + k.typed);
    table->SetValue(k.row, 2, k.typed);
    EXPECT_EQ(table->GetValue(k.row, 2), k.shown);
  }
  EXPECT_EQ(m.playListEntry(2)->sequences[4], 6);
  EXPECT_EQ(m.playListEntry(2)->sequences[0], Seq::kNoSequence);
  table->SetValueAsLong(17, 2, 33);
  table->SetValueAsLong(17, 2, 0);
  EXPECT_EQ(table->GetValueAsLong(17, 2), 32);
  table->SetValueAsLong(17, 2, 4);
  EXPECT_EQ(m.playListEntry(2)->steps, 4);
  EXPECT_EQ(table->GetValue(0, 99), "none") << "a column past the list";

  // The length field: 1..4096 entries; other texts bring back the length.
  auto enter = [&](int id, const char* text) {
    window->field(id)->ChangeValue(text);
    wxCommandEvent e(wxEVT_TEXT_ENTER, id);
    window->OnCommand(e);
    return std::string(window->field(id)->GetValue().utf8_str());
  };
  EXPECT_EQ(enter(PlayListGridFrame::kLengthId, "20"), "20");
  EXPECT_EQ(grid->GetNumberCols(), 20);
  EXPECT_EQ(table->GetValue(0, 19), "none");
  EXPECT_EQ(enter(PlayListGridFrame::kLengthId, "10"), "10");
  EXPECT_EQ(grid->GetNumberCols(), 10);
  EXPECT_EQ(m.playList().size(), 10u);
  EXPECT_EQ(std::string(window->field(PlayListGridFrame::kEndId)->GetValue().utf8_str()), "10");
  for (const char* bad : {"0", "4097", "-1", "ten", ""})
    EXPECT_EQ(enter(PlayListGridFrame::kLengthId, bad), "10") << bad;
  EXPECT_EQ(m.playList().size(), 10u);
  // First and last entries: a refused value brings back the module's.
  EXPECT_EQ(enter(PlayListGridFrame::kStartId, "3"), "3");
  EXPECT_EQ(enter(PlayListGridFrame::kStartId, "11"), "3");
  EXPECT_EQ(enter(PlayListGridFrame::kEndId, "x"), "10");
  EXPECT_EQ(m.playListStart(), 3u);
  EXPECT_EQ(enter(PlayListGridFrame::kStartId, "1"), "1");

  // Default tempo and steps reach every entry.
  auto press = [&](int id) {
    wxCommandEvent e(wxEVT_BUTTON, id);
    window->OnCommand(e);
  };
  window->field(PlayListGridFrame::kBPMId)->ChangeValue("999.999");
  press(PlayListGridFrame::kSetBPMId);
  EXPECT_FLOAT_EQ(m.playListEntry(9)->tempo, 999.999f);
  window->field(PlayListGridFrame::kBPMId)->ChangeValue("1000");
  press(PlayListGridFrame::kSetBPMId);
  EXPECT_EQ(std::string(window->field(PlayListGridFrame::kBPMId)->GetValue().utf8_str()), "999.999");
  window->field(PlayListGridFrame::kStepsId)->ChangeValue("33");
  press(PlayListGridFrame::kSetStepsId);
  EXPECT_EQ(std::string(window->field(PlayListGridFrame::kStepsId)->GetValue().utf8_str()), "32");
  window->field(PlayListGridFrame::kStepsId)->ChangeValue("1");
  press(PlayListGridFrame::kSetStepsId);
  EXPECT_EQ(m.playListEntry(5)->steps, 1);
  press(PlayListGridFrame::kResetId);
  EXPECT_EQ(m.playListEntry(2)->sequences[4], Seq::kNoSequence);

  // Played in play-list mode, one step an entry: the status line follows the entry playing.
  m.setStepValue(0, 0, 60, 100);
  for (uint32_t i = 0; i < 10; ++i) {
    PlayListEntry e = m.newEntry();
    e.sequences[0] = 0;
    e.steps = 1;
    e.tempo = 240.0f;
    m.setPlayListEntry(i, e);
  }
  m.setParameterBool(&parameter(m, Seq::kPlaylistMode), true);
  m.fireParameterUpdate(&parameter(m, Seq::kPlaylistMode), true);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  m.togglePlay();
  m.fireParameterUpdate(&parameter(m, Seq::kPlay), true);
  wxStatusBar* status = window->GetStatusBar();
  ASSERT_NE(status, nullptr);
  const auto statusLine = [&] { return std::string(status->GetStatusText(1).utf8_str()); };
  // The window's timer (250 ms) writes the entry playing into the status line, counted from 1.
  // The engine runs cycles faster than real time here, and entries go by between two of its
  // ticks; so the engine plays on past an entry and stops, and the line must name the entry the
  // sequencer holds. Where it stops is chance: it plays again until two entries were named.
  std::set<std::string> named;
  for (int round = 0; round < 30 && named.size() < 2; ++round) {
    const uint32_t was = m.currentEntry();
    ASSERT_TRUE(toolkit_test::XvfbSession::get()->pumpUntil(
        [&] { return m.currentEntry() != was; }, 20000))
        << "the play list stayed at entry " << was + 1;
    ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
    const std::string wanted = "Current event: " + std::to_string(m.currentEntry() + 1);
    status->SetStatusText("", 1);
    EXPECT_TRUE(toolkit_test::XvfbSession::get()->pumpUntil(
        [&] { return !statusLine().empty(); }, 20000));
    EXPECT_EQ(statusLine(), wanted);
    named.insert(wanted);
    ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  }
  EXPECT_EQ(named.size(), 2u) << "30 stops named one entry";

  // Closing the window clears the panel's flag; the button opens a new one.
  window->Close(true);
  pump(100);
  EXPECT_EQ(panel->getPlayList(), nullptr);
  panel->OnControl(edit);
  EXPECT_NE(panel->getPlayList(), nullptr);
}

TEST_F(StepSequencerPanelTest, ControlsKeepTheSequenceWithTheChannelAndStepTheZoom) {
  auto& m = member<Seq>(*root);
  MIDIStepSequencerGUI* panel = open(m);
  ASSERT_NE(panel, nullptr);
  auto choose = [&](Choice* choice, int index) {
    choice->SetSelection(index);
    wxCommandEvent e(wxEVT_CHOICE, choice->GetId());
    panel->OnControl(e);
  };
  auto value = [&](int32_t id) {
    int32_t v = 0;
    parameter(m, id).getValue(v);
    return v;
  };
  choose(panel->getChannelChoice(), 4);
  choose(panel->getSequenceChoice(), 11);
  EXPECT_EQ(m.channelSequence(4), 11);
  choose(panel->getChannelChoice(), 0);
  EXPECT_EQ(value(Seq::kSequence), 1);
  EXPECT_EQ(panel->getSequenceChoice()->GetSelection(), 0);
  choose(panel->getChannelChoice(), 4);
  EXPECT_EQ(value(Seq::kSequence), 12);
  EXPECT_EQ(panel->getSequenceChoice()->GetSelection(), 11);
  EXPECT_EQ(panel->getCanvas()->shownSequence(), 11);
  choose(panel->getStepsChoice(), 15);
  EXPECT_EQ(value(Seq::kSteps), 16);
  EXPECT_EQ(panel->getCanvas()->activeSteps(), 16);

  // The tempo field: a comma reads as a point; no number, or 1000 and more, bring back the text.
  auto type = [&](const char* text) {
    panel->getTempoField()->ChangeValue(text);
    wxCommandEvent e(wxEVT_TEXT_ENTER, panel->getTempoField()->GetId());
    panel->OnControl(e);
    double bpm = 0;
    parameter(m, Seq::kBPM).getValue(bpm);
    return bpm;
  };
  EXPECT_DOUBLE_EQ(type("98,5"), 98.5);
  EXPECT_DOUBLE_EQ(type("fast"), 98.5);
  EXPECT_DOUBLE_EQ(type("1000"), 98.5);
  std::string shown(panel->getTempoField()->GetValue().utf8_str());
  EXPECT_EQ(std::atof(shown.c_str()), 98.5) << shown;

  // The playlist box disables the tempo, steps and channel; the zoom steps by two from 32 to 14.
  panel->getPlaylistBox()->SetValue(true);
  wxCommandEvent box(wxEVT_CHECKBOX, panel->getPlaylistBox()->GetId());
  panel->OnControl(box);
  EXPECT_FALSE(panel->getChannelChoice()->IsEnabled());
  EXPECT_FALSE(panel->getTempoField()->IsEnabled());
  EXPECT_FALSE(panel->getStepsChoice()->IsEnabled());
  EXPECT_TRUE(value(Seq::kPlaylistMode) != 0);

  EXPECT_FALSE(panel->getZoomIn()->IsEnabled());
  wxCommandEvent out(wxEVT_MENU, panel->getZoomOut()->GetId());
  for (int k = 0; k < 8; ++k) panel->OnZoom(out);
  EXPECT_EQ(panel->getCanvas()->getZoom(), 16);
  EXPECT_TRUE(panel->getZoomOut()->IsEnabled());
  panel->OnZoom(out);
  EXPECT_EQ(panel->getCanvas()->getZoom(), 14);
  EXPECT_EQ(panel->getCanvas()->rowHeight(), 7);
  EXPECT_FALSE(panel->getZoomOut()->IsEnabled());
  EXPECT_TRUE(panel->getZoomIn()->IsEnabled());
  EXPECT_EQ(panel->getCanvas()->GetVirtualSize().y, 50 * 20);
  panel->OnZoom(out);
  EXPECT_EQ(panel->getCanvas()->getZoom(), 14);
}

}  // namespace
}  // namespace korvane::testing
