// The drawn-curve spectral modules' panels as the shell installs them, on a real main window and
// board under the private X server: a double-click on each kind's body opens its own panel in
// the frame titled with its name; a Spectral Graph whose lower half of bins is at 0 dB draws on
// the plot's top line there and on its bottom line above; a drag across the canvas writes the
// bins under it and no other at every FFT size the preferences offer; "All to max", "All to min"
// and "Inverse" through the mouse; the file row follows the pool's phase-vocoder files; the
// analyser fed a 1 kHz sine peaks at the x of 1 kHz, its "Freeze" keeps the curves and a second
// click resumes the polling; a frozen spectrum dropped onto a Spectral Graph copies the curve;
// Magnitude EQ's result curve is the measured input with the gain drawn.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editors/gui_container_frame.h"
#include "editors/spectral_canvas.h"
#include "editors/spectral_panels.h"
#include "module_panels_window_fixture.h"
#include "sine_source.h"
#include "model/dsp_info.h"
#include "model/records.h"
#include "model/zimble.h"
#include "modules/audio/dummy_modules.h"
#include "modules/audio/fft_modules.h"
#include "modules/spectral/spectral_bin_delay.h"
#include "modules/spectral/spectral_graph.h"
#include "modules/spectral/spectral_freeze.h"
#include "modules/spectral/spectral_graph_analyzer.h"
#include "media/media_pool.h"
#include "widgets/parameter_widgets.h"
#include "tests/support/xdotool_drag.h"
#include "widgets/k_buttons.h"

namespace apptest {
namespace {

using korvane::BaseSpectralCanvas;
using korvane::GUIContainerFrame;
using korvane::SpectralDisplayGraphGUI;
using korvane::SpectralEditorGraphGUI;
using korvane::SpectralGraph;
using korvane::SpectralGraphAnalyzer;
using korvane::SpectralGraphGUI;
using korvane::SpectralUsingGraph;
using korvane::Zimble;

// A screenshot of the root window.
struct Shot {
  wxImage image;
  // Whether the pixel differs clearly from the reference colour.
  bool differs(const wxPoint& at, const wxColour& from) const {
    if (at.x < 0 || at.y < 0 || at.x >= image.GetWidth() || at.y >= image.GetHeight()) return false;
    const int d = std::abs(image.GetRed(at.x, at.y) - from.Red()) +
                  std::abs(image.GetGreen(at.x, at.y) - from.Green()) +
                  std::abs(image.GetBlue(at.x, at.y) - from.Blue());
    return d > 90;
  }
};

class SpectralPanelsWindowTest : public ModulePanelsWindowFixture {
 protected:
  void SetUp() override {
    ModulePanelsWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (!toolsPresent({"xdotool", "import"})) return;
  }
  void TearDown() override {
    for (auto& m : loose) {
      if (m->getEditorFrame() != nullptr) m->getEditorFrame()->show(false);
    }
    loose.clear();
    ModulePanelsWindowFixture::TearDown();
  }

  // The canvas painted now, then the screen.
  Shot shoot(BaseSpectralCanvas* canvas) {
    return Shot{shootScreen(canvas, "spectral_panels_shot.png")};
  }

  // The rows of the plot (inclusive of its top and bottom lines) whose pixel differs from the
  // background at the unscrolled x.
  std::vector<int> curveRows(const Shot& s, BaseSpectralCanvas* canvas, int ux) {
    std::vector<int> rows;
    const wxColour bg = canvas->GetBackgroundColour();
    for (int y = BaseSpectralCanvas::kPlotTop - 1;
         y <= BaseSpectralCanvas::kPlotTop + canvas->getPlotHeight() + 1; ++y) {
      if (s.differs(screenOf(canvas, ux, y), bg)) rows.push_back(y);
    }
    return rows;
  }

  // A left-button drag through the points: pressed at the first, then one motion at a time,
  // each waited for until the canvas took it.
  void drag(BaseSpectralCanvas* canvas, const std::vector<wxPoint>& unscrolled) {
    auto at = [&](const wxPoint& u) {
      const wxPoint p = screenOf(canvas, u.x, u.y);
      return std::to_string(p.x) + " " + std::to_string(p.y);
    };
    ASSERT_EQ(shell("xdotool mousemove --sync " + at(unscrolled.front()) + " mousedown 1"), 0);
    ASSERT_TRUE(x->pumpUntil([&] { return canvas->HasCapture(); }, 3000)) << "the press";
    for (size_t i = 1; i < unscrolled.size(); ++i) {
      ASSERT_EQ(shell("xdotool mousemove --sync " + at(unscrolled[i])), 0);
      ASSERT_TRUE(x->pumpUntil([&] { return canvas->getLastDragX() == unscrolled[i].x; }, 3000))
          << "motion to " << unscrolled[i].x << "," << unscrolled[i].y;
    }
    ASSERT_EQ(shell("xdotool mouseup 1"), 0);
    ASSERT_TRUE(x->pumpUntil([&] { return !canvas->HasCapture(); }, 3000)) << "the release";
  }

  // A click on a module-row button of the frame.
  void clickRowButton(GUIContainerFrame* f, int id) {
    wxWindow* button = f->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    const wxPoint p = button->ClientToScreen(wxPoint(button->GetSize().x / 2, button->GetSize().y / 2));
    // No --sync: the pointer may already be there (a second click), and the motion and the
    // press reach the server in order.
    ASSERT_EQ(shell("xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) +
                    " click 1"),
              0);
  }

  std::vector<std::unique_ptr<Zimble>> loose;
};

TEST_F(SpectralPanelsWindowTest, DoubleClickOpensEachKindsOwnPanelInItsNamedFrame) {
  SpectralGraph* graph = place<SpectralGraph>(0, 60);
  auto* delay = place<korvane::SpectralBinDelay>(250, 60, true);
  SpectralGraphAnalyzer* analyser = place<SpectralGraphAnalyzer>(0, 200, 1);
  auto* eq = place<korvane::SpectralGraphEditor>(250, 200);
  open();
  SpectralGraphGUI* g = doubleClickOpens<SpectralGraphGUI>(graph);
  ASSERT_NE(g, nullptr) << "no curve panel for Spectral Graph";
  EXPECT_EQ(editorFrameOf(graph)->GetTitle(), "Spectral Graph");
  EXPECT_NE(g->getFileChoice(), nullptr);
  EXPECT_EQ(g->getCanvas()->getScaleMode(), 1);
  hideEditorOf(graph);  // the board under it again
  SpectralGraphGUI* d = doubleClickOpens<SpectralGraphGUI>(delay);
  ASSERT_NE(d, nullptr) << "no curve panel for Bin Delay";
  EXPECT_EQ(editorFrameOf(delay)->GetTitle(), "Bin Delay");
  EXPECT_EQ(d->getFileChoice(), nullptr);  // no file row
  EXPECT_EQ(d->getCanvas()->getScaleMode(), 0);
  hideEditorOf(delay);
  SpectralDisplayGraphGUI* a = doubleClickOpens<SpectralDisplayGraphGUI>(analyser);
  ASSERT_NE(a, nullptr) << "no display panel for the analyser";
  EXPECT_EQ(editorFrameOf(analyser)->GetTitle(), "Spectral Graph Analyzer");
  EXPECT_NE(a->getFreezeButton(), nullptr);
  hideEditorOf(analyser);
  SpectralEditorGraphGUI* e = doubleClickOpens<SpectralEditorGraphGUI>(eq);
  ASSERT_NE(e, nullptr) << "no editor panel for Magnitude EQ";
  EXPECT_EQ(editorFrameOf(eq)->GetTitle(), "Magnitude EQ");
}

TEST_F(SpectralPanelsWindowTest, LowerHalfAt0dBDrawsOnTheTopLineThereAndOnTheBottomLineAbove) {
  SpectralGraph* graph = place<SpectralGraph>(0, 60);
  const int bins = graph->binCount();
  ASSERT_GE(bins, 128);
  for (int j = 0; j < bins / 2; ++j) graph->setBinValue(j, 1.0f);
  open();
  SpectralGraphGUI* panel = doubleClickOpens<SpectralGraphGUI>(graph);
  ASSERT_NE(panel, nullptr);
  korvane::GraphCanvas* canvas = panel->getCanvas();
  const int top = BaseSpectralCanvas::kPlotTop;
  const int bottom = top + canvas->getPlotHeight();
  auto check = [&](int p, int expectedRow) {
    SCOPED_TRACE("position " + std::to_string(p) + " bin " + std::to_string(canvas->positionToBin(p)));
    const std::vector<int> rows = curveRows(shoot(canvas), canvas, canvas->positionX(p));
    ASSERT_FALSE(rows.empty()) << "no curve drawn";
    for (int r : rows) EXPECT_LE(std::abs(r - expectedRow), 1) << r;
  };
  // Positions of bins well below and well above the middle bin.
  auto firstPositionOf = [&](int bin) {
    int p = 0;
    while (p < bins - 1 && canvas->positionToBin(p) < bin) ++p;
    return p;
  };
  for (int p : {3, 40, firstPositionOf(bins / 4)}) check(p, top);
  canvas->Scroll(canvas->GetVirtualSize().x / 10, 0);  // the right end in view
  for (int p : {firstPositionOf(bins * 3 / 4), bins - 2}) check(p, bottom);
}

// The last frequency label (the Nyquist frequency, centred on the plot's right end) lies inside
// the canvas's scroll area: scrolled to the right end, it shows whole.
TEST_F(SpectralPanelsWindowTest, TheLastFrequencyLabelLiesInsideTheScrollArea) {
  SpectralGraph* graph = place<SpectralGraph>(0, 60);
  open();
  SpectralGraphGUI* panel = doubleClickOpens<SpectralGraphGUI>(graph);
  ASSERT_NE(panel, nullptr);
  korvane::GraphCanvas* canvas = panel->getCanvas();
  shoot(canvas);  // painted once: the margin is the font's
  EXPECT_LE(canvas->lastLabelRight(), canvas->GetVirtualSize().x)
      << "plot " << canvas->getPlotWidth() << " wide, margin " << canvas->getLeftMargin()
      << ", the window " << canvas->GetClientSize().x << " wide";
}

TEST_F(SpectralPanelsWindowTest, ADragWritesTheBinsUnderItAndNoOtherAtEveryOfferedFFTSize) {
  open();
  for (int fft : {32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384}) {
    SCOPED_TRACE(fft);
    auto dsp = std::make_unique<korvane::DSPInfo>(44100, 32, fft, 2, 0, false);
    auto graph = std::make_unique<SpectralGraph>();
    ASSERT_TRUE(graph->init(instance.get(), dsp.get()));
    const int bins = graph->binCount();
    ASSERT_EQ(bins, fft / 2);
    graph->openGUI(window);
    ASSERT_TRUE(x->pumpUntil([&] { return editorFrameOf(graph.get()) != nullptr && editorFrameOf(graph.get())->IsShownOnScreen(); }, 3000));
    SpectralGraphGUI* panel = editorPanelOf<SpectralGraphGUI>(graph.get());
    ASSERT_NE(panel, nullptr);
    korvane::GraphCanvas* canvas = panel->getCanvas();
    shoot(canvas);  // painted once: the margin is the font's
    const int lm = canvas->getLeftMargin();
    const int width = canvas->GetClientSize().x;
    const int lastX = std::min(width - 4, lm + canvas->getPlotWidth() - 1);
    std::vector<wxPoint> path;
    for (int px = lm + 1; px < lastX; px += 7) path.push_back(wxPoint(px, 40));
    path.push_back(wxPoint(lastX, 40));
    const float expected = float(std::pow(10.0, -5.0 * 20 / canvas->getPlotHeight()));
    auto binUnder = [&](const wxPoint& u) { return canvas->positionToBin(canvas->xToPosition(u.x)); };
    ASSERT_NO_FATAL_FAILURE(drag(canvas, path));
    // The press starts no edit: the first motion writes the first bin.
    const int first = binUnder(path[1]);
    const int last = binUnder(path.back());
    for (int j = 0; j < bins; ++j) {
      if (j >= first && j <= last)
        ASSERT_NEAR(graph->binValue(j), expected, 1e-5) << "bin " << j;
      else
        ASSERT_EQ(graph->binValue(j), 0.0f) << "bin " << j;
    }
    if (bins <= 64) { EXPECT_EQ(last, bins - 1); }  // the whole axis is in view
    graph.reset();
  }
}

TEST_F(SpectralPanelsWindowTest, AllToMaxAllToMinAndInverseThroughTheModuleRow) {
  auto* delay = place<korvane::SpectralBinDelay>(0, 60, true);
  SpectralGraph* graph = place<SpectralGraph>(250, 60);
  open();
  SpectralGraphGUI* d = doubleClickOpens<SpectralGraphGUI>(delay);
  ASSERT_NE(d, nullptr);
  const int bins = delay->binCount();
  auto everyBin = [&](SpectralUsingGraph* m, float v) {
    for (int j = 0; j < m->binCount(); ++j)
      if (std::abs(m->binValue(j) - v) > v * 1e-5f + 1e-9f) return false;
    return true;
  };
  clickRowButton(editorFrameOf(delay), d->firstControlId() + 1);
  EXPECT_TRUE(x->pumpUntil([&] { return everyBin(delay, 5000.0f); }, 3000)) << "All to max";
  delay->setBinValue(3, 1000.0f);
  clickRowButton(editorFrameOf(delay), d->firstControlId() + 2);
  EXPECT_TRUE(x->pumpUntil([&] { return delay->binValue(3) == 4000.0f; }, 3000)) << "Inverse";
  EXPECT_EQ(delay->binValue(bins - 1), 0.0f);
  clickRowButton(editorFrameOf(delay), d->firstControlId());
  EXPECT_TRUE(x->pumpUntil([&] { return everyBin(delay, 0.0f); }, 3000)) << "All to min";
  hideEditorOf(delay);

  // Decibel inverse twice: 0 goes to 0 dB and back to -100 dB, 0.1 comes back.
  SpectralGraphGUI* g = doubleClickOpens<SpectralGraphGUI>(graph);
  ASSERT_NE(g, nullptr);
  graph->setBinValue(5, 0.1f);
  clickRowButton(editorFrameOf(graph), g->firstControlId() + 2);
  ASSERT_TRUE(x->pumpUntil([&] { return graph->binValue(0) == 1.0f; }, 3000));
  EXPECT_NEAR(graph->binValue(5), 1e-4f, 1e-9f);
  clickRowButton(editorFrameOf(graph), g->firstControlId() + 2);
  ASSERT_TRUE(x->pumpUntil([&] { return graph->binValue(0) < 1.0f; }, 3000));
  EXPECT_NEAR(graph->binValue(0), 1e-5f, 1e-10f);
  EXPECT_NEAR(graph->binValue(5), 0.1f, 1e-6f);
}

TEST_F(SpectralPanelsWindowTest, TheFileRowFollowsThePoolsPhaseVocoderFiles) {
  SpectralGraph* graph = place<SpectralGraph>(0, 60);
  open();
  SpectralGraphGUI* panel = doubleClickOpens<SpectralGraphGUI>(graph);
  ASSERT_NE(panel, nullptr);
  korvane::Choice* choice = panel->getFileChoice();
  ASSERT_NE(choice, nullptr);
  const unsigned before = choice->GetCount();
  // Two files written by a Spectral Freeze, loaded into the pool, then one unloaded.
  korvane::SpectralFreeze freeze;
  ASSERT_TRUE(freeze.init(instance.get(), instance->getDSPInfo()));
  const std::string folder = ::testing::TempDir();
  const std::string first = freeze.writeFrozenFrames(folder + "panel_first.pv");
  const std::string second = freeze.writeFrozenFrames(folder + "panel_second.pv");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  korvane::MediaPool* pool = korvane::MediaPool::instance();
  ASSERT_EQ(pool->load(first), korvane::MediaPool::kLoaded);
  ASSERT_EQ(pool->load(second), korvane::MediaPool::kLoaded);
  ASSERT_EQ(choice->GetCount(), before + 2);
  EXPECT_EQ(choice->GetString(before), "panel_first.pv");
  EXPECT_EQ(choice->GetString(before + 1), "panel_second.pv");
  pool->unload(first);
  ASSERT_EQ(choice->GetCount(), before + 1);
  EXPECT_EQ(choice->FindString("panel_first.pv"), wxNOT_FOUND);
  EXPECT_NE(choice->FindString("panel_second.pv"), wxNOT_FOUND);
  pool->unload(second);
  std::remove(first.c_str());
  std::remove(second.c_str());
}

// Sine -> FFT -> the magnitude module -> iFFT -> terminal, so each cycle pulls the module.
template <class Module>
class ChainPlaying : public SpectralPanelsWindowTest {
 protected:
  template <class... A>
  void chain(A&&... args) {
    auto* sine = place<SineSource>(0, 60, 0.5, 1000.0, std::string("test.SpectralSine"));
    auto* fft = place<korvane::FFT>(120, 60);
    module = place<Module>(240, 60, std::forward<A>(args)...);
    auto* ifft = place<korvane::iFFT>(0, 200);
    auto* sink = place<korvane::AudioDummy>(120, 200, 1, true);
    auto link = [&](Zimble* a, int out, Zimble* b, int in) {
      ASSERT_TRUE(group->linkZimbles(korvane::ZimbleLink(a->getUID(), out, b->getUID(), in), true))
          << a->getName() << " " << out << " -> " << b->getName() << " " << in;
    };
    link(sine, 0, fft, 0);
    link(fft, 1, module, 0);
    link(fft, 0, ifft, 0);
    link(module, 0, ifft, 1);
    link(ifft, 0, sink, 0);
  }
  // The main window open and playing.
  void play() {
    open();
    window->togglePlay(false, false);
    ASSERT_TRUE(korvane::DeviceManager::instance()->isPlaying(instance.get(), true));
  }
  Module* module = nullptr;
};

class AnalyserPlaying : public ChainPlaying<SpectralGraphAnalyzer> {
 protected:
  void SetUp() override {
    ChainPlaying::SetUp();
    if (IsSkipped()) return;
    chain(1);
    analyser = module;
  }
  SpectralGraphAnalyzer* analyser = nullptr;
};

class EqPlaying : public ChainPlaying<korvane::SpectralGraphEditor> {
 protected:
  void SetUp() override {
    ChainPlaying::SetUp();
    if (IsSkipped()) return;
    chain();
  }
};

// At 0 dB everywhere the result curve is the measured input; "All to min" puts the gain and the
// result on the bottom line while the input stays.
TEST_F(EqPlaying, TheResultIsTheInputTimesTheGainDrawnThroughTheModuleRow) {
  ASSERT_NO_FATAL_FAILURE(play());
  SpectralEditorGraphGUI* panel = doubleClickOpens<SpectralEditorGraphGUI>(module);
  ASSERT_NE(panel, nullptr);
  korvane::EditorGraphCanvas* canvas = panel->getCanvas();
  const int bins = module->binCount();
  const double width = instance->getDSPInfo()->sampleRate / instance->getDSPInfo()->fftSize;
  const int peak = int(std::lround(1000.0 / width));
  const float bottom = float(BaseSpectralCanvas::kPlotTop + BaseSpectralCanvas::kReferenceHeight);
  clickRowButton(editorFrameOf(module), panel->firstControlId() + 1);  // "All to max"
  ASSERT_TRUE(x->pumpUntil([&] { return module->binValue(0) == 1.0f && canvas->curve(1)[peak] < bottom - 40; }, 5000));
  for (int b = 0; b < bins; ++b) ASSERT_EQ(canvas->curve(2)[b], canvas->curve(1)[b]) << b;
  clickRowButton(editorFrameOf(module), panel->firstControlId());  // "All to min"
  ASSERT_TRUE(x->pumpUntil([&] { return module->binValue(peak) == 0.0f; }, 5000));
  ASSERT_TRUE(x->pumpUntil([&] { return canvas->curve(1)[peak] < bottom - 40; }, 5000));
  for (int b = 0; b < bins; ++b) {
    ASSERT_EQ(canvas->curve(0)[b], bottom) << b;
    ASSERT_EQ(canvas->curve(2)[b], bottom) << b;
  }
}

TEST_F(AnalyserPlaying, TheSinePeaksAtTheXOf1kHzAndFreezeKeepsTheCurvesUntilASecondClick) {
  ASSERT_NO_FATAL_FAILURE(play());
  SpectralDisplayGraphGUI* panel = doubleClickOpens<SpectralDisplayGraphGUI>(analyser);
  ASSERT_NE(panel, nullptr);
  korvane::DisplayGraphCanvas* canvas = panel->getCanvas();
  const int bins = analyser->binCount();
  const double width = instance->getDSPInfo()->sampleRate / instance->getDSPInfo()->fftSize;
  const int peakBin = int(std::lround(1000.0 / width));
  // The polls bring the peak in.
  ASSERT_TRUE(x->pumpUntil(
      [&] { return canvas->curve(0)[peakBin] < BaseSpectralCanvas::kPlotTop + 60; }, 5000));

  // Input 0 drawn red (its colour menu), then on the screen: the highest curve pixel lies over the positions of the 1 kHz bin.
  panel->chooseColour(SpectralDisplayGraphGUI::kColourMenuBase + 3);
  EXPECT_TRUE(panel->colourMenu(0)->IsChecked(SpectralDisplayGraphGUI::kColourMenuBase + 3));
  EXPECT_FALSE(panel->colourMenu(0)->IsChecked(SpectralDisplayGraphGUI::kColourMenuBase));
  const Shot s = shoot(canvas);
  int bestX = -1, bestRow = BaseSpectralCanvas::kPlotTop + canvas->getPlotHeight();
  const wxColour bg = canvas->GetBackgroundColour();
  for (int p = 0; p < bins; ++p) {
    const int ux = canvas->positionX(p);
    if (ux < canvas->getLeftMargin() + 3) continue;  // the value labels end at the margin
    if (canvas->CalcScrolledPosition(wxPoint(ux, 0)).x >= canvas->GetClientSize().x) break;
    for (int y = BaseSpectralCanvas::kPlotTop; y < bestRow; ++y) {
      if (s.differs(screenOf(canvas, ux, y), bg)) {
        bestRow = y;
        bestX = ux;
        break;
      }
    }
  }
  ASSERT_GE(bestX, 0) << "no curve on the screen";
  EXPECT_LE(std::abs(canvas->positionToBin(canvas->xToPosition(bestX)) - peakBin), 1)
      << "peak drawn at x " << bestX;

  // Freeze: the analyser holds, the canvas keeps its curve while the sine goes on.
  GUIContainerFrame* f = editorFrameOf(analyser);
  clickRowButton(f, panel->firstControlId());
  ASSERT_TRUE(x->pumpUntil([&] { return panel->isFrozen(); }, 3000));
  EXPECT_TRUE(analyser->isHolding());
  const std::vector<float> frozen(canvas->curve(0), canvas->curve(0) + bins);
  analyser->clearCurves();  // a frozen analyser keeps its curves
  EXPECT_GT(analyser->binValue(peakBin), 0.01f);
  x->pump(400);
  EXPECT_EQ(std::vector<float>(canvas->curve(0), canvas->curve(0) + bins), frozen);

  // The frozen spectrum dragged onto a Spectral Graph's panel copies it bin for bin.
  auto* graph = place<SpectralGraph>(240, 200);
  graph->openGUI(window);
  ASSERT_TRUE(x->pumpUntil([&] { return editorPanelOf<SpectralGraphGUI>(graph) != nullptr; }, 3000));
  SpectralGraphGUI* target = editorPanelOf<SpectralGraphGUI>(graph);
  GUIContainerFrame* targetFrame = editorFrameOf(graph);
  targetFrame->Move(f->GetPosition().x + f->GetSize().x + 10, f->GetPosition().y);
  ASSERT_TRUE(x->pumpUntil([&] { return targetFrame->IsShownOnScreen(); }, 3000));
  x->pumpUntil([] { return !wxTheApp->Pending(); }, 500);
  auto copied = [&] {
    for (int j = 0; j < bins; ++j)
      if (std::abs(graph->binValue(j) - analyser->binValue(j)) > 1e-6f) return false;
    return true;
  };
  ASSERT_FALSE(copied());
  const wxPoint from = canvas->ClientToScreen(wxPoint(canvas->getLeftMargin() + 40, 100));
  const wxPoint to = target->getCanvas()->ClientToScreen(wxPoint(200, 120));
  bool started = false;
  const testenv::XdotoolDrag dragged = testenv::dragWithXdotool(
      from, to,
      [&] { return started = started || canvas->isDraggingOut() || copied(); },
      [&] { return canvas->isDraggingOut(); }, copied,
      [&](const std::function<bool()>& c, int ms) { return x->pumpUntil(c, ms); });
  EXPECT_TRUE(dragged.pressed) << "the press started no drag";
  EXPECT_TRUE(dragged.done) << "the drop copied nothing";
  // The drop target as the panels install it, given texts the drag does not make: too many
  // values, a damaged piece, no separator.
  auto* drop = dynamic_cast<korvane::GraphDropTarget*>(target->GetDropTarget());
  ASSERT_NE(drop, nullptr);
  std::string tooMany;
  for (int j = 0; j < bins + 10; ++j) tooMany += "0.5;";
  EXPECT_TRUE(drop->OnDropText(0, 0, tooMany));
  EXPECT_FLOAT_EQ(graph->binValue(bins - 1), 0.5f);
  EXPECT_TRUE(drop->OnDropText(0, 0, "1;x;3"));
  EXPECT_FLOAT_EQ(graph->binValue(0), 1.0f);
  EXPECT_FLOAT_EQ(graph->binValue(1), 0.0f);
  EXPECT_FLOAT_EQ(graph->binValue(2), 0.5f);
  EXPECT_FALSE(drop->OnDropText(0, 0, "0.25"));
  EXPECT_FLOAT_EQ(graph->binValue(0), 1.0f);

  // A second click resumes the polling.
  clickRowButton(f, panel->firstControlId());
  ASSERT_TRUE(x->pumpUntil([&] { return !panel->isFrozen(); }, 3000));
  EXPECT_FALSE(analyser->isHolding());
  EXPECT_TRUE(x->pumpUntil([&] { return analyser->curvesCleared() || analyser->binValue(0) == 0.0f; }, 3000));
}

}  // namespace
}  // namespace apptest
