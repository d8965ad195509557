// Cost of the granulators at 48 kHz and blocks of 64 samples, per output sample
// ("ns_per_sample"): the Buffer Granulator with its default parameters (long crossfades, two
// voices read most of the time) and with short grains (a grain start every few dozen samples),
// its inputs left unconnected (the silent buffer: the engine never branches on the signal); the
// Audio File Granulator with its defaults on a 44.1 kHz pool file of four seconds. Each module
// is made by its class and processed offline once per block.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_pool_file.h"
#include "bench/bench_support.h"
#include "bench/offline_module_run.h"
#include "modules/audiofile/audio_file_granulator.h"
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

void BM_AudioFileGranulatorDefaults(benchmark::State& state) {
  bench::usePrivateSettings();
  bench::QuietLog quiet;
  std::vector<double> frames(4 * 44100);
  for (size_t k = 0; k < frames.size(); ++k) frames[k] = 0.5 * std::sin(double(k) * 0.031);
  const bench::BenchPoolFile file(state, "zimble-granulator-bench.wav", 44100, 1, frames);
  if (!file.loaded()) return;
  bench::runModuleOffline(state, new SEGranYouL8(), 64, [&file](Zimble& m) {
    Parameter* choice = m.getParameter(SEGranYouL8::kAudioFile);
    m.setParameterText(choice, file.name());
    m.parameterChanged(SEGranYouL8::kAudioFile, choice);
  });
}

BENCHMARK(BM_BufferGranulatorDefaults);
BENCHMARK(BM_BufferGranulatorShortGrains);
BENCHMARK(BM_AudioFileGranulatorDefaults);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
