// Cost of the Buffer Granulator at 48 kHz and blocks of 64 samples, per output sample
// ("ns_per_sample"): with its default parameters (long crossfades, two voices read most of the
// time) and with short grains (a grain start every few dozen samples). The module is made by its
// class, its inputs left unconnected (the silent buffer: the engine never branches on the
// signal), and processed offline once per block.

#include <benchmark/benchmark.h>

#include "bench/offline_module_run.h"
#include "modules/envelopes/buffer_granulator.h"

namespace korvane {
namespace {

void BM_BufferGranulatorDefaults(benchmark::State& state) {
  bench::runModuleOffline(state, new BufferGranulator(), 64);
}

void BM_BufferGranulatorShortGrains(benchmark::State& state) {
  bench::runModuleOffline(state, new BufferGranulator(), 64, [](Zimble& m) {
    bench::setModuleParameter(m, BufferGranulator::kMaxStatic, 0.5);
    bench::setModuleParameter(m, BufferGranulator::kFade, 0.25);
  });
}

BENCHMARK(BM_BufferGranulatorDefaults);
BENCHMARK(BM_BufferGranulatorShortGrains);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
