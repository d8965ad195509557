// Costs of the effect kinds at 48 kHz: the dither per output sample at blocks of 64 samples
// ("ns_per_sample"), and the time-domain convolver per block at blocks of 64, 256 and 1024
// samples (the time per iteration). Each module is made by its class, its inputs left
// unconnected (the silent buffer: neither kind branches on the signal), and processed offline
// once per block.

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "model/dsp_info.h"
#include "model/sync.h"
#include "model/zimble.h"
#include "modules/envelopes/sample_reducers.h"
#include "modules/envelopes/time_domain_convolver.h"

namespace korvane {
namespace {

class EffectBenchContext : public NullZimbleContext {
 public:
  SyncSourceManager* getSyncSourceManager() override { return &sources; }
  SyncSourceManager sources;
};

// Processes `module` once per iteration at the given block size, after setUp.
void effectBenchRun(benchmark::State& state, Zimble* module, uint32_t block,
                    const std::function<void(Zimble&)>& setUp = {}) {
  DSPInfo dsp(48000, block, 1024, 4, 0, false);
  EffectBenchContext context;
  std::unique_ptr<Zimble> owned(module);
  module->init(&context, &dsp);
  if (setUp) setUp(*module);
  module->start();
  for (auto _ : state) {
    module->process();
    benchmark::DoNotOptimize(module->sampleOutput(0));
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_sample"] = benchmark::Counter(
      double(block), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void setEffectParameter(Zimble& m, int32_t id, double v) {
  m.setParameterDouble(m.getParameter(id), v);
  m.parameterChanged(id, m.getParameter(id));
}

// Dithered to 16 bits ("Final Bit Depth" choice 8) with full noise shaping, and truncated only.
void BM_Dither(benchmark::State& state) {
  effectBenchRun(state, new Dither(), 64, [](Zimble& m) {
    setEffectParameter(m, 0, 8.0);
    setEffectParameter(m, 1, 1.0);
  });
}
void BM_DitherTruncateOnly(benchmark::State& state) {
  effectBenchRun(state, new Dither(), 64, [](Zimble& m) {
    setEffectParameter(m, 0, 8.0);
    m.setParameterBool(m.getParameter(2), true);
    m.parameterChanged(2, m.getParameter(2));
  });
}

void BM_TimeDomainConvolver(benchmark::State& state) {
  effectBenchRun(state, new TimeDomainConvolver(), uint32_t(state.range(0)));
}

}  // namespace
}  // namespace korvane

BENCHMARK(korvane::BM_Dither);
BENCHMARK(korvane::BM_DitherTruncateOnly);
BENCHMARK(korvane::BM_TimeDomainConvolver)->Arg(64)->Arg(256)->Arg(1024);

BENCHMARK_MAIN();
