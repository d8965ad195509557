// The remap of a stored 8192-bin curve on load: saved at 44100 Hz with FFT 16384, loaded at
// 48000 Hz (the different-rate case, bin by bin with its gap filling); the remap alone, and
// the whole load of a Magnitude EQ (parsing "valuesForBin", remapping, every bin parameter set
// and announced).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "model/dsp_info.h"
#include "model/zimble_context.h"
#include "modules/spectral/spectral_graph_analyzer.h"
#include "runtime/text.h"

namespace {

using namespace korvane;

constexpr int32_t kFFT = 16384;
constexpr int32_t kBins = kFFT / 2;

std::vector<float> storedRamp() {
  std::vector<float> v(kBins);
  for (int32_t i = 0; i < kBins; ++i) v[size_t(i)] = float(i % 97) / 97.0f;
  return v;
}

void BM_RemapCurve8192Bins(benchmark::State& state) {
  const StoredCurve stored{storedRamp(), 44100, kFFT};
  std::vector<float> target(kBins, 0.0f);
  std::vector<uint8_t> touched(kBins, 0);
  for (auto _ : state) {
    remapStoredCurve(stored, 48000, kFFT, target.data(), touched.data(), kBins);
    benchmark::DoNotOptimize(target.data());
  }
}
BENCHMARK(BM_RemapCurve8192Bins)->Unit(benchmark::kMicrosecond);

void BM_LoadMagnitudeEQCurve8192Bins(benchmark::State& state) {
  bench::usePrivateSettings();
  DSPInfo dsp(48000, 256, kFFT, 2, 0, false);
  NullZimbleContext context;
  SpectralGraphEditor eq;
  if (!eq.init(&context, &dsp) || eq.binCount() != kBins) {
    state.SkipWithError("no 8192-bin module");
    return;
  }
  std::string values;
  for (float v : storedRamp()) {
    std::string one;
    formatDouble(one, double(v), true);
    values += one + ",";
  }
  eq.setAttribute("SampleRate", "44100");
  eq.setAttribute("FFTSize", std::to_string(kFFT));
  eq.setAttribute("valuesForBin", values);
  for (auto _ : state) {
    eq.postLoad();
    benchmark::DoNotOptimize(eq.binValue(100));
  }
}
BENCHMARK(BM_LoadMagnitudeEQCurve8192Bins)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
