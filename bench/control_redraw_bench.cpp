// Redrawing a container of 200 knobs, 200 sliders and 100 text displays, built from records the
// style sheet fills, on a 1920 x 1080 offscreen frame: the whole frame, and one knob whose value
// changed (only its rectangle redrawn). Targets: under 8 ms and under 0.2 ms. Then the value
// texts of every kind: the counter "allocs" is the number of heap allocations per text, counted by
// the replaced global operator new; it must stay 0.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/allocation_counter.h"
#include "containers/cz01_text_display.h"
#include "controls/control_value_text.h"
#include "controls/cz01_knob.h"
#include "controls/cz03_slider.h"
#include "toolkit/frame.h"
#include "toolkit/offscreen_window.h"
#include "toolkit/view_container.h"
#include "widgets/ui_styles.h"

namespace {

using namespace VSTGUI;

constexpr const char* kBenchStyle = "Default";

// 500 cells of 76.8 x 54 (25 columns, 20 rows): two knobs, two sliders and one display in every
// five, in one container filling the frame.
// kinds: bit 0 knobs, bit 1 sliders, bit 2 displays (the other cells stay empty).
struct ControlScene {
  explicit ControlScene(int kinds = 7) {
    frame = new CFrame(CRect(0, 0, 1920, 1080), &parent);
    window = parent.lastWindow;
    frame->setBackgroundColor(CColor(236, 236, 236, 255));
    auto* container = new CViewContainer(CRect(0, 0, 1920, 1080), frame);
    container->setBackgroundColor(CColor(236, 236, 236, 255));
    frame->addView(container);
    const korvane::UIStyles styles("");
    const int columns = 25, rows = 20;
    const double cw = 1920.0 / columns, ch = 1080.0 / rows;
    for (int i = 0; i < columns * rows; ++i) {
      const double x = (i % columns) * cw, y = (i / columns) * ch;
      const double v = (i % 17) / 16.0;
      const int kind = i % 5 < 2 ? 0 : i % 5 < 4 ? 1 : 2;
      if (!(kinds & (1 << kind))) continue;
      switch (i % 5) {
        case 0:
        case 1: {
          CZ01KnobDesc d;
          styles.fillKnobStyle(d, kBenchStyle, 1, 1.0);
          const double side = ch - 4;
          d.viewRect = CRect(x + (cw - side) / 2, y + 2, x + (cw + side) / 2, y + 2 + side);
          d.drawTrack = d.drawValueArc = true;
          d.lineWidth = 3;
          d.unipolar = i % 5 == 0;
          d.textKind = i % 5 == 0 ? kTextKindGainDb : kTextKindPan;
          auto* knob = new CZ01Knob(d, nullptr, i);
          knob->setValue(v);
          container->addView(knob);
          knobs.push_back(knob);
          break;
        }
        case 2:
        case 3: {
          SliderDesc d;
          styles.fillSliderStyle(d, kBenchStyle, 1, 1.0);
          d.viewRect = CRect(x + 2, y + 8, x + cw - 2, y + ch - 8);
          d.trackRect = CRect(0, 0, cw - 4, 14);
          d.handleRect = CRect(0, 0, 8, 14);
          d.labelRect = CRect(0, 16, cw - 4, ch - 16);
          d.label = "Level";
          auto* slider = new CZ03Slider(d, nullptr, i);
          slider->setValue(v);
          container->addView(slider);
          break;
        }
        default: {
          TextDisplayDesc d;
          styles.fillTextDisplayStyle(d, kBenchStyle, 1, 1.0);
          d.viewRect = CRect(x + 2, y + 15, x + cw - 2, y + ch - 15);
          d.format = "%.2f Hz";
          d.initialValue = v;
          container->addView(new CZ01TextDisplay(d, nullptr, i));
          break;
        }
      }
    }
    redrawAll();  // fonts, device copies and shape masks made once
  }
  ~ControlScene() { frame->forget(); }
  void redrawAll() {
    frame->invalid();
    window->paintPending();
  }

  OffscreenParent parent;
  CFrame* frame = nullptr;
  OffscreenWindow* window = nullptr;
  std::vector<CZ01Knob*> knobs;
};

void BM_FullRedraw200Knobs200Sliders100Displays(benchmark::State& state) {
  ControlScene scene;
  for (auto _ : state) scene.redrawAll();
  state.SetLabel("ms per full 1920x1080 redraw (target < 8)");
}
BENCHMARK(BM_FullRedraw200Knobs200Sliders100Displays)->Unit(benchmark::kMillisecond);

// The same redraw with one kind of control only (1 knobs, 2 sliders, 4 displays, 0 none): where
// the time goes.
void BM_FullRedrawByKind(benchmark::State& state) {
  ControlScene scene(int(state.range(0)));
  for (auto _ : state) scene.redrawAll();
}
BENCHMARK(BM_FullRedrawByKind)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// One knob in the middle of the frame changes its value and only its rectangle is painted.
void BM_OneDirtyKnobRedraw(benchmark::State& state) {
  ControlScene scene;
  CZ01Knob* knob = scene.knobs[scene.knobs.size() / 2];
  scene.window->clearPending();
  knob->invalid();
  const std::vector<CRect>& pending = scene.window->pendingRects();
  if (pending.size() != 1 || pending[0].getWidth() > knob->getViewSize().getWidth() + 2) {
    state.SkipWithError("a knob's change invalidates more than its own rectangle");
    return;
  }
  scene.window->paintPending();
  bool up = false;
  for (auto _ : state) {
    up = !up;
    knob->setValue(up ? 0.75 : 0.25);
    knob->invalid();
    scene.window->paintPending();
  }
  state.SetLabel("ms per redraw of one knob (target < 0.2)");
}
BENCHMARK(BM_OneDirtyKnobRedraw)->Unit(benchmark::kMillisecond);

// formatControlValue for one kind over values that reach each of its branches.
void BM_FormatValueTextAllocations(benchmark::State& state) {
  const int32_t kind = static_cast<int32_t>(state.range(0));
  const double values[] = {0.0, 1e-7, 0.25, 0.5, 0.505, 0.75, 0.99999, 1.0, 2.0, 940.0, 1234.5};
  ControlValueText text;
  uint64_t texts = 0;
  const uint64_t unchecked = korvane::bench::countedAllocations();
  auto* probe = new double(1.0);
  benchmark::DoNotOptimize(probe);
  delete probe;
  if (korvane::bench::countedAllocations() == unchecked) {
    state.SkipWithError("allocations are not counted");
    return;
  }
  const uint64_t before = korvane::bench::countedAllocations();
  for (auto _ : state) {
    for (double v : values) {
      text[0] = '\0';
      formatControlValue(kind, textValueForKind(kind, v, 0.0, 1.0), text, "%.2f dB");
      benchmark::DoNotOptimize(text);
      ++texts;
    }
  }
  const uint64_t allocations = korvane::bench::countedAllocations() - before;
  state.counters["allocs"] = texts ? double(allocations) / double(texts) : 0.0;
  state.SetLabel("kind " + std::to_string(kind) + ", allocs per text (target 0)");
}
BENCHMARK(BM_FormatValueTextAllocations)->DenseRange(0, 9);

}  // namespace

BENCHMARK_MAIN();
