// The board of nested groups rendered by the offline thread while the GUI thread edits it: every
// block is rendered whole on one version of the graph, never on a half-made cable.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/timers.h"
#include "group_test_support.h"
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

}  // namespace
}  // namespace korvane::testing
