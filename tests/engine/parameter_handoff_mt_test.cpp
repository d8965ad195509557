// Parameter changes of a processing thread that found "PPMutex" busy, through the program's own
// cycle: the timer and offline drivers keep running while the GUI thread holds the lock, and the
// handed-off change lands within one cycle once it is free, or on the instance's GUI idle when
// no cycle runs any more.

#include <gtest/gtest.h>

#include <atomic>

#include "engine_test_support.h"
#include "model/parameter_lock.h"
#include "tests/support/eventually.h"

namespace korvane::testing {
namespace {

using testenv::eventually;

// A real parameter 0..1 (id 0).
class LevelModule : public TestModule {
 public:
  LevelModule() : TestModule(Ports{}) {
    level = insertParameter(
        new Parameter(this, 0, "Level", 0.0, 1, true, "", 2, 0.0, 1.0, 0.01, 0, ""));
  }
  double value() const {
    double v = -1.0;
    level->getValue(v);
    return v;
  }
  Parameter* level;
};

// A pre-clock listener that, while moving, sets its level and fires the update on every tick,
// as a controller or modulator does on the driver's thread.
class Mover : public LevelModule, public ClockListener {
 public:
  void tick(uint64_t, bool isPre) override {
    if (!isPre || !moving.load()) return;
    setParameterDouble(level, target.load());
    fireParameterUpdate(level, true);
    ticks.fetch_add(1);
  }
  std::atomic<bool> moving{false};
  std::atomic<double> target{0.0};
  std::atomic<int> ticks{0};
};

class ParameterHandOffCycleTest : public EngineFixture {
 protected:
  static constexpr uint64_t kBlock = 256;

  void SetUp() override {
    EngineFixture::SetUp();
    drainParameterChanges();
    start(int(kBlock));
    root = &add<TestRoot>();
    mover = &add<Mover>();
    follower = &add<LevelModule>();
    root->members = {mover, follower};
    instance->setRootModule(root);
    mover->addLink(0, follower->level);
    instance->addPreClockListener(mover);
  }
  void TearDown() override {
    if (instance && DeviceManager::instance()->isPlaying(instance.get(), true)) {
      DeviceManager::instance()->playStopRequest(instance.get(), false);
    }
    if (instance) instance->removePreClockListener(mover);
    if (mover != nullptr && follower != nullptr) mover->removeLink(0, follower->level);
    EngineFixture::TearDown();
  }
  // While the calling (GUI) thread holds "PPMutex": the mover fires `value` on a few ticks and
  // stops, and the cycles go on meanwhile; the follower waits for the lock.
  void moveWhileTheLockIsHeld(ParameterLock& held, double value) {
    ASSERT_TRUE(held.held());
    mover->target.store(value);
    const int ticks = mover->ticks.load();
    mover->moving.store(true);
    ASSERT_TRUE(eventually([&] { return mover->ticks.load() >= ticks + 3; }))
        << "the cycle waited for the lock";
    mover->moving.store(false);
    const uint64_t s = stamp();
    ASSERT_TRUE(eventually([&] { return stamp() >= s + 4 * kBlock; }))
        << "the cycle waited for the lock";
    EXPECT_NE(follower->value(), value);
    EXPECT_TRUE(parameterChangesPending());
  }

  Mover* mover = nullptr;
  LevelModule* follower = nullptr;
};

TEST_F(ParameterHandOffCycleTest, ChangeHandedOffWhileTheLockWasBusyLandsWithinOneCycle) {
  struct Case {
    const char* driver;
    bool offline;
    double value;
  };
  for (const Case& c : {Case{"timer", false, 0.25}, Case{"offline", true, 0.75}}) {
    SCOPED_TRACE(c.driver);
    if (c.offline) {
      instance->setOffline(true);
      dm().setOffline(instance.get(), true);
    }
    ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
    {
      ParameterLock held;
      moveWhileTheLockIsHeld(held, c.value);
    }
    // The cycle running at the release may have missed the lock; the one after it replays.
    const uint64_t released = stamp();
    ASSERT_TRUE(eventually([&] { return stamp() >= released + 2 * kBlock; }));
    EXPECT_DOUBLE_EQ(follower->value(), c.value);
    EXPECT_FALSE(parameterChangesPending());
    ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
  }
}

TEST_F(ParameterHandOffCycleTest, ChangeLeftWhenTheBoardStoppedLandsOnGuiIdle) {
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  {
    ParameterLock held;
    moveWhileTheLockIsHeld(held, 0.5);
    // Stopping joins the timer thread: it never waits for the lock held here.
    ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
  }
  EXPECT_NE(follower->value(), 0.5);
  instance->OnIdle(0.0);
  EXPECT_DOUBLE_EQ(follower->value(), 0.5);
  EXPECT_FALSE(parameterChangesPending());
}

}  // namespace
}  // namespace korvane::testing
