// The standard workload as a plain C++ loop, without the engine: N sines at 110 + 3.7 (i mod
// 5000) Hz, each through a one-pole low pass at 2 kHz, summed into one mono mixer strip; 48 kHz,
// blocks of 64, 64-bit samples. The arithmetic is the modules' own, operation for operation: the
// Oscillator's steady table loop over the runtime's 512-point sine table (value and slope
// widened from float, phase += f * 512 / rate, one subtraction of 512 past the end,
// value + fraction * slope, times the 0.5 level), the Basic Filter's one-pole low pass
// (c = exp(-2 pi f T), g = 1 - c, y = g * x + c * y), the fan-in sum in cable order and the
// mono mixer's left output ((sum * cos(pi / 4)) * strip volume, times the main volume, both 1).
//
// Two loops of that same arithmetic (arg "loop"):
//  0 scalar: voice after voice, each over the whole block, one sample at a time;
//  1 vectorised (AVX2): voices in lanes of 16 (four registers of 4), the table's value and slope
//    of each lane's point loaded as one pair and unpacked (AVX2's gathers are slower than that
//    on some processors), the 16 voices' blocks transposed and added to the mix in voice order.
//    No fused multiply-add (the modules' kernels have none): both loops give the same samples
//    to the bit. Skipped where the processor has no AVX2.
//
// Counters as zimble_bench_standard_workload's: "ns_per_module_sample" (time / (blocks * 64 *
// (2N + 1))) and "checksum" (sum of the samples of block 32, the last one before the timing):
// where the arithmetic is the same, the checksum is our benchmark's to the bit.
// bench/peers/run prints the figures as the rows "reference loop, scalar" and "..., vectorised".

#include <benchmark/benchmark.h>
#include <immintrin.h>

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
constexpr int kLanes = 16;  // voices side by side in the vectorised loop
constexpr int kRegisters = kLanes / 4;
constexpr int kSpread = 5000;  // voices at distinct frequencies (all below Nyquist)
constexpr double kLevel = 0.5;
constexpr double kCutoff = 2000.0;

enum class Loop { Scalar = 0, Vectorised = 1 };

struct Workload {
  explicit Workload(int voices) : n(voices) {
    korvane::initStaticTables();
    for (int k = 0; k < 512; ++k) {
      table[2 * k] = double(korvane::waveTables512[korvane::kWaveSine][size_t(k)].value);
      table[2 * k + 1] = double(korvane::waveTables512[korvane::kWaveSine][size_t(k)].delta);
    }
    // Padded to whole lanes; a padding voice stands still at phase 0 and adds exact zeros.
    const int padded = (voices + kLanes - 1) / kLanes * kLanes;
    advance.assign(size_t(padded), 0.0);
    phase.assign(size_t(padded), 0.0);
    y.assign(size_t(padded), 0.0);
    const double increment = 512.0 / kRate;
    for (int i = 0; i < voices; ++i)
      advance[size_t(i)] = (110.0 + 3.7 * (i % kSpread)) * increment;
    // The filter's coefficient as the Basic Filter designs it for a cutoff below 0.99 x Nyquist.
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    const double period = 1.0 / kRate;
    c = std::exp(-kTwoPi * kCutoff * period);
    g = 1.0 - c;
    pan = std::cos(std::numbers::pi / 4.0);
  }

  // One block into out.
  void render(Loop loop, double* out) {
    alignas(32) double mix[kBlock];
    for (double& m : mix) m = 0.0;
    if (loop == Loop::Scalar) {
      for (int v = 0; v < n; ++v) runVoice(v, mix);
    } else {
      for (int first = 0; first < n; first += kLanes) runLanes(first, mix);
    }
    for (int s = 0; s < kBlock; ++s) out[s] = ((mix[s] * pan) * stripVolume) * mainVolume;
  }

  // Voice v over a block, added onto mix.
  void runVoice(int v, double* mix) {
    double p = phase[size_t(v)], state = y[size_t(v)];
    const double adv = advance[size_t(v)];
    for (int s = 0; s < kBlock; ++s) {
      double next = p + adv;
      if (next >= 512.0) next -= 512.0;
      p = next;
      const int k = int(next);
      const double x = (table[2 * k] + (next - double(k)) * table[2 * k + 1]) * kLevel;
      state = g * x + c * state;
      mix[s] += state;
    }
    phase[size_t(v)] = p;
    y[size_t(v)] = state;
  }

  // kLanes voices from `first` on over a block, added onto mix in voice order.
  __attribute__((target("avx2"))) void runLanes(int first, double* mix) {
    alignas(32) double voice[kBlock][kLanes];  // sample s of lane l at [s][l]
    const __m256d wrap = _mm256_set1_pd(512.0), level = _mm256_set1_pd(kLevel);
    const __m256d gain = _mm256_set1_pd(g), keep = _mm256_set1_pd(c);
    // Unrolled over the registers, so that the phases and states stay in registers.
    __m256d p[kRegisters], adv[kRegisters], state[kRegisters];
#pragma GCC unroll 4
    for (int h = 0; h < kRegisters; ++h) {
      p[h] = _mm256_loadu_pd(phase.data() + first + 4 * h);
      adv[h] = _mm256_loadu_pd(advance.data() + first + 4 * h);
      state[h] = _mm256_loadu_pd(y.data() + first + 4 * h);
    }
    for (int s = 0; s < kBlock; ++s) {
#pragma GCC unroll 4
      for (int h = 0; h < kRegisters; ++h) {
        __m256d next = _mm256_add_pd(p[h], adv[h]);
        next = _mm256_blendv_pd(next, _mm256_sub_pd(next, wrap),
                                _mm256_cmp_pd(next, wrap, _CMP_GE_OQ));
        p[h] = next;
        const __m128i k = _mm256_cvttpd_epi32(next);  // the phase's whole part (positive)
        const __m256d fraction = _mm256_sub_pd(next, _mm256_cvtepi32_pd(k));
        const int32_t at[4] = {_mm_cvtsi128_si32(k), _mm_extract_epi32(k, 1),
                               _mm_extract_epi32(k, 2), _mm_extract_epi32(k, 3)};
        // Each point's value and slope side by side: one 16-byte load a lane, then
        // (v0 s0 v2 s2), (v1 s1 v3 s3) unpacked into the values and the slopes.
        const __m256d even = _mm256_insertf128_pd(
            _mm256_castpd128_pd256(_mm_load_pd(table + 2 * at[0])), _mm_load_pd(table + 2 * at[2]), 1);
        const __m256d odd = _mm256_insertf128_pd(
            _mm256_castpd128_pd256(_mm_load_pd(table + 2 * at[1])), _mm_load_pd(table + 2 * at[3]), 1);
        const __m256d value = _mm256_unpacklo_pd(even, odd);
        const __m256d slope = _mm256_unpackhi_pd(even, odd);
        const __m256d x = _mm256_mul_pd(_mm256_add_pd(value, _mm256_mul_pd(fraction, slope)), level);
        state[h] = _mm256_add_pd(_mm256_mul_pd(gain, x), _mm256_mul_pd(keep, state[h]));
        _mm256_store_pd(&voice[s][4 * h], state[h]);
      }
    }
#pragma GCC unroll 4
    for (int h = 0; h < kRegisters; ++h) {
      _mm256_storeu_pd(phase.data() + first + 4 * h, p[h]);
      _mm256_storeu_pd(y.data() + first + 4 * h, state[h]);
    }
    // Four samples at a time: the 4 x 4 blocks of (sample, lane) transposed, so that each
    // register holds one lane's four samples, added in lane order.
    for (int s = 0; s < kBlock; s += 4) {
      __m256d sum = _mm256_load_pd(mix + s);
#pragma GCC unroll 4
      for (int h = 0; h < kRegisters; ++h) {
        const __m256d r0 = _mm256_load_pd(&voice[s][4 * h]), r1 = _mm256_load_pd(&voice[s + 1][4 * h]);
        const __m256d r2 = _mm256_load_pd(&voice[s + 2][4 * h]), r3 = _mm256_load_pd(&voice[s + 3][4 * h]);
        const __m256d lo01 = _mm256_unpacklo_pd(r0, r1), hi01 = _mm256_unpackhi_pd(r0, r1);
        const __m256d lo23 = _mm256_unpacklo_pd(r2, r3), hi23 = _mm256_unpackhi_pd(r2, r3);
        sum = _mm256_add_pd(sum, _mm256_permute2f128_pd(lo01, lo23, 0x20));  // lane 0
        sum = _mm256_add_pd(sum, _mm256_permute2f128_pd(hi01, hi23, 0x20));  // lane 1
        sum = _mm256_add_pd(sum, _mm256_permute2f128_pd(lo01, lo23, 0x31));  // lane 2
        sum = _mm256_add_pd(sum, _mm256_permute2f128_pd(hi01, hi23, 0x31));  // lane 3
      }
      _mm256_store_pd(mix + s, sum);
    }
  }

  int n;
  alignas(16) double table[1024];  // value and slope of point k at 2k and 2k + 1
  std::vector<double> advance, phase, y;
  double c = 0.0, g = 0.0, pan = 0.0;
  double stripVolume = 1.0, mainVolume = 1.0;
};

void BM_ReferenceLoop(benchmark::State& state) {
  const int voices = int(state.range(0));
  const Loop loop = Loop(state.range(1));
  if (loop == Loop::Vectorised && !__builtin_cpu_supports("avx2")) {
    state.SkipWithError("the processor has no AVX2");
    return;
  }
  Workload work(voices);
  double out[kBlock];
  for (int i = 0; i < kWarmBlocks; ++i) work.render(loop, out);
  double checksum = 0.0;
  for (double v : out) checksum += v;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    work.render(loop, out);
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
    ->ArgNames({"N", "loop"})
    ->ArgsProduct({{100, 1000, 3000, 10000}, {int(Loop::Scalar), int(Loop::Vectorised)}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
