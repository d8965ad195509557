// A chain FFT -> ten frame operators -> iFFT at 44.1 kHz, FFT 1024, overlap 4, block 64:
// microseconds per block ("us_per_block"), beside FFT -> iFFT alone for the share of the
// operators. The ten: Pitch Scaler, then on the frequency path a binary operator (Max with the
// FFT's frames), shifter, gate and stretcher, on the magnitude path a binary operator (Min),
// scaler, gate, stretcher and breeder (with the FFT's frames).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "model/clock_listener.h"
#include "model/dsp_info.h"
#include "model/fft.h"
#include "model/zimble.h"
#include "modules/audio/fft_modules.h"
#include "modules/spectral/spectral_breeders.h"
#include "modules/spectral/spectral_operators.h"
#include "modules/spectral/spectral_transforms.h"

namespace {

using namespace korvane;

// The clock lists and the FFT frame clock of a running board, ticked by the benchmark.
class SpectralChainContext : public NullZimbleContext {
 public:
  SpectralChainContext(const DSPInfo& dsp)
      : sync(int32_t(dsp.fftSize), int32_t(dsp.fftOverlap), int32_t(dsp.bufferSize)) {}
  void addPreClockListener(ClockListener* l) override { pre.push_back(l); }
  void removePreClockListener(ClockListener* l) override {
    pre.erase(std::remove(pre.begin(), pre.end(), l), pre.end());
  }
  void addFFTSyncListener(FFTSyncListener* l) override { sync.addListener(l); }
  void removeFFTSyncListener(FFTSyncListener* l) override { sync.removeListener(l); }
  std::vector<ClockListener*> pre;
  FFTSync sync;
};

class SpectralChainSine : public Zimble {
 public:
  SpectralChainSine() { setPortCounts(PortKind::Sample, 0, 1); }
  void process() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    for (uint32_t i = 0; i < n; ++i, ++position_)
      sampleOutput(0)[i] = 0.5 * std::sin(2.0 * M_PI * 1000.0 * double(position_) / 44100.0);
  }

 private:
  int64_t position_ = 0;
};

struct SpectralChain {
  explicit SpectralChain(bool withOperators) : context(dsp) {
    Zimble& sine = add(new SpectralChainSine());
    Zimble& fft = add(new FFT());
    link(sine, 0, fft, 0);
    Zimble& ifft = add(new iFFT());
    if (!withOperators) {
      link(fft, 0, ifft, 0);
      link(fft, 1, ifft, 1);
      out = &ifft;
      return;
    }
    Zimble& pitch = add(new FrequencyScaler());
    link(fft, 0, pitch, 0);
    link(fft, 1, pitch, 1);
    set(pitch, 0, 1.5);
    Zimble& fmax = add(new FrequencyBinaryOperator());
    link(pitch, 0, fmax, 0);
    link(fft, 0, fmax, 1);
    set(fmax, 0, 5);
    Zimble& shifter = add(new FrequencyShifter());
    link(fmax, 0, shifter, 0);
    set(shifter, 1, 0.25);
    Zimble& fgate = add(new FrequencyGate());
    link(shifter, 0, fgate, 0);
    Zimble& fstretch = add(new FrequencyStretcher());
    link(fgate, 0, fstretch, 0);
    set(fstretch, 0, 0.9);
    Zimble& mmin = add(new MagBinaryOperator());
    link(pitch, 1, mmin, 0);
    link(fft, 1, mmin, 1);
    set(mmin, 0, 4);
    Zimble& scaler = add(new MagnitudeScaler());
    link(mmin, 0, scaler, 0);
    set(scaler, 0, 0.8);
    Zimble& mgate = add(new MagnitudeGate());
    link(scaler, 0, mgate, 0);
    Zimble& mstretch = add(new MagnitudeStretcher());
    link(mgate, 0, mstretch, 0);
    set(mstretch, 0, 0.9);
    Zimble& breeder = add(new MagnitudeBreeder());
    link(mstretch, 0, breeder, 0);
    link(fft, 1, breeder, 1);
    link(fstretch, 0, ifft, 0);
    link(breeder, 0, ifft, 1);
    // Operators latch on the frame clock: one tick takes the chosen ones into use.
    context.sync.tick(0, false);
    out = &ifft;
  }
  ~SpectralChain() { modules.clear(); }

  Zimble& add(Zimble* m) {
    modules.emplace_back(m);
    m->init(&context, &dsp);
    m->start();
    return *m;
  }
  static void link(Zimble& from, int output, Zimble& to, int input) {
    ConnectionInfo info(from.getUID(), output, to.getUID(), input);
    to.addInputConnection(&from, info);
    to.channelConnectionOperation(kSideInput, input, 0);
    from.channelConnectionOperation(kSideOutput, output, 0);
  }
  static void set(Zimble& m, int32_t id, double v) {
    m.setParameterDouble(m.getParameter(id), v);
    m.parameterChanged(id, m.getParameter(id));
  }
  // One cycle: pre-clock ticks, the iFFT pulled, the frame clock's post-clock tick.
  const double* cycle() {
    for (ClockListener* l : context.pre) l->tick(uint64_t(stamp), true);
    double* block = nullptr;
    out->pull(&out->getPorts(kSideOutput)[0], stamp, &block, nullptr, nullptr, nullptr);
    context.sync.tick(uint64_t(stamp), false);
    stamp += dsp.bufferSize;
    return block;
  }

  DSPInfo dsp{44100, 64, 1024, 4, 0, false};
  SpectralChainContext context;
  std::vector<std::unique_ptr<Zimble>> modules;
  Zimble* out = nullptr;
  int64_t stamp = 0;
};

void runSpectralChain(benchmark::State& state, bool withOperators) {
  SpectralChain chain(withOperators);
  for (int i = 0; i < 64; ++i) chain.cycle();  // past the first frames
  for (auto _ : state) {
    const double* block = chain.cycle();
    benchmark::DoNotOptimize(block);
    benchmark::ClobberMemory();
  }
  // Seconds per iteration shown in microseconds.
  state.counters["us_per_block"] = benchmark::Counter(
      1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SpectralChainTenOperators(benchmark::State& state) { runSpectralChain(state, true); }
void BM_SpectralChainFFTToIFFTOnly(benchmark::State& state) { runSpectralChain(state, false); }

BENCHMARK(BM_SpectralChainTenOperators);
BENCHMARK(BM_SpectralChainFFTToIFFTOnly);

}  // namespace

BENCHMARK_MAIN();
