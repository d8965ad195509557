// 1000 oscillators, each through its own ramped gain, summed into one stereo mixer strip at
// 48 kHz with blocks of 64 samples, rendered offline by pulling the mixer: the cost per
// module per sample, for comparison with other modular environments running the same graph.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "model/dsp_info.h"
#include "model/sync.h"
#include "model/zimble.h"
#include "modules/audio/gain.h"
#include "modules/audio/mixer_stereo_out.h"
#include "modules/audio/tone_generator.h"

namespace korvane {
namespace {

class BenchContext : public NullZimbleContext {
 public:
  SyncSourceManager* getSyncSourceManager() override { return &sources; }
  SyncSourceManager sources;
};

// Frequency and amplitude of every voice as constant output blocks, filled once (output
// buffers keep their contents between blocks).
class VoiceControls : public Zimble {
 public:
  explicit VoiceControls(uint32_t voices) : voices_(voices) {
    setPortCounts(PortKind::Sample, 0, 2 * voices);
  }
  void initialize() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    for (uint32_t v = 0; v < voices_; ++v)
      for (uint32_t i = 0; i < n; ++i) {
        sampleOutput(2 * v)[i] = 55.0 * (1.0 + (v % 64) * 0.25);
        sampleOutput(2 * v + 1)[i] = 0.001;
      }
  }
  void process() override {}

 private:
  const uint32_t voices_;
};

void connect(Zimble& source, int output, Zimble& target, int input) {
  ConnectionInfo info(source.getUID(), output, target.getUID(), input);
  target.addInputConnection(&source, info);
  target.channelConnectionOperation(kSideInput, input, 0);
  source.channelConnectionOperation(kSideOutput, output, 0);
}

void BM_OscillatorGainMixer(benchmark::State& state) {
  const uint32_t voices = uint32_t(state.range(0));
  const int wave = int(state.range(1));
  DSPInfo dsp(48000, 64, 1024, 4, 0, false);
  BenchContext context;
  std::vector<std::unique_ptr<Zimble>> modules;
  auto add = [&](Zimble* m) {
    m->init(&context, &dsp);
    modules.emplace_back(m);
    return m;
  };
  Zimble* controls = add(new VoiceControls(voices));
  Zimble* mixer = add(new MixerStereoOut(4, 2));
  for (uint32_t v = 0; v < voices; ++v) {
    auto* osc = static_cast<ToneGenerator*>(add(new ToneGenerator()));
    Parameter* type = osc->getParameter(0);
    osc->setParameterDouble(type, wave);
    osc->parameterChanged(0, type);
    Zimble* gain = add(new Gain(false));
    connect(*controls, int(2 * v), *osc, 0);
    connect(*controls, int(2 * v + 1), *osc, 1);
    connect(*osc, 0, *gain, 0);
    connect(*gain, 0, *mixer, 0);  // every voice into the first strip
  }
  int64_t stamp = 0;
  PortDescriptor* out = &mixer->getPorts(kSideOutput)[0];
  for (auto _ : state) {
    double* block = nullptr;
    mixer->pull(out, stamp, &block, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(block);
    stamp += 64;
  }
  const double processing = double(2 * voices + 1);  // oscillators, gains and the mixer
  state.counters["ns_per_module_sample"] =
      benchmark::Counter(double(state.iterations()) * processing * 64.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["realtime_x"] =
      benchmark::Counter(double(state.iterations()) * 64.0 / 48000.0, benchmark::Counter::kIsRate);
}

// 1000 voices; wave 0 sine (shape table), 2 band-limited saw.
BENCHMARK(BM_OscillatorGainMixer)->Args({1000, 0})->Args({1000, 2})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
