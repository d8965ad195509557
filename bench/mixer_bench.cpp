// A Stereo Mixer of 64 strips: cost of one block through the pull evaluation, at block sizes
// 64, 256 and 512, steady (no ramp: the four-wide path where the processor has it, or the plain
// loop when forced off) and while every block restarts a ramp (the per-sample path).
//
// Counters: ns_per_sample (per output sample frame, both outputs), strips.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/bench_support.h"
#include "model/dsp_info.h"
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

}  // namespace

BENCHMARK_MAIN();
