// The curve editor of a drawn envelope with 1,000 points inside a real window: one redraw of the
// view while a point is dragged (the move through the envelope's store, then the repaint of the
// grid, the points and the curve), target under 4 ms. Needs an X display (DISPLAY).

#include <benchmark/benchmark.h>
#include <wx/app.h>

#include <cmath>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "bench/gui_bench_support.h"
#include "model/zimble_context.h"
#include "modules/envelopes/graphical_envelope.h"
#include "widgets/curve_view.h"

namespace korvane {
namespace {

// The panel's part for the curve frame: the envelope's points, no idle list.
class BenchCurveSource : public CurveEditorSource {
 public:
  explicit BenchCurveSource(Envelope& envelope) : envelope_(envelope) {}
  CurveDB* curveDB() override { return &envelope_; }
  ZimbleContext* moduleContext() override { return nullptr; }
  void curveFrameClosed() override {}

 private:
  Envelope& envelope_;
};

void BM_EnvelopeCurveRedrawDuringADrag1000Points(benchmark::State& state) {
  if (!bench::startWxOnDisplay("envelope_curve_bench")) {
    state.SkipWithError("no X display (set DISPLAY)");
    return;
  }
  bench::usePrivateSettings();
  bench::useDefaultSkin();
  Envelope envelope(0);
  // 1,000 points a column apart at the first scale: the view's 630 columns full of them, the
  // rest to its right.
  for (int i = 0; i < 1000; ++i) envelope.addPoint(i / 128.0, 0.5 + 0.45 * std::sin(i * 0.05));
  BenchCurveSource source(envelope);
  auto* frame = new CurveViewFrame(nullptr, &source, wxPoint(0, 0), wxSize(640, 273));
  frame->Show(true);
  for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
  CurveView* view = frame->curveView();
  TLLayerGraph* layer = view->curveLayer();
  view->Refresh(false);
  view->Update();
  // A press on the 100th point, one arming motion, then moves up and down by a row.
  const TLLayerGraph::Entry e = layer->entries().at(99 / 128.0);
  const int x = int(e.column) + TLLayerGraph::kLeft, y = int(e.row) + TLLayerGraph::kTop;
  layer->mouseDown(x, y);
  layer->setMouseState(kTLLeftPressed);
  layer->mouseMovedTo(x, y + 2);
  layer->setMouseState(kTLMotion | kTLDragging | kTLLeftPressed);
  int step = 0;
  bench::PaintCount painted(view);
  for (auto _ : state) {
    layer->mouseMovedTo(x, y + 3 + (step++ % 2) * 3);
    view->Refresh(false);
    view->Update();
  }
  layer->mouseUp(x, y);
  state.counters["paints_per_iteration"] = painted.per(int64_t(state.iterations()));
  state.SetLabel("ms per drag step and redraw, " + std::to_string(layer->pointCount()) +
                 " of 1000 points in view");
  frame->Destroy();
  for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
}
BENCHMARK(BM_EnvelopeCurveRedrawDuringADrag1000Points)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
