// MIDI Echo on the processing thread, 48 kHz, block 64.
//
// BM_MIDIEchoPerEvent: one block of a stream of notes (each released within the block, so
// every note starts a voice, echoes and is replaced by its next note-on) with controllers
// between them, range(0) events per block; counters ns_per_event and allocs (heap allocations
// per block; must stay 0).
//
// BM_MIDIEchoVoicesEchoing: 128 voices echoing without decay at "1/96" (an echo every 1000
// samples, each 32 samples long), no input; range(0) is "Mono Mode". Counters ns_per_block,
// events (sent per block) and allocs.
//
// The ns_ counters are nanoseconds (Google Benchmark prints the inverted rate with an "s").

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "model/dsp_info.h"
#include "model/zimble_context.h"
#include "modules/midigen/midi_echo.h"

namespace {

using namespace korvane;

constexpr uint32_t kEchoBenchBlock = 64;
constexpr int32_t kEchoBenchRate = 48000;

struct EchoBenchRig {
  EchoBenchRig() : dsp(kEchoBenchRate, kEchoBenchBlock, 1024, 4, 0, false, CpuFeatureFlags{}) {
    bench::usePrivateSettings();
    echo.init(&context, &dsp);
    echo.parameterChanged(kParamAll, nullptr);
  }
  void set(int32_t id, double value) {
    Parameter* p = echo.getParameter(id);
    echo.setParameterDouble(p, value);
    echo.parameterChanged(id, p);
  }
  void setMono(bool on) {
    Parameter* p = echo.getParameter(ZimbleMIDIEcho::kMonoModeId);
    echo.setParameterBool(p, on);
    echo.parameterChanged(ZimbleMIDIEcho::kMonoModeId, p);
  }
  // One block straight through process, as the pull runs it once the input is gathered.
  size_t block() {
    echo.midiOutput(0).clear();
    echo.process();
    benchmark::DoNotOptimize(echo.midiOutput(0).data());
    return echo.midiOutput(0).size();
  }
  DSPInfo dsp;
  NullZimbleContext context;
  ZimbleMIDIEcho echo;
};

// n events over the block: groups of note-on, controller, note-off for one key, keys cycling
// over 64 notes and four channels.
std::vector<MIDIEvent> echoBenchStream(int n) {
  std::vector<MIDIEvent> in;
  for (int i = 0; i < n; ++i) {
    const int group = i / 3;
    const uint8_t channel = uint8_t(group % 4);
    const uint8_t note = uint8_t(32 + group % 64);
    const int32_t offset = int32_t(int64_t(i) * kEchoBenchBlock / n);
    switch (i % 3) {
      case 0:
        in.push_back(MIDIEvent::make(uint8_t(0x90 | channel), note, 100, offset));
        break;
      case 1:
        in.push_back(MIDIEvent::make(uint8_t(0xB0 | channel), 7, uint8_t(i % 128), offset));
        break;
      default:
        in.push_back(MIDIEvent::make(uint8_t(0x80 | channel), note, 0, offset));
        break;
    }
  }
  return in;
}

void reportAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs"] = benchmark::Counter(double(bench::countedAllocations() - before),
                                                benchmark::Counter::kAvgIterations);
}

void BM_MIDIEchoPerEvent(benchmark::State& state) {
  const int events = int(state.range(0));
  EchoBenchRig rig;
  rig.setMono(false);
  rig.set(ZimbleMIDIEcho::kDurationId, 10.0);  // "1/96"
  rig.echo.midiInput(0) = echoBenchStream(events);
  for (int settle = 0; settle < 256; ++settle) rig.block();
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) rig.block();
  reportAllocations(state, before);
  state.counters["ns_per_event"] =
      benchmark::Counter(double(state.iterations()) * double(events) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MIDIEchoPerEvent)->Arg(16)->Arg(64)->Arg(1000);

void BM_MIDIEchoVoicesEchoing(benchmark::State& state) {
  EchoBenchRig rig;
  rig.setMono(state.range(0) != 0);
  rig.set(ZimbleMIDIEcho::kDurationId, 10.0);  // "1/96"
  rig.set(ZimbleMIDIEcho::kDecayId, 0.0);      // echoes forever
  // One note a block, released while it is the current one, so that in mono mode too every
  // voice echoes.
  std::vector<MIDIEvent>& in = rig.echo.midiInput(0);
  for (int n = 0; n < 128; ++n) {
    in = {MIDIEvent::make(0x90, uint8_t(n), 100, 0), MIDIEvent::make(0x80, uint8_t(n), 0, 32)};
    rig.block();
  }
  in.clear();
  for (int settle = 0; settle < 256; ++settle) rig.block();
  if (rig.echo.scheduler().voiceCount() != 128) state.SkipWithError("not every voice echoes");
  size_t sent = 0;
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) sent += rig.block();
  reportAllocations(state, before);
  state.counters["ns_per_block"] = benchmark::Counter(
      double(state.iterations()) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["events"] = benchmark::Counter(double(sent), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MIDIEchoVoicesEchoing)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
