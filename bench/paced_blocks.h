#pragma once
// Times one block per benchmark iteration (manual time), optionally paced like a real-time
// driver at the block period, and reports the 99th percentile and the longest block.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace korvane::bench {

template <typename Block>
void timePacedBlocks(benchmark::State& state, std::chrono::nanoseconds period, bool pace,
                     Block&& block) {
  auto deadline = std::chrono::steady_clock::now();
  std::vector<double> times;
  times.reserve(size_t(state.max_iterations));
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    block();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    times.push_back(s);
    if (pace) {
      deadline += period;
      std::this_thread::sleep_until(deadline);
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["p99_us"] = times.empty() ? 0 : times[times.size() * 99 / 100] * 1e6;
  state.counters["max_us"] = times.empty() ? 0 : times.back() * 1e6;
}

}  // namespace korvane::bench
