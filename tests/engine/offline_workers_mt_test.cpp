// Offline renders of a board of some 80 modules, half of them on DSP worker threads, through
// the offline driver's own thread: the same samples on every render and for any number of
// workers, however late a worker comes to its modules.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/dsp_adapter.h"
#include "engine/timers.h"
#include "group_test_support.h"
#include "poly_test_support.h"
#include "model/worker_pool.h"

namespace korvane::testing {
namespace {

constexpr int kChains = 8;
constexpr int kStages = 9;
constexpr size_t kBlocks = 48;

// A tone that follows its own block count, so it does not depend on who evaluates it.
class Tone : public TestModule {
 public:
  explicit Tone(int chain) : TestModule(Ports{.sampleOut = 1}), rate_(0.003 * (chain + 1)) {}
  void process() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    for (uint32_t k = 0; k < n; ++k) sampleOutput(0)[k] = std::sin(rate_ * double(t_++));
  }

 private:
  double rate_;
  uint64_t t_ = 0;
};

// A one-pole filter of the difference of its two inputs; its state carries a missed or silent
// block into every later one.
class Stage : public TestModule {
 public:
  explicit Stage(double pole) : TestModule(Ports{.sampleIn = 2, .sampleOut = 1}), pole_(pole) {}
  void process() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    const double* a = sampleInput(0);
    const double* b = sampleInput(1);
    for (uint32_t k = 0; k < n; ++k) {
      state_ = pole_ * state_ + (1.0 - pole_) * (a[k] - 0.5 * b[k]);
      sampleOutput(0)[k] = state_;
    }
  }
  // The same, one value at a time (inside a group run so).
  void processOneValue() override {
    state_ = pole_ * state_ + (1.0 - pole_) * (inputValue(0) - 0.5 * inputValue(1));
    outputValue(0) = state_;
  }

 private:
  double pole_;
  double state_ = 0.0;
};

// A tone that notes which thread evaluated each of its blocks.
class WatchedTone : public Tone {
 public:
  WatchedTone() : Tone(2) { threads.reserve(4096); }
  void process() override {
    Tone::process();
    threads.push_back(currentThreadId());
  }
  std::vector<uint32_t> threads;
};

// Holds its thread in one block (for `pause`), as a thread the system does not run for a
// while; its output is its block count.
class Sleeper : public TestModule {
 public:
  explicit Sleeper(uint32_t block,
                   std::chrono::milliseconds pause = std::chrono::milliseconds(200))
      : TestModule(Ports{.sampleOut = 1}), block_(block), pause_(pause) {}
  void process() override {
    if (blocks_++ == block_) std::this_thread::sleep_for(pause_);
    for (uint32_t k = 0; k < getDSPInfo()->bufferSize; ++k) sampleOutput(0)[k] = double(blocks_);
  }

 private:
  uint32_t block_;
  std::chrono::milliseconds pause_;
  uint32_t blocks_ = 0;
};

class OfflineWorkersTest : public GroupFixture {
 protected:
  void TearDown() override {
    GroupFixture::TearDown();
    DSPWorkerThreadPool::destroy();
  }

  // The pool with one worker, timed for the fixture's blocks.
  static bool startOneWorker() {
    DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
    if (!pool->start(1)) return false;
    pool->setTiming(44100, kGroupBlock, 1);
    return true;
  }

  // Builds the board in a group of its own, renders kBlocks blocks offline with the modules
  // spread over `workers` workers, takes the board away again and answers what the recorder
  // got: [block][chain][sample].
  std::vector<std::vector<std::vector<double>>> render(uint32_t workers) {
    DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
    ZimbleGroup& board = group(*root, {}, "Board");
    // Each stage reads the stage before it in its own chain and in the next chain, so
    // modules on one worker read modules on others and on the render thread.
    std::vector<std::vector<Zimble*>> chains(kChains);
    for (int c = 0; c < kChains; ++c) chains[c].push_back(&member<Tone>(board, c));
    for (int s = 1; s < kStages; ++s) {
      for (int c = 0; c < kChains; ++c) chains[c].push_back(&member<Stage>(board, 0.5 + 0.05 * s));
      for (int c = 0; c < kChains; ++c) {
        EXPECT_TRUE(board.linkZimbles(cable(*chains[c][s - 1], 0, *chains[c][s], 0), true));
        EXPECT_TRUE(
            board.linkZimbles(cable(*chains[(c + 1) % kChains][s - 1], 0, *chains[c][s], 1), true));
      }
    }
    auto& rec = member<Recorder>(board, uint32_t(kChains));
    for (int c = 0; c < kChains; ++c)
      EXPECT_TRUE(board.linkZimbles(cable(*chains[c].back(), 0, rec, uint32_t(c)), true));
    if (workers != 0) {
      int n = 0;
      for (auto& chain : chains)
        for (size_t s = 0; s < chain.size(); ++s, ++n)
          if (n % 2 == 0) {
            EXPECT_EQ(pool->assignWorker(chain[s], uint32_t(n / 2) % workers),
                      int32_t(uint32_t(n / 2) % workers));
          }
    }
    const auto got = renderOffline(rec, kBlocks);
    removeBoard(board, rec, workers);
    return got;
  }

  // After a render: nothing waited for, and the workers let go of every module of the board.
  void removeBoard(ZimbleGroup& board, Recorder& rec, uint32_t workers) {
    EXPECT_EQ(rec.outputWaitUnderruns(), 0u);
    delete root->removeZimble(board.getUID(), true, true, false);
    DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
    for (uint32_t w = 0; w < workers; ++w) EXPECT_EQ(pool->getWorker(w)->moduleCount(), 0u);
  }

  // The first block and chain where a render differs from the reference, bit for bit; empty
  // where it does not.
  static std::string difference(const std::vector<std::vector<std::vector<double>>>& got,
                                const std::vector<std::vector<std::vector<double>>>& reference) {
    if (got.size() != reference.size()) return "rendered " + std::to_string(got.size());
    for (size_t b = 0; b < got.size(); ++b)
      for (size_t c = 0; c < got[b].size(); ++c)
        if (std::memcmp(got[b][c].data(), reference[b][c].data(), kGroupBlock * sizeof(double)))
          return "block " + std::to_string(b) + " chain " + std::to_string(c);
    return "";
  }

  // Two modules of a kind that evaluates several at once read a source (the render thread's,
  // the recorder's first cable; its output is its block count, and it holds its thread for
  // `sourceHold` in the first block) and the recorder reads them. On a worker of their own they
  // follow a module that holds the worker for 10 ms in the first block. Renders some blocks,
  // checks the samples and takes the board away. `cycles` tells how each cycle ran the two: '2'
  // both on the worker through their kind's kernel together, '1' both on the worker apart, 'r'
  // the render thread took one.
  void renderTwoBatched(std::chrono::milliseconds sourceHold, std::string& cycles) {
    constexpr size_t kRendered = 40;
    using Together = BatchedKind<7>;
    ASSERT_TRUE(startOneWorker());
    DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
    ZimbleGroup& board = group(*root, {}, "Board");
    auto& source = member<Sleeper>(board, 0u, sourceHold);
    auto& first = member<Sleeper>(board, 0u, std::chrono::milliseconds(10));
    const TestModule::Ports one{.sampleIn = 1, .sampleOut = 1};
    // Per cycle, for each of the two: the cycle (the source's count, which they read), the thread
    // that ran it and the size of its batch (0: alone).
    struct Run {
      double cycle;
      uint32_t thread;
      uint32_t batch;
    };
    std::vector<Run> halfRuns, raisedRuns;
    halfRuns.reserve(16 * kRendered);
    raisedRuns.reserve(16 * kRendered);
    auto& half = member<Together>(board, one);
    half.body = [&halfRuns](TestModule& m) {
      halfRuns.push_back({m.sampleInput(0)[0], currentThreadId(), Together::running});
      for (uint32_t k = 0; k < kGroupBlock; ++k) m.sampleOutput(0)[k] = 0.5 * m.sampleInput(0)[k];
    };
    auto& raised = member<Together>(board, one);
    raised.body = [&raisedRuns](TestModule& m) {
      raisedRuns.push_back({m.sampleInput(0)[0], currentThreadId(), Together::running});
      for (uint32_t k = 0; k < kGroupBlock; ++k) m.sampleOutput(0)[k] = m.sampleInput(0)[k] + 2.0;
    };
    auto& rec = member<Recorder>(board, 3u);
    EXPECT_TRUE(board.linkZimbles(cable(source, 0, rec, 0), true));
    EXPECT_TRUE(board.linkZimbles(cable(source, 0, half, 0), true));
    EXPECT_TRUE(board.linkZimbles(cable(source, 0, raised, 0), true));
    EXPECT_TRUE(board.linkZimbles(cable(half, 0, rec, 1), true));
    EXPECT_TRUE(board.linkZimbles(cable(raised, 0, rec, 2), true));
    const std::vector<Zimble*> list{&first, &half, &raised};
    for (Zimble* m : list) ASSERT_EQ(pool->assignWorker(m, 0), 0);
    const auto got = renderOffline(rec, kRendered);
    for (Zimble* m : list) pool->unassignWorker(0, m);
    ASSERT_GE(got.size(), kRendered);
    EXPECT_EQ(rec.outputWaitUnderruns(), 0u);
    for (size_t b = 0; b < kRendered; ++b) {
      EXPECT_EQ(got[b][0][0], double(b + 1)) << b;
      EXPECT_EQ(got[b][1][0], 0.5 * double(b + 1)) << b;
      EXPECT_EQ(got[b][2][0], double(b + 1) + 2.0) << b;
    }
    ASSERT_EQ(halfRuns.size(), raisedRuns.size());
    const uint32_t worker = pool->getWorker(0)->threadId();
    for (size_t b = 0; b < halfRuns.size(); ++b) {
      const Run& h = halfRuns[b];
      const Run& r = raisedRuns[b];
      ASSERT_EQ(h.cycle, r.cycle) << "cycle " << b;
      if (h.thread != worker || r.thread != worker)
        cycles += 'r';
      else
        cycles += h.batch == 2 && r.batch == 2 ? '2' : '1';
    }
    delete root->removeZimble(board.getUID(), true, true, false);
  }

  // The first cycle records; later ones give the two to their kind's kernel together whenever
  // the worker runs both. (On a loaded machine the render thread takes a worker's modules in the
  // cycles the worker stands still or has not started yet; the worker records again where it
  // came to one the render thread had not finished.) An order taken for a loop, or one that has
  // either apart, never gives them to the kernel at all.
  static void expectTogetherOnceRecorded(const std::string& cycles) {
    const auto apart = std::count(cycles.begin(), cycles.end(), '1');
    EXPECT_LE(apart, 2) << "cycles (2 together, 1 apart, r the render thread took one): "
                        << cycles;
    EXPECT_GT(std::count(cycles.begin(), cycles.end(), '2'), 0) << cycles;
  }
};

TEST_F(OfflineWorkersTest, EveryRenderGivesTheSameSamplesForAnyNumberOfWorkers) {
  ASSERT_TRUE(DSPWorkerThreadPool::instance()->start(7));
  DSPWorkerThreadPool::instance()->setTiming(44100, kGroupBlock, 1);
  const auto reference = render(0);
  ASSERT_EQ(reference.size(), kBlocks);
  // Not silent: every chain carries its tone to the end.
  for (int c = 0; c < kChains; ++c) EXPECT_NE(reference.back()[c][kGroupBlock / 2], 0.0) << c;
  for (uint32_t workers : {0u, 1u, 3u, 7u}) {
    for (int run = 0; run < 10; ++run) {
      SCOPED_TRACE("workers " + std::to_string(workers) + ", render " + std::to_string(run));
      ASSERT_EQ(difference(render(workers), reference), "");
    }
  }
}

// Groups on workers: eight groups, each with a stage inside and a nested group holding
// another, read two tones of the board; stages on the board read two groups each. Groups (their
// nested groups with them) and modules are assigned to workers side by side, so modules on
// workers read groups of the render thread and the other way round. Rendered on the offline
// driver's thread and in direct cycles on this one: [block][chain][sample].
class GroupsOnWorkersTest : public OfflineWorkersTest {
 protected:
  static constexpr size_t kGroupBlocks = 300;

  std::vector<std::vector<std::vector<double>>> renderGroups(uint32_t workers, bool direct) {
    DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
    ZimbleGroup& board = group(*root, {}, "Board");
    std::vector<Zimble*> tones, groups, after;
    for (int c = 0; c < kChains; ++c) tones.push_back(&member<Tone>(board, c));
    for (int c = 0; c < kChains; ++c) {
      ZimbleGroup& g = group(board, {.audioIn = 2, .audioOut = 1}, "G" + std::to_string(c));
      auto& inner = member<Stage>(g, 0.6);
      ZimbleGroup& n = group(g, {.audioIn = 1, .audioOut = 1}, "N" + std::to_string(c));
      auto& deepest = member<Stage>(n, 0.7);
      EXPECT_TRUE(g.linkZimbles(ZimbleLink(g.getUID(), 0, inner.getUID(), 0), true));
      EXPECT_TRUE(g.linkZimbles(ZimbleLink(g.getUID(), 1, inner.getUID(), 1), true));
      EXPECT_TRUE(g.linkZimbles(cable(inner, 0, n, 0), true));
      EXPECT_TRUE(n.linkZimbles(ZimbleLink(n.getUID(), 0, deepest.getUID(), 0), true));
      EXPECT_TRUE(n.linkZimbles(ZimbleLink(deepest.getUID(), 0, n.getUID(), 0), true));
      EXPECT_TRUE(g.linkZimbles(ZimbleLink(n.getUID(), 0, g.getUID(), 0), true));
      EXPECT_TRUE(board.linkZimbles(cable(*tones[c], 0, g, 0), true));
      EXPECT_TRUE(board.linkZimbles(cable(*tones[(c + 1) % kChains], 0, g, 1), true));
      groups.push_back(&g);
    }
    auto& rec = member<Recorder>(board, uint32_t(kChains));
    for (int c = 0; c < kChains; ++c) {
      auto& stage = member<Stage>(board, 0.8);
      EXPECT_TRUE(board.linkZimbles(cable(*groups[c], 0, stage, 0), true));
      EXPECT_TRUE(board.linkZimbles(cable(*groups[(c + 1) % kChains], 0, stage, 1), true));
      EXPECT_TRUE(board.linkZimbles(cable(stage, 0, rec, uint32_t(c)), true));
      after.push_back(&stage);
    }
    if (workers != 0) {
      for (uint32_t c = 0; c < uint32_t(kChains); ++c) {
        // Every other group with its nested group on a worker, every third stage reading two
        // groups, and the tones the other groups read.
        if (c % 2 == 0) {
          EXPECT_EQ(pool->assignWorker(groups[c], c % workers), int32_t(c % workers));
        }
        if (c % 3 == 0) {
          EXPECT_EQ(pool->assignWorker(after[c], (c + 1) % workers), int32_t((c + 1) % workers));
        }
        if (c % 2 == 1) {
          EXPECT_EQ(pool->assignWorker(tones[c], c % workers), int32_t(c % workers));
        }
      }
    }
    const auto got = renderThrough(rec, direct);
    removeBoard(board, rec, workers);
    return got;
  }

  // kGroupBlocks blocks in direct cycles on this thread or on the offline driver's thread.
  std::vector<std::vector<std::vector<double>>> renderThrough(Recorder& rec, bool direct) {
    if (!direct) return renderOffline(rec, kGroupBlocks);
    rec.limit = kGroupBlocks;
    instance->addPostClockListener(&rec);
    instance->setOffline(true);
    for (size_t b = 0; b < kGroupBlocks; ++b) OfflineTimer::runCycle(instance.get());
    instance->removePostClockListener(&rec);
    return rec.blocks;
  }

  // Renders `board` as the reference (no workers), then 10 times for each number of workers
  // through both drivers, bit for bit; `build` makes the board and assigns for `workers`.
  template <class Build>
  void expectSameForAnyWorkers(Build build) {
    const auto reference = build(0u, false);
    ASSERT_EQ(reference.size(), kGroupBlocks);
    for (int c = 0; c < kChains; ++c) EXPECT_NE(reference.back()[c][kGroupBlock / 2], 0.0) << c;
    // Every input recorded carries sound in some block.
    for (size_t i = 0; i < reference.back().size(); ++i)
      EXPECT_TRUE(std::any_of(reference.begin(), reference.end(), [i](const auto& block) {
        return std::any_of(block[i].begin(), block[i].end(), [](double v) { return v != 0.0; });
      })) << "input " << i;
    for (bool direct : {false, true}) {
      for (uint32_t workers : {0u, 1u, 3u, 7u}) {
        for (int run = 0; run < 10; ++run) {
          SCOPED_TRACE(std::string(direct ? "direct cycles" : "offline thread") + ", workers " +
                       std::to_string(workers) + ", render " + std::to_string(run));
          ASSERT_EQ(difference(build(workers, direct), reference), "");
        }
      }
    }
  }
};

TEST_F(GroupsOnWorkersTest, GroupsAndNestedGroupsOnWorkersRenderTheSameSamplesAsWithout) {
  ASSERT_TRUE(DSPWorkerThreadPool::instance()->start(7));
  DSPWorkerThreadPool::instance()->setTiming(44100, kGroupBlock, 1);
  expectSameForAnyWorkers([this](uint32_t workers, bool direct) {
    return renderGroups(workers, direct);
  });
}

// Notes that follow the block count: a note on every sixth block, off four blocks later, at
// offsets that move through the block; three overlap now and then.
class NoteTicker : public TestModule {
 public:
  NoteTicker() : TestModule(Ports{.midiOut = 1}) {
    body = [this](TestModule& m) {
      std::vector<MIDIEvent>& out = m.midiOutput(0);
      out.clear();
      const uint64_t b = blocks_++;
      const int offset = int((b * 7) % kGroupBlock);
      if (b % 6 == 0) out.push_back(on(int(48 + (b / 6) % 12), 100, offset));
      if (b % 6 == 4) out.push_back(off(int(48 + (b / 6) % 12), offset));
      if (b % 18 == 1) out.push_back(on(int(72 + (b / 18) % 5), 90, offset));
      if (b % 18 == 16) out.push_back(off(int(72 + (b / 18) % 5), offset));
    };
  }

 private:
  uint64_t blocks_ = 0;
};

// Polyphonic and rate-adapter groups on workers: the eight units the board's stages read are a
// polyphonic group (its voices filter a tone by the note they play), a group run at twice the
// rate, a group run one value at a time, and a group holding a polyphonic group and a stage of
// its own; each kind twice, once on a worker and once on the render thread, beside tones and
// stages on workers.
class PolyAndAdapterGroupsOnWorkersTest : public GroupsOnWorkersTest {
 protected:
  void SetUp() override {
    GroupsOnWorkersTest::SetUp();
    previous_ = setBoardSerializer(&serializer_);
    serializer_.make = [this] { return voice(); };
  }
  void TearDown() override {
    setBoardSerializer(previous_);
    GroupsOnWorkersTest::TearDown();
  }

  // MIDI in (input 1) -> note synth; a stage reads the group's audio input and the note -> sound out 0,
  // the synth's activity -> out 1.
  ZimbleGroup* voice() {
    auto* g = new ZimbleGroup(nullptr);
    g->setName("Voice");
    g->init(instance.get(), dsp());
    applyPorts(*g, {.audioIn = 1, .audioOut = 2, .midiIn = 1});
    auto& synth = member<NoteSynth>(*g);
    auto& stage = member<Stage>(*g, 0.75);
    EXPECT_TRUE(g->linkZimbles(ZimbleLink(g->getUID(), 1, synth.getUID(), 0), true));
    EXPECT_TRUE(g->linkZimbles(ZimbleLink(g->getUID(), 0, stage.getUID(), 0), true));
    EXPECT_TRUE(g->linkZimbles(cable(synth, 0, stage, 1), true));
    EXPECT_TRUE(g->linkZimbles(ZimbleLink(stage.getUID(), 0, g->getUID(), 0), true));
    EXPECT_TRUE(g->linkZimbles(ZimbleLink(synth.getUID(), 1, g->getUID(), 1), true));
    return g;
  }

  PolyphonicZimble& poly(ZimbleGroup& parent) {
    auto* p = new PolyphonicZimble(instance.get(), voice(), 3);
    p->setName("Poly");
    EXPECT_TRUE(p->init(instance.get(), dsp()));
    parent.addZimble(p);
    return *p;
  }

  // A group of one stage reading its two inputs, run at twice the rate (rate) or one value at
  // a time.
  DSPAdapter& adapter(ZimbleGroup& parent, bool rate) {
    auto* g = new ZimbleGroup(nullptr);
    g->setName("Adapted");
    g->init(instance.get(), dsp());
    applyPorts(*g, {.audioIn = 2, .audioOut = 1});
    auto& stage = member<Stage>(*g, 0.65);
    EXPECT_TRUE(g->linkZimbles(ZimbleLink(g->getUID(), 0, stage.getUID(), 0), true));
    EXPECT_TRUE(g->linkZimbles(ZimbleLink(g->getUID(), 1, stage.getUID(), 1), true));
    EXPECT_TRUE(g->linkZimbles(ZimbleLink(stage.getUID(), 0, g->getUID(), 0), true));
    std::unique_ptr<DSPInfo> settings(DSPAdapter::makeInnerSettings(*dsp(), rate, 2.0, false));
    auto* a = new DSPAdapter(instance.get(), g, *settings, rate, 2.0);
    EXPECT_TRUE(a->init(instance.get(), dsp()));
    parent.addZimble(a);
    return *a;
  }

  std::vector<std::vector<std::vector<double>>> renderUnits(uint32_t workers, bool direct) {
    DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
    ZimbleGroup& board = group(*root, {}, "Board");
    auto& ticker = member<NoteTicker>(board);
    std::vector<Zimble*> tones, units, after;
    for (int c = 0; c < kChains; ++c) tones.push_back(&member<Tone>(board, c));
    for (int c = 0; c < kChains; ++c) {
      Zimble* next = tones[(c + 1) % kChains];
      switch (c % 4) {
        case 0: {
          PolyphonicZimble& p = poly(board);
          EXPECT_TRUE(board.linkZimbles(cable(*tones[c], 0, p, 0), true));
          EXPECT_TRUE(board.linkZimbles(cable(ticker, 0, p, 1), true));
          units.push_back(&p);
          break;
        }
        case 1:
        case 2: {
          DSPAdapter& a = adapter(board, c % 4 == 1);
          EXPECT_TRUE(board.linkZimbles(cable(*tones[c], 0, a, 0), true));
          EXPECT_TRUE(board.linkZimbles(cable(*next, 0, a, 1), true));
          units.push_back(&a);
          break;
        }
        default: {
          ZimbleGroup& g =
              group(board, {.audioIn = 2, .audioOut = 1, .midiIn = 1}, "G" + std::to_string(c));
          PolyphonicZimble& p = poly(g);
          auto& stage = member<Stage>(g, 0.55);
          EXPECT_TRUE(g.linkZimbles(ZimbleLink(g.getUID(), 0, p.getUID(), 0), true));
          EXPECT_TRUE(g.linkZimbles(ZimbleLink(g.getUID(), 2, p.getUID(), 1), true));
          EXPECT_TRUE(g.linkZimbles(cable(p, 0, stage, 0), true));
          EXPECT_TRUE(g.linkZimbles(ZimbleLink(g.getUID(), 1, stage.getUID(), 1), true));
          EXPECT_TRUE(g.linkZimbles(ZimbleLink(stage.getUID(), 0, g.getUID(), 0), true));
          EXPECT_TRUE(board.linkZimbles(cable(*tones[c], 0, g, 0), true));
          EXPECT_TRUE(board.linkZimbles(cable(*next, 0, g, 1), true));
          EXPECT_TRUE(board.linkZimbles(cable(ticker, 0, g, 2), true));
          units.push_back(&g);
          break;
        }
      }
    }
    // The stages first, then the units themselves.
    auto& rec = member<Recorder>(board, uint32_t(2 * kChains));
    for (int c = 0; c < kChains; ++c) {
      auto& stage = member<Stage>(board, 0.8);
      EXPECT_TRUE(board.linkZimbles(cable(*units[c], 0, rec, uint32_t(kChains + c)), true));
      EXPECT_TRUE(board.linkZimbles(cable(*units[c], 0, stage, 0), true));
      EXPECT_TRUE(board.linkZimbles(cable(*units[(c + 1) % kChains], 0, stage, 1), true));
      EXPECT_TRUE(board.linkZimbles(cable(stage, 0, rec, uint32_t(c)), true));
      after.push_back(&stage);
    }
    if (workers != 0) {
      auto assign = [&](Zimble* m, uint32_t w) {
        EXPECT_EQ(pool->assignWorker(m, w % workers), int32_t(w % workers)) << m->getName();
      };
      assign(&ticker, workers - 1);
      for (uint32_t c = 0; c < uint32_t(kChains); ++c) {
        if (c < 4) assign(units[c], c);
        if (c % 3 == 0) assign(after[c], c + 1);
        if (c % 2 == 1) assign(tones[c], c);
      }
    }
    const auto got = renderThrough(rec, direct);
    removeBoard(board, rec, workers);
    return got;
  }

  CloningSerializer serializer_;
  BoardSerializer* previous_ = nullptr;
};

TEST_F(PolyAndAdapterGroupsOnWorkersTest, PolyAndRateAdapterGroupsOnWorkersRenderTheSameSamples) {
  ASSERT_TRUE(DSPWorkerThreadPool::instance()->start(7));
  DSPWorkerThreadPool::instance()->setTiming(44100, kGroupBlock, 1);
  expectSameForAnyWorkers([this](uint32_t workers, bool direct) {
    return renderUnits(workers, direct);
  });
}

// The render thread leaves a worker's modules to the worker while the worker gets on, and takes
// the ones a standing-still worker has not reached itself: a stalled worker costs the render
// only the module it is in.
TEST_F(OfflineWorkersTest, ModulesOfAStandingStillWorkerAreRenderedByTheRenderThread) {
  constexpr uint32_t kStallBlock = 5;
  ASSERT_TRUE(startOneWorker());
  DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
  ZimbleGroup& board = group(*root, {}, "Board");
  auto& sleeper = member<Sleeper>(board, kStallBlock);
  auto& tone = member<WatchedTone>(board);
  auto& rec = member<Recorder>(board, 2u);
  EXPECT_TRUE(board.linkZimbles(cable(tone, 0, rec, 0), true));
  EXPECT_TRUE(board.linkZimbles(cable(sleeper, 0, rec, 1), true));
  // The worker's list: the sleeper first, then the tone.
  ASSERT_EQ(pool->assignWorker(&sleeper, 0), 0);
  ASSERT_EQ(pool->assignWorker(&tone, 0), 0);
  const auto got = renderOffline(rec, 8);
  ASSERT_GE(got.size(), 8u);
  EXPECT_EQ(rec.outputWaitUnderruns(), 0u);
  // Nothing missed: every block of the sleeper (its block count) and of the tone is there.
  const double rate = 0.003 * (2 + 1);  // the tone's
  for (size_t b = 0; b < 8; ++b) {
    EXPECT_EQ(got[b][1][0], double(b + 1)) << b;
    for (uint32_t k = 0; k < kGroupBlock; ++k)
      ASSERT_EQ(got[b][0][k], std::sin(rate * double(b * kGroupBlock + k))) << b << " @" << k;
  }
  ASSERT_GT(tone.threads.size(), kStallBlock);
  EXPECT_NE(tone.threads[kStallBlock], pool->getWorker(0)->threadId());
  pool->unassignWorker(0, &sleeper);
  pool->unassignWorker(0, &tone);
  delete root->removeZimble(board.getUID(), true, true, false);
}

// A worker's module that holds its thread for seconds in one block (a plug-in loading its
// samples, a machine too loaded to run the worker): the render waits for it as long as it takes,
// its block and every later one rendered, and no other module on that worker handed out silence.
// Its reader, the render thread, and the module after it on the same worker wait in turn.
TEST_F(OfflineWorkersTest, AWorkersModuleBusyForSecondsInOneBlockIsWaitedFor) {
  constexpr uint32_t kSlowBlock = 2;
  ASSERT_TRUE(startOneWorker());
  DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
  ZimbleGroup& board = group(*root, {}, "Board");
  auto& slow =
      member<Sleeper>(board, kSlowBlock, CompleteWaitScope::kLimit + std::chrono::milliseconds(800));
  auto& after = member<GainModule>(board, 2.0);
  auto& rec = member<Recorder>(board, 2u);
  EXPECT_TRUE(board.linkZimbles(cable(slow, 0, after, 0), true));
  EXPECT_TRUE(board.linkZimbles(cable(slow, 0, rec, 0), true));
  EXPECT_TRUE(board.linkZimbles(cable(after, 0, rec, 1), true));
  ASSERT_EQ(pool->assignWorker(&slow, 0), 0);
  ASSERT_EQ(pool->assignWorker(&after, 0), 0);
  const auto got = renderOffline(rec, 6);
  ASSERT_GE(got.size(), 6u);
  EXPECT_EQ(rec.outputWaitUnderruns() + slow.outputWaitUnderruns() + after.outputWaitUnderruns(),
            0u);
  for (size_t b = 0; b < 6; ++b) {
    EXPECT_EQ(got[b][0][0], double(b + 1)) << "the slow module's block " << b;
    EXPECT_EQ(got[b][1][kGroupBlock - 1], 2.0 * double(b + 1)) << "its reader's block " << b;
  }
  pool->unassignWorker(0, &slow);
  pool->unassignWorker(0, &after);
  delete root->removeZimble(board.getUID(), true, true, false);
}

// A worker's round records its order while the render thread is still evaluating a module of
// its own that the worker's modules read: the first of them waits for it, the second finds it
// done. The recorded order still has that module ahead of both (not after the first, a loop
// the board does not have), so in later cycles the worker runs the two, of a kind that
// evaluates several at once, together.
TEST_F(OfflineWorkersTest, AWorkersModulesReadingAModuleTheRenderThreadHoldsStillRunTogether) {
  // The render thread takes the source first and holds it for a while in the first block; the
  // worker, held a little in its first module, comes to the source's readers meanwhile.
  std::string cycles;
  ASSERT_NO_FATAL_FAILURE(renderTwoBatched(std::chrono::milliseconds(150), cycles));
  expectTogetherOnceRecorded(cycles);
}

// The render thread gets through the source at once and, the worker standing still in its first
// module, takes the two and finishes them before the worker comes to them. The order the worker
// records has them as its own steps all the same (the render thread does not touch them again
// before the round is over), so from the next cycle on they run together; none runs apart. (Kept
// out of the worker's own steps, the two were recorded again each cycle the render thread took
// them, and once the recordings ran out they stayed apart for good.)
TEST_F(OfflineWorkersTest, AWorkersModulesTheRenderThreadTookInTheFirstCycleRunTogetherFromTheNext) {
  std::string cycles;
  ASSERT_NO_FATAL_FAILURE(renderTwoBatched(std::chrono::milliseconds(0), cycles));
  EXPECT_EQ(cycles[0], 'r') << cycles;
  EXPECT_EQ(std::count(cycles.begin(), cycles.end(), '1'), 0) << cycles;
  expectTogetherOnceRecorded(cycles);
}

}  // namespace
}  // namespace korvane::testing
