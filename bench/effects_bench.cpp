// Costs of the effect kinds at 48 kHz: the dither per output sample at blocks of 64 samples
// ("ns_per_sample"), and the time-domain convolver per block at blocks of 64, 256 and 1024
// samples (the time per iteration). Each module is made by its class, its inputs left
// unconnected (the silent buffer: neither kind branches on the signal), and processed offline
// once per block.

#include <benchmark/benchmark.h>

#include "bench/offline_module_run.h"
#include "modules/envelopes/sample_reducers.h"
#include "modules/envelopes/time_domain_convolver.h"

namespace korvane {
namespace {

using bench::runModuleOffline;
using bench::setModuleParameter;

// Dithered to 16 bits ("Final Bit Depth" choice 8) with full noise shaping, and truncated only.
void BM_Dither(benchmark::State& state) {
  runModuleOffline(state, new Dither(), 64, [](Zimble& m) {
    setModuleParameter(m, 0, 8.0);
    setModuleParameter(m, 1, 1.0);
  });
}
void BM_DitherTruncateOnly(benchmark::State& state) {
  runModuleOffline(state, new Dither(), 64, [](Zimble& m) {
    setModuleParameter(m, 0, 8.0);
    m.setParameterBool(m.getParameter(2), true);
    m.parameterChanged(2, m.getParameter(2));
  });
}

void BM_TimeDomainConvolver(benchmark::State& state) {
  runModuleOffline(state, new TimeDomainConvolver(), uint32_t(state.range(0)));
}

}  // namespace
}  // namespace korvane

BENCHMARK(korvane::BM_Dither);
BENCHMARK(korvane::BM_DitherTruncateOnly);
BENCHMARK(korvane::BM_TimeDomainConvolver)->Arg(64)->Arg(256)->Arg(1024);

BENCHMARK_MAIN();
