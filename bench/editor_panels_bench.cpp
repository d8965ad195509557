// The modules' own panels in a real window: one GUI idle refresh of the multi gain's panel with
// 32 strips while every meter has a new reading (the readings, LEDs, meters and dB texts, and
// the repaint of what changed), target under 2 ms; and a full redraw of the 64 x 64 routing
// matrix's panel, target under 8 ms. Needs an X display (DISPLAY).

#include <benchmark/benchmark.h>
#include <wx/frame.h>

#include <cmath>

#include "bench/bench_support.h"
#include "bench/gui_bench_support.h"
#include "editors/matrix_panels.h"
#include "editors/mixer_panel.h"
#include "engine/zimble_instance.h"
#include "model/dsp_info.h"
#include "modules/audio/mixer_straight_out.h"
#include "modules/utility/discrete_matrix.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "toolkit/view_container.h"

namespace korvane {
namespace {

constexpr uint32_t kBenchStrips = 32;

// 32 sines whose level changes from block to block, one per output.
class MovingSines : public Zimble {
 public:
  MovingSines() {
    setTypeId("bench.MovingSines");
    setPortCounts(PortKind::Sample, 0, kBenchStrips);
  }
  void process() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    const double level = 0.2 + 0.7 * (0.5 + 0.5 * std::sin(0.37 * double(block++)));
    for (uint32_t o = 0; o < kBenchStrips; ++o) {
      double* out = sampleOutput(o);
      for (uint32_t k = 0; k < n; ++k) out[k] = level * std::sin(0.01 * (k + n * block) * (o + 1));
    }
  }
  int64_t block = 0;
};

void BM_MixerPanel32StripsIdleRefresh(benchmark::State& state) {
  if (!bench::startWxOnDisplay("editor_panels_bench")) {
    state.SkipWithError("no X display (set DISPLAY)");
    return;
  }
  ZimbleInstance instance;
  ZimbleGroupPtr root = bench::startMainGroup(instance, 48000, 256);
  MovingSines source;
  source.init(&instance, instance.getDSPInfo());
  MixerStraightOut mixer(kBenchStrips);
  mixer.init(&instance, instance.getDSPInfo());
  for (uint32_t o = 0; o < kBenchStrips; ++o) bench::connect(source, o, mixer, o);
  mixer.setMetersForced(true);
  auto* top = new wxFrame(nullptr, wxID_ANY, "mixer panel bench");
  auto* panel = new MixerGUI(&mixer, top, kBenchStrips, kBenchStrips);
  top->SetClientSize(panel->GetSize());
  top->Show(true);
  for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
  wxWindow* host = VSTGUI::wxWindowOf(panel->getFrame());
  for (auto _ : state) {
    state.PauseTiming();
    source.process();
    mixer.process();
    state.ResumeTiming();
    panel->onGuiIdle(20);
    host->Update();
  }
  state.SetLabel("ms per idle refresh, 32 meters moving");
  top->Destroy();
  for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
  bench::closeMainGroup(instance, root);
}
BENCHMARK(BM_MixerPanel32StripsIdleRefresh)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_RoutingMatrixPanel64FullRedraw(benchmark::State& state) {
  if (!bench::startWxOnDisplay("editor_panels_bench")) {
    state.SkipWithError("no X display (set DISPLAY)");
    return;
  }
  DiscreteMatrix matrix(64);
  for (uint32_t i = 0; i < 64; ++i) matrix.getParameter(matrix.cellId(i, (i * 7) % 64))->setValue(true);
  auto* top = new wxFrame(nullptr, wxID_ANY, "routing matrix panel bench");
  auto* panel = new MatrixGUI2(&matrix, top);
  top->SetClientSize(panel->GetSize());
  top->Show(true);
  for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
  wxWindow* host = VSTGUI::wxWindowOf(panel->getFrame());
  for (auto _ : state) {
    panel->getFrame()->invalid();
    host->Update();
  }
  state.SetLabel("ms per full redraw of the 64 x 64 grid");
  top->Destroy();
  for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
}
BENCHMARK(BM_RoutingMatrixPanel64FullRedraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
