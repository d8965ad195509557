// Cycles driven end to end by the timer thread and the offline thread, blocks
// skipped while an edit holds the graph lock, and a crash inside a cycle.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "engine_test_support.h"
#include "tests/support/test_env.h"
#include "tests/support/eventually.h"

namespace korvane::testing {
namespace {

using namespace std::chrono_literals;

using testenv::eventually;

// Holds a lock on its own thread until released (the graph lock is re-entrant
// for one thread, so an edit must come from another).
class GraphEdit {
 public:
  explicit GraphEdit(ZimbleInstance& instance)
      : thread_([this, &instance] {
          instance.lockGraph();
          std::unique_lock<std::mutex> lock(m_);
          held_ = true;
          cv_.notify_all();
          cv_.wait(lock, [this] { return release_; });
          instance.unlockGraph();
        }) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return held_; });
  }
  ~GraphEdit() { release(); }
  void release() {
    {
      std::lock_guard<std::mutex> lock(m_);
      release_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool held_ = false;
  bool release_ = false;
  std::thread thread_;
};

class EngineCycleTest : public ChainFixture {
 protected:
  // Every block the sink saw, in order, was evaluated once with the doubled count.
  void expectContiguousBlocks() {
    std::lock_guard<std::mutex> lock(sinkModule->seenLock);
    ASSERT_FALSE(sinkModule->stamps.empty());
    for (size_t i = 0; i < sinkModule->stamps.size(); ++i) {
      ASSERT_EQ(sinkModule->stamps[i], 256u * i) << i;
      ASSERT_EQ(sinkModule->values[i], 2.0 * double(i + 1)) << i;
      ASSERT_EQ(sinkModule->lastSample[i], 2.0 * double(i + 1)) << i;
    }
    EXPECT_EQ(stamp(), 256u * sinkModule->stamps.size());
  }
};

TEST_F(EngineCycleTest, TimerDrivesTheBoardEndToEnd) {
  testenv::CapturedLog log;
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  EXPECT_TRUE(dm().getTimer(instance.get())->isRunning());
  EXPECT_EQ(root->starts.load(), 1);
  ASSERT_TRUE(eventually([&] { return sinkModule->count() >= 300; }));
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
  EXPECT_FALSE(dm().getTimer(instance.get())->isRunning());
  EXPECT_EQ(root->stops.load(), 1);
  expectContiguousBlocks();
  // The simulated clock: 300 blocks of 5.8 ms took at least 300 wake-ups, none of them real.
  EXPECT_GE(clock.sleeps(), 300u);
  EXPECT_NE(log.text().find("SysTimer started with 5 ms"), std::string::npos);
  EXPECT_NE(log.text().find("privStop stopping timer"), std::string::npos);
  EXPECT_FLOAT_EQ(SysTimer::loadFactor(), 200.0f);
  std::vector<float> loads;
  dm().takeLoadValues(instance.get(), loads, 1);
  EXPECT_EQ(loads[0], 0.0f);  // cleared by the stop
}

// The same with the system clock: the timer sleeps between blocks.
TEST_F(EngineCycleTest, TimerOnTheSystemClockSleepsBetweenBlocks) {
  DeviceManager::setTimerClock(nullptr);
  dm().setOffline(instance.get(), true);  // new timers now use the system clock
  dm().setOffline(instance.get(), false);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  ASSERT_TRUE(eventually([&] { return sinkModule->count() >= 10; }));
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
  // Ten blocks of 5.8 ms cannot come sooner than their deadlines.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 10 * 5800us);
  expectContiguousBlocks();
}

// The workers take the timer thread's scheduling (real time where the system allows it), as
// under an audio device's callback: the work-unit thread sends the MIDI output the blocks queued,
// and at normal priority a loaded machine held it back by blocks.
TEST_F(EngineCycleTest, WorkersTakeTheTimerThreadsScheduling) {
  DeviceManager::setTimerClock(nullptr);
  dm().setOffline(instance.get(), true);  // new timers now use the system clock
  dm().setOffline(instance.get(), false);
  struct Probe : WorkUnit {
    std::atomic<bool> ran{false};
    platform::ThreadSchedule schedule;
    void run() override {
      schedule = platform::currentThreadSchedule();
      ran.store(true, std::memory_order_release);
    }
  } probe;
  // The work-unit thread, and after the test the pool as other suites expect it (not started).
  DSPWorkerThreadPool::instance()->createWorkers(0);
  struct PoolEnd {
    ~PoolEnd() { DSPWorkerThreadPool::destroy(); }
  } poolEnd;
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  ASSERT_TRUE(eventually([&] { return sinkModule->count() >= 2; }));
  DSPWorkerThreadPool::instance()->addWorkUnit(&probe);
  ASSERT_TRUE(eventually([&] { return probe.ran.load(std::memory_order_acquire); }));
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
  DSPWorkerThreadPool::instance()->removeWorkUnit(&probe);
  std::lock_guard<std::mutex> lock(sinkModule->seenLock);
  EXPECT_EQ(probe.schedule.realTime, sinkModule->schedule.realTime);
  EXPECT_EQ(probe.schedule.realTimePriority, sinkModule->schedule.realTimePriority);
  EXPECT_EQ(probe.schedule.nice, sinkModule->schedule.nice);
}

TEST_F(EngineCycleTest, OfflineThreadDrivesTheBoardEndToEnd) {
  instance->setOffline(true);
  dm().setOffline(instance.get(), true);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  ASSERT_TRUE(eventually([&] { return sinkModule->count() >= 300; }));
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
  const size_t seen = sinkModule->count();
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(sinkModule->count(), seen);  // stopped means no further cycle
  expectContiguousBlocks();
  EXPECT_EQ(root->offlineCalls, (std::vector<bool>{true}));
}

TEST_F(EngineCycleTest, SwitchingOfflineWhilePlayingKeepsPlaying) {
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  ASSERT_TRUE(eventually([&] { return sinkModule->count() >= 20; }));
  dm().setOffline(instance.get(), true);
  EXPECT_TRUE(dm().isPlaying(instance.get(), true));
  EXPECT_NE(dynamic_cast<OfflineTimer*>(dm().getTimer(instance.get())), nullptr);
  const size_t before = sinkModule->count();
  ASSERT_TRUE(eventually([&] { return sinkModule->count() >= before + 50; }));
  dm().setOffline(instance.get(), false);
  EXPECT_NE(dynamic_cast<SysTimer*>(dm().getTimer(instance.get())), nullptr);
  EXPECT_TRUE(dm().getTimer(instance.get())->isRunning());
  const size_t online = sinkModule->count();
  ASSERT_TRUE(eventually([&] { return sinkModule->count() >= online + 50; }));
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
  expectContiguousBlocks();
}

// An edit holding the graph lock: the offline thread skips without ticking
// anything (no second pre-clock tick for the same stamp), then goes on.
TEST_F(EngineCycleTest, OfflineBlocksAreSkippedWholeWhileAnEditHoldsTheGraph) {
  CountingListener pre;
  instance->addPreClockListener(&pre);
  instance->setOffline(true);
  dm().setOffline(instance.get(), true);
  {
    GraphEdit edit(*instance);
    ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
    ASSERT_TRUE(eventually([&] { return dm().getSkippedBlocks(instance.get()) >= 50; }));
    EXPECT_EQ(pre.pre.load(), 0);
    EXPECT_EQ(stamp(), 0u);
    EXPECT_EQ(sinkModule->count(), 0u);
  }
  ASSERT_TRUE(eventually([&] { return sinkModule->count() >= 50; }));
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
  EXPECT_EQ(uint64_t(pre.pre.load()) * 256u, stamp());
  expectContiguousBlocks();
  instance->removePreClockListener(&pre);
}

TEST_F(EngineCycleTest, TimerSkipsSilentlyWhileAnEditHoldsTheGraph) {
  testenv::CapturedLog log;
  {
    GraphEdit edit(*instance);
    ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
    ASSERT_TRUE(eventually([&] { return dm().getSkippedBlocks(instance.get()) >= 20; }));
    EXPECT_EQ(stamp(), 0u);
  }
  ASSERT_TRUE(eventually([&] { return sinkModule->count() >= 20; }));
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
  EXPECT_EQ(log.text().find("GraphTryLock() FAILED"), std::string::npos);
  expectContiguousBlocks();
}

// A device stream's cycle: a skipped block logs the line and writes silence.
class FakeStream : public StreamCycle {
 public:
  explicit FakeStream(Sink& sink) : sink_(sink) {}
  const std::string& cycleName() override { return name; }
  const std::string name = "Fake Out";
  double streamOutputTime() override { return 12.5; }
  void writeOutputs(uint64_t stamp) override {
    ++written;
    sink_.tick(stamp, false);
  }
  void writeSilence() override { ++silent; }
  float streamLoad() override { return 0.25f; }
  int written = 0, silent = 0;

 private:
  Sink& sink_;
};

TEST_F(EngineCycleTest, GraphEditDuringAStreamCycleSkipsTheBlockWithSilence) {
  instance->removePostClockListener(sinkModule);  // the stream's outputs pull it
  FakeStream stream(*sinkModule);
  std::atomic<bool> crashed{false};
  {
    GraphEdit edit(*instance);
    testenv::CapturedLog log;
    EXPECT_EQ(dm().runStreamCycle(instance.get(), stream, crashed), StreamResult::Continue);
    EXPECT_NE(log.text().find("E:0x"), std::string::npos);
    EXPECT_NE(log.text().find("Fake Out GraphTryLock() FAILED!! BIG graph operation taking place"),
              std::string::npos);
    EXPECT_EQ(stream.silent, 1);
    EXPECT_EQ(stream.written, 0);
    EXPECT_EQ(stamp(), 0u);
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dm().runStreamCycle(instance.get(), stream, crashed), StreamResult::Continue);
  }
  EXPECT_EQ(stream.written, 3);
  EXPECT_EQ(stream.silent, 1);
  EXPECT_DOUBLE_EQ(dm().getBlockTime(instance.get()), 12.5);
  std::vector<float> loads;
  dm().takeLoadValues(instance.get(), loads, 1);
  EXPECT_EQ(loads[0], 0.25f);
  expectContiguousBlocks();

  // An exception: crashed once, the event queued, every later call aborts at once.
  sinkModule->throwOnTick = true;
  testenv::CapturedLog log;
  EXPECT_EQ(dm().runStreamCycle(instance.get(), stream, crashed), StreamResult::Abort);
  EXPECT_TRUE(crashed.load());
  EXPECT_NE(log.text().find("Fake Out std::exception(boom) in audio thread setting crashed flag"),
            std::string::npos);
  EXPECT_EQ(instance->queuedEventCount(), 1u);
  EXPECT_EQ(dm().runStreamCycle(instance.get(), stream, crashed), StreamResult::Abort);
  EXPECT_EQ(instance->queuedEventCount(), 1u);
  // The graph lock was released: an edit gets it.
  std::thread([&] {
    EXPECT_TRUE(instance->tryLockGraph());
    instance->unlockGraph();
  }).join();
  sinkModule->throwOnTick = false;
  instance->addPostClockListener(sinkModule);
}

TEST_F(EngineCycleTest, TimerCrashPostsOnceAndTheGuiThreadStops) {
  testenv::CapturedLog log;
  sinkModule->throwOnTick = true;
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  ASSERT_TRUE(eventually([] { return SysTimer::crashLatched(); }));
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(instance->queuedEventCount(), 1u);  // once, however many callbacks followed
  EXPECT_TRUE(dm().isPlaying(instance.get(), true));
  instance->OnIdle(50);
  EXPECT_FALSE(dm().isPlaying(instance.get(), true));
  EXPECT_EQ(shell.crashes.size(), 1u);
  EXPECT_NE(log.text().find("std::exception in timer traversal: boom"), std::string::npos);
  EXPECT_NE(log.text().find("OnIdle: user has dismissed crash dialog"), std::string::npos);
  EXPECT_EQ(instance->queuedEventCount(), 0u);
  // A new start clears the latch.
  sinkModule->throwOnTick = false;
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  EXPECT_FALSE(SysTimer::crashLatched());
  ASSERT_TRUE(eventually([&] { return sinkModule->count() >= 10; }));
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
}

// A cycle that posts stop requests while the GUI thread holds the play/stop
// lock to stop its driver: the stop completes (the post does not wait for the lock).
TEST_F(EngineCycleTest, StopRequestsPostedByCyclesDuringAStop) {
  struct Poster : ClockListener {
    explicit Poster(ZimbleInstance& i) : instance(i) {}
    void tick(uint64_t, bool) override { instance.pushEvent(Stop_Request, nullptr); }
    ZimbleInstance& instance;
  } poster(*instance);
  instance->addPostClockListener(&poster);
  for (bool offline : {false, true}) {
    SCOPED_TRACE(offline);
    instance->setOffline(offline);
    dm().setOffline(instance.get(), offline);
    const size_t before = sinkModule->count();
    ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
    ASSERT_TRUE(eventually([&] { return sinkModule->count() >= before + 20; }));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
    // A post waiting for the lock would hang the stop for good; the bound only has to tell
    // that from a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
    // The queued requests find the board stopped.
    instance->OnIdle(50);
    EXPECT_FALSE(dm().isPlaying(instance.get(), true));
  }
  instance->removePostClockListener(&poster);
}

}  // namespace
}  // namespace korvane::testing
