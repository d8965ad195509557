// Offline renders of a board of some 80 modules, half of them on DSP worker threads, through
// the offline driver's own thread: the same samples on every render and for any number of
// workers, however late a worker comes to its modules.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/timers.h"
#include "group_test_support.h"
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
          if (n % 2 == 0) EXPECT_EQ(pool->assignWorker(chain[s], uint32_t(n / 2) % workers),
                                    int32_t(uint32_t(n / 2) % workers));
    }
    const auto got = renderOffline(rec, kBlocks);
    EXPECT_EQ(rec.outputWaitUnderruns(), 0u);
    delete root->removeZimble(board.getUID(), true, true, false);
    for (uint32_t w = 0; w < workers; ++w) EXPECT_EQ(pool->getWorker(w)->moduleCount(), 0u);
    return got;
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
      const auto got = render(workers);
      ASSERT_EQ(got.size(), kBlocks);
      for (size_t b = 0; b < kBlocks; ++b)
        for (int c = 0; c < kChains; ++c)
          ASSERT_EQ(std::memcmp(got[b][c].data(), reference[b][c].data(),
                                kGroupBlock * sizeof(double)),
                    0)
              << "block " << b << " chain " << c;
    }
  }
}

// The render thread leaves a worker's modules to the worker while the worker gets on, and takes
// the ones a standing-still worker has not reached itself: a stalled worker costs the render
// only the module it is in.
TEST_F(OfflineWorkersTest, ModulesOfAStandingStillWorkerAreRenderedByTheRenderThread) {
  constexpr uint32_t kStallBlock = 5;
  DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
  ASSERT_TRUE(pool->start(1));
  pool->setTiming(44100, kGroupBlock, 1);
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

// A worker's round records its order while the render thread is still evaluating a module of
// its own that the worker's modules read: the first of them waits for it, the second finds it
// done. The recorded order still has that module ahead of both (not after the first, a loop
// the board does not have), so in later cycles the worker runs the two, of a kind that
// evaluates several at once, together.
TEST_F(OfflineWorkersTest, AWorkersModulesReadingAModuleTheRenderThreadHoldsStillRunTogether) {
  constexpr size_t kRendered = 40;
  using Together = BatchedKind<7>;
  Together::batches.clear();
  DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
  ASSERT_TRUE(pool->start(1));
  pool->setTiming(44100, kGroupBlock, 1);
  ZimbleGroup& board = group(*root, {}, "Board");
  // The render thread takes the source first (the recorder's first cable) and holds it for a
  // while in the first block; the worker, held a little in its first module, comes to the
  // source's readers meanwhile.
  auto& source = member<Sleeper>(board, 0u, std::chrono::milliseconds(150));
  auto& late = member<Sleeper>(board, 0u, std::chrono::milliseconds(10));
  const TestModule::Ports one{.sampleIn = 1, .sampleOut = 1};
  auto& half = member<Together>(board, one);
  half.body = [](TestModule& m) {
    for (uint32_t k = 0; k < kGroupBlock; ++k) m.sampleOutput(0)[k] = 0.5 * m.sampleInput(0)[k];
  };
  auto& raised = member<Together>(board, one);
  raised.body = [](TestModule& m) {
    for (uint32_t k = 0; k < kGroupBlock; ++k) m.sampleOutput(0)[k] = m.sampleInput(0)[k] + 2.0;
  };
  auto& rec = member<Recorder>(board, 3u);
  EXPECT_TRUE(board.linkZimbles(cable(source, 0, rec, 0), true));
  EXPECT_TRUE(board.linkZimbles(cable(source, 0, half, 0), true));
  EXPECT_TRUE(board.linkZimbles(cable(source, 0, raised, 0), true));
  EXPECT_TRUE(board.linkZimbles(cable(half, 0, rec, 1), true));
  EXPECT_TRUE(board.linkZimbles(cable(raised, 0, rec, 2), true));
  for (Zimble* m : {static_cast<Zimble*>(&late), static_cast<Zimble*>(&half),
                    static_cast<Zimble*>(&raised)})
    ASSERT_EQ(pool->assignWorker(m, 0), 0);
  const auto got = renderOffline(rec, kRendered);
  pool->unassignWorker(0, &late);
  pool->unassignWorker(0, &half);
  pool->unassignWorker(0, &raised);
  ASSERT_GE(got.size(), kRendered);
  EXPECT_EQ(rec.outputWaitUnderruns(), 0u);
  for (size_t b = 0; b < kRendered; ++b) {
    EXPECT_EQ(got[b][0][0], double(b + 1)) << b;
    EXPECT_EQ(got[b][1][0], 0.5 * double(b + 1)) << b;
    EXPECT_EQ(got[b][2][0], double(b + 1) + 2.0) << b;
  }
  // The first cycle records; later ones give the two to their kind's kernel together. On a
  // loaded machine the render thread takes a worker's modules when the worker stands still, and
  // the worker records again (a few times at most) or finds one of the two taken: so not every
  // cycle, but some. An order taken for a loop never gives them to the kernel at all.
  const std::vector<uint32_t> batches = Together::batches;
  EXPECT_GE(std::count(batches.begin(), batches.end(), 2u), 1) << "batches: " << batches.size();
  delete root->removeZimble(board.getUID(), true, true, false);
}

}  // namespace
}  // namespace korvane::testing
