// A big board as users build them: N chains of Constant -> Oscillator -> Gain (3N modules, 2N
// cables) written as a board file and opened through the instance's document. Each case reports
// "us_per_module" of the path it times; a path linear in the board keeps it flat in N (target:
// at most 1.3 times the 1,000-chain figure at 10,000 chains and more).
// - BM_BigBoardPopulate: the board window's scene built (a body per module, a cable per link).
// - BM_BigBoardParametersWindow: the "Parameters" window filled (needs an X display, DISPLAY).
// - BM_SyncListenersLeave: every module of such a board following one sync source and leaving it
//   in the order they joined, as a close takes them away (the source's list alone).
// - BM_BigBoardClose: the document's board closed (the engine's part of a close), and
//   BM_BigBoardCloseWithParametersWindow the same with the "Parameters" window open.
// - BM_BigBoardDeleteUndoRedo: on the board window's scene, Ctrl+A and the Delete key, then an
//   undo and a redo through the board's undo history ("delete_us", "undo_us" and "redo_us" per
//   module beside the whole).
// Run pinned to one core (taskset -c 3) so that the sizes of one run compare.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "bench/big_board_support.h"
#include "bench/gui_bench_support.h"
#include "board/commands/cut_paste_commands.h"
#include "dialogs/parameter_pool_gui.h"
#include "model/sync.h"

namespace korvane {
namespace {

using namespace bigboard;

void BM_BigBoardPopulate(benchmark::State& state) {
  timeOnOpenBoard(
      state,
      [](OpenBoard& open) {
        auto scene = std::make_unique<Scene>(&open.instance(), open.board());
        populateScene(scene.get());
        return scene;
      },
      [](Scene& scene, int chains) -> std::string {
        int bodies = 0, cables = 0;
        for (GLObject* child : scene.getChildren()) {
          bodies += dynamic_cast<Body*>(child) != nullptr;
          cables += dynamic_cast<Cable*>(child) != nullptr;
        }
        if (bodies != chains * kModulesPerChain || cables != 2 * chains)
          return "the scene lacks bodies or cables";
        return "";
      });
}

void BM_BigBoardParametersWindow(benchmark::State& state) {
  if (!bench::startWxOnDisplay("board_big_board_bench")) {
    state.SkipWithError("no X display (set DISPLAY)");
    return;
  }
  timeOnOpenBoard(
      state,
      [](OpenBoard&) {
        auto window = std::make_unique<ParameterPoolGUI>(nullptr, wxDefaultPosition, wxSize(600, 600));
        window->Show(true);  // the trees are filled when the window shows
        return window;
      },
      [](ParameterPoolGUI& window, int chains) -> std::string {
        // Every module of the board has parameters, hence a node under the root.
        wxTreeCtrl* tree = window.getSourceTree();
        if (tree->GetChildrenCount(tree->GetRootItem(), false) != size_t(chains * kModulesPerChain))
          return "the source tree lacks a module's node";
        return "";
      });
}

// The close, with the "Parameters" window open over the board when `withWindow` (it lets go of
// every module's node as the module leaves).
void timeClose(benchmark::State& state, bool withWindow) {
  if (withWindow && !bench::startWxOnDisplay("board_big_board_bench")) {
    state.SkipWithError("no X display (set DISPLAY)");
    return;
  }
  const int chains = int(state.range(0));
  double seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto open = openBoardOrSkip(state, chains);
    if (open == nullptr) return;
    std::unique_ptr<ParameterPoolGUI> window;
    if (withWindow) {
      window = std::make_unique<ParameterPoolGUI>(nullptr, wxDefaultPosition, wxSize(600, 600));
      window->Show(true);
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    open->close();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    if (window != nullptr &&
        window->getSourceTree()->GetChildrenCount(window->getSourceTree()->GetRootItem()) != 0)
      state.SkipWithError("the window kept nodes of the closed board");
    window.reset();
    open.reset();
    state.ResumeTiming();
  }
  reportPerModule(state, seconds, chains * kModulesPerChain);
}

void BM_BigBoardClose(benchmark::State& state) { timeClose(state, false); }
void BM_BigBoardCloseWithParametersWindow(benchmark::State& state) { timeClose(state, true); }

void BM_SyncListenersLeave(benchmark::State& state) {
  const int modules = int(state.range(0)) * kModulesPerChain;
  double seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    SyncSource source;
    auto listeners = std::make_unique<SyncListener[]>(size_t(modules));
    for (int i = 0; i < modules; ++i) {
      listeners[size_t(i)].setSyncSource(&source);
      source.addListener(&listeners[size_t(i)]);
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < modules; ++i) listeners[size_t(i)].setSyncSource(nullptr);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!source.getListeners().empty()) state.SkipWithError("a listener stayed listed");
  }
  reportPerModule(state, seconds, modules);
}

void BM_BigBoardDeleteUndoRedo(benchmark::State& state) {
  static bool installed = [] {
    installDeleteSelectionKey();
    return true;
  }();
  (void)installed;
  const int chains = int(state.range(0));
  const int modules = chains * kModulesPerChain;
  double steps[3] = {0.0, 0.0, 0.0};
  auto timed = [](double& total, auto&& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (auto _ : state) {
    state.PauseTiming();
    auto open = openBoardOrSkip(state, chains);
    if (open == nullptr) return;
    auto window = std::make_unique<SceneWindow>(*open);
    Scene* scene = window->getScene();
    state.ResumeTiming();
    {
      bench::QuietLog quiet;
      timed(steps[0], [&] {
        scene->keyDown(keyPress('A', true));
        scene->keyDown(keyPress(WXK_DELETE, false));
      });
      state.PauseTiming();
      const bool deleted = window->counts() == std::pair<int, int>(0, 0) &&
                           open->board()->getChildren().empty();
      state.ResumeTiming();
      timed(steps[1], [&] { window->history().Undo(); });
      state.PauseTiming();
      const bool back = window->counts() == std::pair<int, int>(modules, 2 * chains) &&
                        open->board()->getChildren().size() == size_t(modules) &&
                        open->board()->getLinks().size() == size_t(2 * chains);
      state.ResumeTiming();
      timed(steps[2], [&] { window->history().Redo(); });
      state.PauseTiming();
      const bool again = window->counts() == std::pair<int, int>(0, 0) &&
                         open->board()->getChildren().empty();
      if (!deleted || !back || !again)
        state.SkipWithError(!deleted ? "the delete left bodies, cables or modules"
                            : !back  ? "the undo did not bring the whole board back"
                                     : "the redo left bodies, cables or modules");
    }
    window.reset();
    open.reset();
    state.ResumeTiming();
  }
  const double iterations = double(std::max<int64_t>(state.iterations(), 1));
  const char* names[3] = {"delete_us", "undo_us", "redo_us"};
  for (int i = 0; i < 3; ++i)
    state.counters[names[i]] = steps[i] * 1e6 / (double(modules) * iterations);
  reportPerModule(state, steps[0] + steps[1] + steps[2], modules);
}

BENCHMARK(BM_BigBoardPopulate)->Apply(bigBoardSizes);
BENCHMARK(BM_BigBoardParametersWindow)->Apply(bigBoardSizes);
BENCHMARK(BM_SyncListenersLeave)->Apply(bigBoardSizes);
BENCHMARK(BM_BigBoardClose)->Apply(bigBoardSizes);
BENCHMARK(BM_BigBoardCloseWithParametersWindow)->Apply(bigBoardSizes);
BENCHMARK(BM_BigBoardDeleteUndoRedo)->Apply(bigBoardSizes);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
