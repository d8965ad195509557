// The note tools on the processing thread, 48 kHz, block 64.
//
// Each tool: one block of a mixed stream (note-ons each ended by its note-off within the
// block, controllers, program changes, pitch bend on four channels), range(0) events per
// block; counters ns_per_event and allocs (heap allocations per block; must stay 0). The
// splitter runs in each of its modes, the transposers with amounts that carry and wrap.
//
// The program-change creator: at audio rate the cost of its scan per sample, in the discrete
// form per program change made; the extractor per program change read.
//
// The chain: eight tools one after another (note transposer, velocity scaler, basic note
// transposer, program-change transposer, basic program-change transposer, program-change
// remapper, program-change filter, splitter by note), each block's output copied into the
// next tool's input as a pull does, 1000 events per block; counters ns_per_block,
// ns_per_event (per event through the whole chain) and block_share (the chain's time as a
// share of the 1333 us block period; target under 0.10).
//
// The ns_ counters are nanoseconds (Google Benchmark prints the inverted rate with an "s").

#include <benchmark/benchmark.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "model/dsp_info.h"
#include "model/zimble.h"
#include "model/zimble_context.h"
#include "modules/midigen/midigen_note_transposers.h"
#include "modules/midigen/midigen_program_change.h"
#include "modules/midigen/midigen_splitter.h"
#include "modules/midigen/midigen_velocity_scaler.h"

namespace {

using namespace korvane;

constexpr uint32_t kNoteToolBlock = 64;
constexpr int32_t kNoteToolRate = 48000;

// n events spread over the block in groups of four: a note-on, a controller or pitch bend, a
// program change, and the note-off of the group's note.
std::vector<MIDIEvent> noteToolStream(int n) {
  std::vector<MIDIEvent> in;
  in.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const int group = i / 4;
    const uint8_t channel = uint8_t(group % 4);
    const uint8_t note = uint8_t((group * 7) % 128);
    const int32_t offset = int32_t(int64_t(i) * kNoteToolBlock / n);
    switch (i % 4) {
      case 0:
        in.push_back(
            MIDIEvent::make(uint8_t(0x90 | channel), note, uint8_t(group % 127 + 1), offset));
        break;
      case 1:
        in.push_back(group % 2 == 0
                         ? MIDIEvent::make(uint8_t(0xB0 | channel), uint8_t(group % 8), 64, offset)
                         : MIDIEvent::make(uint8_t(0xE0 | channel), 0, 64, offset));
        break;
      case 2:
        in.push_back(MIDIEvent::make(uint8_t(0xC0 | channel), uint8_t(group % 128), 0, offset));
        break;
      default:
        in.push_back(MIDIEvent::make(uint8_t(0x80 | channel), note, 0, offset));
        break;
    }
    in.back().tag = (group % 3) * 20.0f;
  }
  return in;
}

struct NoteToolRig {
  NoteToolRig() : dsp(kNoteToolRate, kNoteToolBlock, 1024, 4, 0, false, CpuFeatureFlags{}) {
    bench::usePrivateSettings();
  }
  template <class M, class... Args>
  M& add(Args... args) {
    auto m = std::make_unique<M>(args...);
    M& ref = *m;
    ref.init(&context, &dsp);
    modules.push_back(std::move(m));
    return ref;
  }
  static void set(Zimble& m, int32_t id, double value) {
    Parameter* p = m.getParameter(id);
    m.setParameterDouble(p, value);
    m.parameterChanged(id, p);
  }
  // One block through every module in order, each one's MIDI output 0 feeding the next.
  void block(const std::vector<MIDIEvent>& input) {
    const std::vector<MIDIEvent>* from = &input;
    for (const std::unique_ptr<Zimble>& m : modules) {
      const uint32_t outputs = m->portCount(kSideOutput, PortKind::MIDI);
      for (uint32_t o = 0; o < outputs; ++o) m->midiOutput(o).clear();
      const uint32_t discrete = m->portCount(kSideOutput, PortKind::Discrete);
      for (uint32_t o = 0; o < discrete; ++o) m->discreteOutput(o).clear();
      if (m->portCount(kSideInput, PortKind::MIDI) > 0) {
        std::vector<MIDIEvent>& in = m->midiInput(0);
        in.assign(from->begin(), from->end());
      }
      m->process();
      if (outputs > 0) from = &m->midiOutput(0);
    }
    benchmark::DoNotOptimize(from->data());
  }
  DSPInfo dsp;
  NullZimbleContext context;
  std::vector<std::unique_ptr<Zimble>> modules;
};

void reportNoteTools(benchmark::State& state, uint64_t allocationsBefore, int events) {
  state.counters["allocs"] = benchmark::Counter(
      double(bench::countedAllocations() - allocationsBefore), benchmark::Counter::kAvgIterations);
  state.counters["ns_per_event"] =
      benchmark::Counter(double(state.iterations()) * double(events) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void measureTool(benchmark::State& state, NoteToolRig& rig, const std::vector<MIDIEvent>& in) {
  for (int settle = 0; settle < 64; ++settle) rig.block(in);
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) rig.block(in);
  reportNoteTools(state, before, int(in.size()));
}

template <class M>
void BM_NoteToolPerEvent(benchmark::State& state) {
  NoteToolRig rig;
  M& m = rig.add<M>();
  if constexpr (std::is_same_v<M, MIDITranspose>) {
    NoteToolRig::set(m, 0, 12);
    NoteToolRig::set(m, 1, 35);  // detunes of 20 and 40 cents carry
    NoteToolRig::set(m, 3, 10);
  } else if constexpr (std::is_same_v<M, MIDIVelocityScaler>) {
    NoteToolRig::set(m, 0, 20);
    NoteToolRig::set(m, 2, 0.9);
  } else if constexpr (std::is_same_v<M, MIDIPCTransposer>) {
    NoteToolRig::set(m, 0, 5);
  } else if constexpr (std::is_same_v<M, MIDIPCFilter>) {
    for (int p = 0; p < 128; p += 2) NoteToolRig::set(m, p, 1);
  }
  measureTool(state, rig, noteToolStream(int(state.range(0))));
}

void BM_NoteToolSplitter(benchmark::State& state) {
  NoteToolRig rig;
  MIDISplitter& m = rig.add<MIDISplitter>();
  NoteToolRig::set(m, 0, double(state.range(1)));
  NoteToolRig::set(m, 2, 1);
  measureTool(state, rig, noteToolStream(int(state.range(0))));
}

// The audio-rate creator scans every sample (inputs unconnected: one program change, then
// none); ns_per_sample.
void BM_NoteToolCreatorAudioRate(benchmark::State& state) {
  NoteToolRig rig;
  rig.add<MIDIProgramChangeCreator>(0);
  const std::vector<MIDIEvent> none;
  for (int settle = 0; settle < 64; ++settle) rig.block(none);
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) rig.block(none);
  reportNoteTools(state, before, int(kNoteToolBlock));
  state.counters["ns_per_sample"] = state.counters["ns_per_event"];
  state.counters.erase("ns_per_event");
}

// The discrete creator with range(0) program numbers per block, each one a change: one
// program change per event.
void BM_NoteToolCreatorDiscrete(benchmark::State& state) {
  NoteToolRig rig;
  Zimble& m = rig.add<MIDIProgramChangeCreator>(1);
  const int n = int(state.range(0));
  std::vector<DiscreteEvent> numbers;
  for (int i = 0; i < n; ++i)
    numbers.push_back(DiscreteEvent::makeReal(int32_t(i * kNoteToolBlock / n), i % 2 ? 3.0 : 4.0));
  m.discreteInput(0) = numbers;
  const std::vector<MIDIEvent> none;
  for (int settle = 0; settle < 64; ++settle) rig.block(none);
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) rig.block(none);
  reportNoteTools(state, before, n);
}

template <int Discrete>
void BM_NoteToolExtractor(benchmark::State& state) {
  NoteToolRig rig;
  rig.add<MIDIProgramChangeExtractor>(Discrete);
  std::vector<MIDIEvent> in;
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i)
    in.push_back(MIDIEvent::make(0xC0, uint8_t(i % 128), 0, int32_t(i * kNoteToolBlock / n)));
  for (int settle = 0; settle < 64; ++settle) rig.block(in);
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) rig.block(in);
  reportNoteTools(state, before, n);
}

void BM_NoteToolChainOfEight(benchmark::State& state) {
  NoteToolRig rig;
  MIDITranspose& transpose = rig.add<MIDITranspose>();
  NoteToolRig::set(transpose, 0, 5);
  NoteToolRig::set(transpose, 1, 35);
  MIDIVelocityScaler& scaler = rig.add<MIDIVelocityScaler>();
  NoteToolRig::set(scaler, 0, 20);
  rig.add<BasicMIDINoteTranspose>();
  MIDIPCTransposer& pc = rig.add<MIDIPCTransposer>();
  NoteToolRig::set(pc, 0, 3);
  rig.add<MIDIBasicPCTransposer>();
  MIDIPCRemapperMulti& remap = rig.add<MIDIPCRemapperMulti>();
  NoteToolRig::set(remap, 3, 40);
  MIDIPCFilter& filter = rig.add<MIDIPCFilter>();
  for (int p = 0; p < 128; ++p) NoteToolRig::set(filter, p, 1);
  MIDISplitter& splitter = rig.add<MIDISplitter>();
  NoteToolRig::set(splitter, 0, 2);
  const std::vector<MIDIEvent> in = noteToolStream(1000);
  for (int settle = 0; settle < 64; ++settle) rig.block(in);
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) rig.block(in);
  reportNoteTools(state, before, 1000);
  state.counters["ns_per_block"] = benchmark::Counter(
      double(state.iterations()) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  const double blocksPerSecond = double(kNoteToolRate) / double(kNoteToolBlock);
  state.counters["block_share"] =
      benchmark::Counter(double(state.iterations()) / blocksPerSecond,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_TEMPLATE(BM_NoteToolPerEvent, MIDITranspose)->Arg(16)->Arg(64)->Arg(1000);
BENCHMARK_TEMPLATE(BM_NoteToolPerEvent, BasicMIDINoteTranspose)->Arg(16)->Arg(64)->Arg(1000);
BENCHMARK_TEMPLATE(BM_NoteToolPerEvent, MIDIVelocityScaler)->Arg(16)->Arg(64)->Arg(1000);
BENCHMARK_TEMPLATE(BM_NoteToolPerEvent, MIDIPCTransposer)->Arg(16)->Arg(64)->Arg(1000);
BENCHMARK_TEMPLATE(BM_NoteToolPerEvent, MIDIBasicPCTransposer)->Arg(16)->Arg(64)->Arg(1000);
BENCHMARK_TEMPLATE(BM_NoteToolPerEvent, MIDIPCFilter)->Arg(16)->Arg(64)->Arg(1000);
BENCHMARK_TEMPLATE(BM_NoteToolPerEvent, MIDIPCRemapperMulti)->Arg(16)->Arg(64)->Arg(1000);
// Split By: 0 channel, 1 program change (closing notes and pedals), 2 note.
BENCHMARK(BM_NoteToolSplitter)->Args({64, 0})->Args({64, 1})->Args({64, 2})->Args({1000, 2});
BENCHMARK(BM_NoteToolCreatorAudioRate);
BENCHMARK(BM_NoteToolCreatorDiscrete)->Arg(16)->Arg(64);
BENCHMARK_TEMPLATE(BM_NoteToolExtractor, 0)->Arg(16)->Arg(64);
BENCHMARK_TEMPLATE(BM_NoteToolExtractor, 1)->Arg(16)->Arg(64);
BENCHMARK(BM_NoteToolChainOfEight);

}  // namespace

BENCHMARK_MAIN();
