// Worker scaling: 8 independent chains of 100 cheap stages each, spread over
// the driving thread and 0..7 DSP workers, one cycle per iteration.
//
// Counters: threads (driver + workers), speedup (cycle time on one thread /
// cycle time here), target (0.7 x threads), bound (8 / chains on the busiest
// thread: what equal chains allow on that many threads at best).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/worker_pool.h"

namespace {

using korvane::DSPWorkerThreadPool;
using korvane::WaitClock;
using korvane::WorkerTask;

constexpr int kChains = 8;
constexpr int kStages = 100;

// One stage: a one-pole low-pass over the block, in place.
struct Stage {
  double coefficient;
  double state = 0;
  void process(double* block, int n) {
    for (int i = 0; i < n; ++i) {
      state += coefficient * (block[i] - state);
      block[i] = state;
    }
  }
};

// A chain of stages evaluated as one unit, as a group carries its inner board.
class Chain : public WorkerTask {
 public:
  Chain(int index, int blockSize) : block_(size_t(blockSize)) {
    for (int s = 0; s < kStages; ++s) stages_.push_back({0.1 + 0.001 * ((index + s) % 50)});
  }

  void processCycle(int64_t stamp) override {
    const int n = int(block_.size());
    for (int i = 0; i < n; ++i) block_[size_t(i)] = double((stamp + i) % 97) * 0.01;
    for (Stage& stage : stages_) stage.process(block_.data(), n);
    completed.store(stamp, std::memory_order_release);
  }
  void setProcessedOffThread(bool) override {}
  void setWorkerIndex(int32_t) override {}
  std::string workerTaskName() const override { return "chain"; }
  std::string workerTaskUID() const override { return "chain"; }

  double output() const { return block_.back(); }
  std::atomic<int64_t> completed{INT64_MIN};

 private:
  std::vector<double> block_;
  std::vector<Stage> stages_;
};

// Cycle time on one thread, per block size, measured by the 0-worker run.
std::map<int, double>& singleThreadNs() {
  static std::map<int, double> times;
  return times;
}

void BM_WorkerScaling(benchmark::State& state) {
  const uint32_t workers = uint32_t(state.range(0));
  const int blockSize = int(state.range(1));
  const int threads = int(workers) + 1;

  std::vector<std::unique_ptr<Chain>> chains;
  for (int i = 0; i < kChains; ++i) chains.push_back(std::make_unique<Chain>(i, blockSize));

  DSPWorkerThreadPool pool(1.0);
  pool.start(workers);
  // Chain i goes to thread i mod threads: thread 0 is this (driving) thread.
  std::vector<Chain*> own, offThread;
  for (int i = 0; i < kChains; ++i) {
    const int thread = i % threads;
    if (thread == 0) {
      own.push_back(chains[size_t(i)].get());
    } else {
      pool.assignWorker(chains[size_t(i)].get(), uint32_t(thread - 1));
      offThread.push_back(chains[size_t(i)].get());
    }
  }

  int64_t stamp = 0;
  int64_t cycles = 0;
  uint64_t late = 0;
  double sink = 0;
  const auto begin = WaitClock::now();
  for (auto _ : state) {
    pool.startCycle(uint64_t(stamp));
    for (Chain* chain : own) chain->processCycle(stamp);
    const auto deadline = WaitClock::now() + std::chrono::seconds(1);
    for (Chain* chain : offThread) {
      if (!korvane::waitForStamp(chain->completed, stamp, deadline)) ++late;
    }
    for (const auto& chain : chains) sink += chain->output();
    stamp += blockSize;
    ++cycles;
  }
  const double ns =
      double(
          std::chrono::duration_cast<std::chrono::nanoseconds>(WaitClock::now() - begin).count()) /
      double(std::max<int64_t>(cycles, 1));
  benchmark::DoNotOptimize(sink);
  pool.clearAllWorkers();

  if (workers == 0) singleThreadNs()[blockSize] = ns;
  const double single = singleThreadNs().count(blockSize) ? singleThreadNs()[blockSize] : ns;
  const int busiest = (kChains + threads - 1) / threads;
  state.counters["threads"] = threads;
  state.counters["cycle_us"] = ns / 1000.0;
  state.counters["speedup"] = single / ns;
  state.counters["target"] = 0.7 * threads;
  state.counters["bound"] = double(kChains) / busiest;
  state.counters["late"] = double(late);
}

BENCHMARK(BM_WorkerScaling)
    ->ArgNames({"workers", "block"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {64, 512}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
