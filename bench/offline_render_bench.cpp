// Offline render speed of a board of test modules: a generator feeding a chain of 100 gain
// modules, all inside two nested groups, pulled by a sink at the end of every cycle of the
// offline driver. Blocks of 64 and 512 samples.
//
// BM_OfflineRender: the whole cycle of the offline driver; counter "audio_s_per_s" is seconds of
// audio rendered per second of wall time.
// BM_PullOnly: the same generator and chain without instance cycle, groups or connectors, the
// sink gathering its input directly (the pull evaluation alone).
// BM_GroupsOnly: the grouped board pulled by its sink without the instance's cycle.
// BM_EmptyCycle: the offline driver's cycle with nothing to evaluate.
// BM_EngineOverhead: grouped cycle and pull only, alternating, timed in thread CPU time; counters
// "overhead_ns_per_module_block" (extra time per module and block) and "overhead_pct" (target:
// under 10).

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "engine/group_connector.h"
#include "engine/timers.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/clock_listener.h"
#include "model/dsp_info.h"
#include "model/zimble.h"
#include "runtime/log.h"

namespace korvane {
namespace {

constexpr int kChain = 100;
constexpr int kSampleRate = 44100;

class Generator : public Zimble {
 public:
  Generator() { setPortCounts(PortKind::Sample, 0, 1); }
  void process() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    double* out = sampleOutput(0);
    for (uint32_t k = 0; k < n; ++k) out[k] = phase_ += 1e-3;
    if (phase_ > 1.0) phase_ -= 2.0;
  }

 private:
  double phase_ = 0.0;
};

class Gain : public Zimble {
 public:
  Gain() { setPortCounts(PortKind::Sample, 1, 1); }
  void process() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    const double* in = sampleInput(0);
    double* out = sampleOutput(0);
    for (uint32_t k = 0; k < n; ++k) out[k] = 0.999 * in[k];
  }
};

class Sink : public Zimble, public ClockListener {
 public:
  Sink() { setPortCounts(PortKind::Sample, 1, 0); }
  void process() override {}
  void tick(uint64_t stamp, bool isPre) override {
    if (isPre) return;
    runCycle(int64_t(stamp), true);
    checksum += sampleInput(0)[0];
  }
  double checksum = 0.0;
};

// One running instance with both boards: the grouped one driven by the offline cycle, and a
// plain chain pulled directly.
class Boards {
 public:
  explicit Boards(int blockSize) {
    bench::usePrivateSettings();
    // Grouped: root { G1 { G2 { gen -> gain x 100 -> G2.out } -> G1.out } -> sink }.
    root_ = bench::startMainGroup(instance_, kSampleRate, blockSize);
    DSPInfo* dsp = instance_.getDSPInfo();
    auto* g1 = new ZimbleGroup(root_.get());
    g1->init(&instance_, dsp);
    root_->addZimble(g1);
    g1->setChannels(0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    auto* g2 = new ZimbleGroup(g1);
    g2->init(&instance_, dsp);
    g1->addZimble(g2);
    g2->setChannels(0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    Zimble* previous = add<Generator>(*g2);
    for (int i = 0; i < kChain; ++i) {
      Zimble* gain = add<Gain>(*g2);
      g2->linkZimbles(ZimbleLink(previous->getUID(), 0, gain->getUID(), 0), true);
      previous = gain;
    }
    g2->linkZimbles(ZimbleLink(previous->getUID(), 0, g2->getUID(), 0), true);
    g1->linkZimbles(ZimbleLink(g2->getUID(), 0, g1->getUID(), 0), true);
    sink_ = add<Sink>(*root_.get());
    root_->linkZimbles(ZimbleLink(g1->getUID(), 0, sink_->getUID(), 0), true);
    instance_.addPostClockListener(sink_);
    instance_.setOffline(true);

    // Plain: the same modules, cables made directly, nothing around them.
    plain_.push_back(std::make_unique<Generator>());
    for (int i = 0; i < kChain; ++i) plain_.push_back(std::make_unique<Gain>());
    plain_.push_back(std::make_unique<Sink>());
    for (auto& m : plain_) m->init(&instance_, dsp);
    for (size_t i = 1; i < plain_.size(); ++i) bench::connect(*plain_[i - 1], 0, *plain_[i], 0);
    plainSink_ = static_cast<Sink*>(plain_.back().get());
    blockSize_ = uint32_t(blockSize);
  }
  ~Boards() {
    instance_.removePostClockListener(sink_);
    bench::closeMainGroup(instance_, root_);
    plain_.clear();
  }

  void renderGrouped() { OfflineTimer::runCycle(&instance_); }
  // The grouped board pulled by its sink without the instance's cycle around it.
  void renderGroupsOnly() {
    sink_->tick(groupStamp_, false);
    groupStamp_ += blockSize_;
  }
  // The cycle of the offline driver with nothing to evaluate.
  void cycleOnly() {
    instance_.removePostClockListener(sink_);
    OfflineTimer::runCycle(&instance_);
    instance_.addPostClockListener(sink_);
  }
  void renderPlain() {
    plainSink_->tick(plainStamp_, false);
    plainStamp_ += blockSize_;
  }
  uint32_t blockSize() const { return blockSize_; }

 private:
  template <class M>
  M* add(ZimbleGroup& g) {
    auto* m = new M();
    m->init(&instance_, instance_.getDSPInfo());
    g.addZimble(m);
    return m;
  }

  ZimbleInstance instance_;
  ZimbleGroupPtr root_;
  Sink* sink_ = nullptr;
  std::vector<std::unique_ptr<Zimble>> plain_;
  Sink* plainSink_ = nullptr;
  uint64_t plainStamp_ = 0;
  uint64_t groupStamp_ = uint64_t(1) << 40;
  uint32_t blockSize_ = 0;
};

// The board is built and torn down on a thread of its own, which the instance takes as its GUI
// thread; the benchmark thread then renders as the offline thread does.
class BoardsOnGuiThread {
 public:
  explicit BoardsOnGuiThread(int blockSize) {
    std::thread([&] { boards_ = std::make_unique<Boards>(blockSize); }).join();
  }
  ~BoardsOnGuiThread() {
    std::thread([&] { boards_.reset(); }).join();
  }
  Boards* operator->() { return boards_.get(); }

 private:
  std::unique_ptr<Boards> boards_;
};

void setAudioRate(benchmark::State& state, uint32_t blockSize) {
  state.counters["audio_s_per_s"] = benchmark::Counter(
      double(state.iterations()) * blockSize / kSampleRate, benchmark::Counter::kIsRate);
}

void BM_OfflineRender(benchmark::State& state) {
  BoardsOnGuiThread boards(int(state.range(0)));
  for (auto _ : state) boards->renderGrouped();
  setAudioRate(state, boards->blockSize());
}

void BM_PullOnly(benchmark::State& state) {
  BoardsOnGuiThread boards(int(state.range(0)));
  for (auto _ : state) boards->renderPlain();
  setAudioRate(state, boards->blockSize());
}

// CPU time of the calling thread: the figures do not depend on how loaded the machine is.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void BM_GroupsOnly(benchmark::State& state) {
  BoardsOnGuiThread boards(int(state.range(0)));
  for (auto _ : state) boards->renderGroupsOnly();
  setAudioRate(state, boards->blockSize());
}

void BM_EmptyCycle(benchmark::State& state) {
  BoardsOnGuiThread boards(int(state.range(0)));
  for (auto _ : state) boards->cycleOnly();
}

void BM_EngineOverhead(benchmark::State& state) {
  BoardsOnGuiThread boards(int(state.range(0)));
  constexpr int kBlocks = 64;
  double engine = 0.0, pull = 0.0, blocks = 0.0;
  for (int i = 0; i < 8; ++i) {  // warm both paths
    boards->renderGrouped();
    boards->renderPlain();
  }
  for (auto _ : state) {
    const double t0 = threadSeconds();
    for (int i = 0; i < kBlocks; ++i) boards->renderGrouped();
    const double t1 = threadSeconds();
    for (int i = 0; i < kBlocks; ++i) boards->renderPlain();
    const double t2 = threadSeconds();
    engine += 1e9 * (t1 - t0);
    pull += 1e9 * (t2 - t1);
    blocks += kBlocks;
    state.SetIterationTime(t1 - t0);
  }
  if (blocks == 0 || pull == 0) return;
  const double modules = kChain + 2;  // generator and sink count as modules too
  state.counters["engine_ns_per_block"] = engine / blocks;
  state.counters["pull_ns_per_block"] = pull / blocks;
  state.counters["overhead_ns_per_module_block"] = (engine - pull) / blocks / modules;
  state.counters["overhead_pct"] = 100.0 * (engine - pull) / pull;
}

BENCHMARK(BM_OfflineRender)->Arg(64)->Arg(512);
BENCHMARK(BM_PullOnly)->Arg(64)->Arg(512);
BENCHMARK(BM_GroupsOnly)->Arg(64)->Arg(512);
BENCHMARK(BM_EmptyCycle)->Arg(64);
BENCHMARK(BM_EngineOverhead)->Arg(64)->Arg(512)->UseManualTime();

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
