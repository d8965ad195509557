// The MIDI processing modules on the processing thread, 48 kHz, block 64.
//
// Filters and remappers: one block of a mixed stream (notes on and off, controllers, pitch
// bend, pressures on several channels), range(0) events per block; counters ns_per_event
// (target under 20 ns) and allocs (heap allocations per block; must stay 0).
//
// Delays and quantizer holding about 10000 pending events, 16 arriving per block: counters
// ns_per_block, pending (events held while measured) and allocs. The delays are in steady
// state (as many leave as arrive); the quantizer's grid point lies beyond the measured blocks,
// so its store grows from 6000 to 14000 while measured (10000 on average).
//
// The ns_ counters are nanoseconds (Google Benchmark prints the inverted rate with an "s").

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "model/dsp_info.h"
#include "model/zimble.h"
#include "model/zimble_context.h"
#include "modules/midi/midi_cc_type_remapper.h"
#include "modules/midi/midi_delays.h"
#include "modules/midi/midi_filters.h"
#include "modules/midi/midi_key_switch.h"
#include "modules/midi/midi_message_filters.h"
#include "modules/midi/midi_message_remappers.h"
#include "modules/midi/midi_quantizer.h"
#include "modules/midi/midi_remappers.h"

namespace {

using namespace korvane;

constexpr uint32_t kMidiBenchBlock = 64;
constexpr int32_t kMidiBenchRate = 48000;

// A mixed stream of n events spread over the block, channels 1 to 4.
std::vector<MIDIEvent> midiBenchStream(int n, int salt) {
  std::vector<MIDIEvent> in;
  in.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const uint8_t channel = uint8_t((i + salt) % 4);
    const uint8_t a = uint8_t((i * 7 + salt * 13) % 128);
    const uint8_t b = uint8_t((i * 29 + salt * 5) % 127 + 1);
    const int32_t offset = int32_t(int64_t(i) * kMidiBenchBlock / n);
    switch (i % 6) {
      case 0: in.push_back(MIDIEvent::make(uint8_t(0x90 | channel), a, b, offset)); break;
      case 1: in.push_back(MIDIEvent::make(uint8_t(0xB0 | channel), uint8_t(a % 8), b, offset)); break;
      case 2: in.push_back(MIDIEvent::make(uint8_t(0xE0 | channel), a, b, offset)); break;
      case 3: in.push_back(MIDIEvent::make(uint8_t(0x80 | channel), a, 0, offset)); break;
      case 4: in.push_back(MIDIEvent::make(uint8_t(0xD0 | channel), b, 0, offset)); break;
      default: in.push_back(MIDIEvent::make(uint8_t(0xA0 | channel), a, b, offset)); break;
    }
  }
  return in;
}

struct MidiBenchRig {
  MidiBenchRig() : dsp(kMidiBenchRate, kMidiBenchBlock, 1024, 4, 0, false, CpuFeatureFlags{}) {
    bench::usePrivateSettings();
  }
  template <class M, class... Args>
  M& make(Args... args) {
    auto m = std::make_unique<M>(args...);
    M& ref = *m;
    ref.init(&context, &dsp);
    ref.parameterChanged(kParamAll, nullptr);
    module = std::move(m);
    return ref;
  }
  // One block straight through process, as the pull runs it once the input is gathered.
  void block() {
    const uint32_t outputs = module->portCount(kSideOutput, PortKind::MIDI);
    for (uint32_t o = 0; o < outputs; ++o) module->midiOutput(o).clear();
    module->process();
    benchmark::DoNotOptimize(module->midiOutput(0).data());
  }
  void setParameter(int32_t id, double value) {
    Parameter* p = module->getParameter(id);
    module->setParameterDouble(p, value);
    module->parameterChanged(id, p);
  }
  DSPInfo dsp;
  NullZimbleContext context;
  std::unique_ptr<Zimble> module;
};

void reportPerEvent(benchmark::State& state, uint64_t allocationsBefore, int events) {
  state.counters["allocs"] =
      benchmark::Counter(double(bench::countedAllocations() - allocationsBefore),
                         benchmark::Counter::kAvgIterations);
  state.counters["ns_per_event"] = benchmark::Counter(
      double(state.iterations()) * double(events) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// range(0): events per block. The input is read, never consumed: it stays for every block.
template <class M>
void BM_MIDIPerEvent(benchmark::State& state) {
  const int events = int(state.range(0));
  MidiBenchRig rig;
  M& m = rig.make<M>();
  m.midiInput(0) = midiBenchStream(events, 3);
  for (int settle = 0; settle < 64; ++settle) rig.block();
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) rig.block();
  reportPerEvent(state, before, events);
}

// The key switch with two key-switch notes among the stream, so that it switches channels.
void BM_MIDIPerEvent_KeySwitch(benchmark::State& state) {
  const int events = int(state.range(0));
  MidiBenchRig rig;
  MIDIKeySwitch& m = rig.make<MIDIKeySwitch>();
  std::vector<MIDIEvent> in = midiBenchStream(events, 3);
  rig.setParameter(1, double(in[0].data1));
  rig.setParameter(2, double(in[events > 6 ? 6 : 0].data1));
  rig.setParameter(MIDIKeySwitch::kCloseNotesId, 1.0);
  m.midiInput(0) = in;
  for (int settle = 0; settle < 64; ++settle) rig.block();
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) rig.block();
  reportPerEvent(state, before, events);
}

#define MIDI_PER_EVENT(M) BENCHMARK_TEMPLATE(BM_MIDIPerEvent, M)->Arg(4)->Arg(16)->Arg(64)
MIDI_PER_EVENT(MIDINoteFilter);
MIDI_PER_EVENT(MIDICCFilter);
MIDI_PER_EVENT(MIDIChannelFilter);
MIDI_PER_EVENT(MIDINoteVelocityFilter);
MIDI_PER_EVENT(MIDIMessageFilter);
MIDI_PER_EVENT(MIDIMiscSysexFilter);
MIDI_PER_EVENT(MIDIGate);
MIDI_PER_EVENT(MIDIComparisonFilter);
MIDI_PER_EVENT(MIDICCRemapper);
MIDI_PER_EVENT(MIDICCValueRemapper);
MIDI_PER_EVENT(MIDIAftertouchRemapperMulti);
MIDI_PER_EVENT(MIDIChannelRemapperMulti);
MIDI_PER_EVENT(MIDICCTypeRemapper);
MIDI_PER_EVENT(MIDIMessageRemapper);
MIDI_PER_EVENT(MIDIMessageRemapperToPitchbend);
BENCHMARK(BM_MIDIPerEvent_KeySwitch)->Arg(4)->Arg(16)->Arg(64);

// ---- holding 10000 events ----

constexpr int kMidiBenchArrivals = 16;  // events arriving per block
constexpr int kMidiBenchHeld = 10000;

// Controllers and notes with their note-offs: 16 per block, balanced so no note stays open.
std::vector<MIDIEvent> midiBenchArrivals(int salt) {
  std::vector<MIDIEvent> in;
  for (int i = 0; i < kMidiBenchArrivals; ++i) {
    const uint8_t channel = uint8_t((i / 4) % 4);  // a note and its note-off share one
    const int32_t offset = i * 4;
    const uint8_t note = uint8_t((salt * 3 + i) % 128);
    if (i % 4 == 0) {
      in.push_back(MIDIEvent::make(uint8_t(0x90 | channel), note, 100, offset));
    } else if (i % 4 == 2) {
      in.push_back(MIDIEvent::make(uint8_t(0x80 | channel), uint8_t((salt * 3 + i - 2) % 128), 0, offset));
    } else {
      in.push_back(MIDIEvent::make(uint8_t(0xB0 | channel), uint8_t(i), uint8_t(salt % 128), offset));
    }
  }
  return in;
}

void reportPerBlock(benchmark::State& state, uint64_t allocationsBefore, double pending) {
  state.counters["allocs"] =
      benchmark::Counter(double(bench::countedAllocations() - allocationsBefore),
                         benchmark::Counter::kAvgIterations);
  state.counters["ns_per_block"] = benchmark::Counter(
      double(state.iterations()) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["pending"] = pending;
}

// Fills the store with `blocks` blocks of arrivals, the idle tick growing the pool as in the
// program; then the measured blocks keep arriving.
template <class Idle>
void midiBenchPrefill(MidiBenchRig& rig, Idle& idle, int blocks,
                      const std::vector<std::vector<MIDIEvent>>& arrivals) {
  for (int b = 0; b < blocks; ++b) {
    rig.module->midiInput(0) = arrivals[size_t(b) % arrivals.size()];
    rig.block();
    idle.onNonGuiIdle();
  }
}

std::vector<std::vector<MIDIEvent>> midiBenchArrivalCycle() {
  std::vector<std::vector<MIDIEvent>> cycle;
  for (int s = 0; s < 128; ++s) cycle.push_back(midiBenchArrivals(s));
  return cycle;
}

// The block loop over a cycle of inputs; copying an input is part of each measured block
// (about 16 x 32 bytes). Every 16 blocks the idle tick runs outside the timing (its own thread
// in the program), so that a growing store finds its nodes; its allocations are not counted.
template <class Pending>
void midiBenchHeldLoop(benchmark::State& state, MidiBenchRig& rig, PendingPoolIdle& idle,
                       const std::vector<std::vector<MIDIEvent>>& arrivals, Pending pending) {
  const size_t atStart = pending();
  size_t k = 0;
  uint64_t idleAllocations = 0;
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) {
    rig.module->midiInput(0) = arrivals[k++ % arrivals.size()];
    rig.block();
    if (k % 16 == 0) {
      state.PauseTiming();
      const uint64_t a = bench::countedAllocations();
      idle.onNonGuiIdle();
      idleAllocations += bench::countedAllocations() - a;
      state.ResumeTiming();
    }
  }
  reportPerBlock(state, before + idleAllocations, 0.5 * double(atStart + pending()));
}

void BM_MIDIDelayHolding10000(benchmark::State& state) {
  MidiBenchRig rig;
  MIDIDelay& m = rig.make<MIDIDelay>();
  const int blocks = kMidiBenchHeld / kMidiBenchArrivals;  // 625 blocks = 40000 samples
  rig.setParameter(0, double(blocks * int(kMidiBenchBlock)) * 1000.0 / kMidiBenchRate + 0.01);
  const auto arrivals = midiBenchArrivalCycle();
  midiBenchPrefill(rig, m.idle(), blocks + 8, arrivals);
  midiBenchHeldLoop(state, rig, m.idle(), arrivals, [&m] { return m.queue().pending(); });
}
BENCHMARK(BM_MIDIDelayHolding10000)->Repetitions(5);

void BM_MIDISyncedDelayHolding10000(benchmark::State& state) {
  MidiBenchRig rig;
  MIDISyncedDelay& m = rig.make<MIDISyncedDelay>();
  const int blocks = kMidiBenchHeld / kMidiBenchArrivals;
  // 120 bpm without a transport: 2 quarter notes per second.
  rig.setParameter(0, double(blocks * int(kMidiBenchBlock)) / kMidiBenchRate * 2.0);
  const auto arrivals = midiBenchArrivalCycle();
  midiBenchPrefill(rig, m.idle(), blocks + 8, arrivals);
  midiBenchHeldLoop(state, rig, m.idle(), arrivals, [&m] { return m.pending(); });
}
BENCHMARK(BM_MIDISyncedDelayHolding10000)->Repetitions(5);

// Grid "1/1": the next grid point, 4 quarter notes on, is 1500 blocks away; 375 blocks of
// arrivals hold 6000, the 500 measured blocks bring 8000 more.
void BM_MIDIQuantizerHolding10000(benchmark::State& state) {
  MidiBenchRig rig;
  MIDIQuantizer& m = rig.make<MIDIQuantizer>(false);
  rig.setParameter(0, 0.0);  // "1/1"
  const auto arrivals = midiBenchArrivalCycle();
  midiBenchPrefill(rig, m.idle(), 375, arrivals);
  midiBenchHeldLoop(state, rig, m.idle(), arrivals, [&m] { return m.pending(); });
}
BENCHMARK(BM_MIDIQuantizerHolding10000)->Iterations(500)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
