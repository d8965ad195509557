// The arpeggiator with 170 keys held over three octaves (510 of its 512 note records), 48 kHz,
// block 64, "1/96" steps at 120 bpm (a note-on or note-off every few blocks).
//
// BM_ArpeggiatorHeld170: the keys stay held. BM_ArpeggiatorChurn170: each block also releases
// one key and presses another (the held list re-sorted by insertion, the copies with it).
// The time of an iteration is one block of the module (the source's few events included);
// counter block_period_pct is its share of the block period.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_support.h"
#include "model/dsp_info.h"
#include "model/zimble.h"
#include "model/zimble_context.h"
#include "modules/midi/midi_arpeggiator.h"

namespace {

using namespace korvane;

constexpr uint32_t kArpBenchBlock = 64;
constexpr int kArpBenchKeys = 170;

// The 170 keys in its first block (notes 0..127 on channel 1, then 0..41 on channel 2); with
// churn, from then on one release and one new key per block.
class ArpBenchKeys : public Zimble {
 public:
  explicit ArpBenchKeys(bool churn) : churn_(churn) { setPortCounts(PortKind::MIDI, 0, 1); }
  void process() override {
    std::vector<MIDIEvent>& out = midiOutput(0);
    if (first_) {
      for (int k = 0; k < kArpBenchKeys; ++k) out.push_back(key(0x90, k, 0));
      first_ = false;
      return;
    }
    if (!churn_) return;
    out.push_back(key(0x80, next_ % kArpBenchKeys, 1));
    out.push_back(key(0x90, next_ % kArpBenchKeys, 2));
    ++next_;
  }

 private:
  static MIDIEvent key(uint8_t status, int k, int32_t offset) {
    return MIDIEvent::make(uint8_t(status | (k / 128)), uint8_t(k % 128), 100, offset);
  }
  bool churn_;
  bool first_ = true;
  int next_ = 0;
};

void runArpeggiatorBench(benchmark::State& state, bool churn) {
  bench::usePrivateSettings();
  DSPInfo dsp(48000, kArpBenchBlock, 1024, 4, 0, false, CpuFeatureFlags{});
  NullZimbleContext context;
  ArpBenchKeys source(churn);
  ZimbleArpeggiator arp(0);
  source.init(&context, &dsp);
  arp.init(&context, &dsp);
  arp.parameterChanged(kParamAll, nullptr);
  bench::connect(source, 0, arp, 0);
  for (const auto& [id, value] : {std::pair{5, 2.0}, std::pair{4, 6.0}}) {
    Parameter* p = arp.getParameter(id);
    arp.setParameterDouble(p, value);
    arp.parameterChanged(id, p);
  }
  int64_t stamp = 0;
  std::vector<MIDIEvent> out;
  out.reserve(1024);
  auto block = [&] {
    out.clear();
    arp.pull(&arp.getPorts(kSideOutput)[0], stamp, nullptr, &out, nullptr, nullptr);
    stamp += kArpBenchBlock;
  };
  block();
  if (arp.engine().heldCount() != 3u * kArpBenchKeys) {
    state.SkipWithError("the 170 keys are not held over three octaves");
    return;
  }
  for (auto _ : state) {
    block();
    benchmark::DoNotOptimize(out.data());
  }
  // Time per iteration is the cost of one block; block_period_pct its share of the 1.33 ms.
  const double period = double(kArpBenchBlock) / 48000.0;
  state.counters["block_period_pct"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * period / 100.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["held"] = static_cast<double>(arp.engine().heldCount());
}

void BM_ArpeggiatorHeld170(benchmark::State& state) { runArpeggiatorBench(state, false); }
void BM_ArpeggiatorChurn170(benchmark::State& state) { runArpeggiatorBench(state, true); }
BENCHMARK(BM_ArpeggiatorHeld170)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArpeggiatorChurn170)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
