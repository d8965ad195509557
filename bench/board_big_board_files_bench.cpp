// The board file paths of a big board (N chains of Constant -> Oscillator -> Gain, 3N modules,
// 2N cables) as the program takes them with its board window shown. Each case reports
// "us_per_module" of the path it times; a path linear in the board keeps it flat in N (target:
// the 10,000-chain figure at most 1.3 times the 334-chain one).
// - BM_BigBoardFileOpenWhileOpen: File > Open of a second board of the same size while one is
//   open: the board window lets go of its scene, the document closes the old board and reads the
//   new one, the scene is filled anew ("close_us", "load_us" and "fill_us" per module beside it).
// - BM_BigBoardFileSave: File > Save of the open board to its file.
// - BM_BigBoardFileClose: the close of a board shown in the board window, as at quit: the scene
//   let go, then the document's board ("scene_us" per module beside it).
// The scene's fill alone is BM_BigBoardPopulate of board_big_board_bench.
// Run pinned to one core (taskset -c 3) so that the sizes of one run compare.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bench/big_board_support.h"

namespace korvane {
namespace {

using namespace bigboard;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string secondBoardPath() {
  return "/tmp/zimble-big-board-second-" + std::to_string(getpid()) + ".zimble";
}

// The scene's bodies and cables answer for every module and link of a board of `chains`.
std::string sceneFault(SceneWindow& window, int chains) {
  const auto [bodies, cables] = window.counts();
  if (bodies != chains * kModulesPerChain || cables != 2 * chains)
    return "the scene lacks bodies or cables";
  return "";
}

void BM_BigBoardFileOpenWhileOpen(benchmark::State& state) {
  const int chains = int(state.range(0));
  const std::string second = secondBoardPath();
  std::ofstream(second, std::ios::binary) << chainsBoardText(chains);
  double close = 0.0, load = 0.0, fill = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto open = openBoardOrSkip(state, chains);
    if (open == nullptr) break;
    auto window = std::make_unique<SceneWindow>(*open);
    ZimbleDocument* document = open->instance().getDocument();
    Scene* scene = window->getScene();
    state.ResumeTiming();
    bench::QuietLog quiet;
    auto start = Clock::now();
    scene->reset(nullptr);
    document->close();
    close += since(start);
    start = Clock::now();
    const bool opened = document->open(second, nullptr);
    load += since(start);
    start = Clock::now();
    scene->reset(document->getMainGroup());
    populateScene(scene);
    fill += since(start);
    state.PauseTiming();
    const std::string fault = opened ? sceneFault(*window, chains) : "the second board did not open";
    if (!fault.empty()) state.SkipWithError(fault.c_str());
    window.reset();
    open.reset();
    state.ResumeTiming();
  }
  unlink(second.c_str());
  const double modules = double(chains * kModulesPerChain);
  const double runs = double(std::max<int64_t>(state.iterations(), 1));
  reportPerModule(state, close + load + fill, chains * kModulesPerChain);
  state.counters["close_us"] = close * 1e6 / (modules * runs);
  state.counters["load_us"] = load * 1e6 / (modules * runs);
  state.counters["fill_us"] = fill * 1e6 / (modules * runs);
}

void BM_BigBoardFileSave(benchmark::State& state) {
  const int chains = int(state.range(0));
  const std::string path = secondBoardPath();
  auto open = openBoardOrSkip(state, chains);
  if (open == nullptr) return;
  SceneWindow window(*open);
  ZimbleDocument* document = open->instance().getDocument();
  double seconds = 0.0;
  for (auto _ : state) {
    bench::QuietLog quiet;
    const auto start = Clock::now();
    const bool saved = document->save(path, nullptr, false, false, false, true);
    seconds += since(start);
    state.PauseTiming();
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    size_t modules = 0;
    for (size_t at = text.find("<Zimble "); at != std::string::npos; at = text.find("<Zimble ", at + 1))
      ++modules;
    if (!saved || modules != size_t(chains * kModulesPerChain))
      state.SkipWithError("the saved file lacks modules");
    state.ResumeTiming();
  }
  unlink(path.c_str());
  reportPerModule(state, seconds, chains * kModulesPerChain);
}

void BM_BigBoardFileClose(benchmark::State& state) {
  const int chains = int(state.range(0));
  double sceneSeconds = 0.0, seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto open = openBoardOrSkip(state, chains);
    if (open == nullptr) break;
    auto window = std::make_unique<SceneWindow>(*open);
    state.ResumeTiming();
    bench::QuietLog quiet;
    const auto start = Clock::now();
    window->getScene()->reset(nullptr);
    sceneSeconds += since(start);
    open->close();
    seconds += since(start);
    state.PauseTiming();
    if (!window->getScene()->getChildren().empty()) state.SkipWithError("the scene kept objects");
    window.reset();
    open.reset();
    state.ResumeTiming();
  }
  reportPerModule(state, seconds, chains * kModulesPerChain);
  state.counters["scene_us"] =
      sceneSeconds * 1e6 /
      (double(chains * kModulesPerChain) * double(std::max<int64_t>(state.iterations(), 1)));
}

BENCHMARK(BM_BigBoardFileOpenWhileOpen)->Apply(bigBoardSizes);
BENCHMARK(BM_BigBoardFileSave)->Apply(bigBoardSizes);
BENCHMARK(BM_BigBoardFileClose)->Apply(bigBoardSizes);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
