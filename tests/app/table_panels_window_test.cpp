// The two table modules' panels as the shell installs them, on a real main window and board
// under the private X server: a double click on each body opens its own panel in the frame
// titled with its name; the lookup curve passes through each point's pixel and the FIR curve
// through each tap's; a stroke across the lookup canvas fills the
// skipped points and one above the plot writes 1; "Graph Settings" typed with the keys ramps the
// range with Return and changes nothing with Escape; "To Clipboard" and "From Clipboard" against xclip; the Length
// box takes a typed length with Return and restores itself for a length out of range or not a
// number; the Audio File choices follow the media pool.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "editors/graph_settings_dialog.h"
#include "editors/gui_container_frame.h"
#include "editors/table_canvas.h"
#include "editors/table_panels.h"
#include "media/media_host.h"
#include "media/media_pool.h"
#include "media/sndfile_library.h"
#include "modal_dialog_watch.h"
#include "model/parameter.h"
#include "module_panels_window_fixture.h"
#include "modules/control/lookup_table.h"
#include "modules/utility/fir_table.h"
#include "tests/support/test_env.h"
#include "tests/support/x_user.h"
#include "toolkit/clipboard_text.h"
#include "widgets/parameter_widgets.h"

namespace apptest {
namespace {

using korvane::BaseGraphCanvas;
using korvane::BaseGraphCanvas2;
using korvane::FIRTable;
using korvane::GraphGUI;
using korvane::GraphGUI2;
using korvane::GraphGUIParamsDialog;
using korvane::GUIContainerFrame;
using korvane::LookupTable;
using korvane::Parameter;
using korvane::Zimble;

double tableValueOf(Zimble* m, int32_t id) {
  double v = 0.0;
  m->getParameter(id)->getValue(v);
  return v;
}

bool gButtonClicked = false;
void markButtonClicked(wxCommandEvent& event) {
  gButtonClicked = true;
  event.Skip();
}

std::string tableScreenPoint(const wxPoint& p) { return testenv::xAt(p.x, p.y); }

class TablePanelsWindowTest : public ModulePanelsWindowFixture {
 protected:
  void SetUp() override {
    ModulePanelsWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (!toolsPresent({"xdotool", "import", "xclip", "sox"})) return;
    // Pool files are read through libsndfile, as the program loads it at start-up.
    ASSERT_TRUE(korvane::loadAudioLibraries("", korvane::kDefaultSndfileLibrary));
    korvane::MediaPool::instance()->buildFileTypeLists();
  }

  // The window on the board, the table's panel opened by a double click, its canvas painted once
  // (the margin and the plot height are the window's); null without the panel.
  BaseGraphCanvas* openedCanvasOf(LookupTable* table) {
    open();
    GraphGUI* lookup = doubleClickOpens<GraphGUI>(table);
    if (lookup == nullptr) return nullptr;
    shoot(lookup->getCanvas());
    return lookup->getCanvas();
  }

  // The window painted now, then the screen.
  wxImage shoot(wxWindow* canvas) { return shootScreen(canvas, "table_panels_shot.png"); }

  // Whether the screen pixel under an unscrolled canvas point (or a row next to it) shows ink.
  static bool inkNear(const wxImage& shot, wxScrolledWindow* canvas, int ux, int uy) {
    const wxColour bg = canvas->GetBackgroundColour();
    for (int dy = -1; dy <= 1; ++dy) {
      const wxPoint p = screenOf(canvas, ux, uy + dy);
      if (p.x < 0 || p.y < 0 || p.x >= shot.GetWidth() || p.y >= shot.GetHeight()) continue;
      const int d = std::abs(shot.GetRed(p.x, p.y) - bg.Red()) +
                    std::abs(shot.GetGreen(p.x, p.y) - bg.Green()) +
                    std::abs(shot.GetBlue(p.x, p.y) - bg.Blue());
      if (d > 90) return true;
    }
    return false;
  }

  // A left-button stroke through unscrolled points: pressed at the first, then one motion at a
  // time, each waited for until the canvas took it. No --sync on the moves: the pointer may
  // already be there, and the X server keeps motions and presses in order.
  void stroke(korvane::TableCanvasBase* canvas, const std::vector<wxPoint>& unscrolled) {
    ASSERT_EQ(shell("xdotool mousemove " + tableScreenPoint(screenOf(canvas, unscrolled[0].x, unscrolled[0].y)) +
                    " mousedown 1"),
              0);
    ASSERT_TRUE(x->pumpUntil([&] { return canvas->HasCapture(); }, 3000)) << "the press";
    for (size_t i = 1; i < unscrolled.size(); ++i) {
      ASSERT_EQ(shell("xdotool mousemove " +
                      tableScreenPoint(screenOf(canvas, unscrolled[i].x, unscrolled[i].y))),
                0);
      ASSERT_TRUE(x->pumpUntil([&] { return canvas->getLastDragX() == unscrolled[i].x; }, 3000))
          << "motion to " << unscrolled[i].x << "," << unscrolled[i].y;
    }
    ASSERT_EQ(shell("xdotool mouseup 1"), 0);
    ASSERT_TRUE(x->pumpUntil([&] { return !canvas->HasCapture(); }, 3000)) << "the release";
  }

  // Whether the frame's status line comes to show "Point <id>: <display text>".
  bool statusNames(Zimble* m, int32_t id) {
    std::string shown;
    m->formatValue(m->getParameter(id), shown);
    return x->pumpUntil(
        [&] { return editorFrameOf(m)->getStatusText() == "Point " + std::to_string(id) + ": " + shown; },
        3000);
  }

  // A click on the middle of a window.
  static void clickOn(wxWindow* w) {
    const wxPoint p = w->ClientToScreen(wxPoint(w->GetSize().x / 2, w->GetSize().y / 2));
    ASSERT_EQ(shell("xdotool mousemove " + tableScreenPoint(p) + " click 1"), 0);
  }

  // Keys into a running "Graph Settings" dialog once the X server and the toolkit both gave it
  // the keyboard and its first field has the focus.
  struct DialogKeys {
    std::string keys;
    int stage = 0;
    void operator()(GraphGUIParamsDialog& d) {
      if (stage == 0 && d.IsShownOnScreen()) {
        const std::vector<std::string> ids = testenv::xVisibleWindows("^Graph Settings$");
        if (!ids.empty() && testenv::xFocus(ids.front())) stage = 1;
      } else if (stage == 1 && isInside(wxWindow::FindFocus(), &d)) {
        d.field(0)->SetFocus();
        stage = 2;
      } else if (stage == 2 && wxWindow::FindFocus() == d.field(0)) {
        EXPECT_EQ(shell("xdotool key --delay 30 " + keys), 0);
        stage = 3;
      }
    }
    static bool isInside(wxWindow* w, wxWindow* top) {
      for (; w != nullptr; w = w->GetParent())
        if (w == top) return true;
      return false;
    }
  };

  // A double click on the lookup canvas with the keys typed into the dialog it opens; answers
  // once the modal run ended.
  void graphSettingsTyped(BaseGraphCanvas* canvas, const std::string& keys) {
    bool ended = false;
    ModalDialogWatch<GraphGUIParamsDialog> watch(DialogKeys{keys});
    // Each run at a place of its own.
    const wxPoint at = screenOf(canvas, canvas->getLeftMargin() + 100 + 60 * dialogRuns++, 60);
    ASSERT_EQ(shell("xdotool mousemove " + tableScreenPoint(at) + " click --repeat 2 --delay 80 1"), 0);
    // The run starts and ends inside one pump: done when the watch saw it and none is running.
    ASSERT_TRUE(x->pumpUntil(
        [&] {
          if (!watch.seen) return false;
          for (wxWindow* top : wxTopLevelWindows)
            if (auto* d = dynamic_cast<GraphGUIParamsDialog*>(top); d != nullptr && d->IsModal())
              return false;
          ended = true;
          return true;
        },
        10000));
    EXPECT_TRUE(ended);
  }

  testenv::TempDir files;
  int dialogRuns = 0;
};

TEST_F(TablePanelsWindowTest, DoubleClickOpensEachTableKindsOwnPanelInItsNamedFrame) {
  LookupTable* table = place<LookupTable>(0, 60);
  FIRTable* fir = place<FIRTable>(250, 60);
  open();
  GraphGUI* lookup = doubleClickOpens<GraphGUI>(table);
  ASSERT_NE(lookup, nullptr) << "no table panel for the Lookup Table";
  EXPECT_EQ(editorFrameOf(table)->GetTitle(), "Lookup Table");
  EXPECT_EQ(lookup->getCanvas()->getCount(), 512);
  EXPECT_EQ(lookup->getInterpolationChoice()->GetStringSelection(), "2-point linear");
  EXPECT_NE(editorFrameOf(table)->FindWindow(lookup->controlId(3)), nullptr) << "To Clipboard";
  EXPECT_NE(editorFrameOf(table)->FindWindow(lookup->controlId(4)), nullptr) << "From Clipboard";
  hideEditorOf(table);
  GraphGUI2* taps = doubleClickOpens<GraphGUI2>(fir);
  ASSERT_NE(taps, nullptr) << "no tap panel for the FIR Table";
  EXPECT_EQ(editorFrameOf(fir)->GetTitle(), "FIR Table");
  EXPECT_EQ(taps->getCanvas()->getCount(), 4096);
  EXPECT_EQ(taps->getLengthBox()->GetValue(), "4096");
  EXPECT_EQ(taps->getLengthSlider()->GetValue(), 255);
}

TEST_F(TablePanelsWindowTest, TheCurvesPassThroughEachPointsPixel) {
  LookupTable* table = place<LookupTable>(0, 60);
  FIRTable* fir = place<FIRTable>(250, 60);
  for (int i = 0; i < 512; ++i)
    table->setParameterDouble(table->getParameter(i), 0.9 * std::cos(2 * M_PI * i / 512.0));
  for (int i = 0; i < 600; ++i)
    fir->setParameterDouble(fir->getParameter(i), 0.5 * std::sin(2 * M_PI * i / 300.0));
  open();
  GraphGUI* lookup = doubleClickOpens<GraphGUI>(table);
  ASSERT_NE(lookup, nullptr);
  BaseGraphCanvas* canvas = lookup->getCanvas();
  shoot(canvas);  // painted once: the margin and the plot height are the window's
  const wxImage shot = shoot(canvas);
  const int m = canvas->getLeftMargin(), h = canvas->getPlotHeight();
  EXPECT_EQ(h, canvas->GetClientSize().y - 80);
  for (int i : {0, 40, 128, 256, 300, 450, 511}) {
    SCOPED_TRACE("point " + std::to_string(i));
    const int y = int((1.0 - table->getParameter(i)->getNormalized()) * h + 20);
    EXPECT_EQ(int(canvas->position(i)), y);
    EXPECT_TRUE(inkNear(shot, canvas, m + i, y)) << "no curve at its point";
    // Nothing else in that column away from the point and the zero line.
    for (int row = 20; row <= h + 20; row += 4)
      if (std::abs(row - y) > 6 && std::abs(row - (h / 2 + 20)) > 3) {
        EXPECT_FALSE(inkNear(shot, canvas, m + i, row)) << "ink at row " << row;
      }
  }
  hideEditorOf(table);

  GraphGUI2* taps = doubleClickOpens<GraphGUI2>(fir);
  ASSERT_NE(taps, nullptr);
  BaseGraphCanvas2* tapCanvas = taps->getCanvas();
  shoot(tapCanvas);
  const wxImage tapShot = shoot(tapCanvas);
  const int th = tapCanvas->getPlotHeight();
  EXPECT_EQ(th, tapCanvas->GetClientSize().y);
  for (int i : {0, 75, 150, 225, 400}) {
    SCOPED_TRACE("tap " + std::to_string(i));
    const int y = th - int(th * fir->getParameter(i)->getNormalized());
    EXPECT_TRUE(inkNear(tapShot, tapCanvas, 40 + i, y)) << "no curve at its tap";
  }
}

TEST_F(TablePanelsWindowTest, AStrokeFillsTheSkippedPointsAndAboveThePlotWritesOne) {
  LookupTable* table = place<LookupTable>(0, 60);
  BaseGraphCanvas* canvas = openedCanvasOf(table);
  ASSERT_NE(canvas, nullptr);
  const int m = canvas->getLeftMargin(), h = canvas->getPlotHeight();
  const double before100 = tableValueOf(table, 100), before150 = tableValueOf(table, 150);
  const int y1 = 20 + h / 4, y2 = 20 + h * 3 / 4;
  // Pressed over point 100, drawn at 101, then 30 points right at a lower level, then above.
  ASSERT_NO_FATAL_FAILURE(
      stroke(canvas, {{m + 100, y1}, {m + 101, y1}, {m + 131, y2}, {m + 140, 2}}));
  EXPECT_EQ(tableValueOf(table, 100), before100) << "the press writes nothing";
  EXPECT_NEAR(tableValueOf(table, 101), korvane::tableValueAt(y1, h), 1e-6);
  const int s = (y2 - y1) / 30;
  for (int j = 102; j <= 130; ++j)
    EXPECT_NEAR(tableValueOf(table, j), korvane::tableValueAt(y1 + (j - 101) * s, h), 1e-6) << j;
  EXPECT_NEAR(tableValueOf(table, 131), korvane::tableValueAt(y2, h), 1e-6);
  EXPECT_EQ(tableValueOf(table, 140), 1.0) << "above the plot";
  // The next idle tick names the last point changed with its display text.
  EXPECT_TRUE(statusNames(table, 140)) << editorFrameOf(table)->getStatusText();
  EXPECT_EQ(tableValueOf(table, 150), before150);
  // The module reads the drawn table.
  EXPECT_NEAR(table->point(120), tableValueOf(table, 120), 1e-6);
}

TEST_F(TablePanelsWindowTest, GraphSettingsRampsTheRangeWithReturnAndChangesNothingWithEscape) {
  LookupTable* table = place<LookupTable>(0, 60);
  BaseGraphCanvas* canvas = openedCanvasOf(table);
  ASSERT_NE(canvas, nullptr);
  std::vector<double> before;
  for (int i = 0; i < 512; ++i) before.push_back(tableValueOf(table, i));

  // Escape after typing a range: nothing changes.
  ASSERT_NO_FATAL_FAILURE(graphSettingsTyped(canvas, "ctrl+a 1 0 Tab ctrl+a minus 1 Escape"));
  for (int i = 0; i < 512; ++i) ASSERT_EQ(tableValueOf(table, i), before[size_t(i)]) << i;

  // Start 10 at -1, end 5 at 1, Return: point 5 -1, point 10 1, the ramp between.
  ASSERT_NO_FATAL_FAILURE(graphSettingsTyped(
      canvas, "ctrl+a 1 0 Tab ctrl+a minus 1 Tab ctrl+a 5 Tab ctrl+a 1 Return"));
  EXPECT_EQ(tableValueOf(table, 5), -1.0);
  EXPECT_EQ(tableValueOf(table, 10), 1.0);
  for (int k = 1; k <= 4; ++k) EXPECT_NEAR(tableValueOf(table, 5 + k), -1.0 + 0.4 * k, 1e-9) << k;
  EXPECT_EQ(tableValueOf(table, 4), before[4]);
  EXPECT_EQ(tableValueOf(table, 11), before[11]);
  EXPECT_EQ(int(canvas->position(5)), canvas->getPlotHeight() + 20);
  EXPECT_EQ(int(canvas->position(10)), 20);

  // An end point past the table: OK acts as Cancel.
  for (int i = 0; i < 512; ++i) before[size_t(i)] = tableValueOf(table, i);
  ASSERT_NO_FATAL_FAILURE(graphSettingsTyped(canvas, "Tab Tab ctrl+a 5 1 2 Return"));
  for (int i = 0; i < 512; ++i) ASSERT_EQ(tableValueOf(table, i), before[size_t(i)]) << i;
}

TEST_F(TablePanelsWindowTest, ClipboardButtonsWriteAndReadTheTableAsText) {
  LookupTable* table = place<LookupTable>(0, 60);
  open();
  GraphGUI* lookup = doubleClickOpens<GraphGUI>(table);
  ASSERT_NE(lookup, nullptr);
  GUIContainerFrame* frame = editorFrameOf(table);
  std::vector<double> values;
  for (int i = 0; i < 512; ++i) values.push_back(tableValueOf(table, i));

  // A click on a module-row button, answered once the panel's handler has run. The test asks
  // nothing of the clipboard meanwhile: a clipboard request waits in a nested event loop, where
  // the click's own clipboard work would run inside it.
  auto clickAndWait = [&](int id) {
    wxWindow* button = frame->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    gButtonClicked = false;
    // Bound last, so run first; skipped on to the panel's handler.
    button->Bind(wxEVT_MENU, &markButtonClicked, id);
    clickOn(button);
    const bool clicked = x->pumpUntil([] { return gButtonClicked; }, 5000);
    button->Unbind(wxEVT_MENU, &markButtonClicked, id);
    ASSERT_TRUE(clicked) << "no click on " << id;
  };

  ASSERT_NO_FATAL_FAILURE(clickAndWait(lookup->controlId(3)));  // To Clipboard
  // xclip reads while the program serves the selection.
  const std::string out = files / "clip.txt";
  shell("(xclip -o -selection clipboard > '" + out + ".part'; mv '" + out + ".part' '" + out +
        "') >/dev/null 2>&1 &");
  ASSERT_TRUE(x->pumpUntil([&] { return std::filesystem::exists(out); }, 8000));
  std::stringstream text;
  text << std::ifstream(out).rdbuf();
  EXPECT_EQ(text.str(), korvane::tableClipboardText(values));
  EXPECT_EQ(text.str().substr(0, 4), "0.0;");

  // The program lets the selection go; xclip offers "0.5;abc;0.25" (asked of xclip itself until
  // it holds it): points 0 and 2 take their numbers, point 1 stays.
  korvane::clearClipboard();
  ASSERT_EQ(shell("printf '0.5;abc;0.25' | xclip -i -selection clipboard"), 0);
  ASSERT_EQ(shell("until [ \"$(xclip -o -selection clipboard 2>/dev/null)\" = '0.5;abc;0.25' ]; "
                  "do sleep 0.05; done"),
            0);
  ASSERT_NO_FATAL_FAILURE(clickAndWait(lookup->controlId(4)));  // From Clipboard
  EXPECT_EQ(tableValueOf(table, 0), 0.5);
  EXPECT_EQ(tableValueOf(table, 2), 0.25);
  EXPECT_EQ(tableValueOf(table, 1), values[1]);
  EXPECT_EQ(tableValueOf(table, 3), values[3]);
  // The program takes the selection back: xclip ends.
  korvane::setClipboardText("");
}

TEST_F(TablePanelsWindowTest, TheLengthBoxTakesATypedLengthAndRestoresItselfOtherwise) {
  FIRTable* fir = place<FIRTable>(0, 60);
  open();
  GraphGUI2* taps = doubleClickOpens<GraphGUI2>(fir);
  ASSERT_NE(taps, nullptr);
  korvane::TextBox* box = taps->getLengthBox();
  auto lengthOf = [&] {
    int32_t n = 0;
    fir->getParameter(FIRTable::kLength)->getValue(n);
    return n;
  };
  auto typeInto = [&](const std::string& keys) {
    ASSERT_NO_FATAL_FAILURE(clickOn(box));
    ASSERT_TRUE(x->pumpUntil([&] { return wxWindow::FindFocus() == box; }, 5000)) << "focus";
    ASSERT_EQ(shell("xdotool key --delay 30 " + keys), 0);
  };
  ASSERT_NO_FATAL_FAILURE(typeInto("ctrl+a 1 0 0 Return"));
  ASSERT_TRUE(x->pumpUntil([&] { return lengthOf() == 100; }, 5000));
  EXPECT_EQ(taps->getLengthSlider()->GetValue(),
            int(std::trunc(fir->getParameter(FIRTable::kLength)->getNormalized() * 255)));
  EXPECT_EQ(fir->length(), 100);

  struct Case {
    const char* what;
    const char* keys;
  };
  for (const Case& c : {Case{"below the range", "ctrl+a 0 Return"},
                        Case{"not a whole number", "ctrl+a 1 2 period 5 Return"},
                        Case{"letters, left by the focus", "ctrl+a a b c Tab"}}) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(typeInto(c.keys));
    EXPECT_TRUE(x->pumpUntil([&] { return box->GetValue() == "100"; }, 5000)) << box->GetValue();
    EXPECT_EQ(lengthOf(), 100);
  }

  // A stroke above the tap canvas writes 1 (normalized 1).
  BaseGraphCanvas2* canvas = taps->getCanvas();
  shoot(canvas);
  const int h = canvas->getPlotHeight();
  ASSERT_NO_FATAL_FAILURE(stroke(canvas, {{50, h / 2}, {51, h / 2}, {52, -10}}));
  EXPECT_EQ(tableValueOf(fir, 12), 1.0);
  EXPECT_TRUE(statusNames(fir, 12)) << editorFrameOf(fir)->getStatusText();
  EXPECT_NEAR(tableValueOf(fir, 11), 0.0, 1.0 / h + 1e-9);
}

TEST_F(TablePanelsWindowTest, TheAudioFileChoicesFollowTheMediaPool) {
  LookupTable* table = place<LookupTable>(0, 60);
  FIRTable* fir = place<FIRTable>(250, 60);
  open();
  GraphGUI* lookup = doubleClickOpens<GraphGUI>(table);
  ASSERT_NE(lookup, nullptr);
  hideEditorOf(table);
  GraphGUI2* taps = doubleClickOpens<GraphGUI2>(fir);
  ASSERT_NE(taps, nullptr);
  const std::string wav = files / "pooled.wav";
  ASSERT_EQ(shell("sox -n -r 44100 -c 1 -b 16 '" + wav + "' synth 0.01 sine 440"), 0);
  korvane::MediaPool* pool = korvane::MediaPool::instance();
  ASSERT_EQ(pool->load(wav), korvane::MediaPool::kLoaded);
  const wxString name = wxString::FromUTF8(pool->nameForPath(wav));
  EXPECT_NE(lookup->getFileChoice()->FindString(name, true), wxNOT_FOUND);
  EXPECT_NE(taps->getFileChoice()->FindString(name, true), wxNOT_FOUND);
  // Dropped on the FIR table while already in the pool: nothing is chosen.
  korvane::MediaPoolDropTargetFIRTable target(fir);
  wxArrayString dropped;
  dropped.Add(wxString::FromUTF8(wav));
  EXPECT_TRUE(target.OnDropFiles(0, 0, dropped));
  std::string chosen;
  fir->getParameter(FIRTable::kAudioFile)->getValue(chosen);
  EXPECT_EQ(chosen, FIRTable::kNoFile);
  // A new file dropped on the lookup table becomes its Audio File; the row follows.
  const std::string fresh = files / "fresh.wav";
  ASSERT_EQ(shell("sox -n -r 44100 -c 1 -b 16 '" + fresh + "' synth 0.01 sine 440"), 0);
  korvane::MediaPoolDropTargetLookupTable lookupTarget(table);
  wxArrayString freshDrop;
  freshDrop.Add(wxString::FromUTF8(fresh));
  EXPECT_TRUE(lookupTarget.OnDropFiles(0, 0, freshDrop));
  const std::string freshName = pool->nameForPath(fresh);
  table->getParameter(table->getTableSize() + 1)->getValue(chosen);
  EXPECT_EQ(chosen, freshName);
  EXPECT_TRUE(x->pumpUntil(
      [&] { return lookup->getFileChoice()->GetStringSelection() == wxString::FromUTF8(freshName); },
      3000));

  ASSERT_TRUE(pool->unload(wav));
  EXPECT_EQ(lookup->getFileChoice()->FindString(name, true), wxNOT_FOUND);
  EXPECT_EQ(taps->getFileChoice()->FindString(name, true), wxNOT_FOUND);
  pool->unloadAll();
}

}  // namespace
}  // namespace apptest
