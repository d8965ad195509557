// The 128-output audio switcher in steady state (no program change), 48 kHz, block 64, all 128
// outputs pulled each block, with fade windows off (the active output copied, the idle ones
// left as they were cleared) and on (every idle output cleared each block).
//
// Counters: ns_per_block (one block of the switcher, every output pulled), allocs (heap
// allocations per block; must stay 0).

#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "model/dsp_info.h"
#include "model/zimble.h"
#include "model/zimble_context.h"
#include "modules/audio/audio_switcher.h"

namespace {

using namespace korvane;

constexpr uint32_t kSwitchOutputs = 128;
constexpr uint32_t kSwitchBlock = 64;

// Fills its output once; later blocks cost nothing here.
class SwitchBenchSource : public Zimble {
 public:
  SwitchBenchSource() { setPortCounts(PortKind::Sample, 0, 1); }
  void process() override {
    if (filled_) return;
    for (uint32_t s = 0; s < getDSPInfo()->bufferSize; ++s)
      sampleOutput(0)[s] = 0.5 * std::sin(0.01 * s);
    filled_ = true;
  }

 private:
  bool filled_ = false;
};

// range(0): 0 fades off, 1 fades on.
void BM_AudioSwitcher2_128(benchmark::State& state) {
  bench::usePrivateSettings();
  const bool fades = state.range(0) == 1;
  DSPInfo dsp(48000, kSwitchBlock, 1024, 4, 0, false, CpuFeatureFlags{});
  NullZimbleContext context;
  SwitchBenchSource source;
  AudioSwitcher2 switcher(static_cast<int32_t>(kSwitchOutputs));
  source.init(&context, &dsp);
  switcher.init(&context, &dsp);
  switcher.parameterChanged(kParamAll, nullptr);
  bench::connect(source, 0, switcher, 0);
  Parameter* fade = switcher.getParameter(129);
  switcher.setParameterBool(fade, fades);
  switcher.parameterChanged(129, fade);
  // Output 40 active, so the first clears and any fade are over before the timed loop.
  Parameter* active = switcher.getParameter(0);
  switcher.setParameterInt(active, 40);
  switcher.parameterChanged(0, active);
  std::vector<PortDescriptor>& outputs = switcher.getPorts(kSideOutput);
  int64_t stamp = 0;
  double* out = nullptr;
  auto block = [&] {
    for (uint32_t o = 0; o < kSwitchOutputs; ++o) {
      switcher.pull(&outputs[o], stamp, &out, nullptr, nullptr, nullptr);
      benchmark::DoNotOptimize(out);
    }
    stamp += kSwitchBlock;
  };
  for (int settle = 0; settle < 64; ++settle) block();
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) block();
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(bench::countedAllocations() - before),
                         benchmark::Counter::kAvgIterations);
  state.counters["ns_per_block"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(fades ? "fade windows on" : "fade windows off");
}
BENCHMARK(BM_AudioSwitcher2_128)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
