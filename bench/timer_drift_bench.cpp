// Drift of the real-time cycle timer after 60 s of simulated time: the wake-up
// schedule runs against a simulated clock whose wake-ups come late by a random
// jitter of up to 2 ms, so no time is slept. Counters:
//   drift_blocks       |real time - accumulated block time| at the end, in blocks (must stay < 1)
//   worst_blocks       the largest gap seen at any wake-up, in blocks
//   period_drift_blocks the drift of a fixed whole-millisecond period over the same time, for
//                      comparison (a 5 ms period for 5.8 ms blocks runs 16 % fast)
//   wakeups            wake-ups in the 60 s

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "engine/timers.h"

namespace {

void BM_TimerDrift60s(benchmark::State& state) {
  const uint32_t block = uint32_t(state.range(0));
  const double rate = double(state.range(1));
  const double blockDuration = double(block) / rate;
  double drift = 0.0, worst = 0.0;
  uint64_t wakes = 0;
  for (auto _ : state) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> jitter(0.0, 0.002);
    korvane::CycleDeadlines deadlines;
    deadlines.start(0.0, blockDuration);
    double now = 0.0;
    worst = 0.0;
    wakes = 0;
    while (now < 60.0) {
      now = deadlines.wakeTime() + jitter(random);
      deadlines.due(now);
      ++wakes;
      worst = std::max(worst, std::fabs(now - deadlines.blockTime()));
    }
    drift = std::fabs(now - deadlines.blockTime());
    benchmark::DoNotOptimize(drift);
  }
  bool sub1ms = false;
  const double period = korvane::SysTimer::periodForBlock(block, rate, sub1ms) * 0.001;
  const double periodBlocks = std::floor(60.0 / period);
  state.counters["drift_blocks"] = drift / blockDuration;
  state.counters["worst_blocks"] = worst / blockDuration;
  state.counters["period_drift_blocks"] =
      std::fabs(60.0 - periodBlocks * blockDuration) / blockDuration;
  state.counters["wakeups"] = double(wakes);
}

BENCHMARK(BM_TimerDrift60s)
    ->Args({256, 44100})
    ->Args({32, 48000})
    ->Args({64, 44100})
    ->Args({441, 44100})
    ->Args({1024, 48000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
