// FIR with 64 taps and FIR Table with 4096 taps at block 64 (multiply-adds per second), and the
// vector kernels' scalar, SSE2 and AVX forms.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/dsp_info.h"
#include "model/vector_kernels.h"
#include "modules/envelopes/fir.h"
#include "modules/utility/fir_table.h"

namespace {

using namespace korvane;

constexpr uint32_t kFIRBenchBlock = 64;

// Runs one block of `module` per iteration (its input unconnected: the cost does not depend
// on the values).
template <class Module>
void runFIRBlocks(benchmark::State& state, Module& module, double macsPerSample) {
  DSPInfo dsp(48000, kFIRBenchBlock, 1024, 4, 0, false);
  NullZimbleContext context;
  module.init(&context, &dsp);
  for (auto _ : state) {
    module.process();
    benchmark::DoNotOptimize(module.sampleOutput(0)[0]);
  }
  const double samples = double(state.iterations()) * kFIRBenchBlock;
  state.counters["MAC/s"] =
      benchmark::Counter(samples * macsPerSample, benchmark::Counter::kIsRate);
  state.counters["ns/sample"] =
      benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FIRBench64Taps(benchmark::State& state) {
  FIR fir;
  std::string text;
  for (int k = 0; k < 64; ++k) text += (k ? "," : "") + std::to_string(0.01 * (k % 7 + 1));
  fir.setParameterText(fir.getParameter(FIR::kZeroes), text);
  fir.executeCommand(FIR::kSetZeroesCommand, "");
  runFIRBlocks(state, fir, 64.0);
}
BENCHMARK(BM_FIRBench64Taps);

void BM_FIRTableBench4096Taps(benchmark::State& state) {
  FIRTable table;
  runFIRBlocks(state, table, 4096.0);
}
BENCHMARK(BM_FIRTableBench4096Taps);

void BM_FIRBenchMultiplyDouble(benchmark::State& state) {
  const int form = int(state.range(0));
  if (form == 2 && !vector_kernels::avxAvailable()) {
    state.SkipWithError("AVX not usable");
    return;
  }
  std::vector<double> a(4096, 1.0001), b(4096, 0.9999), out(4096);
  for (auto _ : state) {
    if (form == 0) vector_kernels::multiplyDoubleScalar(a.data(), b.data(), out.data(), 4096);
    if (form == 1) vector_kernels::multiplyDoubleSSE2(a.data(), b.data(), out.data(), 4096);
    if (form == 2) vector_kernels::multiplyDoubleAVX(a.data(), b.data(), out.data(), 4096);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(form == 0 ? "scalar" : form == 1 ? "SSE2" : "AVX");
  state.counters["elements/s"] =
      benchmark::Counter(double(state.iterations()) * 4096, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FIRBenchMultiplyDouble)->Arg(0)->Arg(1)->Arg(2);

void BM_FIRBenchClearDouble(benchmark::State& state) {
  const int form = int(state.range(0));
  if (form == 2 && !vector_kernels::avxAvailable()) {
    state.SkipWithError("AVX not usable");
    return;
  }
  std::vector<double> data(4096, 1.0);
  for (auto _ : state) {
    if (form == 0) vector_kernels::clearDoubleScalar(data.data(), 4096);
    if (form == 1) vector_kernels::clearDoubleSSE2(data.data(), 4096);
    if (form == 2) vector_kernels::clearDoubleAVX(data.data(), 4096);
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(form == 0 ? "scalar" : form == 1 ? "SSE2" : "AVX");
}
BENCHMARK(BM_FIRBenchClearDouble)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
