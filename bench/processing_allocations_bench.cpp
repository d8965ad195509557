// Allocations on the processing threads while a board file with modules of several families
// plays: the board is opened through the board reader and rendered by the offline driver, the
// kind under test on the driving thread or assigned to a DSP worker; after a warm-up the heap
// allocations are counted over a window of cycles, those of the driving thread ("allocs") and
// those of every thread of the program ("allocs_all", workers included). Target: 0 both. One
// board per kind, so that a count names the kind that allocates.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "bench/offline_board.h"
#include "files/board_io_binding.h"
#include "modules/audio/bind_switchers.h"
#include "modules/audiofile/bind_audiofile.h"

namespace korvane {
namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 64;
constexpr int kWarmCycles = 2000;

void prepare() {
  static bool done = [] {
    bench::usePrivateSettings();
    workerboards::bindWorkerBoardKinds();
    bindSwitcherKinds();
    bindAudioFileKinds();
    installBoardFileSerializer();
    return true;
  }();
  (void)done;
}

struct KindUnderTest {
  const char* name;
  const char* type;
  int32_t parameter;  // one parameter set on the board (-1 none)
  double value;
  uint32_t inputs;  // audio inputs cabled to the oscillator (0, 1 or 2)
};

// An oscillator into the kind's first input (and its second), the kind's first output into the
// mixer the sink reads.
std::string boardOf(const KindUnderTest& kind, bool onWorker) {
  workerboards::BoardText board;
  board.module("hz", "com.korvane.Constant", "Frequency", workerboards::kConstantValue, 220.0);
  board.module("osc", ToneGenerator::kTypeId, "Oscillator");
  board.module("kind", kind.type, "Under test", kind.parameter, kind.value);
  board.module(workerboards::kMixerId, "com.korvane.MonoMixer4", "Mixer");
  board.link("hz", 0, "osc", 0);
  for (uint32_t in = 0; in < kind.inputs; ++in) board.link("osc", 0, "kind", in);
  board.link("kind", 0, workerboards::kMixerId, 0);
  if (onWorker) board.assign("kind", 1);
  return board.text();
}

void BM_ProcessingThreadAllocations(benchmark::State& state, KindUnderTest kind) {
  prepare();
  const bool onWorker = state.range(0) != 0;
  bench::OfflineBoard board("allocations", boardOf(kind, onWorker), kRate, kBlock, 1);
  if (!board.fault().empty()) {
    state.SkipWithError(board.fault().c_str());
    return;
  }
  for (int i = 0; i < kWarmCycles; ++i) board.renderBlock();
  uint64_t cycles = 0;
  const uint64_t before = bench::countedThreadAllocations();
  const uint64_t beforeAll = bench::countedAllocations();
  for (auto _ : state) {
    board.renderBlock();
    ++cycles;
  }
  const uint64_t allocations = bench::countedThreadAllocations() - before;
  const uint64_t all = bench::countedAllocations() - beforeAll;
  state.counters["allocs"] = double(allocations);
  state.counters["allocs_all"] = double(all);
  state.counters["allocs_per_cycle"] = cycles ? double(all) / double(cycles) : 0.0;
}

// The kinds that run without devices or media (the Looper and the sampler without files).
const KindUnderTest kKinds[] = {
    {"Gain", "com.korvane.Gain", -1, 0.0, 1},
    {"Pan", "com.korvane.Pan", -1, 0.0, 1},
    {"BasicFilter", "com.korvane.BasicFilter", -1, 0.0, 1},
    {"MoogVCF", "com.korvane.MoogVCF", -1, 0.0, 1},
    {"Deconcrisseur", "com.korvane.Deconcrisseur", -1, 0.0, 1},
    {"DelayLine", "com.korvane.DelayLine", -1, 0.0, 1},
    {"AudioSwitcher", "com.korvane.AudioSwitcher", -1, 0.0, 1},
    {"AudioSwitcher2_32", "com.korvane.AudioSwitcher2_32", -1, 0.0, 1},
    {"AudioBufferCapture", "com.korvane.AudioBuffer", 0, 1.0, 2},
    {"AudioBufferPlayback", "com.korvane.AudioBuffer", 0, 2.0, 2},
    {"LooperWithoutFile", "com.korvane.AudioFileLooper2", -1, 0.0, 0},
    {"VandrioSampler", "com.korvane.VandrioSampler", -1, 0.0, 0},
};

const int kRegistered = [] {
  for (const KindUnderTest& kind : kKinds) {
    benchmark::RegisterBenchmark(
        (std::string("BM_ProcessingThreadAllocations/") + kind.name).c_str(),
        [kind](benchmark::State& state) { BM_ProcessingThreadAllocations(state, kind); })
        ->ArgName("worker")
        ->Arg(0)
        ->Arg(1);
  }
  return 0;
}();

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
