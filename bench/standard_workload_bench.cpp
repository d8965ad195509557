// The standard workload, as a user's board runs it: N oscillators at 110 + 3.7 (i mod 5000) Hz
// (every one below Nyquist), each through a Basic Filter one-pole low pass whose cutoff input one
// Constant feeds 2000 Hz, every filter into the first strip of one mono mixer; 48 kHz, blocks of
// 64. The board is the standard workload of the worker tests with N voices (standardWorkload in
// tests/modules/support/worker_boards.h; the render checksum test pins its samples), written as a
// board file and opened by the document through the real board reader (modules made by the
// catalogue from their type ids); the oscillators' wave is then set as their editor sets it. The
// offline driver's cycle renders it; a sink cabled to the mixer, a post-clock listener, pulls the
// mixer as an output device does.
//
// The oscillator has no frequency parameter: each one's frequency input is fed by a Constant of
// its own, and one more Constant feeds every amplitude input (an unconnected input reads 0).
// These N + 2 Constants and the sink are not counted; the oscillators, the filters and the mixer
// are (2N + 1 modules).
//
// Counters: "ns_per_module_sample" (time / (blocks * 64 * (2N + 1))), "ns_per_voice_sample"
// (time / (blocks * 64 * N)), "allocs" (heap allocations per block in steady state; non-zero
// fails the run) and "checksum" (sum of the samples of block 32, the last one rendered before
// the timing: a changed result shows).
// Args: N (100, 1000, 3000, 10000 and 20000: the cost per module-sample as the board outgrows
// the caches; every oscillator is below the Nyquist frequency),
// wave (0 sine, 2 band-limited saw).
//
// bench/peers/run prints these figures beside those of other programs rendering the same work.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/allocation_counter.h"
#include "bench/offline_board.h"
#include "files/board_io_binding.h"
#include "modules/audio/tone_generator.h"
#include "modules/envelopes/basic_filter.h"

namespace korvane {
namespace {

constexpr int kRate = workerboards::kStandardWorkloadRate;
constexpr int kBlock = 64;
// Blocks rendered before the timing; the checksum is the sum of the last one's samples.
constexpr int kWarmBlocks = 32;

// Kinds, the board reader and settings, once per program.
void prepareWorkloadRuns() {
  static bool done = [] {
    bench::usePrivateSettings();
    workerboards::bindWorkerBoardKinds();
    installBoardFileSerializer();
    return true;
  }();
  (void)done;
}

// The workload as a board file; the oscillators' wave is set as their editor sets it.
std::unique_ptr<bench::OfflineBoard> openWorkload(int voices, int wave) {
  prepareWorkloadRuns();
  const workerboards::WorkerBoardShape shape =
      workerboards::standardWorkload("standard workload", uint32_t(voices));
  return std::make_unique<bench::OfflineBoard>(
      "standard-workload",
      workerboards::workerBoardText(shape, 0, workerboards::WorkerSpread::Units), kRate, kBlock,
      1, [voices, wave](ZimbleGroup& board) -> std::string {
        int oscillators = 0, filters = 0;
        for (const auto& [uid, m] : board.getChildren()) {
          if (auto* osc = dynamic_cast<ToneGenerator*>(m)) {
            Parameter* type = osc->getParameter(0);
            osc->setParameterDouble(type, wave);
            osc->fireParameterUpdate(type, true);
            oscillators += osc->waveType() == wave && osc->bandLimited();
          }
          if (auto* f = dynamic_cast<BasicFilter*>(m)) {
            int32_t type = -1;
            f->getParameter(0)->getValue(type);
            filters += type == BasicFilter::kOnePoleLP;
          }
        }
        if (oscillators != voices || filters != voices)
          return "the oscillators or filters are not of the workload's kinds";
        return "";
      });
}

void BM_StandardWorkload(benchmark::State& state) {
  const int voices = int(state.range(0));
  const int wave = int(state.range(1));
  const std::unique_ptr<bench::OfflineBoard> opened = openWorkload(voices, wave);
  bench::OfflineBoard& board = *opened;
  if (!board.fault().empty()) {
    state.SkipWithError(board.fault().c_str());
    return;
  }
  for (int i = 0; i < kWarmBlocks; ++i) board.renderBlock();  // past the first blocks' set-up
  const double checksum = board.sink().lastBlockSum;
  if (checksum == 0.0) {
    state.SkipWithError("the board renders silence");
    return;
  }
  const uint64_t before = bench::countedAllocations();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) board.renderBlock();
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  const uint64_t allocations = bench::countedAllocations() - before;

  const double blocks = double(state.iterations());
  const double samples = blocks * kBlock;
  if (blocks == 0) return;
  state.counters["ns_per_module_sample"] = ns / (samples * (2.0 * voices + 1.0));
  state.counters["ns_per_voice_sample"] = ns / (samples * voices);
  state.counters["allocs"] = double(allocations) / blocks;
  state.counters["checksum"] = checksum;
  if (allocations != 0) state.SkipWithError("heap allocations in steady state");
}

// Wall time: the offline cycle may hand work to other threads.
BENCHMARK(BM_StandardWorkload)
    ->ArgNames({"N", "wave"})
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Args({3000, 0})
    ->Args({10000, 0})
    ->Args({20000, 0})
    ->Args({100, 2})
    ->Args({1000, 2})
    ->Args({3000, 2})
    ->Args({10000, 2})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Opening the workload's board file (3N + 2 modules and the sink) and closing it again, as a
// user opens and closes a board. Counters: "open_ms" and "close_ms" of the iteration's board,
// and "us_per_module" of both together: flat in N where the time grows linearly with the board.
void BM_OpenAndCloseWorkloadBoard(benchmark::State& state) {
  const int voices = int(state.range(0));
  double openMs = 0.0, closeMs = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<bench::OfflineBoard> opened = openWorkload(voices, 0);
    const auto open = std::chrono::steady_clock::now();
    if (!opened->fault().empty()) {
      state.SkipWithError(opened->fault().c_str());
      return;
    }
    opened.reset();
    const auto closed = std::chrono::steady_clock::now();
    openMs += std::chrono::duration<double, std::milli>(open - start).count();
    closeMs += std::chrono::duration<double, std::milli>(closed - open).count();
  }
  const double n = double(state.iterations());
  if (n == 0) return;
  state.counters["open_ms"] = openMs / n;
  state.counters["close_ms"] = closeMs / n;
  state.counters["us_per_module"] = 1000.0 * (openMs + closeMs) / n / (3.0 * voices + 2.0);
}

BENCHMARK(BM_OpenAndCloseWorkloadBoard)
    ->ArgNames({"N"})
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
