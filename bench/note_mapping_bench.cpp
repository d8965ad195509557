// The note filters, remappers, latch and shuffler on the processing thread, 48 kHz, block 64,
// each made through its catalogue binding.
//
// Per tool: one block of range(0) events (chords pressed and released within the block, with
// controllers and pitch bend among them, so held-note state stays steady), straight through
// process as the pull runs it once the input is gathered. Counters ns_per_event and allocs
// (heap allocations per block; must stay 0).
//
// Chain: the eight tools one after the other (range filter, dynamic filter, multi note
// remapper, velocity remapper, note-off velocity remapper, shuffler, note remapper, latch), each
// block's output the next one's input; counters ns_per_event (per input event), block_share
// (the fraction of the 1333 us block period spent) and allocs.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "model/dsp_info.h"
#include "model/zimble.h"
#include "model/zimble_context.h"
#include "modules/midigen/midigen_binds.h"
#include "registry/builtin/binding.h"

namespace {

using namespace korvane;

constexpr uint32_t kNoteBenchBlock = 64;
constexpr int32_t kNoteBenchRate = 48000;
constexpr double kNoteBenchBlockNs = 1e9 * kNoteBenchBlock / kNoteBenchRate;

// n events in groups of ten: a four-note chord, a controller, its four note-offs, a pitch bend.
std::vector<MIDIEvent> noteBenchStream(int n) {
  std::vector<MIDIEvent> in;
  in.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const int group = i / 10;
    const int k = i % 10;
    const uint8_t channel = uint8_t(group % 4);
    const int32_t offset = int32_t(int64_t(i) * kNoteBenchBlock / n);
    const uint8_t root = uint8_t(24 + (group * 5) % 80);
    if (k < 4) {
      in.push_back(MIDIEvent::make(uint8_t(0x90 | channel), uint8_t(root + k * 4),
                                   uint8_t(30 + (group * 13 + k * 17) % 97), offset));
    } else if (k == 4) {
      in.push_back(MIDIEvent::make(uint8_t(0xB0 | channel), 1, uint8_t(group % 128), offset));
    } else if (k < 9) {
      in.push_back(
          MIDIEvent::make(uint8_t(0x80 | channel), uint8_t(root + (k - 5) * 4), 0, offset));
    } else {
      in.push_back(MIDIEvent::make(uint8_t(0xE0 | channel), 0, uint8_t(group % 128), offset));
    }
  }
  return in;
}

struct NoteBenchRig {
  NoteBenchRig() : dsp(kNoteBenchRate, kNoteBenchBlock, 1024, 4, 0, false, CpuFeatureFlags{}) {
    bench::usePrivateSettings();
    static const int bound = bindNoteMappingKinds();
    (void)bound;
  }
  Zimble& make(const std::string& typeId) {
    std::unique_ptr<Generator> generator = BuiltinBindings::instance().makeGenerator(typeId);
    modules.emplace_back(generator->create());
    Zimble& m = *modules.back();
    m.init(&context, &dsp);
    return m;
  }
  // One block through every module in turn: output 0 of each is the next one's input.
  void block(const std::vector<MIDIEvent>& input) {
    const std::vector<MIDIEvent>* in = &input;
    for (const std::unique_ptr<Zimble>& m : modules) {
      m->midiInput(0) = *in;
      for (uint32_t o = 0; o < m->portCount(kSideOutput, PortKind::MIDI); ++o)
        m->midiOutput(o).clear();
      m->process();
      in = &m->midiOutput(0);
    }
    benchmark::DoNotOptimize(in->data());
  }
  DSPInfo dsp;
  NullZimbleContext context;
  std::vector<std::unique_ptr<Zimble>> modules;
};

void reportNoteBench(benchmark::State& state, uint64_t allocationsBefore, int events) {
  state.counters["allocs"] = benchmark::Counter(
      double(bench::countedAllocations() - allocationsBefore), benchmark::Counter::kAvgIterations);
  state.counters["ns_per_event"] =
      benchmark::Counter(double(state.iterations()) * double(events) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runNoteBench(benchmark::State& state, NoteBenchRig& rig) {
  const int events = int(state.range(0));
  const std::vector<MIDIEvent> input = noteBenchStream(events);
  for (int settle = 0; settle < 64; ++settle) rig.block(input);
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) rig.block(input);
  reportNoteBench(state, before, events);
}

void BM_NoteToolPerEvent(benchmark::State& state, const char* typeId) {
  NoteBenchRig rig;
  rig.make(typeId);
  runNoteBench(state, rig);
}

void BM_NoteToolChainOfEight(benchmark::State& state) {
  NoteBenchRig rig;
  for (const char* id :
       {"com.korvane.MIDINoteFilterRange", "com.korvane.MIDINoteDynamicFilter",
        "com.korvane.MIDINoteRemapperMulti", "com.korvane.MIDINoteVelocityRemapper",
        "com.korvane.MIDINoteOffVelocityRemapper", "com.korvane.MidiNoteShuffler",
        "com.korvane.MIDINoteRemapper", "com.korvane.MIDINoteLatch"}) {
    rig.make(id);
  }
  runNoteBench(state, rig);
  state.counters["block_share"] =
      benchmark::Counter(double(state.iterations()) * kNoteBenchBlockNs * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

#define NOTE_TOOL(name, id) BENCHMARK_CAPTURE(BM_NoteToolPerEvent, name, id)->Arg(1000)
NOTE_TOOL(RangeFilter, "com.korvane.MIDINoteFilterRange");
NOTE_TOOL(DynamicFilter, "com.korvane.MIDINoteDynamicFilter");
NOTE_TOOL(MultiNoteRemapper, "com.korvane.MIDINoteRemapperMulti");
NOTE_TOOL(NoteRemapper, "com.korvane.MIDINoteRemapper");
NOTE_TOOL(VelocityRemapper, "com.korvane.MIDINoteVelocityRemapper");
NOTE_TOOL(OffVelocityRemapper, "com.korvane.MIDINoteOffVelocityRemapper");
NOTE_TOOL(NoteOffToNoteOn, "com.korvane.MIDINoteOffToNoteOn");
NOTE_TOOL(NoteOnToNoteOff, "com.korvane.MIDINoteOnToNoteOff");
NOTE_TOOL(NoteLatch, "com.korvane.MIDINoteLatch");
NOTE_TOOL(NoteShuffler, "com.korvane.MidiNoteShuffler");
BENCHMARK(BM_NoteToolChainOfEight)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
