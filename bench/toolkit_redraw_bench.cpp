// Redrawing a container of 500 views (knobs, labels, bitmaps) on a
// 1920 x 1080 offscreen frame: a full redraw and a small invalid rectangle.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "toolkit/bitmap.h"
#include "toolkit/control.h"
#include "toolkit/draw_cache.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame.h"
#include "toolkit/offscreen_window.h"
#include "toolkit/text_label.h"

namespace {

using namespace VSTGUI;

// A knob as the program's knob control draws one: its SVG image turned to
// the value (the bitmap's rotation), and the value as an arc around it.
class BenchKnob : public CControl {
 public:
  // parts: bit 0 the turned image, bit 1 the value arc.
  BenchKnob(const CRect& r, CBitmap* image, int parts = 3)
      : CControl(r), knobImage(image), parts(parts) {
    image->remember();
  }
  ~BenchKnob() override { knobImage->forget(); }
  void draw(CDrawContext* context) override {
    const double side = std::min(size.getWidth(), size.getHeight());
    const CRect face(size.left + (size.getWidth() - side) / 2, size.top, 0, 0);
    if (parts & 1) {
      knobImage->rotation = -135 + 270 * value;
      knobImage->draw(context, CRect(face.left + 4, face.top + 4, face.left + 4 + knobImage->width,
                                     face.top + 4 + knobImage->height));
    }
    if (parts & 2) {
      CRect ring(face.left + 2, face.top + 2, face.left + side - 2, face.top + side - 2);
      context->setFrameColor(CColor(90, 160, 255, 255));
      context->setLineWidth(3);
      context->drawArc(ring, 225, float(225 - 270 * value), kDrawStroked);
    }
    setDirty(false);
  }

 private:
  CBitmap* knobImage;
  int parts;
};

// kinds: bit 0 knobs, bit 1 labels, bit 2 bitmaps; knobParts as BenchKnob's.
struct Scene {
  explicit Scene(int kinds = 7, int knobParts = 3) {
    char pattern[] = "/tmp/zimble_bench_XXXXXX";
    folder = mkdtemp(pattern);
    const std::string knobSvg = folder + "/knob.svg";
    std::ofstream(knobSvg) << "<svg xmlns='http://www.w3.org/2000/svg' width='42' height='42'>"
                              "<circle cx='21' cy='21' r='20' fill='#2a2a30' stroke='#c8c8d2'/>"
                              "<rect x='19.5' y='3' width='3' height='14' fill='#fff'/></svg>";
    const std::string svg = folder + "/icon.svg";
    std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='32'>"
                          "<rect x='1' y='1' width='46' height='30' rx='4' fill='#3a6' "
                          "stroke='#132' stroke-width='2'/><circle cx='24' cy='16' r='8' "
                          "fill='#fff'/></svg>";
    frame = new CFrame(CRect(0, 0, 1920, 1080), &parent);
    window = parent.lastWindow;
    frame->setBackgroundColor(CColor(30, 30, 34, 255));
    auto* bitmap = new CBitmap(svg.c_str());
    auto* knobImage = new CBitmap(knobSvg.c_str());
    const int columns = 25, rows = 20;  // 500 cells of 76 x 54
    const double cw = 1920.0 / columns, ch = 1080.0 / rows;
    for (int i = 0; i < columns * rows; ++i) {
      const double x = (i % columns) * cw, y = (i / columns) * ch;
      const CRect cell(x + 2, y + 2, x + cw - 2, y + ch - 2);
      if (!(kinds & (1 << (i % 3)))) continue;
      switch (i % 3) {
        case 0: {
          auto* knob = new BenchKnob(cell, knobImage, knobParts);
          knob->setValueSilently((i % 17) / 16.0);
          frame->addView(knob);
          break;
        }
        case 1: {
          auto* label = new CTextLabel(cell, ("Param " + std::to_string(i)).c_str());
          label->setBackColor(CColor(50, 50, 60, 255));
          label->setFrameColor(CColor(90, 90, 100, 255));
          frame->addView(label);
          break;
        }
        default: {
          auto* view = new CView(cell);
          view->setBackground(bitmap);
          frame->addView(view);
          break;
        }
      }
    }
    bitmap->forget();
    knobImage->forget();
    redrawAll();  // device copies and text formats made once
  }
  ~Scene() {
    frame->forget();
    std::filesystem::remove_all(folder);
  }
  void redrawAll() {
    frame->invalid();
    window->paintPending();
  }
  void redrawSmall() {
    frame->invalidRect(CRect(800, 500, 840, 540));
    window->paintPending();
  }
  std::string folder;
  OffscreenParent parent;
  CFrame* frame = nullptr;
  OffscreenWindow* window = nullptr;
};

void BM_FullRedraw500Views(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) scene.redrawAll();
  state.SetLabel("ms per full 1920x1080 redraw");
}
BENCHMARK(BM_FullRedraw500Views)->Unit(benchmark::kMillisecond);

// The same redraw drawing every turned image and arc directly (the
// toolkit's surface caches off): what the caches save.
void BM_FullRedraw500ViewsUncached(benchmark::State& state) {
  setDrawCachesEnabled(false);
  {
    Scene scene;
    for (auto _ : state) scene.redrawAll();
  }
  setDrawCachesEnabled(true);
  state.SetLabel("ms per full redraw without surface caches");
}
BENCHMARK(BM_FullRedraw500ViewsUncached)->Unit(benchmark::kMillisecond);

// The same redraw with one kind of view only (1 knobs, 2 labels, 4 bitmaps,
// 0 none): where the time goes.
void BM_FullRedrawByKind(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  for (auto _ : state) scene.redrawAll();
}
BENCHMARK(BM_FullRedrawByKind)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// Knobs only, with one of their parts (1 the turned image, 2 the arc).
void BM_FullRedrawKnobParts(benchmark::State& state) {
  Scene scene(1, int(state.range(0)));
  for (auto _ : state) scene.redrawAll();
}
BENCHMARK(BM_FullRedrawKnobParts)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SmallInvalidRect(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) scene.redrawSmall();
  state.SetLabel("ms per 40x40 invalid rectangle");
}
BENCHMARK(BM_SmallInvalidRect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
