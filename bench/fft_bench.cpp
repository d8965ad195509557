// Real FFT speed: FFTReal forward and inverse beside FFTW's real-to-complex
// and complex-to-real plans of the same size (FFTW_MEASURE), so the two
// times can be read side by side for sizes 64 to 16384.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "model/dsp_buffers.h"
#include "model/fft.h"

#if ZIMBLE_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

std::vector<double> signal(int n) {
  std::mt19937 gen(42);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> x(n);
  for (double& v : x) v = dist(gen);
  return x;
}

// Aligned signal, spectrum and scratch buffers of one size and precision.
template <typename T>
struct Buffers {
  explicit Buffers(const korvane::FFTReal& fft) : n(fft.getLength()) {
    x = korvane::alignedAllocArray<T>(n);
    f = korvane::alignedAllocArray<T>(n);
    if constexpr (sizeof(T) == 8) {
      scratch = fft.allocScratchDouble();
    } else {
      scratch = fft.allocScratchFloat();
    }
    const std::vector<double> in = signal(n);
    for (int i = 0; i < n; ++i) x[i] = static_cast<T>(in[i]);
    fft.doFFT(f, x, scratch);
  }
  ~Buffers() {
    korvane::alignedFree(x);
    korvane::alignedFree(f);
    korvane::alignedFreeIfSet(scratch);
  }
  int n;
  T* x;
  T* f;
  T* scratch = nullptr;
};

template <typename T, bool kForward>
void BM_FFTReal(benchmark::State& state) {
  korvane::FFTReal fft(static_cast<int>(state.range(0)));
  Buffers<T> b(fft);
  for (auto _ : state) {
    if (kForward) {
      fft.doFFT(b.f, b.x, b.scratch);
    } else {
      fft.doIFFT(b.f, b.x, b.scratch);
    }
    benchmark::DoNotOptimize(kForward ? b.f : b.x);
    benchmark::ClobberMemory();
  }
}

void BM_FFTRealForward(benchmark::State& state) { BM_FFTReal<double, true>(state); }
void BM_FFTRealInverse(benchmark::State& state) { BM_FFTReal<double, false>(state); }
void BM_FFTRealForwardFloat(benchmark::State& state) { BM_FFTReal<float, true>(state); }

BENCHMARK(BM_FFTRealForward)->RangeMultiplier(2)->Range(64, 16384);
BENCHMARK(BM_FFTRealInverse)->RangeMultiplier(2)->Range(64, 16384);
BENCHMARK(BM_FFTRealForwardFloat)->RangeMultiplier(2)->Range(64, 16384);

#if ZIMBLE_HAVE_FFTW

void BM_FFTWForward(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double* x = fftw_alloc_real(n);
  fftw_complex* c = fftw_alloc_complex(n / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, x, c, FFTW_MEASURE);
  const std::vector<double> in = signal(n);
  std::copy(in.begin(), in.end(), x);  // after planning, which may overwrite x
  for (auto _ : state) {
    fftw_execute(plan);
    benchmark::DoNotOptimize(c);
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
  fftw_free(x);
  fftw_free(c);
}

// c2r overwrites its input, while FFTReal's inverse leaves the spectrum
// alone; each run therefore copies the spectrum back first, and the copy is
// timed on its own so that it can be taken off.
void BM_FFTWInverse(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double* x = fftw_alloc_real(n);
  fftw_complex* c = fftw_alloc_complex(n / 2 + 1);
  fftw_complex* spectrum = fftw_alloc_complex(n / 2 + 1);
  fftw_plan plan = fftw_plan_dft_c2r_1d(n, c, x, FFTW_MEASURE);
  fftw_plan forward = fftw_plan_dft_r2c_1d(n, x, spectrum, FFTW_ESTIMATE);
  const std::vector<double> in = signal(n);
  std::copy(in.begin(), in.end(), x);
  fftw_execute(forward);
  for (auto _ : state) {
    std::memcpy(c, spectrum, sizeof(fftw_complex) * (n / 2 + 1));
    fftw_execute(plan);
    benchmark::DoNotOptimize(x);
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
  fftw_destroy_plan(forward);
  fftw_free(x);
  fftw_free(c);
  fftw_free(spectrum);
}

void BM_FFTWInverseCopyOnly(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  fftw_complex* c = fftw_alloc_complex(n / 2 + 1);
  fftw_complex* spectrum = fftw_alloc_complex(n / 2 + 1);
  for (int i = 0; i <= n / 2; ++i) spectrum[i][0] = spectrum[i][1] = i;
  for (auto _ : state) {
    std::memcpy(c, spectrum, sizeof(fftw_complex) * (n / 2 + 1));
    benchmark::DoNotOptimize(c);
    benchmark::ClobberMemory();
  }
  fftw_free(c);
  fftw_free(spectrum);
}

BENCHMARK(BM_FFTWForward)->RangeMultiplier(2)->Range(64, 16384);
BENCHMARK(BM_FFTWInverse)->RangeMultiplier(2)->Range(64, 16384);
BENCHMARK(BM_FFTWInverseCopyOnly)->RangeMultiplier(2)->Range(64, 16384);

#endif

}  // namespace

BENCHMARK_MAIN();
