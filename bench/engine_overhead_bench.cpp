// Engine overhead of the pull evaluation alone: a chain of N pass-through
// modules and a fan-in tree of N modules (every inner node's input fed by two
// cables, so its inputs are summed), block sizes 64 and 512.
//
// A pass-through module copies the first sample of its input to its output, so
// the figure is the cost of the evaluation (claim, input gathering, fan-in
// sums, hand-out) rather than of the modules' own loops.
//
// Counters: time_per_module (seconds per module per block), allocs (heap allocations per
// block in steady state, counted by the replaced global operator new; must be 0).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "model/dsp_info.h"
#include "model/zimble.h"
#include "model/zimble_context.h"

namespace {

using namespace korvane;

class PassThrough : public Zimble {
 public:
  explicit PassThrough(bool source) { setPortCounts(PortKind::Sample, source ? 0 : 1, 1); }
  void process() override {
    double* out = sampleOutput(0);
    out[0] = getPorts(kSideInput).empty() ? 1.0 : sampleInput(0)[0];
  }
};

struct Board {
  Board(uint32_t block) : dsp(48000, block, 1024, 4, 0, false) {}

  PassThrough& add(bool source) {
    modules.push_back(std::make_unique<PassThrough>(source));
    modules.back()->init(&context, &dsp);
    return *modules.back();
  }

  // source -> m1 -> ... -> m(n-1); the last module is pulled.
  void makeChain(int n) {
    Zimble* prev = &add(true);
    for (int i = 1; i < n; ++i) {
      Zimble& m = add(false);
      bench::connect(*prev, 0, m, 0);
      prev = &m;
    }
    root = prev;
  }
  // Node i takes nodes 2i+1 and 2i+2 on its one input; nodes without
  // children are sources. Node 0 is pulled.
  void makeFanIn(int n) {
    for (int i = 0; i < n; ++i) add(2 * i + 1 >= n);
    for (int i = 0; i < n; ++i) {
      for (int c : {2 * i + 1, 2 * i + 2})
        if (c < n) bench::connect(*modules[c], 0, *modules[i], 0);
    }
    root = modules[0].get();
  }

  DSPInfo dsp;
  NullZimbleContext context;
  std::vector<std::unique_ptr<PassThrough>> modules;
  Zimble* root = nullptr;
};

void run(benchmark::State& state, bool fanIn) {
  bench::usePrivateSettings();
  const int n = static_cast<int>(state.range(0));
  Board board(static_cast<uint32_t>(state.range(1)));
  fanIn ? board.makeFanIn(n) : board.makeChain(n);
  PortDescriptor* port = &board.root->getPorts(kSideOutput)[0];

  int64_t stamp = 0;
  double* block = nullptr;
  for (int warm = 0; warm < 4; ++warm)
    board.root->pull(port, ++stamp, &block, nullptr, nullptr, nullptr);

  const long before = static_cast<long>(bench::countedAllocations());
  for (auto _ : state) {
    board.root->pull(port, ++stamp, &block, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(block);
  }
  const long allocs = static_cast<long>(bench::countedAllocations()) - before;
  const double blocks = static_cast<double>(state.iterations());
  state.counters["time_per_module"] =
      benchmark::Counter(blocks * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs"] = static_cast<double>(allocs) / blocks;
  if (allocs != 0) state.SkipWithError("allocation in steady state");
}

void BM_Chain(benchmark::State& state) { run(state, false); }
void BM_FanIn(benchmark::State& state) { run(state, true); }

// 500 and 700 beside 1000: where the modules' lines and blocks outgrow the processor's second
// level cache, the cost per module steps up.
void sizes(benchmark::internal::Benchmark* b) {
  for (int block : {64, 512})
    for (int n : {10, 100, 500, 700, 1000}) b->Args({n, block});
  b->ArgNames({"modules", "block"});
}

}  // namespace

BENCHMARK(BM_Chain)->Apply(sizes);
BENCHMARK(BM_FanIn)->Apply(sizes);
BENCHMARK_MAIN();
