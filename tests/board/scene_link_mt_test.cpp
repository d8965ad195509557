// Link gestures, undo and redo on the board while a processing thread runs cycles: every edit
// takes the graph lock per link, a cycle that finds it busy skips its block, and the board ends
// consistent with the engine.

#include <atomic>
#include <thread>

#include "tests/board/board_test_support.h"

namespace korvane::testing {
namespace {

using SceneLinkThreadTest = BoardFixture;

TEST_F(SceneLinkThreadTest, GesturesAndUndoWhileCyclesRun) {
  auto& a = placed({.sampleOut = 2}, -200, 100, "A");
  auto& b = placed({.sampleIn = 2, .sampleOut = 1}, 100, -100, "B");
  show();
  std::atomic<bool> stop{false};
  std::atomic<int> cycles{0};
  std::atomic<int> skipped{0};
  std::thread driver([&] {
    while (!stop.load()) {
      if (!instance->tryLockGraph()) {
        ++skipped;
        std::this_thread::yield();
        continue;
      }
      dm().beginCycle(instance.get());
      dm().endCycle(instance.get());
      instance->unlockGraph();
      ++cycles;
    }
  });

  for (int round = 0; round < 20; ++round) {
    gesture(grip(port(a, kConnectorOutput, 0)), grip(port(b, kConnectorInput, 0)), kCtrl);
    ASSERT_EQ(root->getLinks().size(), 2u) << round;
    ASSERT_TRUE(history().Undo());
    ASSERT_TRUE(root->getLinks().empty()) << round;
    ASSERT_TRUE(history().Redo());
    ASSERT_TRUE(history().Undo());
    window->render();
  }
  while (cycles.load() < 10) std::this_thread::yield();
  stop = true;
  driver.join();

  EXPECT_TRUE(root->getLinks().empty());
  EXPECT_EQ(cableCount(), 0u);
  EXPECT_TRUE(b.getInputConnections().empty());
  EXPECT_GT(cycles.load(), 0);
}

}  // namespace
}  // namespace korvane::testing
