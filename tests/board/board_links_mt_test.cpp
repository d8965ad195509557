// Link commands made, undone and redone while the timer driver runs the board.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "board/commands/link_commands.h"
#include "engine/device_manager.h"
#include "support/board_test_instance.h"

namespace korvane::boardtest {
namespace {

using namespace std::chrono_literals;

// Edits links on the test thread while processing cycles run on a timer thread, and checks that
// the edits and the cycles both get through. Each round links three knobs, undoes, redoes and
// unlinks them, so the root ends a round as empty of links as it began. The fixture sets the clock
// first and only then takes the instance offline and online again.
class BoardLinksThreadTest : public BoardCommandTest {
 protected:
  void SetUp() override {
    BoardCommandTest::SetUp();
    // The timer on the system clock: cycles run on their own thread.
    DeviceManager::setTimerClock(nullptr);
    dm().setOffline(instance.get(), true);
    dm().setOffline(instance.get(), false);
  }
};

TEST_F(BoardLinksThreadTest, LinksChangeMidProcessingAndCyclesGoOn) {
  Knob& a = shownKnob("A", -100, 0);
  Knob& b = shownKnob("B", 100, 0);
  Knob& c = shownKnob("C", 100, 100);
  const std::vector<ZimbleLink> links = {ZimbleLink(a.getUID(), 0, b.getUID(), 0),
                                         ZimbleLink(a.getUID(), 1, c.getUID(), 1),
                                         ZimbleLink(b.getUID(), 0, c.getUID(), 0)};
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  const uint64_t start = stamp();
  for (int round = 0; round < 100; ++round) {
    ASSERT_TRUE(
        submitCommand(instance.get(), new LinkZimblesBundleCommand(root, links, instance.get())));
    ASSERT_EQ(root->getLinks().size(), 3u);
    ASSERT_TRUE(history().Undo());
    ASSERT_TRUE(root->getLinks().empty());
    ASSERT_TRUE(history().Redo());
    ASSERT_TRUE(
        submitCommand(instance.get(), new UnlinkZimblesBundleCommand(root, links, instance.get())));
    ASSERT_TRUE(root->getLinks().empty());
    if (round % 10 == 0) std::this_thread::sleep_for(2ms);
  }
  // Cycles went on between the edits.
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  // Ends at the first new stamp or after 2 s, so a stalled driver fails the check below instead of
  // hanging the test.
  while (stamp() == start && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
  EXPECT_GT(stamp(), start);
  // Undo followed by Redo puts the link command back, so a round adds two entries: 100 rounds x 2
  // = 200.
  EXPECT_EQ(entries(), 200u);
  EXPECT_EQ(cablesOnScene(), 0u);
  EXPECT_TRUE(b.getInputConnections().empty());
  EXPECT_TRUE(c.getInputConnections().empty());
}

}  // namespace
}  // namespace korvane::boardtest
