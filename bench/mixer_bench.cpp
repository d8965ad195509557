// A Stereo Mixer of 64 strips: cost of one block through the pull evaluation, at block sizes
// 64, 256 and 512, steady (no ramp: the four-wide path where the processor has it, or the plain
// loop when forced off) and while every block restarts a ramp (the per-sample path).
//
// Counters: ns_per_sample (per output sample frame, both outputs), strips.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/bench_support.h"
#include "model/dsp_buffers.h"
#include "model/dsp_info.h"
#include "model/vector_kernels.h"
#include "model/zimble.h"
#include "model/zimble_context.h"
#include "modules/audio/gain_ramp.h"
#include "modules/audio/mixer_stereo_out.h"

namespace {

using namespace korvane;

constexpr uint32_t kStrips = 64;

// Fills its outputs once; the buffers keep their contents, so later blocks cost nothing here.
class FixedSource : public Zimble {
 public:
  explicit FixedSource(uint32_t outputs) { setPortCounts(PortKind::Sample, 0, outputs); }
  void process() override {
    if (filled_) return;
    const uint32_t outputs = portCount(kSideOutput, PortKind::Sample);
    for (uint32_t o = 0; o < outputs; ++o) {
      for (uint32_t s = 0; s < getDSPInfo()->bufferSize; ++s) {
        sampleOutput(o)[s] = 0.5 * std::sin(0.01 * s * (o + 1));
      }
    }
    filled_ = true;
  }

 private:
  bool filled_ = false;
};

// range(0): block size; range(1): 0 steady four-wide, 1 steady plain, 2 ramping.
void BM_StereoMixer64(benchmark::State& state) {
  bench::usePrivateSettings();
  const uint32_t block = static_cast<uint32_t>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  CpuFeatureFlags cpu;
  cpu.hasSSE = cpu.hasSSE2 = true;
  cpu.hasAVX = mode == 0 && __builtin_cpu_supports("avx");
  DSPInfo dsp(48000, block, 1024, 4, 0, false, cpu);
  NullZimbleContext context;
  FixedSource source(2 * kStrips);
  MixerStereoOut mixer(kStrips, 2);
  source.init(&context, &dsp);
  mixer.init(&context, &dsp);
  for (uint32_t i = 0; i < 2 * kStrips; ++i) {
    bench::connect(source, i, mixer, i);
  }
  for (uint32_t k = 0; k < kStrips; ++k) {
    Parameter* pan = mixer.getParameter(static_cast<int32_t>(4 * k));
    mixer.setParameterDouble(pan, 0.2 + 0.02 * k);
    mixer.parameterChanged(pan->getId(), pan);
  }
  PortDescriptor* left = &mixer.getPorts(kSideOutput)[0];
  Parameter* volume = mixer.getParameter(3);
  int64_t stamp = 0;
  double* out = nullptr;
  // Settle the initial ramp.
  for (int i = 0; i < 64; ++i, stamp += block) {
    mixer.pull(left, stamp, &out, nullptr, nullptr, nullptr);
  }
  bool up = false;
  for (auto _ : state) {
    if (mode == 2) {
      up = !up;
      mixer.setParameterDouble(volume, up ? 0.9 : 1.1);
      mixer.parameterChanged(3, volume);
    }
    mixer.pull(left, stamp, &out, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(out);
    stamp += block;
  }
  state.counters["ns_per_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * block,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["strips"] = kStrips;
  state.SetLabel(mode == 0   ? (cpu.hasAVX ? "steady four-wide" : "steady (no AVX)")
                 : mode == 1 ? "steady plain"
                             : "ramping");
}

BENCHMARK(BM_StereoMixer64)
    ->ArgsProduct({{64, 256, 512}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

// The sum of N cables into one mixer input (the fan-in the engine adds before the mixer runs):
// N blocks of 64 samples, each in its own aligned block as module outputs are, spread over the
// heap by a block of other data between them. range(1) 1: a 4 MiB sweep between sums pushes the
// blocks out of the nearest caches, as the rest of a large board's cycle does. Counter:
// ns_per_input_block (the sweep is not timed).
void BM_FanInSum(benchmark::State& state) {
  const uint32_t inputs = static_cast<uint32_t>(state.range(0));
  const bool cold = state.range(1) != 0;
  constexpr uint32_t kBlock = 64;
  std::vector<double*> blocks, spacers;
  for (uint32_t k = 0; k < inputs; ++k) {
    blocks.push_back(alignedAllocArray<double>(kBlock));
    spacers.push_back(alignedAllocArray<double>(3 * kBlock));
    for (uint32_t i = 0; i < kBlock; ++i) blocks.back()[i] = 0.001 * double((k * 7 + i) % 101);
  }
  std::vector<const double*> in(blocks.begin(), blocks.end());
  double* out = alignedAllocArray<double>(kBlock);
  std::vector<double> sweep(cold ? (4u << 20) / sizeof(double) : 0, 1.0);
  double sink = 0.0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      for (size_t i = 0; i < sweep.size(); i += 8) sink += sweep[i];
      state.ResumeTiming();
    }
    sumDoubleVectors(out, in.data(), inputs, kBlock);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sink);
  state.counters["ns_per_input_block"] = benchmark::Counter(
      double(inputs), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  for (double* b : blocks) alignedFree(b);
  for (double* b : spacers) alignedFree(b);
  alignedFree(out);
}

BENCHMARK(BM_FanInSum)->ArgsProduct({{64, 1000}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
