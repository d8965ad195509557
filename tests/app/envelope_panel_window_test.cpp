// The drawn envelopes' panel as the shell installs it, on a real main window under the private X
// server: each kind's editor holds "Edit Envelope", "Slide Mode" and its own on/off box; the
// button opens one curve frame titled with the module's name and only raises it later; the
// points are drawn at their (x, level) pixels; a click adds a point, a drag moves it, Delete
// removes the selected ones, and "Reposition Point" moves a point but refuses an x another
// point holds; a preset recalled while the frame is open shows the preset's points.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editors/envelope_panel.h"
#include "editors/gui_container_frame.h"
#include "model/parameter.h"
#include "module_panels_window_fixture.h"
#include "modal_dialog_watch.h"
#include "modules/envelopes/graphical_envelope.h"
#include "tests/support/x_user.h"
#include "widgets/k_buttons.h"
#include "widgets/modal_dialog.h"
#include "widgets/parameter_widgets.h"

namespace apptest {
namespace {

using korvane::CurveView;
using korvane::CurveViewFrame;
using korvane::Envelope;
using korvane::EnvelopeGUI;
using korvane::TLLayerGraph;
using Points = std::map<double, double>;

class EnvelopePanelWindowTest : public ModulePanelsWindowFixture {
 protected:
  void SetUp() override {
    ModulePanelsWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (shell("command -v xdotool >/dev/null 2>&1") != 0) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    if (shell("command -v import >/dev/null 2>&1") != 0) SKIP_OR_FAIL_WITHOUT_PEER("import");
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  }

  // The module's editor frame opened as a double click opens it, shown, and its panel.
  EnvelopeGUI* openEnvelopePanel(Envelope* module) {
    module->openGUI(window);
    auto* frame = dynamic_cast<korvane::GUIContainerFrame*>(module->getEditorFrame());
    if (frame == nullptr || !x->pumpUntil([&] { return frame->IsShownOnScreen(); }, 3000))
      return nullptr;
    return dynamic_cast<EnvelopeGUI*>(frame->getPanel());
  }

  // An envelope with the points on the board, the main window open, and its curve editor opened
  // with its panel's "Edit Envelope" (null when it does not show).
  CurveViewFrame* curveEditorWith(const Points& points) {
    env = place<Envelope>(0, 60, 0);
    for (const auto& [px, py] : points) env->addPoint(px, py);
    open();
    panel = openEnvelopePanel(env);
    return panel != nullptr ? editEnvelope(panel) : nullptr;
  }

  // A click in the middle of a window.
  void clickOn(wxWindow* w) {
    const wxPoint p = w->ClientToScreen(wxPoint(w->GetClientSize().x / 2, w->GetClientSize().y / 2));
    testenv::xClick(p.x, p.y);
  }

  // "Edit Envelope" clicked: the panel's curve frame once it shows on the screen, drawn.
  CurveViewFrame* editEnvelope(EnvelopeGUI* gui) {
    clickOn(gui->editButton());
    x->pumpUntil(
        [&] {
          CurveViewFrame* f = gui->curveFrame();
          return f != nullptr && f->IsShownOnScreen() && f->curveView()->curveLayer()->renderTarget() != nullptr;
        },
        5000);
    return gui->curveFrame();
  }

  // The screen point of a graph pixel of the view.
  static wxPoint screenOf(CurveView* view, float column, float row) {
    const int s = view->curveLayer()->scrollOffset();
    return view->ClientToScreen(
        wxPoint(int(column) - s + TLLayerGraph::kLeft, int(row) + TLLayerGraph::kTop));
  }
  static wxPoint screenOfGraph(CurveView* view, int gx, int gy) {
    return view->ClientToScreen(wxPoint(gx + TLLayerGraph::kLeft, gy + TLLayerGraph::kTop));
  }

  wxImage screenshot() {
    testenv::TempDir shots;  // of its own, as the panel fixture's shots
    const std::string path = shots / "envelope_panel_shot.png";
    EXPECT_EQ(shell("import -window root " + path), 0);
    wxImage image;
    wxLogNull quiet;
    EXPECT_TRUE(image.LoadFile(path, wxBITMAP_TYPE_PNG));
    return image;
  }
  static bool redAt(const wxImage& image, const wxPoint& p) {
    if (p.x < 0 || p.y < 0 || p.x >= image.GetWidth() || p.y >= image.GetHeight()) return false;
    return image.GetRed(p.x, p.y) > 200 && image.GetGreen(p.x, p.y) < 60 &&
           image.GetBlue(p.x, p.y) < 60;
  }

  static bool modalDialogRunning() {
    for (wxWindow* top : wxTopLevelWindows)
      if (auto* d = dynamic_cast<wxDialog*>(top); d != nullptr && d->IsModal()) return true;
    return false;
  }

  Envelope* env = nullptr;
  EnvelopeGUI* panel = nullptr;

  // The X window of a top-level window (several windows share the module's name as title).
  static std::string xWindowOf(wxTopLevelWindow* w) {
    const wxPoint at = w->GetScreenPosition();
    for (const std::string& id : testenv::xVisibleWindows("^" + w->GetTitle().utf8_string() + "$")) {
      const testenv::XGeometry g = testenv::xGeometryOf(id);
      if (std::abs(g.x - at.x) <= 2 && std::abs(g.y - at.y) <= 2 && g.width == w->GetSize().x)
        return id;
    }
    return {};
  }
};

TEST_F(EnvelopePanelWindowTest, EachKindsPanelOpensOneCurveFrameTitledWithItsName) {
  struct KindCase {
    Envelope* module;
    const char* box;
  };
  const KindCase kinds[] = {
      {place<Envelope>(0, 60, 0), "Force back to zero on retrigger"},
      {place<Envelope>(150, 60, 1), "Output 0 pass last point"},
      {place<korvane::EnvelopeSynced>(300, 60), "Force back to zero on retrigger"},
  };
  open();
  for (const KindCase& k : kinds) {
    SCOPED_TRACE(k.module->getTypeId());
    panel = openEnvelopePanel(k.module);
    ASSERT_NE(panel, nullptr) << "no envelope panel";
    EXPECT_EQ(panel->editButton()->GetLabel(), "Edit Envelope");
    EXPECT_EQ(panel->slideBox()->GetLabel(), "Slide Mode");
    EXPECT_FALSE(panel->slideBox()->GetValue());
    EXPECT_EQ(panel->parameterBox()->GetLabel(), k.box);
    CurveViewFrame* frame = editEnvelope(panel);
    ASSERT_NE(frame, nullptr) << "no curve frame";
    EXPECT_EQ(frame->GetTitle(), wxString::FromUTF8(k.module->getName()));
    EXPECT_EQ(frame->GetSize(), wxSize(640, 273));
    // A second click only raises the open frame.
    clickOn(panel->editButton());
    x->pump(300);
    EXPECT_EQ(panel->curveFrame(), frame);
    // A rename retitles the open frame.
    k.module->setName(k.module->getName() + " renamed");
    EXPECT_TRUE(x->pumpUntil([&] { return frame->GetTitle().EndsWith(" renamed"); }, 3000));
    // Closed by the user, then opened anew.
    frame->Close();
    ASSERT_TRUE(x->pumpUntil([&] { return panel->curveFrame() == nullptr; }, 3000));
    EXPECT_FALSE(panel->isCurveFrameOpen());
    frame = editEnvelope(panel);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetSize(), wxSize(640, 273));
    // The box follows its parameter when it changes elsewhere.
    korvane::Parameter* p = panel->boundParameter();
    ASSERT_NE(p, nullptr);
    const bool before = panel->parameterBox()->GetValue();
    k.module->setParameterBool(p, !before);
    k.module->fireParameterUpdate(p, true);
    EXPECT_TRUE(x->pumpUntil([&] { return panel->parameterBox()->GetValue() != before; }, 3000));
    k.module->getEditorFrame()->show(false);
  }
}

TEST_F(EnvelopePanelWindowTest, PointsAreDrawnAtTheirPixels) {
  const Points points{{0.0, 0.0}, {0.5, 0.25}, {1.5, 1.0}, {3.0, 0.5}};
  CurveViewFrame* frame = curveEditorWith(points);
  ASSERT_NE(frame, nullptr);
  TLLayerGraph* layer = frame->curveView()->curveLayer();
  // The graph of the frame's view: 5 pixels in, 12 down, 24 rows fewer than the drawing area.
  const int h = layer->graphHeight();
  ASSERT_GT(h, 100);
  ASSERT_EQ(layer->scale(), 128u);
  const wxImage shot = screenshot();
  for (const auto& [px, py] : points) {
    SCOPED_TRACE(px);
    const float column = float(int(128 * px));
    const float row = float(int((h - 1) - (h - 1) * py));
    EXPECT_TRUE(redAt(shot, screenOf(frame->curveView(), column, row)));
  }
  // Between the points the paper is white.
  const wxPoint paper = screenOfGraph(frame->curveView(), 300, h - 20);
  EXPECT_GT(shot.GetRed(paper.x, paper.y) + shot.GetGreen(paper.x, paper.y), 480);
}

TEST_F(EnvelopePanelWindowTest, AClickAddsADragMovesAndDeleteRemovesTheSelectedPoints) {
  CurveViewFrame* frame = curveEditorWith({});
  ASSERT_NE(frame, nullptr);
  CurveView* view = frame->curveView();
  TLLayerGraph* layer = view->curveLayer();
  const int h = layer->graphHeight();
  auto levelOf = [&](int gy) { return double(h - gy - 1) / double(h - 1); };

  // Each press lands far from the one before, so the library makes no double click of them.
  // A click adds a point there, a second one another.
  const wxPoint first = screenOfGraph(view, 100, 60), second = screenOfGraph(view, 300, 80);
  testenv::xClick(first.x, first.y);
  ASSERT_TRUE(x->pumpUntil([&] { return env->pointsCopy().size() == 1; }, 3000));
  EXPECT_EQ(env->pointsCopy(), (Points{{100.0 / 128, levelOf(60)}}));
  EXPECT_TRUE(x->pumpUntil([&] { return redAt(screenshot(), first); }, 3000)) << "not drawn";
  testenv::xClick(second.x, second.y);
  ASSERT_TRUE(x->pumpUntil([&] { return env->pointsCopy().size() == 2; }, 3000));
  // A drag moves the first: pressed on it, one small motion arms the drag, the next moves it.
  ASSERT_EQ(shell("xdotool mousemove --sync " + testenv::xAt(first.x, first.y) + " mousedown 1"), 0);
  ASSERT_TRUE(x->pumpUntil([&] { return view->HasCapture(); }, 3000));
  const wxPoint armed = screenOfGraph(view, 100, 63);
  ASSERT_EQ(shell("xdotool mousemove --sync " + testenv::xAt(armed.x, armed.y)), 0);
  ASSERT_TRUE(x->pumpUntil([&] { return (layer->getMouseState() & korvane::kTLDragging) != 0; }, 3000));
  const wxPoint moved = screenOfGraph(view, 200, 30);
  ASSERT_EQ(shell("xdotool mousemove --sync " + testenv::xAt(moved.x, moved.y)), 0);
  ASSERT_TRUE(x->pumpUntil([&] { return env->pointsCopy().count(200.0 / 128) == 1; }, 3000));
  ASSERT_EQ(shell("xdotool mouseup 1"), 0);
  ASSERT_TRUE(x->pumpUntil([&] { return !view->HasCapture(); }, 3000));
  EXPECT_EQ(env->pointsCopy(), (Points{{200.0 / 128, levelOf(30)}, {300.0 / 128, levelOf(80)}}));
  // The status line shows the point's values.
  char status[64];
  std::snprintf(status, sizeof status, "x: %f y: %f", 200.0 / 128, levelOf(30));
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), wxString(status).Left(31));

  // A third point; the moved one and the third selected (Control adds), then Delete.
  const wxPoint third = screenOfGraph(view, 400, 80);
  testenv::xClick(third.x, third.y);
  ASSERT_TRUE(x->pumpUntil([&] { return env->pointsCopy().size() == 3; }, 3000));
  testenv::xClick(moved.x, moved.y);
  ASSERT_TRUE(x->pumpUntil([&] { return layer->selection().size() == 1; }, 3000));
  shell("xdotool mousemove --sync " + testenv::xAt(third.x, third.y) + " keydown ctrl click 1 keyup ctrl");
  ASSERT_TRUE(x->pumpUntil([&] { return layer->selection().size() == 2; }, 3000));
  const std::string id = xWindowOf(frame);
  ASSERT_FALSE(id.empty()) << testenv::xVisibleTitles();
  ASSERT_TRUE(testenv::xFocus(id));
  testenv::xKeys("Delete");
  ASSERT_TRUE(x->pumpUntil([&] { return env->pointsCopy().size() == 1; }, 3000));
  EXPECT_EQ(env->pointsCopy(), (Points{{300.0 / 128, levelOf(80)}}));
  EXPECT_TRUE(layer->selection().empty());
}

TEST_F(EnvelopePanelWindowTest, RepositionPointMovesAPointButRefusesAnXAnotherPointHolds) {
  CurveViewFrame* frame = curveEditorWith({{1.0, 0.5}, {2.0, 0.5}});
  ASSERT_NE(frame, nullptr);
  CurveView* view = frame->curveView();
  TLLayerGraph* layer = view->curveLayer();
  // The values typed into the dialog's fields ("y" has the focus first), then Return, once it
  // shows on the screen.
  auto reposition = [&](double at, const std::string& xText, const std::string& yText) {
    const TLLayerGraph::Entry e = layer->entries().at(at);
    const wxPoint p = screenOf(view, e.column, e.row);
    bool typed = false;
    ModalDialogWatch<korvane::MultipleTextEntryDialog> watch(
        [&](korvane::MultipleTextEntryDialog& d) {
          if (typed || !d.IsShownOnScreen()) return;
          typed = true;
          EXPECT_EQ(d.GetTitle(), "Reposition Point");
          const std::string id = testenv::xWindowShown("^Reposition Point$", 3000);
          ASSERT_FALSE(id.empty()) << testenv::xVisibleTitles();
          ASSERT_TRUE(testenv::xFocus(id));
          testenv::xKeys("ctrl+a");
          testenv::xType(yText);
          testenv::xKeys("shift+Tab ctrl+a");
          testenv::xType(xText);
          testenv::xKeys("Return");
        });
    testenv::xDoubleClick(p.x, p.y);
    // The dialog has closed once the test's own loop runs again after the typing.
    EXPECT_TRUE(x->pumpUntil([&] { return typed && !modalDialogRunning(); }, 10000))
        << "no Reposition Point dialog";
  };
  // Typed onto the x of the other point: refused; both points stay, in the envelope and drawn.
  reposition(1.0, "2", "0.9");
  EXPECT_EQ(env->pointsCopy(), (Points{{1.0, 0.5}, {2.0, 0.5}}));
  EXPECT_EQ(layer->entries().size(), 2u);
  EXPECT_EQ(layer->entries().at(1.0).y, 0.5);
  // A free x: the other point moves there with the typed level (a double click far from the
  // last one, which the library would take for a third click).
  reposition(2.0, "2.5", "0.75");
  const Points now = env->pointsCopy();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now.count(1.0), 1u);
  EXPECT_EQ(now.count(2.0), 0u);
  EXPECT_DOUBLE_EQ(now.rbegin()->first, 2.5);
  EXPECT_DOUBLE_EQ(now.rbegin()->second, 0.75);
  EXPECT_EQ(layer->entries().count(now.rbegin()->first), 1u);
  EXPECT_EQ(layer->entries().size(), 2u);
}

TEST_F(EnvelopePanelWindowTest, ARecalledPresetShowsItsPointsInTheOpenCurveFrame) {
  env = place<Envelope>(0, 60, 0);
  env->addPoint(0.0, 0.0);
  env->addPoint(1.0, 1.0);
  env->executeCommand("ZIM_preset_slot_add", "");
  env->executeCommand("ZIM_preset_slot_add", "");
  ASSERT_EQ(env->getPresets().size(), 2u);
  env->deletePoint(1.0);
  env->addPoint(0.5, 0.25);
  open();
  panel = openEnvelopePanel(env);
  ASSERT_NE(panel, nullptr);
  CurveViewFrame* frame = editEnvelope(panel);
  ASSERT_NE(frame, nullptr);
  TLLayerGraph* layer = frame->curveView()->curveLayer();
  ASSERT_EQ(layer->entries().count(0.5), 1u);
  korvane::Parameter* number = env->getParameter(korvane::kParamPresetNumber);
  env->setParameterInt(number, 0);
  env->fireParameterUpdate(number, true);
  EXPECT_TRUE(x->pumpUntil(
      [&] { return layer->entries().count(1.0) == 1 && layer->entries().count(0.5) == 0; }, 5000));
  EXPECT_EQ(layer->entries().size(), 2u);
}

}  // namespace
}  // namespace apptest
