// Cost of the polyphonic module: 16 sounding voices, each a chain of 20 small modules, block 64,
// against the same chain evaluated on its own (once, and 16 times per block for the same memory
// footprint) and inside 16 plain groups. time_per_voice (seconds per voice per block) over
// time_per_chain gives the overhead (target under 10 %); against the plain groups it is what
// the polyphonic module itself adds (routing, hand-over, summing, the activity check).

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/board_io.h"
#include "engine/poly_group.h"
#include "engine/zimble_group.h"
#include "model/dsp_info.h"
#include "model/zimble.h"
#include "model/zimble_context.h"

namespace {

using namespace korvane;

constexpr int kChain = 20;
constexpr uint32_t kBlock = 64;
constexpr int kVoices = 16;

// The chain stages, the first holding a level of 1 until a note comes.
using Stage = bench::ChainStage;

struct Setup {
  Setup() : dsp(48000, kBlock, 1024, 4, 0, false) { bench::usePrivateSettings(); }
  DSPInfo dsp;
  NullZimbleContext context;
};

// A voice: MIDI in -> stage 0 -> ... -> stage 19 -> out 0; stage 0's second output is the
// activity output (out 1).
ZimbleGroup* buildVoice(Setup& s) {
  auto* g = new ZimbleGroup(nullptr);
  g->init(&s.context, &s.dsp);
  g->setChannels(0, 2, 1, 0, 0, 0, 0, 0, 0, 0);
  std::vector<Stage*> stages;
  for (int i = 0; i < kChain; ++i) {
    auto* m = new Stage(i == 0);
    m->init(&s.context, &s.dsp);
    g->addZimble(m);
    stages.push_back(m);
  }
  g->linkZimbles(ZimbleLink(g->getUID(), 0, stages[0]->getUID(), 0), true);
  for (int i = 1; i < kChain; ++i)
    g->linkZimbles(ZimbleLink(stages[size_t(i) - 1]->getUID(), 0, stages[size_t(i)]->getUID(), 0),
                   true);
  g->linkZimbles(ZimbleLink(stages.back()->getUID(), 0, g->getUID(), 0), true);
  g->linkZimbles(ZimbleLink(stages[0]->getUID(), 1, g->getUID(), 1), true);
  return g;
}

class CloningSerializer : public BoardSerializer {
 public:
  explicit CloningSerializer(Setup& s) : setup_(s) {}
  bool saveBoard(ZimbleGroup*, const std::string&, ZimbleContext*, bool, std::string&) override {
    return false;
  }
  bool saveBoardToText(ZimbleGroup*, std::string&, ZimbleContext*, bool, std::string&) override {
    return false;
  }
  ZimbleGroupPtr loadBoard(const std::string&, ZimbleContext*, std::vector<Zimble*>*,
                           std::string&) override {
    return {};
  }
  ZimbleGroupPtr loadBoardText(const std::string&, ZimbleContext*, std::vector<Zimble*>*,
                               const std::string&, std::string&) override {
    return {};
  }
  bool saveSelectionGroup(ZimbleGroup*, std::string& text, bool, std::string&) override {
    text = "voice";
    return true;
  }
  bool loadSelection(const std::string&, ZimbleGroup* group, ZimbleContext*, std::vector<Zimble*>*,
                     bool, std::string&) override {
    group->addZimble(buildVoice(setup_));
    return true;
  }

 private:
  Setup& setup_;
};

// Holds 16 notes and feeds nothing afterwards.
class Notes : public Zimble {
 public:
  Notes() { setPortCounts(PortKind::MIDI, 0, 1); }
  void process() override {
    midiOutput(0).clear();
    if (sent_) return;
    for (int i = 0; i < kVoices; ++i)
      midiOutput(0).push_back(MIDIEvent::make(0x90, uint8_t(48 + i), 100, 0));
    sent_ = true;
  }

 private:
  bool sent_ = false;
};

void BM_ChainAlone(benchmark::State& state) {
  Setup s;
  std::vector<std::unique_ptr<Stage>> stages;
  for (int i = 0; i < kChain; ++i) {
    stages.push_back(std::make_unique<Stage>(i == 0));
    stages.back()->init(&s.context, &s.dsp);
    if (i > 0) bench::connect(*stages[size_t(i) - 1], 0, *stages.back(), 0);
  }
  Zimble& last = *stages.back();
  PortDescriptor* port = &last.getPorts(kSideOutput)[0];
  int64_t stamp = 0;
  double* block = nullptr;
  for (auto _ : state) {
    last.pull(port, stamp += kBlock, &block, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(block);
  }
  state.counters["time_per_chain"] = benchmark::Counter(
      double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 16 chains (or 16 voice groups outside any polyphonic module) pulled one after the other each
// block: the same memory footprint as the voices.
void runSixteen(benchmark::State& state, bool grouped) {
  Setup s;
  std::vector<std::unique_ptr<Zimble>> owned;
  std::vector<Zimble*> ends;
  for (int v = 0; v < kVoices; ++v) {
    if (grouped) {
      owned.emplace_back(buildVoice(s));
      ends.push_back(owned.back().get());
      continue;
    }
    for (int i = 0; i < kChain; ++i) {
      owned.push_back(std::make_unique<Stage>(i == 0));
      owned.back()->init(&s.context, &s.dsp);
      if (i > 0) bench::connect(*owned[owned.size() - 2], 0, *owned.back(), 0);
    }
    ends.push_back(owned.back().get());
  }
  int64_t stamp = 0;
  double* block = nullptr;
  for (auto _ : state) {
    stamp += kBlock;
    for (Zimble* end : ends) {
      end->pull(&end->getPorts(kSideOutput)[0], stamp, &block, nullptr, nullptr, nullptr);
      benchmark::DoNotOptimize(block);
    }
  }
  state.counters["time_per_chain"] =
      benchmark::Counter(double(state.iterations()) * kVoices,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SixteenChainsAlone(benchmark::State& state) { runSixteen(state, false); }
void BM_SixteenPlainGroups(benchmark::State& state) { runSixteen(state, true); }

void BM_PolyphonicVoices(benchmark::State& state) {
  Setup s;
  CloningSerializer serializer(s);
  BoardSerializer* previous = setBoardSerializer(&serializer);
  {
    auto poly = std::make_unique<PolyphonicZimble>(nullptr, buildVoice(s), kVoices);
    poly->init(&s.context, &s.dsp);
    Notes notes;
    notes.init(&s.context, &s.dsp);
    bench::connect(notes, 0, *poly, 0);
    PortDescriptor* port = &poly->getPorts(kSideOutput)[0];
    int64_t stamp = 0;
    double* block = nullptr;
    poly->pull(port, stamp += kBlock, &block, nullptr, nullptr, nullptr);
    int sounding = 0;
    for (const VoiceState& v : poly->getVoiceStates())
      sounding += v.activity != VoiceState::kIdle ? 1 : 0;
    if (sounding != kVoices) state.SkipWithError("not every voice sounds");
    for (auto _ : state) {
      poly->pull(port, stamp += kBlock, &block, nullptr, nullptr, nullptr);
      benchmark::DoNotOptimize(block);
    }
    state.counters["time_per_voice"] =
        benchmark::Counter(double(state.iterations()) * kVoices,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    poly->removeInputConnection(ConnectionInfo(notes.getUID(), 0, poly->getUID(), 0));
  }
  setBoardSerializer(previous);
}

BENCHMARK(BM_ChainAlone);
BENCHMARK(BM_SixteenChainsAlone);
BENCHMARK(BM_SixteenPlainGroups);
BENCHMARK(BM_PolyphonicVoices);

}  // namespace

BENCHMARK_MAIN();
