// Cost of a compiled formula: "sin(x)*y+z" over blocks of 64 samples, per sample.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "model/dsp_info.h"
#include "model/zimble_context.h"
#include "modules/control/formula.h"
#include "modules/control/formula_engine.h"

namespace korvane {
namespace {

constexpr uint32_t kBlock = 64;

class Ramp : public Zimble {
 public:
  Ramp() { setPortCounts(PortKind::Sample, 0, 3); }
  void process() override {
    for (uint32_t c = 0; c < 3; ++c)
      for (uint32_t i = 0; i < kBlock; ++i) sampleOutput(c)[i] = 0.001 * double(i + c);
  }
};

// The whole module: inputs pulled from a source, converted, evaluated and widened.
void BM_FormulaModuleBlock64(benchmark::State& state) {
  DSPInfo dsp(44100, kBlock, 1024, 4, 0, false);
  NullZimbleContext context;
  Ramp ramp;
  ramp.init(&context, &dsp);
  ZimbleFunction f(static_cast<int>(state.range(0)));
  f.init(&context, &dsp);
  for (int k = 0; k < 3; ++k) {
    ConnectionInfo info(ramp.getUID(), k, f.getUID(), k);
    f.addInputConnection(&ramp, info);
    f.channelConnectionOperation(kSideInput, k, 0);
    ramp.channelConnectionOperation(kSideOutput, k, 0);
  }
  f.setParameterText(f.getParameter(0), "sin(x)*y+z");
  f.compileFormula();
  int64_t stamp = 0;
  for (auto _ : state) {
    double* out = nullptr;
    f.pull(&f.getPorts(kSideOutput)[0], stamp, &out, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(out[kBlock - 1]);
    stamp += kBlock;
  }
  state.counters["ns_per_sample"] =
      benchmark::Counter(double(state.iterations()) * kBlock,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FormulaModuleBlock64)->Arg(0)->Arg(1)->ArgName("recursive");

// The formula layer alone: one block call, and one call per sample.
void BM_FormulaLayerBlock64(benchmark::State& state) {
  ZimbleFunction::declareAddedFunctions();
  int32_t position = 0;
  FormulaHandle formula = formulaTranslate("sin(x)*y+z", "xyz", position);
  FormulaWorkHandle work = newFormulaWork();
  std::vector<float> x(kBlock), y(kBlock, 0.5f), z(kBlock, 0.25f), out(kBlock);
  for (uint32_t i = 0; i < kBlock; ++i) x[i] = 0.01f * float(i);
  const bool perSample = state.range(0) != 0;
  for (auto _ : state) {
    if (perSample) {
      for (uint32_t i = 0; i < kBlock; ++i)
        out[i] = float(formulaValue2(*formula, nullptr, x[i], y[i], z[i], nullptr));
    } else {
      formulaValueArrayXYZ(*formula, x.data(), y.data(), z.data(), out.data(), kBlock, *work);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_sample"] =
      benchmark::Counter(double(state.iterations()) * kBlock,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FormulaLayerBlock64)->Arg(0)->Arg(1)->ArgName("per_sample");

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
