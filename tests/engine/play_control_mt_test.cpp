// Play and stop requests from several threads at once, and events posted
// from other threads that wait for the GUI thread's idle tick.

#include <gtest/gtest.h>

#include <thread>

#include "engine_test_support.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

class PlayControlMtTest : public ChainFixture {
 protected:
};

TEST_F(PlayControlMtTest, ConcurrentRequestsAreSerialised) {
  std::atomic<int> plays{0}, stops{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const bool play = ((i + t) % 2) == 0;
        if (dm().playStopRequest(instance.get(), play)) (play ? plays : stops).fetch_add(1);
        dm().isPlaying(instance.get(), true);
      }
    });
  }
  for (auto& t : threads) t.join();
  const bool playing = dm().isPlaying(instance.get(), true);
  // Every accepted play started the modules once and every accepted stop stopped them once,
  // alternating, so the counts differ by the final state.
  EXPECT_EQ(plays.load() - stops.load(), playing ? 1 : 0);
  EXPECT_EQ(root->starts.load(), plays.load());
  EXPECT_EQ(root->stops.load(), stops.load());
  EXPECT_EQ(dm().getTimer(instance.get())->isRunning(), playing);
  EXPECT_GT(plays.load(), 0);
}

TEST_F(PlayControlMtTest, EventsFromOtherThreadsWaitForTheIdleTick) {
  auto& named = add<CountingGenerator>();
  named.setName("old");
  std::thread poster([&] {
    ContextEvent rename(Rename, named.getUID(), "", "");
    rename.setText("new");
    instance->pushEvent(Rename, &rename);
    ContextEvent popup(Modal_Popup, "plug-in failed");
    instance->pushEvent(Modal_Popup, &popup);
    instance->pushEvent(Start_Request, nullptr);
    instance->pushEvent(Start_Request, nullptr);
    instance->pushEvent(Dirty_Document, nullptr);
  });
  poster.join();
  EXPECT_EQ(instance->queuedEventCount(), 4u);
  EXPECT_EQ(named.getName(), "old");
  EXPECT_EQ(instance->modifiedFlag.load(), 1);
  EXPECT_FALSE(dm().isPlaying(instance.get(), true));

  testenv::CapturedLog log;
  instance->OnIdle(50);
  EXPECT_EQ(named.getName(), "new");
  EXPECT_EQ(shell.errors, (std::vector<std::string>{"plug-in failed"}));
  // The first start request starts; the second finds the board playing.
  EXPECT_TRUE(dm().isPlaying(instance.get(), true));
  EXPECT_EQ(root->starts.load(), 1);
  const std::string text = log.text();
  const size_t first = text.find("OnIdle: start request apply in");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find("OnIdle: start request apply in", first + 1), std::string::npos);
  EXPECT_EQ(instance->queuedEventCount(), 0u);

  // A stop request from the timer's side of things, applied on the next tick.
  std::thread([&] { instance->pushEvent(Stop_Request, nullptr); }).join();
  EXPECT_TRUE(dm().isPlaying(instance.get(), true));
  instance->OnIdle(50);
  EXPECT_FALSE(dm().isPlaying(instance.get(), true));
  EXPECT_EQ(root->stops.load(), 1);
}

// The process-wide GUI timer's tick reaches the instance's queue.
TEST(EventQueueTickTest, TheGuiTimerTickAppliesQueuedEvents) {
  useTemporarySettings();
  HostGUITimer::instance()->startAt(0.0);
  {
    RecordingShell shell;  // outlives the instance, whose destructor asks it
    ZimbleInstance instance;
    instance.setShell(&shell);
    instance.init(44100, 256);
    std::thread([&] {
      ContextEvent popup(Modal_Popup, "from the bridge");
      instance.pushEvent(Modal_Popup, &popup);
    }).join();
    EXPECT_TRUE(shell.errors.empty());
    HostGUITimer::instance()->tickAt(1.0);
    EXPECT_EQ(shell.errors, (std::vector<std::string>{"from the bridge"}));
  }
  HostGUITimer::destroy();
}

TEST_F(PlayControlMtTest, DspChangeFromABridgeRestartsAudio) {
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (sinkModule->count() < 5 && std::chrono::steady_clock::now() < started) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(sinkModule->count(), 5u);
  std::thread([&] {
    ContextEvent change(DSP_Change);
    change.sampleRate = 48000;
    change.blockSize = 512;
    instance->pushEvent(DSP_Change, &change);
  }).join();
  testenv::CapturedLog log;
  instance->OnIdle(50);
  EXPECT_EQ(instance->getDSPInfo()->bufferSize, 512u);
  EXPECT_NE(log.text().find("reset DSP audio stop"), std::string::npos);
  EXPECT_NE(log.text().find("reset DSP audio start"), std::string::npos);
  EXPECT_TRUE(dm().isPlaying(instance.get(), true));
  EXPECT_EQ(root->starts.load(), 2);
  EXPECT_EQ(root->stops.load(), 1);
  // The board runs on in 512-sample blocks from stamp 0.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (stamp() < 512u * 20 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
  std::lock_guard<std::mutex> lock(sinkModule->seenLock);
  auto& stamps = sinkModule->stamps;
  auto reset = std::find(stamps.begin() + 1, stamps.end(), 0u);
  ASSERT_NE(reset, stamps.end());
  for (auto it = reset; it != stamps.end(); ++it) {
    EXPECT_EQ(*it, 512u * uint64_t(it - reset));
  }
}

}  // namespace
}  // namespace korvane::testing
