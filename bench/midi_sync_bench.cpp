// MIDI clock in and out at 48 kHz, block 64, on the processing thread. MIDIToSync: one post-clock
// tick per block gathering a 120 bpm clock stream from a cabled source (a clock every 1000
// samples, so one block in about 16 carries one) and updating its record, the "Tempo" parameter
// update included. SyncToMIDI and SyncToDINSync: one block following a playing 120 bpm
// transport. Counter allocs: heap allocations per block (must stay 0).

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "engine/zimble_instance.h"
#include "model/sync.h"
#include "modules/midigen/midi_sync.h"
#include "runtime/processing_thread.h"

namespace {

using namespace korvane;

constexpr uint32_t kBlock = 64;
constexpr int32_t kRate = 48000;

// MIDI output 0: a Timing Clock every `spacing` samples.
class ClockStream : public Zimble {
 public:
  ClockStream() { setPortCounts(PortKind::MIDI, 0, 1); }
  void process() override {
    std::vector<MIDIEvent>& out = midiOutput(0);
    out.clear();
    for (uint32_t s = 0; s < kBlock; ++s)
      if ((position_ + s) % kSpacing == 0) out.push_back(MIDIEvent::make(0xF8, 0, 0, int32_t(s)));
    position_ += kBlock;
  }

 private:
  static constexpr uint64_t kSpacing = 1000;
  uint64_t position_ = 0;
};

struct Rig {
  Rig() {
    bench::usePrivateSettings();
    root = bench::startMainGroup(instance, kRate, kBlock);
  }
  ~Rig() { bench::closeMainGroup(instance, root); }
  template <class M>
  M& add(std::unique_ptr<M>& slot) {
    slot = std::make_unique<M>();
    slot->init(&instance, instance.getDSPInfo());
    return *slot;
  }
  bench::QuietLog quiet;
  ZimbleInstance instance;
  ZimbleGroupPtr root;
};

void reportAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs"] = benchmark::Counter(double(bench::countedAllocations() - before),
                                                benchmark::Counter::kAvgIterations);
}

void BM_MIDIToSyncPerBlock(benchmark::State& state) {
  Rig rig;
  std::unique_ptr<ClockStream> feed;
  std::unique_ptr<MIDIToSync> module;
  rig.add(feed);
  rig.add(module);
  bench::connect(*feed, 0, *module, 0);
  uint64_t stamp = 0;
  auto block = [&] {
    ProcessingThreadScope processing;
    module->tick(stamp, false);
    stamp += kBlock;
  };
  for (int settle = 0; settle < 4096; ++settle) block();
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) block();
  reportAllocations(state, before);
  benchmark::DoNotOptimize(module->getTransportRecord().tempo);
}

// A playing 120 bpm transport, advanced by one block per publication.
class PlayingTransport : public SyncSource {
 public:
  void advance() {
    transport_.playing = 1;
    transport_.tempo = 120.0;
    transport_.ppqPos = double(position_) / kRate * 2.0;
    transport_.barStartPpq = double(int64_t(transport_.ppqPos / 4.0)) * 4.0;
    transport_.validate(kBlock, kRate, "Bench");
    position_ += kBlock;
    notifyListeners();
  }

 private:
  uint64_t position_ = 0;
};

template <class M>
void BM_FollowerPerBlock(benchmark::State& state) {
  Rig rig;
  std::unique_ptr<M> module;
  rig.add(module);
  PlayingTransport transport;
  module->setSyncSource(&transport);
  transport.addListener(module.get());
  auto block = [&] {
    transport.advance();
    ProcessingThreadScope processing;
    for (uint32_t o = 0; o < module->portCount(kSideOutput, PortKind::MIDI); ++o)
      module->midiOutput(o).clear();
    module->process();
  };
  for (int settle = 0; settle < 4096; ++settle) block();
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) block();
  reportAllocations(state, before);
  module->setSyncSource(nullptr);
}

BENCHMARK(BM_MIDIToSyncPerBlock);
BENCHMARK_TEMPLATE(BM_FollowerPerBlock, SyncToMIDI);
BENCHMARK_TEMPLATE(BM_FollowerPerBlock, SyncToDINSync);

}  // namespace

BENCHMARK_MAIN();
