// Step Sequencer, 48 kHz, block 64, sixteen dense channels: every channel plays its own
// sequence in which all 128 notes start on every second step (65,536 scheduled events a
// pattern).
//
// BM_StepSequencerPerBlock: the cycle's work of one block (the sync-source publication, which
// plays, and process) while playing 32-step patterns at 120 bpm, pattern starts included
// (one every 1500 blocks); counters ns_per_block, events (per block) and allocs (heap
// allocations per block; must stay 0).
//
// BM_StepSequencerPatternStart: a block that starts the pattern (stop and start between
// iterations, outside the timing): the schedule built from the grid and the block's events;
// counters ns_per_start, scheduled and allocs.
//
// The ns_ counters are nanoseconds (Google Benchmark prints the inverted rate with an "s").

#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "model/dsp_info.h"
#include "model/sync.h"
#include "model/zimble_context.h"
#include "modules/midigen/midi_step_sequencer.h"

namespace {

using namespace korvane;

class BenchContext : public NullZimbleContext {
 public:
  SyncSourceManager* getSyncSourceManager() override { return &sources; }
  SyncSourceManager sources;
};

struct SequencerBenchRig {
  SequencerBenchRig() : dsp(48000, 64, 1024, 4, 0, false, CpuFeatureFlags{}) {
    bench::usePrivateSettings();
    seq.init(&context, &dsp);
    for (int32_t c = 0; c < 16; ++c) {
      seq.setChannelSequence(c, c);
      for (int32_t n = 0; n < 128; ++n)
        for (int32_t t = 0; t < 32; ++t) seq.setStepValue(c, t, n, t % 2 == 0 ? 100 : 254);
    }
  }
  void play(bool on) {
    Parameter* p = seq.getParameter(MIDIStepSequencer::kPlay);
    seq.setParameterBool(p, on);
    seq.parameterChanged(MIDIStepSequencer::kPlay, p);
  }
  size_t block() {
    context.sources.tick();
    seq.process();
    benchmark::DoNotOptimize(seq.midiOutput(0).data());
    return seq.midiOutput(0).size();
  }
  void reportAllocations(benchmark::State& state, uint64_t before) {
    state.counters["allocs"] = benchmark::Counter(double(bench::countedAllocations() - before),
                                                  benchmark::Counter::kAvgIterations);
  }
  DSPInfo dsp;
  BenchContext context;
  MIDIStepSequencer seq;
};

void BM_StepSequencerPerBlock(benchmark::State& state) {
  SequencerBenchRig rig;
  rig.play(true);
  for (int settle = 0; settle < 3000; ++settle) rig.block();  // past two pattern starts
  size_t sent = 0;
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) sent += rig.block();
  rig.reportAllocations(state, before);
  state.counters["ns_per_block"] = benchmark::Counter(
      double(state.iterations()) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["events"] = benchmark::Counter(double(sent), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StepSequencerPerBlock);

void BM_StepSequencerPatternStart(benchmark::State& state) {
  SequencerBenchRig rig;
  rig.play(true);
  rig.block();
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) {
    state.PauseTiming();
    rig.play(false);
    rig.block();  // the stop
    rig.play(true);
    state.ResumeTiming();
    rig.block();  // the start: schedules the pattern
  }
  rig.reportAllocations(state, before);
  state.counters["ns_per_start"] = benchmark::Counter(
      double(state.iterations()) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["scheduled"] = double(rig.seq.scheduledCount());
}
BENCHMARK(BM_StepSequencerPatternStart);

}  // namespace

BENCHMARK_MAIN();
