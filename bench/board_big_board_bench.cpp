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
// Run pinned to one core (taskset -c 2) so that the sizes of one run compare.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "bench/gui_bench_support.h"
#include "board/body.h"
#include "board/cable.h"
#include "board/scene.h"
#include "board/scene_fill.h"
#include "dialogs/parameter_pool_gui.h"
#include "engine/group_services.h"
#include "engine/zimble_document.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "files/board_io_binding.h"
#include "model/sync.h"
#include "tests/modules/support/worker_boards.h"

namespace korvane {
namespace {

constexpr int kModulesPerChain = 3;

std::string chainsBoardText(int chains) {
  workerboards::BoardText board;
  for (int c = 0; c < chains; ++c) {
    const std::string n = std::to_string(c + 1);
    board.module("k" + n, "com.korvane.Constant", "Constant " + n, workerboards::kConstantValue,
                 110.0 + c % 100);
    board.module("o" + n, ToneGenerator::kTypeId, "Oscillator " + n);
    board.module("g" + n, "com.korvane.Gain", "Gain " + n);
    board.link("k" + n, 0, "o" + n, 0);
    board.link("o" + n, 0, "g" + n, 0);
  }
  return board.text();
}

// An instance with the board of `chains` chains open in its document.
class OpenBoard {
 public:
  explicit OpenBoard(int chains) {
    static bool prepared = [] {
      bench::usePrivateSettings();
      bench::useDefaultSkin();
      workerboards::bindWorkerBoardKinds();
      installBoardFileSerializer();
      installGroupPoolBoard();  // the pool registers the opened board's modules, as at start
      return true;
    }();
    (void)prepared;
    bench::QuietLog quiet;
    path_ = "/tmp/zimble-big-board-" + std::to_string(getpid()) + ".zimble";
    instance_ = std::make_unique<ZimbleInstance>();
    instance_->init(48000, 256);
    board_ = workerboards::openWorkerBoard(*instance_, path_, chainsBoardText(chains));
  }
  ~OpenBoard() {
    bench::QuietLog quiet;
    instance_.reset();
    unlink(path_.c_str());
  }
  OpenBoard(const OpenBoard&) = delete;
  OpenBoard& operator=(const OpenBoard&) = delete;

  ZimbleInstance& instance() { return *instance_; }
  ZimbleGroup* board() const { return board_; }
  // Closes the document's board; the instance stays.
  void close() {
    bench::QuietLog quiet;
    instance_->getDocument()->close();
    board_ = nullptr;
  }

 private:
  std::string path_;
  std::unique_ptr<ZimbleInstance> instance_;
  ZimbleGroup* board_ = nullptr;
};

void reportPerModule(benchmark::State& state, double seconds, int modules) {
  state.counters["us_per_module"] =
      seconds * 1e6 / (double(modules) * double(std::max<int64_t>(state.iterations(), 1)));
}

// Times `make` (returning the object it builds) on the board of the case's size, opened once;
// `check` (not timed) answers what the object lacks, empty when it is complete.
template <class Make, class Check>
void timeOnOpenBoard(benchmark::State& state, Make make, Check check) {
  const int chains = int(state.range(0));
  OpenBoard open(chains);
  if (open.board() == nullptr) {
    state.SkipWithError("the board did not open");
    return;
  }
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto made = make(open);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string fault = check(*made, chains);
    if (!fault.empty()) state.SkipWithError(fault.c_str());
  }
  reportPerModule(state, seconds, chains * kModulesPerChain);
}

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
        return std::make_unique<ParameterPoolGUI>(nullptr, wxDefaultPosition, wxSize(600, 600));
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
    auto open = std::make_unique<OpenBoard>(chains);
    if (open->board() == nullptr) {
      state.SkipWithError("the board did not open");
      return;
    }
    std::unique_ptr<ParameterPoolGUI> window;
    if (withWindow)
      window = std::make_unique<ParameterPoolGUI>(nullptr, wxDefaultPosition, wxSize(600, 600));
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

// Chains: 334, 3,334 and 10,000 (1,002, 10,002 and 30,000 modules).
void bigBoardSizes(benchmark::internal::Benchmark* b) {
  b->ArgName("chains")->Arg(334)->Arg(3334)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_BigBoardPopulate)->Apply(bigBoardSizes);
BENCHMARK(BM_BigBoardParametersWindow)->Apply(bigBoardSizes);
BENCHMARK(BM_SyncListenersLeave)->Apply(bigBoardSizes);
BENCHMARK(BM_BigBoardClose)->Apply(bigBoardSizes);
BENCHMARK(BM_BigBoardCloseWithParametersWindow)->Apply(bigBoardSizes);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
