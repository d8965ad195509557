// Cost of a rate adapter per outer block of 64 samples: a group holding a chain of gain modules
// wrapped at x2, x4 and per sample, against the same group run directly at 64, 128 and 256
// samples a block (the inner chain alone at the outer and at the inner block sizes).
//
// Counter: time_per_block (seconds per outer block).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "engine/dsp_adapter.h"
#include "engine/zimble_group.h"
#include "model/dsp_info.h"
#include "model/zimble.h"
#include "model/zimble_context.h"

namespace {

using namespace korvane;

constexpr uint32_t kOuterBlock = 64;
constexpr int kChain = 8;

class Gain : public Zimble {
 public:
  Gain() { setPortCounts(PortKind::Sample, 1, 1); }
  void process() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    const double* in = sampleInput(0);
    double* out = sampleOutput(0);
    for (uint32_t k = 0; k < n; ++k) out[k] = 0.999 * in[k];
  }
  void processOneValue() override { outputValue(0) = 0.999 * inputValue(0); }
};

class Sine : public Zimble {
 public:
  Sine() { setPortCounts(PortKind::Sample, 0, 1); }
  void process() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    double* out = sampleOutput(0);
    for (uint32_t k = 0; k < n; ++k, ++t_) out[k] = 0.5 * std::sin(0.05 * double(t_));
  }

 private:
  uint64_t t_ = 0;
};

// A group with one audio input and output through kChain gains, under the given settings.
ZimbleGroup* makeChainGroup(ZimbleContext* context, DSPInfo* dsp) {
  auto* g = new ZimbleGroup(nullptr);
  g->init(context, dsp);
  g->setChannels(1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  std::string prev = g->getUID();
  for (int i = 0; i < kChain; ++i) {
    auto* m = new Gain();
    m->init(context, dsp);
    g->addZimble(m);
    g->linkZimbles(ZimbleLink(prev, 0, m->getUID(), 0), false);
    prev = m->getUID();
  }
  g->linkZimbles(ZimbleLink(prev, 0, g->getUID(), 0), false);
  return g;
}

void report(benchmark::State& state) {
  state.counters["time_per_block"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The group run directly at range(0) samples a block.
void BM_InnerChainAlone(benchmark::State& state) {
  bench::usePrivateSettings();
  NullZimbleContext context;
  DSPInfo dsp(44100, static_cast<uint32_t>(state.range(0)), 1024, 4, 0, false);
  Sine src;
  src.init(&context, &dsp);
  std::unique_ptr<ZimbleGroup> g(makeChainGroup(&context, &dsp));
  bench::connect(src, 0, *g, 0);
  int64_t stamp = 0;
  for (auto _ : state) {
    g->processCycle(stamp);
    stamp += dsp.bufferSize;
    benchmark::DoNotOptimize(g->sampleOutput(0)[0]);
  }
  report(state);
}
BENCHMARK(BM_InnerChainAlone)->Arg(64)->Arg(128)->Arg(256);

// The group wrapped in an adapter; range(0) is the multiplier, 1 meaning per-sample mode.
void BM_RateAdapter(benchmark::State& state) {
  bench::usePrivateSettings();
  NullZimbleContext context;
  DSPInfo outer(44100, kOuterBlock, 1024, 4, 0, false);
  const double m = static_cast<double>(state.range(0));
  const bool rate = state.range(0) != 1;
  Sine src;
  src.init(&context, &outer);
  ZimbleGroup* g = makeChainGroup(&context, &outer);
  std::unique_ptr<DSPInfo> settings(DSPAdapter::makeInnerSettings(outer, rate, m, false));
  DSPAdapter adapter(&context, g, *settings, rate, m);
  adapter.init(&context, &outer);
  bench::connect(src, 0, adapter, 0);
  int64_t stamp = 0;
  for (auto _ : state) {
    adapter.processCycle(stamp);
    stamp += kOuterBlock;
    benchmark::DoNotOptimize(adapter.sampleOutput(0)[0]);
  }
  report(state);
}
BENCHMARK(BM_RateAdapter)->Arg(2)->Arg(4)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
