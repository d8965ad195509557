// The Magnitude EQ's curve canvas at 8192 bins (FFT size 16384) inside a real window: one full
// repaint of the axes and its three curves (gain, measured input, result), each point set
// (target under 8 ms). Needs an X display (DISPLAY).

#include <benchmark/benchmark.h>
#include <wx/frame.h>

#include <cmath>
#include <memory>

#include "bench/bench_support.h"
#include "bench/gui_bench_support.h"
#include "editors/spectral_canvas.h"
#include "model/dsp_info.h"
#include "model/zimble_context.h"
#include "modules/spectral/spectral_graph_analyzer.h"

namespace korvane {
namespace {

void BM_SpectralCanvasRepaint8192BinsThreeCurves(benchmark::State& state) {
  if (!bench::startWxOnDisplay("spectral_canvas_bench")) {
    state.SkipWithError("no X display (set DISPLAY)");
    return;
  }
  bench::usePrivateSettings();
  bench::useDefaultSkin();
  DSPInfo dsp(44100, 256, 16384, 2, 0, false);
  NullZimbleContext context;
  SpectralGraphEditor eq;
  if (!eq.init(&context, &dsp) || eq.binCount() != 8192) {
    state.SkipWithError("no 8192-bin Magnitude EQ");
    return;
  }
  auto* window = new wxFrame(nullptr, wxID_ANY, "canvas", wxPoint(0, 0), wxSize(900, 400));
  auto* canvas = new EditorGraphCanvas(window, &eq);
  canvas->SetSize(window->GetClientSize());
  for (int32_t b = 0; b < 8192; ++b) {
    canvas->setCurveValue(b, 0.5 + 0.5 * std::sin(b * 0.01));
    canvas->setCurveValue(8192 + b, std::pow(10.0, -4.0 * b / 8192.0));
  }
  window->Show(true);
  for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
  bench::PaintCount painted(canvas);
  for (auto _ : state) {
    canvas->Refresh(true);
    canvas->Update();
  }
  state.counters["paints_per_iteration"] = painted.per(int64_t(state.iterations()));
  state.SetLabel("ms per full repaint");
  window->Destroy();
  for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
}
BENCHMARK(BM_SpectralCanvasRepaint8192BinsThreeCurves)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
