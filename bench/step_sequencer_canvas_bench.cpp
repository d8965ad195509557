// The step sequencer's piano roll in a real window, its sequence full of notes (a long note on
// every other row, one-step notes between): one full repaint of the 32 x 128 roll into its back
// buffer and onto the window (target under 8 ms), and one edit with its strip repaint of five
// rows (a note drawn, then erased, in turn; target under 1 ms). Needs an X display (DISPLAY).

#include <benchmark/benchmark.h>
#include <wx/dcclient.h>
#include <wx/frame.h>

#include "bench/bench_support.h"
#include "bench/gui_bench_support.h"
#include "editors/step_sequencer_canvas.h"
#include "model/dsp_info.h"
#include "model/zimble_context.h"
#include "modules/midigen/midi_step_sequencer.h"
#include "runtime/static_tables.h"

namespace korvane {
namespace {

struct RollWindow {
  explicit RollWindow(benchmark::State& state) {
    if (!bench::startWxOnDisplay("step_sequencer_canvas_bench")) {
      state.SkipWithError("no X display (set DISPLAY)");
      return;
    }
    bench::usePrivateSettings();
    bench::useDefaultSkin();
    initStaticTables();
    if (!module.init(&context, &dsp)) {
      state.SkipWithError("no step sequencer");
      return;
    }
    for (int32_t note = 0; note < 128; ++note) {
      if (note % 2 == 0) {
        module.setStepValue(0, 2, note, uint8_t(40 + note % 80));
        for (int32_t t = 3; t < 12; ++t) module.setStepValue(0, t, note, uint8_t(-1));
        module.setStepValue(0, 12, note, uint8_t(-2));
      } else {
        for (int32_t t = 16; t < 32; t += 3) module.setStepValue(0, t, note, uint8_t(100));
      }
    }
    window = new wxFrame(nullptr, wxID_ANY, "roll", wxPoint(0, 0), wxSize(700, 900));
    canvas = new SequencerCanvas(&module, window);
    canvas->SetSize(window->GetClientSize());
    window->Show(true);
    for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
    ready = true;
  }
  ~RollWindow() {
    if (window == nullptr) return;
    window->Destroy();
    for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
  }
  DSPInfo dsp{44100, 256, 512, 2, 0, false};
  NullZimbleContext context;
  MIDIStepSequencer module;
  wxFrame* window = nullptr;
  SequencerCanvas* canvas = nullptr;
  bool ready = false;
};

void BM_StepSequencerCanvasFullRepaint(benchmark::State& state) {
  RollWindow roll(state);
  if (!roll.ready) return;
  // The paint handler's work, called directly: GTK paints a refreshed window only on its next
  // frame, so a refresh would time nothing.
  for (auto _ : state) {
    wxClientDC dc(roll.canvas);
    roll.canvas->DoPrepareDC(dc);
    roll.canvas->paintFull(dc);
  }
  state.SetLabel("ms per full repaint");
}
BENCHMARK(BM_StepSequencerCanvasFullRepaint)->Unit(benchmark::kMillisecond);

void BM_StepSequencerCanvasEditStrip(benchmark::State& state) {
  RollWindow roll(state);
  if (!roll.ready) return;
  const int h = roll.canvas->rowHeight();
  // An empty cell of row 20 (note 107, a one-step row), in the window's visible part.
  const wxPoint p(SequencerCanvas::kLeftMargin + 16 * 14 + 8, SequencerCanvas::kTopMargin + 20 * h + h / 2);
  bool draw = true;
  for (auto _ : state) {
    if (draw) {
      roll.canvas->pressLeft(p, p.y, false);
    } else {
      roll.canvas->pressMiddle(p, p.y);
    }
    roll.canvas->release();
    wxClientDC dc(roll.canvas);
    roll.canvas->DoPrepareDC(dc);
    roll.canvas->paintStrip(dc, roll.canvas->lastStrip());
    draw = !draw;
  }
  state.SetLabel("ms per edit and strip repaint");
}
BENCHMARK(BM_StepSequencerCanvasEditStrip)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
