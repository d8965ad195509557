// Drawing and hit testing of a large board: 500 module bodies (2 inputs, 2 outputs each) in a
// grid and 800 curved cables between neighbours, in the shipped default skin, on a 1920 x 1080
// image surface. Reports ms per frame at zoom 1 and 2 and with "Hide Cables" (target under 16 ms,
// one frame at 60 Hz), and the hover and hit testing of one mouse move (target under 1 ms).

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <wx/event.h>

#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "bench/gui_bench_support.h"
#include "board/body.h"
#include "board/cable.h"
#include "board/scene.h"
#include "board/scene_fill.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/zimble.h"

namespace {

using namespace korvane;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kModules = 500;
constexpr int kCables = 800;
constexpr int kColumns = 25;

class Pass : public Zimble {
 public:
  explicit Pass(int index) {
    setTypeId("com.korvane.bench.Pass");
    setTypeName("Pass");
    setName("Pass " + std::to_string(index));
    setPortCounts(PortKind::Sample, 2, 2);
  }
  void process() override {}
};

struct BenchScene {
  std::unique_ptr<ZimbleInstance> instance;
  ZimbleGroupPtr board;
  std::unique_ptr<Scene> scene;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;

  BenchScene() {
    bench::usePrivateSettings();
    bench::useDefaultSkin();

    instance = std::make_unique<ZimbleInstance>();
    instance->init(44100, 256);
    board.reset(new ZimbleGroup(nullptr));
    ZimbleGroup* root = board.get();
    root->init(instance.get(), instance->getDSPInfo());
    root->setChannels(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    std::vector<Zimble*> modules;
    for (int i = 0; i < kModules; ++i) {
      auto* m = new Pass(i);
      m->init(instance.get(), instance->getDSPInfo());
      const float x = float(-kWidth / 2 + 20 + (i % kColumns) * 75);
      const float y = float(kHeight / 2 - 40 - (i / kColumns) * 52);
      m->setViewRect(0, WindowRect(x, y, 0, 0));
      root->addZimble(m);
      modules.push_back(m);
    }
    // Cables as boards have them, between neighbours: each module feeds the one to its right
    // and, for the first 300, the one below it.
    int made = 0;
    for (int i = 0; i < kModules && made < kCables; ++i) {
      const int right = i % kColumns + 1 < kColumns ? i + 1 : -1;
      const int below = i + kColumns < kModules ? i + kColumns : -1;
      for (int target : {right, below}) {
        if (target < 0 || made >= kCables) continue;
        root->linkZimbles(ZimbleLink(modules[i]->getUID(), uint32_t(made % 2),
                                     modules[target]->getUID(), uint32_t(made % 2)),
                          false);
        ++made;
      }
    }
    scene = std::make_unique<Scene>(instance.get(), root);
    scene->refreshSkin();
    scene->setViewSize(kWidth, kHeight);
    populateScene(scene.get());
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cr = cairo_create(surface);
    scene->render(cr);
  }
  ~BenchScene() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    scene.reset();
    board.reset(nullptr);
    instance.reset();
  }
};

BenchScene& bench() {
  static BenchScene b;
  return b;
}

void renderFrames(benchmark::State& state, double zoom, bool hidden) {
  BenchScene& b = bench();
  b.board->setZoom(zoom);
  b.scene->setCablesHidden(hidden);
  b.scene->render(b.cr);  // layouts of the zoom made once, as between frames of one zoom
  for (auto _ : state) {
    b.scene->render(b.cr);
    cairo_surface_flush(b.surface);
  }
  b.board->setZoom(1.0);
  b.scene->setCablesHidden(false);
}

void BM_SceneRenderZoom1(benchmark::State& state) { renderFrames(state, 1.0, false); }
void BM_SceneRenderZoom2(benchmark::State& state) { renderFrames(state, 2.0, false); }
void BM_SceneRenderHiddenCables(benchmark::State& state) { renderFrames(state, 1.0, true); }

// One mouse move over the board: the hover walk over every object, alternating between two
// points over different bodies.
void BM_SceneHoverMove(benchmark::State& state) {
  BenchScene& b = bench();
  b.scene->render(b.cr);
  const ScreenRect& r1 = b.scene->getChildren()[100]->getScreenRect();
  const ScreenRect& r2 = b.scene->getChildren()[300]->getScreenRect();
  wxMouseEvent first(wxEVT_MOTION);
  first.m_x = int(r1.x + r1.width / 2);
  first.m_y = int(r1.y + r1.height / 2);
  wxMouseEvent second(wxEVT_MOTION);
  second.m_x = int(r2.x + r2.width / 2);
  second.m_y = int(r2.y + r2.height / 2);
  bool flip = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(b.scene->mouseMoved(flip ? first : second));
    flip = !flip;
  }
}

BENCHMARK(BM_SceneRenderZoom1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneRenderZoom2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneRenderHiddenCables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneHoverMove)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
