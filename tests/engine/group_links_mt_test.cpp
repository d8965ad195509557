// Cable changes and port rebuilds wait for a cycle that holds the graph lock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "group_test_support.h"

namespace korvane::testing {
namespace {

using GroupLinksThreadTest = GroupFixture;
using namespace std::chrono_literals;

// Runs `edit` on its own thread while another thread holds the graph lock as a cycle does;
// the edit must not finish before the lock is released.
void expectEditWaitsForTheCycle(ZimbleInstance& instance, const std::function<void()>& edit,
                                const std::function<void()>& checkUnchanged) {
  // Three flags order the threads: held says the lock is taken, release lets it go, done says the
  // edit has returned.
  std::atomic<bool> held{false}, release{false}, done{false};
  std::thread cycle([&] {
    while (!instance.tryLockGraph()) std::this_thread::yield();
    // Set only after tryLockGraph succeeded, so the editor thread can't start before the lock is
    // taken.
    held = true;
    while (!release) std::this_thread::sleep_for(1ms);
    instance.unlockGraph();
  });
  while (!held) std::this_thread::yield();
  std::thread editor([&] {
    edit();
    done = true;
  });
  // Gives the editor time to reach the lock. An edit that took no lock would finish within these
  // 40 ms and set done.
  std::this_thread::sleep_for(40ms);
  // EXPECT rather than ASSERT: an early return here would destroy two joinable threads and end the
  // whole program.
  EXPECT_FALSE(done.load());
  checkUnchanged();
  // Must come before the joins, since the cycle thread loops until it sees release and the editor
  // waits for its lock.
  release = true;
  cycle.join();
  editor.join();
  EXPECT_TRUE(done.load());
}

TEST_F(GroupLinksThreadTest, UnlinkIntoASinkWaitsEvenWithoutTheLockFlag) {
  TestModule& gen = plain(*root, {.sampleOut = 1});
  TestModule& sink = plain(*root, {.sampleIn = 1});
  const ZimbleLink link = cable(gen, 0, sink, 0);
  ASSERT_TRUE(root->linkZimbles(link, true));
  // The false passed to unlinkZimbles asks for no lock, yet the sink must keep its one connection
  // until the cycle ends.
  expectEditWaitsForTheCycle(
      *instance, [&] { root->unlinkZimbles(link, false); },
      [&] { EXPECT_EQ(sink.getInputConnections().size(), 1u); });
  EXPECT_TRUE(sink.getInputConnections().empty());
  EXPECT_TRUE(root->getLinks().empty());
}

TEST_F(GroupLinksThreadTest, LinkWaitsForTheCycle) {
  TestModule& gen = plain(*root, {.sampleOut = 1});
  TestModule& proc = plain(*root, {.sampleIn = 1, .sampleOut = 1});
  expectEditWaitsForTheCycle(
      *instance, [&] { EXPECT_TRUE(root->linkZimbles(cable(gen, 0, proc, 0), true)); },
      [&] { EXPECT_TRUE(proc.getInputConnections().empty()); });
  EXPECT_EQ(proc.getInputConnections().size(), 1u);
}

TEST_F(GroupLinksThreadTest, PortRebuildWaitsForTheCycle) {
  ZimbleGroup& g = group(*root, {.audioIn = 1});
  const std::string before = g.getInputConnector()->getUID();
  expectEditWaitsForTheCycle(
      *instance, [&] { applyPorts(g, {.audioIn = 2, .audioOut = 1}); },
      [&] { EXPECT_EQ(g.getPorts(kSideInput).size(), 1u); });
  EXPECT_EQ(g.getPorts(kSideInput).size(), 2u);
  // A rebuild makes a new connector rather than changing the old one, so the UID read before the
  // edit no longer matches.
  EXPECT_NE(g.getInputConnector()->getUID(), before);
}

}  // namespace
}  // namespace korvane::testing
