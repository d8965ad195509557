// Per-sample cost of control-value modules at a block of 64: a binary operator (each arithmetic
// operator) and the lookup table (each interpolation). Reported as ns_per_sample.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "model/dsp_info.h"
#include "model/zimble.h"
#include "model/zimble_context.h"
#include "modules/control/lookup_table.h"
#include "modules/control/operators.h"

namespace korvane {
namespace {

constexpr uint32_t kBlock = 64;

// Fixed input blocks: a ramp over the table range and a second signal away from 0.
class Signals : public Zimble {
 public:
  Signals() { setPortCounts(PortKind::Sample, 0, 2); }
  void process() override {
    for (uint32_t i = 0; i < kBlock; ++i) {
      sampleOutput(0)[i] = 7.3 * double(i) + 0.37;
      sampleOutput(1)[i] = 1.5 + std::sin(double(i));
    }
  }
};

struct Rig {
  DSPInfo dsp{44100, kBlock, 1024, 4, 0, false};
  NullZimbleContext context;
  Signals source;
  std::unique_ptr<Zimble> module;

  explicit Rig(std::unique_ptr<Zimble> m) : module(std::move(m)) {
    source.init(&context, &dsp);
    module->init(&context, &dsp);
    const uint32_t inputs = module->portCount(kSideInput, PortKind::Sample);
    for (uint32_t k = 0; k < inputs && k < 2; ++k) {
      ConnectionInfo info(source.getUID(), int(k), module->getUID(), int(k));
      module->addInputConnection(&source, info);
      module->channelConnectionOperation(kSideInput, k, 0);
    }
    module->processCycle(0);  // wires the inputs to the source's blocks
  }
  void setParameter(int32_t id, double v) {
    Parameter* p = module->getParameter(id);
    module->setParameterDouble(p, v);
    module->parameterChanged(id, p);
  }
};

// Runs the module's block over and over; the counter gives nanoseconds per sample.
void runBlocks(benchmark::State& state, Rig& rig) {
  for (auto _ : state) {
    rig.module->process();
    benchmark::DoNotOptimize(rig.module->sampleOutput(0)[kBlock - 1]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
  state.counters["ns_per_sample"] =
      benchmark::Counter(double(state.iterations()) * kBlock * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BinaryOperator(benchmark::State& state) {
  Rig rig(std::make_unique<BinaryOperator>());
  rig.setParameter(0, double(state.range(0)));
  runBlocks(state, rig);
}
BENCHMARK(BM_BinaryOperator)->DenseRange(0, kBinaryOpCount - 1)->ArgName("op");

void BM_LookupTable(benchmark::State& state) {
  Rig rig(std::make_unique<LookupTable>());
  rig.setParameter(512, double(state.range(0)));
  runBlocks(state, rig);
}
BENCHMARK(BM_LookupTable)->DenseRange(0, 5)->ArgName("interpolation");

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
