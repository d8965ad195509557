// Big boards as users build them, for the big-board benchmarks: N chains of Constant ->
// Oscillator -> Gain (3N modules, 2N cables) written as a board file and opened through an
// instance's document, the board window's scene of it, and the per-module report.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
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
#include "board/scene.h"
#include "board/scene_fill.h"
#include "engine/group_services.h"
#include "engine/zimble_document.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "files/board_io_binding.h"
#include "tests/modules/support/worker_boards.h"

namespace korvane::bigboard {

constexpr int kModulesPerChain = 3;

inline std::string chainsBoardText(int chains) {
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
    path_ = bench::programFolder() / "big-board.zimble";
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

inline void reportPerModule(benchmark::State& state, double seconds, int modules) {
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

// A board opened for one iteration; null, the case skipped, when it did not open.
inline std::unique_ptr<OpenBoard> openBoardOrSkip(benchmark::State& state, int chains) {
  auto open = std::make_unique<OpenBoard>(chains);
  if (open->board() != nullptr) return open;
  state.SkipWithError("the board did not open");
  return nullptr;
}

// Chains: 334, 3,334 and 10,000 (1,002, 10,002 and 30,000 modules).
inline void bigBoardSizes(benchmark::internal::Benchmark* b) {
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

inline wxKeyEvent keyPress(int code, bool ctrl) {
  wxKeyEvent event(wxEVT_KEY_DOWN);
  event.m_keyCode = code;
  event.SetControlDown(ctrl);
  return event;
}

}  // namespace korvane::bigboard
