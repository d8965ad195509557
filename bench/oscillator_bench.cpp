// 1000 oscillators, each through its own ramped gain, summed into one stereo mixer strip at
// 48 kHz with blocks of 64 samples, rendered offline by pulling the mixer: the cost per
// module per sample, for comparison with other modular environments running the same graph.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "model/dsp_info.h"
#include "model/sync.h"
#include "model/zimble.h"
#include "modules/audio/gain.h"
#include "modules/audio/mixer_stereo_out.h"
#include "modules/audio/tone_generator.h"
#include "modules/envelopes/basic_filter.h"
#include "modules/envelopes/biquad_filter.h"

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

// The offline board of a workload: 48 kHz, blocks of 64, modules owned here.
struct WorkloadBoard {
  DSPInfo dsp{48000, 64, 1024, 4, 0, false};
  BenchContext context;
  std::vector<std::unique_ptr<Zimble>> modules;
  Zimble* add(Zimble* m) {
    m->init(&context, &dsp);
    modules.emplace_back(m);
    return m;
  }
  // Pulls output 0 of `last` once per benchmark iteration.
  void pullBlocks(benchmark::State& state, Zimble* last) {
    int64_t stamp = 0;
    PortDescriptor* out = &last->getPorts(kSideOutput)[0];
    for (auto _ : state) {
      double* block = nullptr;
      last->pull(out, stamp, &block, nullptr, nullptr, nullptr);
      benchmark::DoNotOptimize(block);
      stamp += 64;
    }
  }
};

void BM_OscillatorGainMixer(benchmark::State& state) {
  const uint32_t voices = uint32_t(state.range(0));
  const int wave = int(state.range(1));
  WorkloadBoard board;
  auto add = [&](Zimble* m) { return board.add(m); };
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
  board.pullBlocks(state, mixer);
  const double processing = double(2 * voices + 1);  // oscillators, gains and the mixer
  state.counters["ns_per_module_sample"] =
      benchmark::Counter(double(state.iterations()) * processing * 64.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["realtime_x"] =
      benchmark::Counter(double(state.iterations()) * 64.0 / 48000.0, benchmark::Counter::kIsRate);
}

// 1000 voices; wave 0 sine (shape table), 2 band-limited saw.
BENCHMARK(BM_OscillatorGainMixer)->Args({1000, 0})->Args({1000, 2})->Unit(benchmark::kMicrosecond);

// The standard workload with a filter per voice: 1000 sines, each into its own filter low pass
// at a constant 2 kHz, into one mixer strip. Filter 0: Basic Filter one-pole low pass; 1: Biquad
// Filter low pass; -1: no filter (the baseline the filters' own cost is read against).
class ConstantCutoff : public Zimble {
 public:
  ConstantCutoff() { setPortCounts(PortKind::Sample, 0, 1); }
  void initialize() override {
    for (uint32_t i = 0; i < getDSPInfo()->bufferSize; ++i) sampleOutput(0)[i] = 2000.0;
  }
  void process() override {}
};

void BM_SineFilterMixer(benchmark::State& state) {
  const uint32_t voices = uint32_t(state.range(0));
  const int filter = int(state.range(1));
  WorkloadBoard board;
  auto add = [&](Zimble* m) { return board.add(m); };
  Zimble* controls = add(new VoiceControls(voices));
  Zimble* cutoff = add(new ConstantCutoff());
  Zimble* mixer = add(new MixerStereoOut(4, 2));
  for (uint32_t v = 0; v < voices; ++v) {
    Zimble* osc = add(new ToneGenerator());
    connect(*controls, int(2 * v), *osc, 0);
    connect(*controls, int(2 * v + 1), *osc, 1);
    Zimble* last = osc;
    if (filter >= 0) {
      Zimble* f = filter == 0 ? add(new BasicFilter()) : add(new Filter());
      Parameter* type = f->getParameter(0);
      f->setParameterDouble(type, filter == 0 ? double(BasicFilter::kOnePoleLP) : double(Filter::kLowPass));
      f->parameterChanged(0, type);
      connect(*osc, 0, *f, 0);
      connect(*cutoff, 0, *f, 1);
      last = f;
    }
    connect(*last, 0, *mixer, 0);
  }
  board.pullBlocks(state, mixer);
  const double processing = double((filter >= 0 ? 2 : 1) * voices + 1);
  state.counters["ns_per_module_sample"] =
      benchmark::Counter(double(state.iterations()) * processing * 64.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["ns_per_voice_sample"] =
      benchmark::Counter(double(state.iterations()) * voices * 64.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_SineFilterMixer)
    ->Args({1000, -1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMicrosecond);

// The oscillators alone, as the standard workload runs them: N at 110 + 3.7 i Hz sharing one
// amplitude block, 48 kHz, blocks of 64. Mode 0: each by its own process(); mode 1: through the
// kind's batch kernel in runs of 21 (about the oscillators of one plan window of that board).
// Counter "ns_per_oscillator_sample".
class WorkloadControls : public Zimble {
 public:
  explicit WorkloadControls(uint32_t voices) : voices_(voices) {
    setPortCounts(PortKind::Sample, 0, voices + 1);
  }
  void initialize() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t v = 0; v < voices_; ++v) sampleOutput(v)[i] = 110.0 + 3.7 * v;
      sampleOutput(voices_)[i] = 0.5;
    }
  }
  void process() override {}

 private:
  const uint32_t voices_;
};

void BM_OscillatorKernel(benchmark::State& state) {
  const uint32_t voices = uint32_t(state.range(0));
  const int wave = int(state.range(1));
  const bool batched = state.range(2) != 0;
  WorkloadBoard board;
  Zimble* controls = board.add(new WorkloadControls(voices));
  std::vector<Zimble*> oscillators;
  for (uint32_t v = 0; v < voices; ++v) {
    auto* osc = static_cast<ToneGenerator*>(board.add(new ToneGenerator()));
    Parameter* type = osc->getParameter(0);
    osc->setParameterDouble(type, wave);
    osc->parameterChanged(0, type);
    connect(*controls, int(v), *osc, 0);
    connect(*controls, int(voices), *osc, 1);
    double* block = nullptr;  // the first block gathers the inputs, read in place from then on
    osc->pull(&osc->getPorts(kSideOutput)[0], 0, &block, nullptr, nullptr, nullptr);
    oscillators.push_back(osc);
  }
  const Zimble::BatchKernel kernel = oscillators[0]->batchKernel();
  constexpr uint32_t kRun = 21;
  for (auto _ : state) {
    if (batched) {
      for (uint32_t k = 0; k < voices; k += kRun)
        kernel(oscillators.data() + k, nullptr, std::min(kRun, voices - k));
    } else {
      for (Zimble* osc : oscillators) osc->process();
    }
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_oscillator_sample"] =
      benchmark::Counter(double(state.iterations()) * voices * 64.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_OscillatorKernel)
    ->ArgNames({"N", "wave", "batched"})
    ->ArgsProduct({{100, 1000}, {0, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
