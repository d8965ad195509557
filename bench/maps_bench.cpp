// Map and MIDI Map at 48 kHz, block 64, fed by a source module.
//
// BM_MapQuiet: no trigger fires (the per-sample loop alone). BM_MapWriteReadEverySample: every
// sample writes one of 256 keys and reads another (after the first pass only overwrites).
// BM_MapNewKeysEverySample: every sample writes a new key and every 4096th sample clears all
// (new nodes every sample, from the pool). BM_MIDIMapStoreAndPlay: every block stores two
// events under one of 64 keys, plays a key holding two and clears a third.
// Counter allocations: heap allocations of the measured loop (processing thread) per block;
// block_period_pct: the share of the 1.33 ms block period.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "model/dsp_info.h"
#include "model/zimble.h"
#include "model/zimble_context.h"
#include "modules/utility/maps.h"

namespace {

using namespace korvane;

constexpr uint32_t kMapBenchBlock = 64;

// Sample outputs set per sample by `signal(output, position)`, MIDI output 0 by `events`.
class MapBenchSource : public Zimble {
 public:
  MapBenchSource() {
    setPortCounts(PortKind::Sample, 0, 8);
    setPortCounts(PortKind::MIDI, 0, 1);
  }
  void process() override {
    for (uint32_t o = 0; o < 8; ++o)
      for (uint32_t s = 0; s < kMapBenchBlock; ++s)
        sampleOutput(o)[s] = signal ? signal(o, position_ + s) : 0.0;
    if (events) events(midiOutput(0), position_);
    position_ += kMapBenchBlock;
  }
  std::function<double(uint32_t, int64_t)> signal;
  std::function<void(std::vector<MIDIEvent>&, int64_t)> events;

 private:
  int64_t position_ = 0;
};

void reportBlocks(benchmark::State& state, uint64_t allocations) {
  const double period = double(kMapBenchBlock) / 48000.0;
  state.counters["block_period_pct"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * period / 100.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocations"] =
      double(allocations) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// Runs `map` fed by `source` block by block; the source's own cost is included.
template <class Map>
void runMapBench(benchmark::State& state, MapBenchSource& source, Map& map, uint32_t midiInput,
                 size_t outputs) {
  bench::usePrivateSettings();
  DSPInfo dsp(48000, kMapBenchBlock, 1024, 4, 0, false, CpuFeatureFlags{});
  NullZimbleContext context;
  source.init(&context, &dsp);
  map.init(&context, &dsp);
  map.parameterChanged(kParamAll, nullptr);
  for (uint32_t k = 0; k < map.portCount(kSideInput, PortKind::Sample); ++k)
    bench::connect(source, k, map, k);
  if (midiInput > 0) bench::connect(source, 8, map, midiInput);
  int64_t stamp = 0;
  std::vector<MIDIEvent> played;
  played.reserve(1024);
  double* samples = nullptr;
  auto block = [&] {
    played.clear();
    PortDescriptor* out = &map.getPorts(kSideOutput)[0];
    map.getSampleOutput(out, stamp, &samples);
    if (outputs > 1) map.getMIDIOutput(&map.getPorts(kSideOutput)[1], stamp, played);
    stamp += kMapBenchBlock;
  };
  for (int warm = 0; warm < 64; ++warm) block();
  const uint64_t before = bench::countedThreadAllocations();
  for (auto _ : state) {
    block();
    benchmark::DoNotOptimize(samples);
    benchmark::DoNotOptimize(played.data());
    // The idle tick tops the pool up every 100 ms of blocks, as the program's does.
    if (stamp % (kMapBenchBlock * 75) == 0) {
      state.PauseTiming();
      map.onNonGuiIdle();
      state.ResumeTiming();
    }
  }
  reportBlocks(state, bench::countedThreadAllocations() - before);
}

enum : uint32_t { kReadIndex, kRead, kWriteIndex, kWrite, kWriteValue, kClearIndex, kClear, kAll };

void BM_MapQuiet(benchmark::State& state) {
  MapBenchSource source;
  SampleMap map;
  map.setContents("1;1.0;2;2.0;3;3.0;");
  runMapBench(state, source, map, 0, 1);
}

void BM_MapWriteReadEverySample(benchmark::State& state) {
  MapBenchSource source;
  source.signal = [](uint32_t o, int64_t i) {
    switch (o) {
      case kReadIndex:
        return double((i + 128) % 256);
      case kWriteIndex:
        return double(i % 256);
      case kRead:
      case kWrite:
        return 1.0;
      case kWriteValue:
        return double(i);
      default:
        return 0.0;
    }
  };
  SampleMap map;
  runMapBench(state, source, map, 0, 1);
  state.counters["entries"] = double(map.entryCount());
}

void BM_MapNewKeysEverySample(benchmark::State& state) {
  MapBenchSource source;
  source.signal = [](uint32_t o, int64_t i) {
    switch (o) {
      case kWriteIndex:
        return double(i);
      case kWrite:
        return 1.0;
      case kWriteValue:
        return 0.5;
      case kAll:
        return i % 4096 == 4095 ? 1.0 : 0.0;
      default:
        return 0.0;
    }
  };
  SampleMap map;
  runMapBench(state, source, map, 0, 1);
}

void BM_MIDIMapStoreAndPlay(benchmark::State& state) {
  MapBenchSource source;
  // MIDI Map's inputs: read index, read, write index, write, clear index, clear, clear all.
  source.signal = [](uint32_t o, int64_t i) {
    const int64_t b = i / kMapBenchBlock, s = i % kMapBenchBlock;
    switch (o) {
      case 0:
        return double((b + 63) % 64);
      case 1:
        return s == 20 ? 1.0 : 0.0;
      case 2:
        return double(b % 64);
      case 3:
        return s == 5 ? 1.0 : 0.0;
      case 4:
        return double((b + 1) % 64);
      case 5:
        return s == 30 ? 1.0 : 0.0;
      default:
        return 0.0;
    }
  };
  source.events = [](std::vector<MIDIEvent>& out, int64_t) {
    out.clear();
    out.push_back(MIDIEvent::make(0x90, 60, 100, 5));
    out.push_back(MIDIEvent::make(0x80, 60, 0, 5));
  };
  MIDIMap map;
  runMapBench(state, source, map, 7, 2);
  state.counters["stored"] = double(map.entryCount());
}

BENCHMARK(BM_MapQuiet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapWriteReadEverySample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapNewKeysEverySample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MIDIMapStoreAndPlay)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
