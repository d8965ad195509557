// The standard workload as a plain C++ loop, without the engine: N sines at 110 + 3.7 i Hz, each
// through a one-pole low pass at 2 kHz, summed into one mono mixer strip; 48 kHz, blocks of 64,
// 64-bit samples. The arithmetic is the modules' own, operation for operation: the Oscillator's
// steady table loop over the runtime's 512-point sine table (value and slope widened from
// float, phase += f * 512 / rate, one subtraction of 512 past the end, value + fraction * slope,
// times the 0.5 level), the Basic Filter's one-pole low pass (c = exp(-2 pi f T), g = 1 - c,
// y = g * x + c * y), the fan-in sum in cable order and the mono mixer's left output
// ((sum * cos(pi / 4)) * strip volume, times the main volume, both 1). The voices run in groups of
// kLanes, sample after sample with the lanes innermost, so that the compiler puts the lanes
// side by side in vector registers (AVX2 where the processor has it, no fused multiply-add: the
// modules' kernels have none either).
//
// Counters as zimble_bench_standard_workload's: "ns_per_module_sample" (time / (blocks * 64 *
// (2N + 1))) and "checksum" (sum of the samples of block 32, the last one before the timing):
// where the arithmetic is the same, the checksum is our benchmark's to the bit.
// bench/peers/run prints the figure as the row "reference loop (C++)".

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "runtime/static_tables.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 64;
constexpr int kWarmBlocks = 32;
constexpr int kLanes = 16;  // voices side by side
constexpr double kLevel = 0.5;
constexpr double kCutoff = 2000.0;

struct Workload {
  explicit Workload(int voices) : n(voices) {
    korvane::initStaticTables();
    for (int k = 0; k < 512; ++k) {
      table[2 * k] = double(korvane::waveTables512[korvane::kWaveSine][size_t(k)].value);
      table[2 * k + 1] = double(korvane::waveTables512[korvane::kWaveSine][size_t(k)].delta);
    }
    const int padded = (voices + kLanes - 1) / kLanes * kLanes;
    advance.assign(size_t(padded), 0.0);
    phase.assign(size_t(padded), 0.0);
    y.assign(size_t(padded), 0.0);
    const double increment = 512.0 / kRate;
    for (int i = 0; i < voices; ++i) advance[size_t(i)] = (110.0 + 3.7 * i) * increment;
    // The filter's coefficient as the Basic Filter designs it for a cutoff below 0.99 x Nyquist.
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    const double period = 1.0 / kRate;
    c = std::exp(-kTwoPi * kCutoff * period);
    g = 1.0 - c;
    pan = std::cos(std::numbers::pi / 4.0);
  }

  // One block into out.
  void render(double* out) {
    double mix[kBlock];
    for (double& m : mix) m = 0.0;
    for (int first = 0; first < n; first += kLanes) runLanes(first, mix);
    for (int s = 0; s < kBlock; ++s) out[s] = ((mix[s] * pan) * stripVolume) * mainVolume;
  }

  // kLanes voices from `first` on over a block, added onto mix in voice order.
  __attribute__((target_clones("avx2", "default"))) void runLanes(int first, double* mix) {
    double voice[kLanes][kBlock];
    double* const p = phase.data() + first;
    double* const state = y.data() + first;
    const double* const adv = advance.data() + first;
    for (int s = 0; s < kBlock; ++s) {
      for (int l = 0; l < kLanes; ++l) {
        double next = p[l] + adv[l];
        if (next >= 512.0) next -= 512.0;
        p[l] = next;
        const int k = int(next);
        const double x = (table[2 * k] + (next - double(k)) * table[2 * k + 1]) * kLevel;
        state[l] = g * x + c * state[l];
        voice[l][s] = state[l];
      }
    }
    const int lanes = n - first < kLanes ? n - first : kLanes;
    for (int l = 0; l < lanes; ++l)
      for (int s = 0; s < kBlock; ++s) mix[s] += voice[l][s];
  }

  int n;
  double table[1024];
  std::vector<double> advance, phase, y;
  double c = 0.0, g = 0.0, pan = 0.0;
  double stripVolume = 1.0, mainVolume = 1.0;
};

void BM_ReferenceLoop(benchmark::State& state) {
  const int voices = int(state.range(0));
  Workload work(voices);
  double out[kBlock];
  for (int i = 0; i < kWarmBlocks; ++i) work.render(out);
  double checksum = 0.0;
  for (double v : out) checksum += v;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    work.render(out);
    benchmark::DoNotOptimize(out);
  }
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  const double samples = double(state.iterations()) * kBlock;
  if (samples == 0) return;
  state.counters["ns_per_module_sample"] = ns / (samples * (2.0 * voices + 1.0));
  state.counters["checksum"] = checksum;
}

BENCHMARK(BM_ReferenceLoop)
    ->ArgNames({"N"})
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
