// The board view of a big board at a zoom where a few hundred of its modules show: a redraw, a
// scroll step and a step of a module drag, each timed on boards of N x (Constant -> Oscillator
// -> Gain) laid out in rows of 20 chains, the view on the top left corner of the board at zoom
// 0.5 on a 1920 x 1080 image surface. Reports ms per step for each size, and the 30,000-module
// board's time over the 1,002-module board's in one run, the two boards open side by side
// (target: at most 2).

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <wx/event.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/big_board_support.h"

namespace {

using namespace korvane;
using namespace korvane::bigboard;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kChainsPerRow = 20;
constexpr double kChainWidth = 480.0;
constexpr double kModuleWidth = 160.0;
constexpr double kRowHeight = 160.0;
constexpr double kZoom = 0.5;

// The chain number (from 0) and the place in the chain of a module of the board.
bool chainPlace(const std::string& name, int& chain, int& place) {
  static const char* const kinds[kModulesPerChain] = {"Constant ", "Oscillator ", "Gain "};
  for (int k = 0; k < kModulesPerChain; ++k) {
    const std::string kind = kinds[k];
    if (name.rfind(kind, 0) == 0) {
      chain = std::atoi(name.c_str() + kind.size()) - 1;
      place = k;
      return true;
    }
  }
  return false;
}

// A board open in a scene, laid out in rows, the view on its top left corner.
class ViewCase {
 public:
  explicit ViewCase(int chains) : open_(chains), window_(open_) {
    Scene* scene = window_.getScene();
    for (GLObject* child : scene->getChildren()) {
      auto* body = dynamic_cast<Body*>(child);
      int chain = 0, place = 0;
      if (body == nullptr || !chainPlace(body->getModule()->getName(), chain, place)) continue;
      body->moveTo((chain % kChainsPerRow) * kChainWidth + place * kModuleWidth,
                   -(chain / kChainsPerRow) * kRowHeight);
    }
    open_.board()->setZoom(kZoom);
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cr_ = cairo_create(surface_);
    home();
    render();  // the layouts of the zoom made once, as between frames of one zoom
  }
  ~ViewCase() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  ViewCase(const ViewCase&) = delete;
  ViewCase& operator=(const ViewCase&) = delete;

  Scene& scene() { return *window_.getScene(); }
  // The view's top left corner 50 pixels inside the board's.
  void home() {
    const double w = kWidth / kZoom, h = kHeight / kZoom;
    scene().setScroll(-w / 2 + 100.0, 100.0 - h / 2);
  }
  void render() {
    scene().render(cr_);
    cairo_surface_flush(surface_);
  }
  // Seconds of one redraw.
  double redraw() {
    const auto start = std::chrono::steady_clock::now();
    render();
    return seconds(start);
  }
  // Seconds of one scroll step of 40 pixels, right or back left, and its frame.
  double scroll(bool back) {
    const auto start = std::chrono::steady_clock::now();
    const BoardPoint at = scene().getScroll();
    scene().setScroll(at.x + (back ? 80.0 : -80.0), at.y);
    render();
    return seconds(start);
  }
  // Presses on a body in the middle of the view.
  bool grab() {
    scene().unselectAll();
    std::vector<GLObject*> hits;
    pointer_ = {kWidth / 2, kHeight / 2};
    for (int tries = 0; tries < 40 && hits.empty(); ++tries) {
      pointer_.first += 7;
      scene().hit(pointer_.first, pointer_.second, hits);
    }
    if (hits.empty()) return false;
    scene().mouse(event(wxEVT_LEFT_DOWN, pointer_.first, pointer_.second));
    render();
    return scene().countSelectedBodies() == 1;
  }
  // Seconds of one drag step of 10 pixels, right or back left, and its frame.
  double drag(bool back) {
    const auto start = std::chrono::steady_clock::now();
    pointer_.first += back ? -10 : 10;
    scene().mouseDragged(event(wxEVT_MOTION, pointer_.first, pointer_.second));
    render();
    return seconds(start);
  }
  void release() {
    scene().mouse(event(wxEVT_LEFT_UP, pointer_.first, pointer_.second));
    window_.history().ClearCommands();
  }

 private:
  static double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  static wxMouseEvent event(wxEventType type, int x, int y) {
    wxMouseEvent e(type);
    e.m_x = x;
    e.m_y = y;
    e.SetLeftDown(type != wxEVT_LEFT_UP);
    return e;
  }

  OpenBoard open_;
  SceneWindow window_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::pair<int, int> pointer_;
};

enum class Step { Redraw, Scroll, Drag };

// Steps of one kind per iteration of a case.
constexpr int kStepsPerIteration = 20;

double runSteps(ViewCase& view, Step step, int count, int& phase) {
  double seconds = 0.0;
  for (int i = 0; i < count; ++i, ++phase) {
    const bool back = phase % 2 == 1;
    seconds += step == Step::Redraw ? view.redraw()
               : step == Step::Scroll ? view.scroll(back)
                                      : view.drag(back);
  }
  return seconds;
}

void reportStep(benchmark::State& state, const char* name, double seconds, int64_t steps) {
  state.counters[name] = seconds * 1e3 / double(std::max<int64_t>(steps, 1));
}

void BM_BigBoardViewStep(benchmark::State& state, Step step) {
  const int chains = int(state.range(0));
  bench::QuietLog quiet;
  ViewCase view(chains);
  if (step == Step::Drag && !view.grab()) {
    state.SkipWithError("no body under the pointer");
    return;
  }
  double seconds = 0.0;
  int phase = 0;
  for (auto _ : state) seconds += runSteps(view, step, kStepsPerIteration, phase);
  if (step == Step::Drag) view.release();
  reportStep(state, "ms_per_step", seconds, state.iterations() * kStepsPerIteration);
}

// The two boards open side by side, their steps interleaved; the counter ratio is the big
// board's time over the small one's.
void BM_BigBoardViewRatio(benchmark::State& state, Step step) {
  bench::QuietLog quiet;
  ViewCase small(334);
  ViewCase big(10000);
  if (step == Step::Drag && (!small.grab() || !big.grab())) {
    state.SkipWithError("no body under the pointer");
    return;
  }
  double smallSeconds = 0.0, bigSeconds = 0.0;
  int smallPhase = 0, bigPhase = 0;
  for (auto _ : state) {
    smallSeconds += runSteps(small, step, kStepsPerIteration, smallPhase);
    bigSeconds += runSteps(big, step, kStepsPerIteration, bigPhase);
  }
  if (step == Step::Drag) {
    small.release();
    big.release();
  }
  const int64_t steps = state.iterations() * kStepsPerIteration;
  reportStep(state, "ms_1k", smallSeconds, steps);
  reportStep(state, "ms_30k", bigSeconds, steps);
  state.counters["ratio"] = smallSeconds > 0.0 ? bigSeconds / smallSeconds : 0.0;
}

void sizes(benchmark::internal::Benchmark* b) {
  bigBoardSizes(b);
  b->Iterations(10);
}

BENCHMARK_CAPTURE(BM_BigBoardViewStep, Redraw, Step::Redraw)->Apply(sizes);
BENCHMARK_CAPTURE(BM_BigBoardViewStep, Scroll, Step::Scroll)->Apply(sizes);
BENCHMARK_CAPTURE(BM_BigBoardViewStep, Drag, Step::Drag)->Apply(sizes);
BENCHMARK_CAPTURE(BM_BigBoardViewRatio, Redraw, Step::Redraw)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BigBoardViewRatio, Scroll, Step::Scroll)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BigBoardViewRatio, Drag, Step::Drag)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
