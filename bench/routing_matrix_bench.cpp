// The routing matrices at their largest size, 48 kHz, block 64.
//
// BM_AudioMatrix2_64: 64 inputs routed through 64 cells (input i to output i), every output
// pulled each block, with the four-wide sums (where the processor has AVX) and the plain loop;
// BM_Gain64 beside it: 64 Gain modules on the same source doing the same amount of routing.
// Counter ns_per_routed_sample: per sample of one cell (64 cells x 64 samples a block).
//
// BM_MIDIMatrix2_64: 32 cells on, 32 note events a block on the routed inputs (notes held
// and released, with "Close MIDI Notes" on so every event is tracked). Counters: ns_per_event
// (per event arriving at a routed cell), resident_kib (resident memory the module added when it
// was built and initialised), heap_kib (heap bytes it holds), pool_kib (its note pool).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "model/dsp_info.h"
#include "model/zimble.h"
#include "model/zimble_context.h"
#include "modules/audio/audio_matrix.h"
#include "modules/audio/gain.h"
#include "modules/audio/gain_ramp.h"
#include "modules/audio/midi_matrix.h"

namespace {

using namespace korvane;

constexpr uint32_t kRouteSize = 64;
constexpr uint32_t kRouteBlock = 64;

// Fills its outputs once; later blocks cost nothing here.
class RouteBenchSource : public Zimble {
 public:
  explicit RouteBenchSource(uint32_t outputs) { setPortCounts(PortKind::Sample, 0, outputs); }
  void process() override {
    if (filled_) return;
    for (uint32_t o = 0; o < portCount(kSideOutput, PortKind::Sample); ++o) {
      for (uint32_t s = 0; s < getDSPInfo()->bufferSize; ++s)
        sampleOutput(o)[s] = 0.5 * std::sin(0.01 * s * (o + 1));
    }
    filled_ = true;
  }

 private:
  bool filled_ = false;
};

CpuFeatureFlags routeBenchCpu(bool avx) {
  CpuFeatureFlags cpu;
  cpu.hasSSE = cpu.hasSSE2 = true;
  cpu.hasAVX = avx && __builtin_cpu_supports("avx");
  return cpu;
}

void setRoutingCounter(benchmark::State& state) {
  state.counters["ns_per_routed_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRouteSize * kRouteBlock,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// range(0): 0 four-wide, 1 plain loop.
void BM_AudioMatrix2_64(benchmark::State& state) {
  bench::usePrivateSettings();
  const bool avx = state.range(0) == 0;
  DSPInfo dsp(48000, kRouteBlock, 1024, 4, 0, false, routeBenchCpu(avx));
  NullZimbleContext context;
  RouteBenchSource source(kRouteSize);
  AudioMatrix2 matrix(static_cast<int>(kRouteSize));
  source.init(&context, &dsp);
  matrix.init(&context, &dsp);
  for (uint32_t i = 0; i < kRouteSize; ++i) {
    bench::connect(source, i, matrix, i);
    Parameter* cell = matrix.getParameter(matrix.cellId(i, i));
    matrix.setParameterBool(cell, true);
    matrix.parameterChanged(cell->getId(), cell);
  }
  int64_t stamp = 0;
  double* out = nullptr;
  for (auto _ : state) {
    for (uint32_t o = 0; o < kRouteSize; ++o) {
      matrix.pull(&matrix.getPorts(kSideOutput)[o], stamp, &out, nullptr, nullptr, nullptr);
      benchmark::DoNotOptimize(out);
    }
    stamp += kRouteBlock;
  }
  setRoutingCounter(state);
  state.SetLabel(avx && dsp.vectorAvailable ? "four-wide" : "plain");
}
BENCHMARK(BM_AudioMatrix2_64)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Gain64(benchmark::State& state) {
  bench::usePrivateSettings();
  const bool avx = state.range(0) == 0;
  DSPInfo dsp(48000, kRouteBlock, 1024, 4, 0, false, routeBenchCpu(avx));
  NullZimbleContext context;
  RouteBenchSource source(kRouteSize);
  source.init(&context, &dsp);
  std::vector<std::unique_ptr<Gain>> gains;
  for (uint32_t i = 0; i < kRouteSize; ++i) {
    gains.push_back(std::make_unique<Gain>());
    gains.back()->init(&context, &dsp);
    bench::connect(source, i, *gains.back(), 0);
  }
  int64_t stamp = 0;
  double* out = nullptr;
  for (int settle = 0; settle < 64; ++settle, stamp += kRouteBlock) {
    for (auto& g : gains)
      g->pull(&g->getPorts(kSideOutput)[0], stamp, &out, nullptr, nullptr, nullptr);
  }
  for (auto _ : state) {
    for (auto& g : gains) {
      g->pull(&g->getPorts(kSideOutput)[0], stamp, &out, nullptr, nullptr, nullptr);
      benchmark::DoNotOptimize(out);
    }
    stamp += kRouteBlock;
  }
  setRoutingCounter(state);
  state.SetLabel(avx && dsp.vectorAvailable ? "four-wide" : "plain");
}
BENCHMARK(BM_Gain64)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

size_t routeBenchResidentKiB() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return static_cast<size_t>(resident) * 4;
}

// Plays 32 note events a block on its first 32 outputs: a note-on, then its note-off.
class MIDIRouteBenchSource : public Zimble {
 public:
  MIDIRouteBenchSource() { setPortCounts(PortKind::MIDI, 0, kRouteSize); }
  void process() override {
    for (uint32_t k = 0; k < 32; ++k) {
      const uint8_t status = on_ ? 0x90 : 0x80;
      midiOutput(k).push_back(MIDIEvent::make(status, static_cast<uint8_t>(40 + k), 100, 3));
    }
    on_ = !on_;
  }

 private:
  bool on_ = true;
};

void BM_MIDIMatrix2_64(benchmark::State& state) {
  bench::usePrivateSettings();
  DSPInfo dsp(48000, kRouteBlock, 1024, 4, 0, false, routeBenchCpu(true));
  NullZimbleContext context;
  MIDIRouteBenchSource source;
  source.init(&context, &dsp);
  const size_t before = routeBenchResidentKiB();
  const size_t heapBefore = mallinfo2().uordblks;
  auto matrix = std::make_unique<MIDIMatrix2>(static_cast<int>(kRouteSize));
  matrix->init(&context, &dsp);
  const size_t after = routeBenchResidentKiB();
  const size_t heapAfter = mallinfo2().uordblks;
  for (uint32_t i = 0; i < kRouteSize; ++i) bench::connect(source, i, *matrix, i);
  Parameter* close = matrix->getParameter(static_cast<int32_t>(kRouteSize * kRouteSize));
  matrix->setParameterBool(close, true);
  matrix->parameterChanged(close->getId(), close);
  for (uint32_t i = 0; i < 32; ++i) {
    Parameter* cell = matrix->getParameter(matrix->cellId(i, (i * 5) % kRouteSize));
    matrix->setParameterBool(cell, true);
    matrix->parameterChanged(cell->getId(), cell);
  }
  int64_t stamp = 0;
  std::vector<MIDIEvent> out;
  out.reserve(256);
  for (auto _ : state) {
    for (uint32_t o = 0; o < kRouteSize; ++o) {
      out.clear();
      matrix->pull(&matrix->getPorts(kSideOutput)[o], stamp, nullptr, &out, nullptr, nullptr);
    }
    benchmark::DoNotOptimize(out.data());
    stamp += kRouteBlock;
  }
  state.counters["ns_per_event"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 32,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["resident_kib"] = static_cast<double>(after - before);
  state.counters["heap_kib"] = static_cast<double>(heapAfter - heapBefore) / 1024.0;
  state.counters["pool_kib"] = static_cast<double>(matrix->noteOwners()->bytes()) / 1024.0;
}
BENCHMARK(BM_MIDIMatrix2_64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
