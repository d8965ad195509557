// Spectral Inverter cost per frame at FFT 512, 2048 and 8192 (one frame per block): random
// magnitudes, invert ratio 0.5, so both stable sorts run over nearly every bin. The counter
// "allocs/frame" must stay 0: the lists keep room for every bin.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "model/dsp_info.h"
#include "modules/spectral/spectral_effects.h"

namespace {

using namespace korvane;

// Fixed random frames on its outputs, made once.
class RandomFrames : public Zimble {
 public:
  RandomFrames() {
    setPortCounts(PortKind::Frequency, 0, 1);
    setPortCounts(PortKind::Magnitude, 0, 1);
  }
  void fill() {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    const DSPInfo* dsp = getDSPInfo();
    for (uint32_t i = 0; i < dsp->framesPerBlock; ++i)
      for (uint32_t j = 0; j < dsp->binCount; ++j) {
        magnitudeOutput(0)[i][j] = dist(gen);
        frequencyOutput(0)[i][j] = dsp->binFrequencies[j];
      }
  }
  void process() override {}
};

void connect(Zimble& from, int out, Zimble& to, int in) {
  ConnectionInfo info(from.getUID(), out, to.getUID(), in);
  to.addInputConnection(&from, info);
  to.channelConnectionOperation(kSideInput, in, 0);
  from.channelConnectionOperation(kSideOutput, out, 0);
}

void BM_SpectralInverterFrame(benchmark::State& state) {
  bench::usePrivateSettings();
  bench::QuietLog quiet;
  NullZimbleContext context;
  DSPInfo dsp(44100, 256, int32_t(state.range(0)), 2, 0, false);
  RandomFrames source;
  SpectralInverter inverter;
  source.init(&context, &dsp);
  inverter.init(&context, &dsp);
  source.fill();
  connect(source, 0, inverter, 0);
  connect(source, 1, inverter, 1);
  std::vector<float*> frames(dsp.framesPerBlock, nullptr);
  int64_t stamp = 0;
  auto block = [&] {
    inverter.pull(&inverter.getPorts(kSideOutput)[1], stamp, nullptr, nullptr, frames.data(),
                  nullptr);
    stamp += dsp.bufferSize;
  };
  block();  // the peak is set by the first block
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) block();
  const double blocks = double(state.iterations());
  state.counters["allocs/frame"] =
      double(bench::countedAllocations() - before) / (blocks * dsp.framesPerBlock);
  state.counters["frame"] = benchmark::Counter(blocks * dsp.framesPerBlock,
                                               benchmark::Counter::kIsRate |
                                                   benchmark::Counter::kInvert);
  state.counters["bins"] = dsp.binCount;
}
BENCHMARK(BM_SpectralInverterFrame)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
