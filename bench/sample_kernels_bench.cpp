// The sample kernels' interpolated reads (4-point and linear, one and four at a time) and the
// copies, on 16-bit and float runs: nanoseconds per output sample, for blocks of 64 and 4096
// outputs at a speed of 0.91875 (a 44.1 kHz file on a 48 kHz engine).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "media/sample_kernels.h"

namespace {

using namespace korvane;

constexpr float kKernelBenchStep = 0.91875f;

struct KernelBenchRuns {
  std::vector<int16_t> ints;
  std::vector<float> floats;
  KernelBenchRuns() {
    for (int k = 0; k < 8192; ++k) {
      const double v = 0.8 * std::sin(0.01 * k);
      ints.push_back(int16_t(std::lround(v * 32767)));
      floats.push_back(float(v));
    }
  }
};

const KernelBenchRuns& kernelBenchRuns() {
  static KernelBenchRuns runs;
  return runs;
}

template <class D, class Kernel>
void runKernelBench(benchmark::State& state, Kernel kernel) {
  const int n = int(state.range(0));
  std::vector<D> dst(static_cast<size_t>(n));
  for (auto _ : state) {
    kernel(dst.data(), n);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_sample"] = benchmark::Counter(
      double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_HermiteInt16ToDouble(benchmark::State& s) {
  runKernelBench<double>(s, [](double* d, int n) {
    hermiteInt16ToDouble(kernelBenchRuns().ints.data() + 4, d, n, 0.25, kKernelBenchStep);
  });
}
void BM_HermiteFloatToDouble(benchmark::State& s) {
  runKernelBench<double>(s, [](double* d, int n) {
    hermiteFloatToDouble(kernelBenchRuns().floats.data() + 4, d, n, 0.25, kKernelBenchStep);
  });
}
void BM_HermiteInt16ToFloat(benchmark::State& s) {
  runKernelBench<float>(s, [](float* d, int n) {
    hermiteInt16ToFloat(kernelBenchRuns().ints.data() + 4, d, n, 0.25, kKernelBenchStep);
  });
}
void BM_HermiteFloatToFloat(benchmark::State& s) {
  runKernelBench<float>(s, [](float* d, int n) {
    hermiteFloatToFloat(kernelBenchRuns().floats.data() + 4, d, n, 0.25, kKernelBenchStep);
  });
}
void BM_LinearInt16ToFloat(benchmark::State& s) {
  runKernelBench<float>(s, [](float* d, int n) {
    linearInt16ToFloat(kernelBenchRuns().ints.data() + 4, d, n, 0.25, kKernelBenchStep);
  });
}
void BM_LinearFloatToFloat(benchmark::State& s) {
  runKernelBench<float>(s, [](float* d, int n) {
    linearFloatToFloat(kernelBenchRuns().floats.data() + 4, d, n, 0.25, kKernelBenchStep);
  });
}
void BM_LinearInt16ToFloat4(benchmark::State& s) {
  runKernelBench<float>(s, [](float* d, int n) {
    linearInt16ToFloat4(kernelBenchRuns().ints.data() + 4, d, n, 0.25, kKernelBenchStep);
  });
}
void BM_LinearFloatToFloat4(benchmark::State& s) {
  runKernelBench<float>(s, [](float* d, int n) {
    linearFloatToFloat4(kernelBenchRuns().floats.data() + 4, d, n, 0.25, kKernelBenchStep);
  });
}
void BM_CopyInt16ToDouble(benchmark::State& s) {
  runKernelBench<double>(
      s, [](double* d, int n) { copyInt16ToDouble(kernelBenchRuns().ints.data(), d, n, 4); });
}
void BM_CopyFloatToDouble(benchmark::State& s) {
  runKernelBench<double>(
      s, [](double* d, int n) { copyFloatToDouble(kernelBenchRuns().floats.data(), d, n, 4); });
}

BENCHMARK(BM_HermiteInt16ToDouble)->Arg(64)->Arg(4096);
BENCHMARK(BM_HermiteFloatToDouble)->Arg(64)->Arg(4096);
BENCHMARK(BM_HermiteInt16ToFloat)->Arg(64)->Arg(4096);
BENCHMARK(BM_HermiteFloatToFloat)->Arg(64)->Arg(4096);
BENCHMARK(BM_LinearInt16ToFloat)->Arg(64)->Arg(4096);
BENCHMARK(BM_LinearFloatToFloat)->Arg(64)->Arg(4096);
BENCHMARK(BM_LinearInt16ToFloat4)->Arg(64)->Arg(4096);
BENCHMARK(BM_LinearFloatToFloat4)->Arg(64)->Arg(4096);
BENCHMARK(BM_CopyInt16ToDouble)->Arg(64)->Arg(4096);
BENCHMARK(BM_CopyFloatToDouble)->Arg(64)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
