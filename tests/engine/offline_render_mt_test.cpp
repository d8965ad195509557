// The board of nested groups rendered by the offline thread while the GUI thread edits it: every
// block is rendered whole on one version of the graph, never on a half-made cable. The same board
// with its source and its outer group on DSP workers renders the samples of the driving thread
// alone.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/timers.h"
#include "group_test_support.h"
#include "model/worker_pool.h"
#include "tests/support/eventually.h"

namespace korvane::testing {
namespace {

using OfflineRenderThreadTest = RenderFixture;

using testenv::eventually;

TEST_F(OfflineRenderThreadTest, EditsDuringTheRenderChangeWholeBlocksOnly) {
  board.level->setValue(2.0);
  auto& extra = member<ConstantSource>(*root, [](int64_t s) { return RenderBoard::input(s); });
  instance->setOffline(true);
  dm().setOffline(instance.get(), true);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  // A second cable into rec.in1 (fan-in) made and removed, and the level changed, while
  // blocks render.
  for (int round = 0; round < 20; ++round) {
    const size_t seen = recorded();
    ASSERT_TRUE(eventually([&] { return recorded() >= seen + 5; }));
    if (round % 2 == 0) {
      ASSERT_TRUE(root->linkZimbles(cable(extra, 0, *board.rec, 1), true));
      board.level->setValue(3.0);
    } else {
      root->unlinkZimbles(cable(extra, 0, *board.rec, 1), true);
      board.level->setValue(2.0);
    }
  }
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));

  std::lock_guard<std::mutex> lock(board.rec->mutex);
  ASSERT_GE(board.rec->blocks.size(), 100u);
  int fanIn = 0;
  for (size_t i = 0; i < board.rec->blocks.size(); ++i) {
    const uint64_t stamp = board.rec->stamps[i];
    ASSERT_EQ(stamp, uint64_t(i) * kGroupBlock);  // no block skipped for good, none twice
    const double x = RenderBoard::input(stamp);
    const auto& out0 = board.rec->blocks[i][0];
    const auto& out1 = board.rec->blocks[i][1];
    ASSERT_TRUE(out0[0] == 2.0 * (x + 0.5) || out0[0] == 3.0 * (x + 0.5)) << i;
    ASSERT_TRUE(out1[0] == x || out1[0] == 2.0 * x) << i;
    if (out1[0] == 2.0 * x) ++fanIn;
    for (uint32_t k = 1; k < kGroupBlock; ++k) {
      ASSERT_EQ(out0[k], out0[0]) << i << "@" << k;
      ASSERT_EQ(out1[k], out1[0]) << i << "@" << k;
    }
  }
  EXPECT_GT(fanIn, 0);
}

// While an edit holds the graph lock the offline thread skips its blocks; the group's ports
// are rebuilt under the same lock, so no block runs on a half-built group.
TEST_F(OfflineRenderThreadTest, PortRebuildWaitsForTheCycleAndBlocksRenderAfterwards) {
  board.level->setValue(1.0);
  instance->setOffline(true);
  dm().setOffline(instance.get(), true);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  ASSERT_TRUE(eventually([&] { return recorded() >= 20; }));
  // As an editor does: the cables of the group's ports go, the ports change, cables come back.
  ZimbleGroup& g2 = *board.g2;
  const std::string g2uid = g2.getUID(), gainUID = board.gain->getUID();
  applyPorts(g2, {.audioIn = 2, .audioOut = 1});
  ASSERT_TRUE(g2.linkZimbles(ZimbleLink(g2uid, 1, gainUID, 0), true));
  ASSERT_TRUE(g2.linkZimbles(ZimbleLink(gainUID, 0, g2uid, 0), true));
  ASSERT_TRUE(board.g1->linkZimbles(ZimbleLink(board.g1->getUID(), 0, g2uid, 1), true));
  ASSERT_TRUE(board.g1->linkZimbles(ZimbleLink(g2uid, 0, board.g1->getUID(), 0), true));
  const size_t rebuilt = recorded();
  ASSERT_TRUE(eventually([&] { return recorded() >= rebuilt + 20; }));
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));

  std::lock_guard<std::mutex> lock(board.rec->mutex);
  const auto& last = board.rec->blocks.back();
  const double x = RenderBoard::input(board.rec->stamps.back());
  EXPECT_EQ(last[0][0], x);  // the bias is not linked any more: only G1's input reaches G2
  EXPECT_EQ(last[1][0], x);
}

// The board with its source and its outer group on DSP workers, as a user assigns them: each
// render, block by block in this thread's cycles (level and inner mode stepped) and through the
// offline driver's own thread, gives the samples the driving thread alone gives, bit for bit.
// The source's block n of a render holds 1 + n, so a block handed out again shows.
class NestedGroupOnWorkersTest : public RenderFixture {
 protected:
  using Render = std::vector<std::vector<std::vector<double>>>;

  void SetUp() override {
    RenderFixture::SetUp();
    ASSERT_TRUE(DSPWorkerThreadPool::instance()->start(2));
    DSPWorkerThreadPool::instance()->setTiming(44100, kGroupBlock, 1);
  }
  void TearDown() override {
    RenderFixture::TearDown();
    DSPWorkerThreadPool::destroy();
  }

  // The recorder emptied and the source's count started at the coming cycle.
  void startRender() {
    std::lock_guard<std::mutex> lock(board.rec->mutex);
    board.rec->blocks.clear();
    board.rec->stamps.clear();
    const int64_t first = int64_t(dm().getCycleStamp(instance.get()));
    board.src->value = [first](int64_t s) { return RenderBoard::input(uint64_t(s - first)); };
  }

  // The stepped blocks in cycles on this thread.
  Render renderStepped() {
    startRender();
    board.rec->limit = size_t(RenderBoard::kSteppedBlocks);
    runSteppedCycles(RenderBoard::kSteppedBlocks);
    return board.rec->blocks;
  }

  // `blocks` blocks on the offline driver's thread, the level at 2 and the inner group
  // processing.
  Render renderOnDriver(size_t blocks) {
    board.level->setValue(2.0);
    if (board.g2->getMode() != kModeProcessing) board.g2->setMode(kModeProcessing, true);
    startRender();
    board.rec->limit = blocks;
    instance->setOffline(true);
    dm().setOffline(instance.get(), true);
    EXPECT_TRUE(dm().playStopRequest(instance.get(), true));
    EXPECT_TRUE(eventually([&] { return recorded() >= blocks; }));
    EXPECT_TRUE(dm().playStopRequest(instance.get(), false));
    std::lock_guard<std::mutex> lock(board.rec->mutex);
    return board.rec->blocks;
  }

  // The first block and input where a render differs from the reference; empty where none.
  static std::string difference(const Render& got, const Render& reference) {
    if (got.size() != reference.size()) return "rendered " + std::to_string(got.size());
    for (size_t b = 0; b < got.size(); ++b)
      for (size_t i = 0; i < got[b].size(); ++i)
        if (std::memcmp(got[b][i].data(), reference[b][i].data(), kGroupBlock * sizeof(double)))
          return "block " + std::to_string(b) + " input " + std::to_string(i) + ": " +
                 std::to_string(got[b][i][0]) + " for " + std::to_string(reference[b][i][0]);
    return "";
  }
};

TEST_F(NestedGroupOnWorkersTest, SourceAndOuterGroupOnWorkersRenderTheSamplesOfTheDrivingThread) {
  constexpr size_t kDriverBlocks = 200;
  constexpr int kRenders = 10;
  const Render stepped = renderStepped();
  SampleChecksum sum;
  sum.add(stepped);
  ASSERT_EQ(sum.value(), RenderBoard::kSteppedChecksum) << std::hex << "0x" << sum.value();
  const Render driven = renderOnDriver(kDriverBlocks);
  ASSERT_EQ(driven.size(), kDriverBlocks);
  EXPECT_EQ(driven.back()[0][0], 2.0 * (double(kDriverBlocks) + 0.5));

  constexpr int32_t kDrivingThread = -1;
  const struct {
    const char* name;
    int32_t source, outer;
    bool outerListedFirst;
  } placements[] = {
      {"both on one worker", 0, 0, false},
      {"both on one worker, the group listed first", 0, 0, true},
      {"each on a worker of its own", 0, 1, false},
      {"the source on a worker", 0, kDrivingThread, false},
      {"the outer group on a worker", kDrivingThread, 1, false},
  };
  DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
  for (const auto& p : placements) {
    std::vector<std::pair<Zimble*, int32_t>> assigned{{board.src, p.source}, {board.g1, p.outer}};
    if (p.outerListedFirst) std::swap(assigned[0], assigned[1]);
    for (const auto& [module, worker] : assigned) {
      if (worker != kDrivingThread) {
        ASSERT_EQ(pool->assignWorker(module, uint32_t(worker)), worker);
      }
    }
    for (int run = 0; run < kRenders; ++run) {
      SCOPED_TRACE(std::string(p.name) + ", render " + std::to_string(run));
      ASSERT_EQ(difference(renderStepped(), stepped), "") << "this thread's cycles";
      ASSERT_EQ(difference(renderOnDriver(kDriverBlocks), driven), "") << "the offline driver";
    }
    for (const auto& [module, worker] : assigned)
      if (worker != kDrivingThread) pool->unassignWorker(uint32_t(worker), module);
    for (uint32_t w = 0; w < pool->getWorkerCount(); ++w)
      EXPECT_EQ(pool->getWorker(w)->moduleCount(), 0u);
  }
  uint64_t underruns = board.rec->outputWaitUnderruns() + board.src->outputWaitUnderruns();
  for (const auto& [uid, module] : board.g1->getChildren()) underruns += module->outputWaitUnderruns();
  EXPECT_EQ(underruns + board.g1->outputWaitUnderruns(), 0u);
}

}  // namespace
}  // namespace korvane::testing
