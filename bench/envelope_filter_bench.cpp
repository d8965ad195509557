// Per-sample cost of the envelope and filter kinds at 48 kHz with blocks of 64 samples:
// one module, its signal and control inputs fed by constant blocks filled once, pulled
// offline once per block. The figure is the "ns_per_sample" counter.

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "model/dsp_info.h"
#include "model/sync.h"
#include "model/zimble.h"
#include "modules/envelopes/basic_filter.h"
#include "modules/envelopes/biquad_filter.h"
#include "modules/envelopes/adsr_envelope.h"
#include "modules/envelopes/delay_filters.h"
#include "modules/envelopes/follower_smoother.h"
#include "modules/envelopes/resonant_low_pass.h"
#include "modules/envelopes/triggered_envelopes.h"

namespace korvane {
namespace {

class DelayResonantBenchContext : public NullZimbleContext {
 public:
  SyncSourceManager* getSyncSourceManager() override { return &sources; }
  SyncSourceManager sources;
};

// Output 0 a noise block, outputs 1.. the given constants.
class DelayResonantBenchInputs : public Zimble {
 public:
  explicit DelayResonantBenchInputs(std::vector<double> controls) : controls_(std::move(controls)) {
    setPortCounts(PortKind::Sample, 0, uint32_t(controls_.size()) + 1);
  }
  void initialize() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      sampleOutput(0)[i] = double(seed >> 8) / double(1u << 24) - 0.5;
      for (size_t c = 0; c < controls_.size(); ++c) sampleOutput(uint32_t(c) + 1)[i] = controls_[c];
    }
  }
  void process() override {}

 private:
  std::vector<double> controls_;
};

void delayResonantBenchConnect(Zimble& source, int output, Zimble& target, int input) {
  ConnectionInfo info(source.getUID(), output, target.getUID(), input);
  target.addInputConnection(&source, info);
  target.channelConnectionOperation(kSideInput, input, 0);
  source.channelConnectionOperation(kSideOutput, output, 0);
}

void delayResonantBenchRun(benchmark::State& state, Zimble* filter, std::vector<double> controls,
                           const std::function<void(Zimble&)>& setUp = {}) {
  DSPInfo dsp(48000, 64, 1024, 4, 0, false);
  DelayResonantBenchContext context;
  std::unique_ptr<Zimble> module(filter);
  auto inputs = std::make_unique<DelayResonantBenchInputs>(controls);
  inputs->init(&context, &dsp);
  module->init(&context, &dsp);
  if (setUp) setUp(*module);
  for (size_t k = 0; k <= controls.size(); ++k)
    delayResonantBenchConnect(*inputs, int(k), *module, int(k));
  module->start();
  int64_t stamp = 0;
  for (auto _ : state) {
    double* block = nullptr;
    module->pull(&module->getPorts(kSideOutput)[0], stamp, &block, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(block);
    stamp += 64;
  }
  // Seconds per sample (printed with its SI prefix: 2.5n is 2.5 ns).
  state.counters["ns_per_sample"] = benchmark::Counter(
      64.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void setParameterForBench(Zimble& m, int32_t id, double v) {
  m.setParameterDouble(m.getParameter(id), v);
  m.parameterChanged(id, m.getParameter(id));
}

void BM_AllpassFilterMs(benchmark::State& state) {
  delayResonantBenchRun(state, new AllpassFilter(), {12.0});
}
void BM_CombFilterMs(benchmark::State& state) {
  delayResonantBenchRun(state, new CombFilter(), {12.0});
}
void BM_AllpassFilter2Samples(benchmark::State& state) {
  delayResonantBenchRun(state, new AllpassFilter2(), {441.3});
}
void BM_CombFilter2Samples(benchmark::State& state) {
  delayResonantBenchRun(state, new CombFilter2(), {441.3, 5000.0});
}
void BM_CrossoverFilterType(benchmark::State& state) {
  const int type = int(state.range(0));
  delayResonantBenchRun(state, new CrossoverFilter(), {1000.0},
                        [type](Zimble& m) { setParameterForBench(m, 0, type); });
}
void BM_MoogVCFParameterForm(benchmark::State& state) {
  delayResonantBenchRun(state, new MoogVCF(false), {});
}
void BM_MoogVCFInputForm(benchmark::State& state) {
  delayResonantBenchRun(state, new MoogVCF(true), {2000.0, 0.5});
}
void BM_LadderFilterInputs(benchmark::State& state) {
  delayResonantBenchRun(state, new LadderFilter(), {2000.0, 0.5});
}

BENCHMARK(BM_AllpassFilterMs);
BENCHMARK(BM_CombFilterMs);
BENCHMARK(BM_AllpassFilter2Samples);
BENCHMARK(BM_CombFilter2Samples);
BENCHMARK(BM_CrossoverFilterType)->Arg(0)->Arg(1);
BENCHMARK(BM_MoogVCFParameterForm);
BENCHMARK(BM_MoogVCFInputForm);
BENCHMARK(BM_LadderFilterInputs);

// Biquad types 0..7 at 2 kHz, 1 octave, +3 dB.
void BM_BiquadFilterType(benchmark::State& state) {
  const int type = int(state.range(0));
  delayResonantBenchRun(state, new Filter(), {2000.0, 1.0, 3.0},
                        [type](Zimble& m) { setParameterForBench(m, 0, type); });
}
// Basic Filter types 0..5 at a constant frequency (15 kHz for the one-zero low pass, else 2 kHz).
void BM_BasicFilterType(benchmark::State& state) {
  const int type = int(state.range(0));
  delayResonantBenchRun(state, new BasicFilter(), {type == BasicFilter::kOneZeroLP ? 15000.0 : 2000.0},
                        [type](Zimble& m) { setParameterForBench(m, 0, type); });
}

BENCHMARK(BM_BiquadFilterType)->DenseRange(0, 7);
BENCHMARK(BM_BasicFilterType)->DenseRange(0, 5);

// ---- Envelopes, follower and smoothers ----
// Every input block is filled once from a function of the sample index in the block: the gate is
// 1.0 for the first 40 samples of each block and 0 after them (short stage times, so each block
// runs attack, decay or hold, and release), triggers fire on sample 0, and the signal input of
// the follower and smoothers is a decaying sine burst.

class EnvelopeBenchInputs : public Zimble {
 public:
  explicit EnvelopeBenchInputs(std::vector<std::function<double(uint32_t)>> outputs)
      : outputs_(std::move(outputs)) {
    setPortCounts(PortKind::Sample, 0, uint32_t(outputs_.size()));
  }
  void initialize() override {
    for (uint32_t o = 0; o < outputs_.size(); ++o)
      for (uint32_t i = 0; i < getDSPInfo()->bufferSize; ++i) sampleOutput(o)[i] = outputs_[o](i);
  }
  void process() override {}

 private:
  std::vector<std::function<double(uint32_t)>> outputs_;
};

std::function<double(uint32_t)> envelopeBenchConstant(double v) {
  return [v](uint32_t) { return v; };
}
double envelopeBenchGate(uint32_t i) { return i < 40 ? 1.0 : 0.0; }
double envelopeBenchTrigger(uint32_t i) { return i == 0 ? 1.0 : 0.0; }
double envelopeBenchSignal(uint32_t i) { return std::sin(0.3 * i) * std::exp(-0.05 * i); }

void envelopeBenchRun(benchmark::State& state, Zimble* envelope,
                      std::vector<std::function<double(uint32_t)>> inputs,
                      const std::function<void(Zimble&)>& setUp = {}) {
  DSPInfo dsp(48000, 64, 1024, 4, 0, false);
  DelayResonantBenchContext context;
  std::unique_ptr<Zimble> module(envelope);
  EnvelopeBenchInputs source(inputs);
  source.init(&context, &dsp);
  module->init(&context, &dsp);
  if (setUp) setUp(*module);
  for (size_t k = 0; k < inputs.size(); ++k)
    delayResonantBenchConnect(source, int(k), *module, int(k));
  module->start();
  int64_t stamp = 0;
  for (auto _ : state) {
    double* block = nullptr;
    module->pull(&module->getPorts(kSideOutput)[0], stamp, &block, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(block);
    stamp += 64;
  }
  state.counters["ns_per_sample"] = benchmark::Counter(
      64.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_EnvelopeADSR(benchmark::State& state) {
  envelopeBenchRun(state, new ADSREnvelope(), {envelopeBenchGate, envelopeBenchConstant(0.0)},
                   [](Zimble& m) { setParameterForBench(m, 1, 1.0); });
}
void BM_EnvelopeAHDSR(benchmark::State& state) {
  envelopeBenchRun(state, new AHDSREnvelope(), {envelopeBenchGate, envelopeBenchConstant(0.0)});
}
void BM_EnvelopeBasicADSR(benchmark::State& state) {
  envelopeBenchRun(state, new BasicADSREnvelope(),
                   {envelopeBenchConstant(0.2), envelopeBenchConstant(0.3),
                    envelopeBenchConstant(50.0), envelopeBenchConstant(0.2), envelopeBenchGate,
                    envelopeBenchConstant(0.0)});
}
void BM_EnvelopeBasicAHDSR(benchmark::State& state) {
  envelopeBenchRun(state, new BasicAHDSREnvelope(),
                   {envelopeBenchConstant(0.2), envelopeBenchConstant(0.2),
                    envelopeBenchConstant(0.3), envelopeBenchConstant(50.0),
                    envelopeBenchConstant(0.2), envelopeBenchGate, envelopeBenchConstant(0.0)});
}
void BM_EnvelopeExponential(benchmark::State& state) {
  envelopeBenchRun(state, new ExpEnvelope(), {envelopeBenchTrigger},
                   [](Zimble& m) { setParameterForBench(m, 0, 0.5); });
}
void BM_EnvelopeBasicExponential(benchmark::State& state) {
  envelopeBenchRun(state, new BasicExpEnvelope(),
                   {envelopeBenchTrigger, envelopeBenchConstant(0.5)});
}
// Attack Release with the same curve for both stages: 0 linear, 1 logarithmic, 2 exponential.
void BM_EnvelopeAttackReleaseCurve(benchmark::State& state) {
  const int curve = int(state.range(0));
  envelopeBenchRun(state, new ZimbleAR(),
                   {envelopeBenchConstant(10.0), envelopeBenchConstant(20.0), envelopeBenchGate,
                    envelopeBenchConstant(0.0)},
                   [curve](Zimble& m) {
                     setParameterForBench(m, 0, curve);
                     setParameterForBench(m, 1, curve);
                   });
}
void BM_EnvelopeAttackReleaseCycle(benchmark::State& state) {
  envelopeBenchRun(state, new ZimbleAR(),
                   {envelopeBenchConstant(10.0), envelopeBenchConstant(20.0)},
                   [](Zimble& m) { setParameterForBench(m, 2, 1.0); });
}
void BM_EnvelopeFollower(benchmark::State& state) {
  envelopeBenchRun(state, new EnvelopeFollower(), {envelopeBenchSignal});
}
void BM_EnvelopeSmoother(benchmark::State& state) {
  envelopeBenchRun(state, new Smoother(), {envelopeBenchSignal});
}
// Smoother (basic) with a constant time, and with a new time at every sample (one exponential
// per sample).
void BM_EnvelopeBasicSmoother(benchmark::State& state) {
  envelopeBenchRun(state, new BasicSmoother(),
                   {envelopeBenchSignal, envelopeBenchConstant(100.0)});
}
void BM_EnvelopeBasicSmootherChangingTime(benchmark::State& state) {
  envelopeBenchRun(state, new BasicSmoother(),
                   {envelopeBenchSignal, [](uint32_t i) { return 100.0 + i; }});
}

BENCHMARK(BM_EnvelopeADSR);
BENCHMARK(BM_EnvelopeAHDSR);
BENCHMARK(BM_EnvelopeBasicADSR);
BENCHMARK(BM_EnvelopeBasicAHDSR);
BENCHMARK(BM_EnvelopeExponential);
BENCHMARK(BM_EnvelopeBasicExponential);
BENCHMARK(BM_EnvelopeAttackReleaseCurve)->DenseRange(0, 2);
BENCHMARK(BM_EnvelopeAttackReleaseCycle);
BENCHMARK(BM_EnvelopeFollower);
BENCHMARK(BM_EnvelopeSmoother);
BENCHMARK(BM_EnvelopeBasicSmoother);
BENCHMARK(BM_EnvelopeBasicSmootherChangingTime);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
