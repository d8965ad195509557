// Spectral Resynthesizer: one synthesized frame with every bin sounding (magnitudes above the
// silence threshold, random frequencies up to the Nyquist frequency), at FFT sizes 512, 2048 and
// 8192. "per_osc_sample" is the CPU time per oscillator sample (bins x FFT size of them per
// frame); the target is 1 ns or less.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "model/dsp_buffers.h"
#include "model/dsp_info.h"
#include "model/zimble_context.h"
#include "modules/spectral/spectral_resynthesizer.h"
#include "runtime/static_tables.h"

namespace {

void BM_ResynthesizerFrame(benchmark::State& state) {
  korvane::initStaticTables();
  const int n = int(state.range(0));
  korvane::DSPInfo dsp(44100, 256, n, 4, 0, false);
  korvane::NullZimbleContext context;
  korvane::SpectralResynthesizer synth;
  if (!synth.init(&context, &dsp)) {
    state.SkipWithError("init failed");
    return;
  }
  const uint32_t bins = dsp.binCount;
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> level(0.01f, 0.1f), hz(1.0f, 22050.0f);
  std::vector<float> magnitudes(bins), frequencies(bins);
  for (uint32_t j = 0; j < bins; ++j) {
    magnitudes[j] = level(gen);
    frequencies[j] = hz(gen);
  }
  double* frame = korvane::alignedAllocArray<double>(dsp.fftSize);
  for (auto _ : state) {
    synth.synthesizeFrame(magnitudes.data(), frequencies.data(), frame);
    benchmark::DoNotOptimize(frame[dsp.fftSize - 1]);
    benchmark::ClobberMemory();
  }
  const double samples = double(bins) * double(dsp.fftSize);
  state.counters["per_osc_sample"] = benchmark::Counter(
      samples * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  korvane::alignedFree(frame);
}
BENCHMARK(BM_ResynthesizerFrame)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
