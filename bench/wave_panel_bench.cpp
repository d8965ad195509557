// The waveform panel of the audio buffer modules over a 10-minute stereo file (44.1 kHz, 26.46
// million frames a channel) zoomed out until the whole file fits its 500-pixel width: one full
// repaint of both bands from the shared peak summaries (target under 8 ms). Needs an X display
// (DISPLAY).

#include <benchmark/benchmark.h>
#include <wx/frame.h>

#include <memory>

#include "bench/bench_support.h"
#include "bench/gui_bench_support.h"
#include "bench/ten_minute_wav.h"
#include "editors/wave_panels.h"
#include "media/kx_audio_file.h"
#include "widgets/tl_layer_wave.h"

namespace korvane {
namespace {

void BM_WavePanelRepaintTenMinuteStereoZoomedOut(benchmark::State& state) {
  if (!bench::startWxOnDisplay("wave_panel_bench")) {
    state.SkipWithError("no X display (set DISPLAY)");
    return;
  }
  bench::usePrivateSettings();
  bench::useDefaultSkin();
  bench::TenMinuteStereoWav wav("wave_panel_bench");
  auto file = std::make_unique<KxAudioFile>(wav.path);
  if (!file->open() || file->loadIntoRam() != 0) {
    state.SkipWithError("the 10-minute file did not load");
    return;
  }
  auto* window = new wxFrame(nullptr, wxID_ANY, "wave", wxPoint(0, 0), wxSize(520, 300));
  auto* panel = new WaveViewContained(window, file.get(), nullptr, nullptr, nullptr);
  panel->SetSize(window->GetClientSize());
  TLLayerWave* layer = panel->getLayer();
  while (layer->contentWidth() > 490 && layer->framesPerPixel() < TLLayerWave::kMaxFramesPerPixel)
    layer->zoomOut();
  window->Show(true);
  for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
  bench::PaintCount painted(panel);
  for (auto _ : state) {
    panel->Refresh(false);
    panel->Update();
  }
  state.counters["frames_per_pixel"] = layer->framesPerPixel();
  state.counters["paints_per_iteration"] = painted.per(int64_t(state.iterations()));
  state.SetLabel("ms per full repaint");
  window->Destroy();
  for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
}
BENCHMARK(BM_WavePanelRepaintTenMinuteStereoZoomedOut)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
