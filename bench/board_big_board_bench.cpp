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
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include <wx/cmdproc.h>
#include <wx/event.h>

#include "bench/bench_support.h"
#include "bench/gui_bench_support.h"
#include "board/board_services.h"
#include "board/body.h"
#include "board/cable.h"
#include "board/commands/cut_paste_commands.h"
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

// A board opened for one iteration; null, the case skipped, when it did not open.
std::unique_ptr<OpenBoard> openBoardOrSkip(benchmark::State& state, int chains) {
  auto open = std::make_unique<OpenBoard>(chains);
  if (open->board() != nullptr) return open;
  state.SkipWithError("the board did not open");
  return nullptr;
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
// The board window of an open board: a scene of the document's board, filled, as the board
// editor's window.
class SceneWindow : public BoardWindow {
 public:
  explicit SceneWindow(OpenBoard& open)
      : editor_(&open.instance()),
        scene_(std::make_unique<Scene>(&open.instance(), open.board())),
        group_(open.board()) {
    scene_->setViewSize(1920, 1080);
    populateScene(scene_.get());
    editor_.setWindow(this);
  }
  ~SceneWindow() override {
    editor_.getCommandProcessor()->ClearCommands();
    editor_.setWindow(nullptr);
  }
  Scene* getScene() override { return scene_.get(); }
  ZimbleGroup* getGroup() override { return group_; }
  void refresh() override {}
  int32_t getPasteCount() override { return 0; }
  void setPasteCount(int32_t) override {}
  wxCommandProcessor& history() { return *editor_.getCommandProcessor(); }

  // The bodies and cables on the scene.
  std::pair<int, int> counts() const {
    int bodies = 0, cables = 0;
    for (GLObject* child : scene_->getChildren()) {
      bodies += dynamic_cast<Body*>(child) != nullptr;
      cables += dynamic_cast<Cable*>(child) != nullptr;
    }
    return {bodies, cables};
  }

 private:
  BoardEditor editor_;
  std::unique_ptr<Scene> scene_;
  ZimbleGroup* group_;
};

wxKeyEvent keyPress(int code, bool ctrl) {
  wxKeyEvent event(wxEVT_KEY_DOWN);
  event.m_keyCode = code;
  event.SetControlDown(ctrl);
  return event;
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
