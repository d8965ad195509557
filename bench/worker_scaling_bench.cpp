// Worker scaling on the boards of the worker render test (tests/modules/support/worker_boards.h):
// 8 chains of 100 Basic Filter stages, each fed by its own oscillator, into one mixer; 64 voices
// (oscillator -> Basic Filter) whose 64 cables end on one mixer input; and 64 voices of a
// synthesizer's work, ten modules each (two oscillators, a gate, an ADSR envelope, a Moog VCF
// whose cutoff the envelope sweeps, the envelope on its output), on one mixer input. Each board is
// written as a board file with its chains (or voices) spread over the driving thread and 0..7
// DSP workers (unit i on thread i mod threads, stored as the file stores worker assignments),
// opened by the document through the board reader and rendered by the offline driver's cycle,
// one cycle per iteration; a sink on the board pulls the mixer as an output device does.
//
// BM_WorkerBoard counters: threads (driver + workers), cycle_us, speedup (cycle time of the same
// board on one thread / cycle time here), target (0.7 x threads; for the ten-module voices 0.6 x
// threads up to the physical cores, then 0.6 x the cores), bound (units / units on the
// busiest thread: what equal units allow on that many threads at best), work_bound (the
// one-thread cycle of the whole board / the one-thread cycle of a board of the busiest
// thread's units alone: what the speed-up can be when nothing but that thread's own work is
// left, with the lanes its units fill; one unit alone fills one lane of four), late (waits for a
// worker's module that ran out), same (1 when the first 16 blocks sum to what they sum to on one
// thread, bit for bit), round_us (the busiest worker's round, from its smoothed load: the
// evaluation work of one thread, without the waits of the cycle around it), last_start_us and
// after_rounds_us (measured over cycles after the timed ones: from a cycle's start to the
// latest start of a worker's round, and from the end of the last round to the cycle's end).
//
// BM_PoolScaling: the same counters for 8 chains of 100 one-pole stages run by the worker pool
// alone, without the engine's pull evaluation: the ceiling the boards are read against.
//
// BM_MixerBlockReads: what the mixer of the 64-voice board pays to read blocks written on other
// cores (sum_us), beside the cycle of the pool alone.
//
// BM_CoreHandoff and BM_CoreSpeed: the machine beneath the figures, in the same run. The time
// a cache line takes from one core to another (every pair), and how fast each core runs the
// same work alone.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/bench_support.h"
#include "bench/offline_board.h"
#include "files/board_io_binding.h"
#include "model/vector_kernels.h"
#include "model/worker_pool.h"
#include "runtime/sysinfo.h"

namespace korvane {
namespace {

using workerboards::WorkerBoardShape;

constexpr int kScalingRate = 48000;
constexpr uint32_t kMaxBenchWorkers = 7;
constexpr int kCheckedBlocks = 16;

// Kinds, board reader and the pool's seven workers, once per program.
void prepareScalingRuns() {
  static bool done = [] {
    bench::QuietLog quiet;
    bench::usePrivateSettings();
    workerboards::bindWorkerBoardKinds();
    installBoardFileSerializer();
    DSPWorkerThreadPool::instance()->start(kMaxBenchWorkers);
    return true;
  }();
  (void)done;
}

// A board of the shape with its modules spread over `workers` workers, opened offline.
class ScalingBoard {
 public:
  ScalingBoard(const WorkerBoardShape& shape, uint32_t workers, int blockSize)
      : board_(open(shape, workers, blockSize)) {}

  bool opened() const { return board_->fault().empty(); }
  void renderBlock() { board_->renderBlock(); }
  double sum() const { return board_->sink().total; }
  // Waits for a module of another thread that ran out, over the whole board.
  uint64_t late() const {
    uint64_t n = 0;
    for (const auto& [uid, module] : board_->board()->getChildren())
      n += module->outputWaitUnderruns();
    return n;
  }

 private:
  static std::unique_ptr<bench::OfflineBoard> open(const WorkerBoardShape& shape,
                                                   uint32_t workers, int blockSize) {
    prepareScalingRuns();
    DSPWorkerThreadPool::instance()->setTiming(kScalingRate, uint32_t(blockSize), 1);
    return std::make_unique<bench::OfflineBoard>(
        "worker-scaling",
        workerboards::workerBoardText(shape, workers, workerboards::WorkerSpread::Units),
        kScalingRate, blockSize, 2);
  }

  std::unique_ptr<bench::OfflineBoard> board_;
};

// Where a cycle with workers spends its time, over `cycles` cycles after the timed ones: from
// the cycle's start to the latest start of a worker's round, and from the end of the last round
// to the cycle's end (the driving thread's work that no worker overlaps: its gathering of the
// workers' outputs, the mixer, the sink). Microseconds per cycle.
struct RoundTimeline {
  double lastStartUs = 0.0;
  double afterRoundsUs = 0.0;
};
RoundTimeline measureRoundTimeline(ScalingBoard& board, uint32_t workers, int cycles) {
  RoundTimeline sum;
  int counted = 0;
  std::vector<std::pair<WaitClock::time_point, WaitClock::time_point>> rounds;
  for (int i = 0; i < cycles; ++i) {
    const auto begin = WaitClock::now();
    board.renderBlock();
    const auto end = WaitClock::now();
    rounds.clear();
    DSPWorkerThreadPool::instance()->collectRoundTimes(rounds);
    if (rounds.size() < workers) return {};
    auto lastStart = begin, lastEnd = begin;
    bool all = true;
    for (uint32_t w = 0; w < workers; ++w) {
      all = all && rounds[w].first >= begin && rounds[w].second <= end;
      lastStart = std::max(lastStart, rounds[w].first);
      lastEnd = std::max(lastEnd, rounds[w].second);
    }
    if (!all) continue;  // a worker without a round in this cycle
    sum.lastStartUs += std::chrono::duration<double, std::micro>(lastStart - begin).count();
    sum.afterRoundsUs += std::chrono::duration<double, std::micro>(end - lastEnd).count();
    ++counted;
  }
  if (counted == 0) return {};
  return {sum.lastStartUs / counted, sum.afterRoundsUs / counted};
}

// What the one-thread run of a case measured: cycle time, and the sum of its first blocks.
struct OneThreadRun {
  double ns = 0.0;
  double sum = 0.0;
};
std::map<std::tuple<int, int>, OneThreadRun>& oneThreadRuns() {
  static std::map<std::tuple<int, int>, OneThreadRun> runs;
  return runs;
}

void setScalingCounters(benchmark::State& state, double ns, double oneThreadNs, int threads,
                        uint32_t units, double late, double target) {
  const uint32_t busiest = (units + uint32_t(threads) - 1) / uint32_t(threads);
  state.counters["threads"] = threads;
  state.counters["cycle_us"] = ns / 1000.0;
  state.counters["speedup"] = oneThreadNs / ns;
  state.counters["target"] = target;
  state.counters["bound"] = double(units) / busiest;
  state.counters["late"] = late;
}

const WorkerBoardShape& scalingShape(int64_t board) {
  if (board == 2) return workerboards::kSynthVoices;
  return board == 0 ? workerboards::kFilterChains : workerboards::kFanInVoices;
}

// The speed-up a board should reach on `threads` threads: voices that each do a real voice's
// work should pay 0.6 x the threads, up to the physical cores.
double scalingTarget(int64_t board, int threads) {
  if (board != 2) return 0.7 * threads;
  return 0.6 * std::min(threads, std::max(1, int(physicalProcessorCount())));
}

// Renders the board's first blocks, then blocks for at least `seconds`: the sum of the first
// blocks and the time per block.
OneThreadRun renderScalingBoard(ScalingBoard& board, double seconds) {
  for (int i = 0; i < kCheckedBlocks; ++i) board.renderBlock();
  OneThreadRun run{0.0, board.sum()};
  const auto begin = WaitClock::now();
  const auto end = begin + std::chrono::duration<double>(seconds);
  int64_t blocks = 0;
  for (; blocks < 8 || WaitClock::now() < end; ++blocks) board.renderBlock();
  run.ns = std::chrono::duration<double, std::nano>(WaitClock::now() - begin).count() / blocks;
  return run;
}

// The one-thread cycle of a board of the units that the busiest of `threads` threads takes
// (measured once per board, count and block size, before the board of the case is open: the
// boards' module ids are the same); `all` when that is every unit.
double busiestUnitsAlone(const WorkerBoardShape& shape, int threads, int blockSize, double all) {
  const uint32_t busiest = (shape.units + uint32_t(threads) - 1) / uint32_t(threads);
  if (busiest == shape.units) return all;
  static std::map<std::tuple<std::string, uint32_t, int>, double> alone;
  const std::tuple<std::string, uint32_t, int> key{shape.name, busiest, blockSize};
  if (alone.count(key) == 0) {
    WorkerBoardShape part = shape;
    part.units = busiest;
    ScalingBoard board(part, 0, blockSize);
    alone[key] = board.opened() ? renderScalingBoard(board, 0.2).ns : all;
  }
  return alone[key];
}

void BM_WorkerBoard(benchmark::State& state) {
  const WorkerBoardShape& shape = scalingShape(state.range(0));
  const uint32_t workers = uint32_t(state.range(1));
  const int blockSize = int(state.range(2));
  const int threads = int(workers) + 1;
  // The one-thread figures come from the 0-worker run; where that run was filtered out they are
  // measured here first (one board at a time: the boards' module ids are the same).
  auto& runs = oneThreadRuns();
  const std::tuple<int, int> key{int(state.range(0)), blockSize};
  if (workers != 0 && runs.count(key) == 0) {
    ScalingBoard oneThread(shape, 0, blockSize);
    if (oneThread.opened()) runs[key] = renderScalingBoard(oneThread, 0.2);
  }
  const double alone =
      busiestUnitsAlone(shape, threads, blockSize, runs.count(key) != 0 ? runs[key].ns : 0.0);
  ScalingBoard board(shape, workers, blockSize);
  if (!board.opened()) {
    state.SkipWithError("the board file did not open complete");
    return;
  }
  for (int i = 0; i < kCheckedBlocks; ++i) board.renderBlock();
  const double checked = board.sum();
  const auto begin = WaitClock::now();
  for (auto _ : state) board.renderBlock();
  const double ns = std::chrono::duration<double, std::nano>(WaitClock::now() - begin).count() /
                    double(std::max<benchmark::IterationCount>(state.iterations(), 1));

  if (workers == 0) runs[key] = {ns, checked};
  const OneThreadRun one = runs.count(key) != 0 ? runs[key] : OneThreadRun{ns, 0.0};
  setScalingCounters(state, ns, one.ns, threads, shape.units, double(board.late()),
                     scalingTarget(state.range(0), threads));
  state.counters["work_bound"] = workers == 0 ? 1.0 : one.ns / alone;
  std::vector<float> loads;
  DSPWorkerThreadPool::instance()->collectLoads(loads);
  float busiest = 0.0f;
  for (uint32_t w = 0; w < workers && w < loads.size(); ++w) busiest = std::max(busiest, loads[w]);
  state.counters["round_us"] = double(busiest) * blockSize / kScalingRate * 1e6;
  state.counters["same"] = std::memcmp(&checked, &one.sum, sizeof checked) == 0 ? 1 : 0;
  if (workers != 0) {
    const RoundTimeline timeline = measureRoundTimeline(board, workers, 2000);
    state.counters["last_start_us"] = timeline.lastStartUs;
    state.counters["after_rounds_us"] = timeline.afterRoundsUs;
  }
}

BENCHMARK(BM_WorkerBoard)
    ->ArgNames({"board", "workers", "block"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4, 5, 6, 7}, {64, 512}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// ---- the pool alone ----

constexpr int kPoolChains = 8;
constexpr int kPoolStages = 100;

// One stage: a one-pole low-pass over the block, in place.
struct PoolStage {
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
class PoolChain : public WorkerTask {
 public:
  PoolChain(int index, int blockSize) : block_(size_t(blockSize)) {
    for (int s = 0; s < kPoolStages; ++s) stages_.push_back({0.1 + 0.001 * ((index + s) % 50)});
  }

  void processCycle(int64_t stamp) override {
    const int n = int(block_.size());
    for (int i = 0; i < n; ++i) block_[size_t(i)] = double((stamp + i) % 97) * 0.01;
    for (PoolStage& stage : stages_) stage.process(block_.data(), n);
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
  std::vector<PoolStage> stages_;
};

// Tasks spread over the pool's threads and this one: task i on thread i mod threads, thread 0
// this (driving) thread.
template <typename Task>
struct PoolSpread {
  std::vector<Task*> own, offThread;

  PoolSpread(DSPWorkerThreadPool& pool, const std::vector<std::unique_ptr<Task>>& tasks,
             int threads) {
    for (size_t i = 0; i < tasks.size(); ++i) {
      const int thread = int(i % size_t(threads));
      if (thread == 0) {
        own.push_back(tasks[i].get());
      } else {
        pool.assignWorker(tasks[i].get(), uint32_t(thread - 1));
        offThread.push_back(tasks[i].get());
      }
    }
  }

  // One cycle: the rounds requested, this thread's own tasks, then the wait for the others;
  // how many were still not done after a second.
  uint64_t runCycle(DSPWorkerThreadPool& pool, int64_t stamp) const {
    pool.startCycle(uint64_t(stamp));
    for (Task* task : own) task->processCycle(stamp);
    const auto deadline = WaitClock::now() + std::chrono::seconds(1);
    uint64_t late = 0;
    for (Task* task : offThread)
      if (!waitForStamp(task->completed, stamp, deadline)) ++late;
    return late;
  }
};

void BM_PoolScaling(benchmark::State& state) {
  const uint32_t workers = uint32_t(state.range(0));
  const int blockSize = int(state.range(1));
  const int threads = int(workers) + 1;

  std::vector<std::unique_ptr<PoolChain>> chains;
  for (int i = 0; i < kPoolChains; ++i) chains.push_back(std::make_unique<PoolChain>(i, blockSize));

  DSPWorkerThreadPool pool(1.0);
  pool.start(workers);
  const PoolSpread<PoolChain> spread(pool, chains, threads);

  int64_t stamp = 0;
  int64_t cycles = 0;
  uint64_t late = 0;
  double sink = 0;
  const auto begin = WaitClock::now();
  for (auto _ : state) {
    late += spread.runCycle(pool, stamp);
    for (const auto& chain : chains) sink += chain->output();
    stamp += blockSize;
    ++cycles;
  }
  const double ns = std::chrono::duration<double, std::nano>(WaitClock::now() - begin).count() /
                    double(std::max<int64_t>(cycles, 1));
  benchmark::DoNotOptimize(sink);
  pool.clearAllWorkers();

  OneThreadRun& one = oneThreadRuns()[{-1, blockSize}];
  if (workers == 0) one.ns = ns;
  setScalingCounters(state, ns, one.ns != 0.0 ? one.ns : ns, threads, kPoolChains, double(late),
                     0.7 * threads);
}

BENCHMARK(BM_PoolScaling)
    ->ArgNames({"workers", "block"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {64, 512}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// A voice for BM_MixerBlockReads: writes its block each cycle (a ramp: one store a sample, next
// to nothing to compute), as a voice's last module writes the block a mixer sums.
class PoolVoice : public WorkerTask {
 public:
  explicit PoolVoice(int blockSize) : block_(size_t(blockSize)) {}

  void processCycle(int64_t stamp) override {
    const int n = int(block_.size());
    for (int i = 0; i < n; ++i) block_[size_t(i)] = double((stamp + i) % 89) * 0.001;
    completed.store(stamp, std::memory_order_release);
  }
  void setProcessedOffThread(bool) override {}
  void setWorkerIndex(int32_t) override {}
  std::string workerTaskName() const override { return "voice"; }
  std::string workerTaskUID() const override { return "voice"; }

  const double* block() const { return block_.data(); }
  std::atomic<int64_t> completed{INT64_MIN};

 private:
  std::vector<double> block_;
};

// The mixer's side of the 64-voice board: 64 voices write their blocks, voice i on thread
// i mod threads, and the driving thread, once all are done, sums the 64 blocks in cable order
// with the engine's fan-in sum, as a mixer input does. sum_us is the time of that sum alone:
// with workers, most of the blocks it reads were written on another core in this cycle. The
// voices do almost nothing, so the figure is what reading them costs the one thread that must
// sum them in order.
void BM_MixerBlockReads(benchmark::State& state) {
  constexpr int kVoices = 64;
  const uint32_t workers = uint32_t(state.range(0));
  const int blockSize = int(state.range(1));
  const int threads = int(workers) + 1;
  std::vector<std::unique_ptr<PoolVoice>> voices;
  for (int i = 0; i < kVoices; ++i) voices.push_back(std::make_unique<PoolVoice>(blockSize));
  DSPWorkerThreadPool pool(1.0);
  pool.start(workers);
  const PoolSpread<PoolVoice> spread(pool, voices, threads);
  std::vector<double> mix(size_t(blockSize), 0.0);
  std::vector<const double*> blocks;
  for (const auto& voice : voices) blocks.push_back(voice->block());
  int64_t stamp = 0, cycles = 0;
  uint64_t late = 0;
  double sumNs = 0;
  const auto begin = WaitClock::now();
  for (auto _ : state) {
    late += spread.runCycle(pool, stamp);
    const auto sumStart = WaitClock::now();
    sumDoubleVectors(mix.data(), blocks.data(), kVoices, uint32_t(blockSize));
    sumNs += std::chrono::duration<double, std::nano>(WaitClock::now() - sumStart).count();
    benchmark::DoNotOptimize(mix.data());
    pool.awaitRounds();
    stamp += blockSize;
    ++cycles;
  }
  const double ns = std::chrono::duration<double, std::nano>(WaitClock::now() - begin).count() /
                    double(std::max<int64_t>(cycles, 1));
  pool.clearAllWorkers();
  state.counters["threads"] = threads;
  state.counters["cycle_us"] = ns / 1000.0;
  state.counters["sum_us"] = sumNs / 1000.0 / double(std::max<int64_t>(cycles, 1));
  state.counters["late"] = double(late);
}

BENCHMARK(BM_MixerBlockReads)
    ->ArgNames({"workers", "block"})
    ->ArgsProduct({{0, 1, 3, 7}, {64}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// ---- the machine the figures come from ----

// Pins the calling thread to core; false when the core cannot be taken.
bool pinTo(int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

int coreCount() { return std::max(1, int(std::thread::hardware_concurrency())); }

// The time of one line's trip from core a to core b, each side waiting for the other's store
// (half a round trip); a negative value when either core could not be taken.
double handoffNs(int a, int b) {
  constexpr int kRounds = 20000;
  alignas(64) std::atomic<int> line{0};
  std::atomic<int> answering{0};  // 1 pinned, -1 not
  std::atomic<bool> stop{false};
  std::thread answer([&] {
    if (!pinTo(b)) {
      answering.store(-1, std::memory_order_release);
      return;
    }
    answering.store(1, std::memory_order_release);
    for (int i = 0; i < kRounds; ++i) {
      while (line.load(std::memory_order_acquire) != 2 * i + 1)
        if (stop.load(std::memory_order_relaxed)) return;
      line.store(2 * i + 2, std::memory_order_release);
    }
  });
  double ns = -1.0;
  std::thread ask([&] {
    int state = 0;
    while ((state = answering.load(std::memory_order_acquire)) == 0) detail::cpuRelax();
    if (state < 0 || !pinTo(a)) return;
    const auto begin = WaitClock::now();
    for (int i = 0; i < kRounds; ++i) {
      line.store(2 * i + 1, std::memory_order_release);
      while (line.load(std::memory_order_acquire) != 2 * i + 2) {
      }
    }
    ns = std::chrono::duration<double, std::nano>(WaitClock::now() - begin).count() /
         (2.0 * kRounds);
  });
  ask.join();
  stop.store(true, std::memory_order_relaxed);
  answer.join();
  return ns;
}

// What one cache line takes to go from one core to another, for every pair of cores: a line
// another thread wrote (a module's stamp, its output block) costs its reader this much, and
// its writer again when the reader had it. Counters in ns: the fastest pair, the median and
// the slowest.
void BM_CoreHandoff(benchmark::State& state) {
  const int cores = coreCount();
  std::vector<double> pairs;
  for (auto _ : state) {
    pairs.clear();
    for (int a = 0; a < cores; ++a)
      for (int b = a + 1; b < cores; ++b)
        if (const double ns = handoffNs(a, b); ns >= 0.0) pairs.push_back(ns);
  }
  if (pairs.empty()) {
    state.SkipWithError("no two cores could be taken");
    return;
  }
  std::sort(pairs.begin(), pairs.end());
  state.counters["cores"] = cores;
  state.counters["fastest_ns"] = pairs.front();
  state.counters["median_ns"] = pairs[pairs.size() / 2];
  state.counters["slowest_ns"] = pairs.back();
}

BENCHMARK(BM_CoreHandoff)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The best of three passes of cycles of work on a thread pinned to core, in ns per cycle;
// negative when the core cannot be taken.
template <typename Work>
double bestCycleOnCore(int core, int cycles, Work&& work) {
  double ns = -1.0;
  std::thread run([&] {
    if (!pinTo(core)) return;
    for (int pass = 0; pass < 3; ++pass) {
      const auto begin = WaitClock::now();
      for (int c = 0; c < cycles; ++c) work(c);
      const double passNs =
          std::chrono::duration<double, std::nano>(WaitClock::now() - begin).count() / cycles;
      ns = pass == 0 ? passNs : std::min(ns, passNs);
    }
  });
  run.join();
  return ns;
}

// The same work on each core alone, one core after another: a cycle with workers takes as long
// as its slowest thread, and on a virtual machine the cores need not be equally fast (another
// guest's load on the cores beneath them). Two kinds of work: the pool's 8 chains of 100
// one-pole stages (each sample waits for the one before), and the engine's fan-in sum of 64
// blocks of 64 samples, as the 64-voice board's mixer sums them (loads and adds, as the
// batched kernels are). Counters in us per cycle: each kind's fastest and slowest core, and
// its spread (slowest / fastest).
void BM_CoreSpeed(benchmark::State& state) {
  constexpr int kBlock = 64, kBlocks = 64;
  const int cores = coreCount();
  std::vector<double> chainsNs, sumsNs;
  for (auto _ : state) {
    chainsNs.clear();
    sumsNs.clear();
    for (int core = 0; core < cores; ++core) {
      std::vector<std::unique_ptr<PoolChain>> chains;
      for (int i = 0; i < kPoolChains; ++i)
        chains.push_back(std::make_unique<PoolChain>(i, kBlock));
      const double chainNs = bestCycleOnCore(core, 400, [&](int c) {
        for (const auto& chain : chains) chain->processCycle(int64_t(c) * kBlock);
      });
      std::vector<double> blocks(size_t(kBlock) * kBlocks, 0.25), mix(kBlock);
      std::vector<const double*> inputs;
      for (int k = 0; k < kBlocks; ++k) inputs.push_back(blocks.data() + size_t(k) * kBlock);
      const double sumNs = bestCycleOnCore(core, 20000, [&](int) {
        sumDoubleVectors(mix.data(), inputs.data(), kBlocks, kBlock);
        benchmark::DoNotOptimize(mix.data());
      });
      if (chainNs >= 0.0) chainsNs.push_back(chainNs);
      if (sumNs >= 0.0) sumsNs.push_back(sumNs);
    }
  }
  if (chainsNs.empty() || sumsNs.empty()) {
    state.SkipWithError("no core could be taken");
    return;
  }
  state.counters["cores"] = double(chainsNs.size());
  auto report = [&](const char* kind, const std::vector<double>& ns) {
    const auto [fastest, slowest] = std::minmax_element(ns.begin(), ns.end());
    state.counters[std::string(kind) + "_fastest_us"] = *fastest / 1000.0;
    state.counters[std::string(kind) + "_slowest_us"] = *slowest / 1000.0;
    state.counters[std::string(kind) + "_spread"] = *slowest / *fastest;
  };
  report("chains", chainsNs);
  report("sum", sumsNs);
}

BENCHMARK(BM_CoreSpeed)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
