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

constexpr uint32_t kFilterBenchBlock = 64;

class FilterBenchContext : public NullZimbleContext {
 public:
  SyncSourceManager* getSyncSourceManager() override { return &sources; }
  SyncSourceManager sources;
};

// Every output block is filled once from a function of the sample index in the block.
class FilterBenchInputs : public Zimble {
 public:
  explicit FilterBenchInputs(std::vector<std::function<double(uint32_t)>> outputs)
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

void filterBenchConnect(Zimble& source, int output, Zimble& target, int input) {
  ConnectionInfo info(source.getUID(), output, target.getUID(), input);
  target.addInputConnection(&source, info);
  target.channelConnectionOperation(kSideInput, input, 0);
  source.channelConnectionOperation(kSideOutput, output, 0);
}

// Pulls output 0 of `module` once per block, input k fed by inputs[k].
void filterBenchRun(benchmark::State& state, Zimble* module,
                    std::vector<std::function<double(uint32_t)>> inputs,
                    const std::function<void(Zimble&)>& setUp = {}) {
  DSPInfo dsp(48000, kFilterBenchBlock, 1024, 4, 0, false);
  FilterBenchContext context;
  std::unique_ptr<Zimble> owned(module);
  FilterBenchInputs source(inputs);
  source.init(&context, &dsp);
  module->init(&context, &dsp);
  if (setUp) setUp(*module);
  for (size_t k = 0; k < inputs.size(); ++k) filterBenchConnect(source, int(k), *module, int(k));
  module->start();
  int64_t stamp = 0;
  for (auto _ : state) {
    double* block = nullptr;
    module->pull(&module->getPorts(kSideOutput)[0], stamp, &block, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(block);
    stamp += kFilterBenchBlock;
  }
  // Seconds per sample (printed with its SI prefix: 2.5n is 2.5 ns).
  state.counters["ns_per_sample"] = benchmark::Counter(
      double(kFilterBenchBlock),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::function<double(uint32_t)> filterBenchConstant(double v) {
  return [v](uint32_t) { return v; };
}

// The same noise block every block, from a linear congruential sequence.
double filterBenchNoise(uint32_t i) {
  static const std::vector<double> noise = [] {
    std::vector<double> block(kFilterBenchBlock);
    uint32_t seed = 12345;
    for (double& v : block) {
      seed = seed * 1664525u + 1013904223u;
      v = double(seed >> 8) / double(1u << 24) - 0.5;
    }
    return block;
  }();
  return noise[i];
}

// A filter with noise on input 0 and the given constants on inputs 1...
void noiseFilterBenchRun(benchmark::State& state, Zimble* filter,
                         const std::vector<double>& controls,
                         const std::function<void(Zimble&)>& setUp = {}) {
  std::vector<std::function<double(uint32_t)>> inputs = {filterBenchNoise};
  for (double c : controls) inputs.push_back(filterBenchConstant(c));
  filterBenchRun(state, filter, std::move(inputs), setUp);
}

void setParameterForBench(Zimble& m, int32_t id, double v) {
  m.setParameterDouble(m.getParameter(id), v);
  m.parameterChanged(id, m.getParameter(id));
}

void BM_AllpassFilterMs(benchmark::State& state) {
  noiseFilterBenchRun(state, new AllpassFilter(), {12.0});
}
void BM_CombFilterMs(benchmark::State& state) {
  noiseFilterBenchRun(state, new CombFilter(), {12.0});
}
void BM_AllpassFilter2Samples(benchmark::State& state) {
  noiseFilterBenchRun(state, new AllpassFilter2(), {441.3});
}
void BM_CombFilter2Samples(benchmark::State& state) {
  noiseFilterBenchRun(state, new CombFilter2(), {441.3, 5000.0});
}
void BM_CrossoverFilterType(benchmark::State& state) {
  const int type = int(state.range(0));
  noiseFilterBenchRun(state, new CrossoverFilter(), {1000.0},
                      [type](Zimble& m) { setParameterForBench(m, 0, type); });
}
void BM_MoogVCFParameterForm(benchmark::State& state) {
  noiseFilterBenchRun(state, new MoogVCF(false), {});
}
void BM_MoogVCFInputForm(benchmark::State& state) {
  noiseFilterBenchRun(state, new MoogVCF(true), {2000.0, 0.5});
}
void BM_LadderFilterInputs(benchmark::State& state) {
  noiseFilterBenchRun(state, new LadderFilter(), {2000.0, 0.5});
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
  noiseFilterBenchRun(state, new Filter(), {2000.0, 1.0, 3.0},
                      [type](Zimble& m) { setParameterForBench(m, 0, type); });
}
// Basic Filter types 0..5 at a constant frequency (15 kHz for the one-zero low pass, else 2 kHz).
void BM_BasicFilterType(benchmark::State& state) {
  const int type = int(state.range(0));
  noiseFilterBenchRun(state, new BasicFilter(),
                      {type == BasicFilter::kOneZeroLP ? 15000.0 : 2000.0},
                      [type](Zimble& m) { setParameterForBench(m, 0, type); });
}

BENCHMARK(BM_BiquadFilterType)->DenseRange(0, 7);
BENCHMARK(BM_BasicFilterType)->DenseRange(0, 5);

// Basic Filters over one source: its output 0 one 2 kHz block for every cutoff input, output
// 1 + k noise rotated by k samples.
struct BasicFilterBench {
  explicit BasicFilterBench(uint32_t signals) : source(outputsFor(signals)) {
    source.init(&context, &dsp);
  }
  static std::vector<std::function<double(uint32_t)>> outputsFor(uint32_t signals) {
    std::vector<std::function<double(uint32_t)>> outputs = {filterBenchConstant(2000.0)};
    for (uint32_t k = 0; k < signals; ++k)
      outputs.push_back([k](uint32_t i) { return filterBenchNoise((i + k) % kFilterBenchBlock); });
    return outputs;
  }
  // A filter of `type` on output `output` of `input`, started.
  BasicFilter& add(int type, Zimble& input, int output) {
    owned.push_back(std::make_unique<BasicFilter>());
    BasicFilter& f = *owned.back();
    f.init(&context, &dsp);
    setParameterForBench(f, 0, type);
    filterBenchConnect(input, output, f, 0);
    filterBenchConnect(source, 0, f, 1);
    f.start();
    modules.push_back(&f);
    return f;
  }
  // Pulls `f` once: the inputs up to the source then point at the blocks upstream.
  static void pullOnce(BasicFilter& f) {
    double* block = nullptr;
    f.pull(&f.getPorts(kSideOutput)[0], 0, &block, nullptr, nullptr, nullptr);
  }
  // The counter of ns per filter block sample, over every filter once an iteration.
  benchmark::Counter perFilterSample() const {
    return benchmark::Counter(
        double(kFilterBenchBlock) * double(modules.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }

  DSPInfo dsp{48000, kFilterBenchBlock, 1024, 4, 0, false};
  FilterBenchContext context;
  FilterBenchInputs source;
  std::vector<std::unique_ptr<BasicFilter>> owned;
  std::vector<Zimble*> modules;
};

// K Basic Filters of one type evaluated together by their kind's batch kernel, as a plan runs
// the filters of independent voices: filter k's signal is noise rotated by k samples, every
// cutoff input one 2 kHz block. The figure is the "ns_per_filter_sample" counter.
void BM_BasicFilterBatch(benchmark::State& state) {
  const uint32_t filters = uint32_t(state.range(0));
  const int type = int(state.range(1));
  BasicFilterBench bench(filters);
  for (uint32_t k = 0; k < filters; ++k)
    BasicFilterBench::pullOnce(bench.add(type, bench.source, int(k + 1)));
  const Zimble::BatchKernel kernel = bench.owned.front()->batchKernel();
  for (auto _ : state) {
    kernel(bench.modules.data(), nullptr, filters);
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_filter_sample"] = bench.perFilterSample();
}

BENCHMARK(BM_BasicFilterBatch)
    ->ArgNames({"filters", "type"})
    ->Args({1, BasicFilter::kOnePoleLP})
    ->Args({5, BasicFilter::kOnePoleLP})
    ->Args({21, BasicFilter::kOnePoleLP})
    ->Args({48, BasicFilter::kOnePoleLP})
    ->Args({21, BasicFilter::kOnePoleHP});

// C chains of S one-pole low-pass stages, each reading the one before, the chains' stages
// interleaved as a plan's levels order them: by the kind's chain kernel (kernel 1) or each
// filter's own processing in that order (kernel 0). Chain c's input is noise rotated by c
// samples, every cutoff input one 2 kHz block. The figure is "ns_per_stage_sample".
void BM_BasicFilterChain(benchmark::State& state) {
  const uint32_t chains = uint32_t(state.range(0)), stages = uint32_t(state.range(1));
  const bool chainKernel = state.range(2) != 0;
  BasicFilterBench bench(chains);
  std::vector<BasicFilter*> last(chains, nullptr);
  for (uint32_t s = 0; s < stages; ++s)
    for (uint32_t c = 0; c < chains; ++c)
      last[c] = last[c] == nullptr
                    ? &bench.add(BasicFilter::kOnePoleLP, bench.source, int(c + 1))
                    : &bench.add(BasicFilter::kOnePoleLP, *last[c], 0);
  for (BasicFilter* f : last) BasicFilterBench::pullOnce(*f);
  const Zimble::BatchKernel kernel = bench.owned.front()->chainKernel();
  std::vector<Zimble*>& modules = bench.modules;
  for (auto _ : state) {
    if (chainKernel)
      kernel(modules.data(), nullptr, uint32_t(modules.size()));
    else
      for (Zimble* m : modules) m->process();
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_stage_sample"] = bench.perFilterSample();
}

BENCHMARK(BM_BasicFilterChain)
    ->ArgNames({"chains", "stages", "kernel"})
    ->ArgsProduct({{1, 2}, {100}, {0, 1}});

// ---- Envelopes, follower and smoothers ----
// The gate is 1.0 for the first 40 samples of each block and 0 after them (short stage times,
// so each block runs attack, decay or hold, and release), triggers fire on sample 0, and the
// signal input of the follower and smoothers is a decaying sine burst.

double envelopeBenchGate(uint32_t i) { return i < 40 ? 1.0 : 0.0; }
double envelopeBenchTrigger(uint32_t i) { return i == 0 ? 1.0 : 0.0; }
double envelopeBenchSignal(uint32_t i) { return std::sin(0.3 * i) * std::exp(-0.05 * i); }

void BM_EnvelopeADSR(benchmark::State& state) {
  filterBenchRun(state, new ADSREnvelope(), {envelopeBenchGate, filterBenchConstant(0.0)},
                 [](Zimble& m) { setParameterForBench(m, 1, 1.0); });
}
void BM_EnvelopeAHDSR(benchmark::State& state) {
  filterBenchRun(state, new AHDSREnvelope(), {envelopeBenchGate, filterBenchConstant(0.0)});
}
void BM_EnvelopeBasicADSR(benchmark::State& state) {
  filterBenchRun(state, new BasicADSREnvelope(),
                 {filterBenchConstant(0.2), filterBenchConstant(0.3),
                  filterBenchConstant(50.0), filterBenchConstant(0.2), envelopeBenchGate,
                  filterBenchConstant(0.0)});
}
void BM_EnvelopeBasicAHDSR(benchmark::State& state) {
  filterBenchRun(state, new BasicAHDSREnvelope(),
                 {filterBenchConstant(0.2), filterBenchConstant(0.2),
                  filterBenchConstant(0.3), filterBenchConstant(50.0),
                  filterBenchConstant(0.2), envelopeBenchGate, filterBenchConstant(0.0)});
}
void BM_EnvelopeExponential(benchmark::State& state) {
  filterBenchRun(state, new ExpEnvelope(), {envelopeBenchTrigger},
                 [](Zimble& m) { setParameterForBench(m, 0, 0.5); });
}
void BM_EnvelopeBasicExponential(benchmark::State& state) {
  filterBenchRun(state, new BasicExpEnvelope(),
                 {envelopeBenchTrigger, filterBenchConstant(0.5)});
}
// Attack Release with the same curve for both stages: 0 linear, 1 logarithmic, 2 exponential.
void BM_EnvelopeAttackReleaseCurve(benchmark::State& state) {
  const int curve = int(state.range(0));
  filterBenchRun(state, new ZimbleAR(),
                 {filterBenchConstant(10.0), filterBenchConstant(20.0), envelopeBenchGate,
                  filterBenchConstant(0.0)},
                 [curve](Zimble& m) {
                   setParameterForBench(m, 0, curve);
                   setParameterForBench(m, 1, curve);
                 });
}
void BM_EnvelopeAttackReleaseCycle(benchmark::State& state) {
  filterBenchRun(state, new ZimbleAR(),
                 {filterBenchConstant(10.0), filterBenchConstant(20.0)},
                 [](Zimble& m) { setParameterForBench(m, 2, 1.0); });
}
void BM_EnvelopeFollower(benchmark::State& state) {
  filterBenchRun(state, new EnvelopeFollower(), {envelopeBenchSignal});
}
void BM_EnvelopeSmoother(benchmark::State& state) {
  filterBenchRun(state, new Smoother(), {envelopeBenchSignal});
}
// Smoother (basic) with a constant time, and with a new time at every sample (one exponential
// per sample).
void BM_EnvelopeBasicSmoother(benchmark::State& state) {
  filterBenchRun(state, new BasicSmoother(),
                 {envelopeBenchSignal, filterBenchConstant(100.0)});
}
void BM_EnvelopeBasicSmootherChangingTime(benchmark::State& state) {
  filterBenchRun(state, new BasicSmoother(),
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
