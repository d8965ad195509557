// The toolkit timer over an injected backend.

#include "toolkit/timer.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

// Counts timer messages only, but answers every message as handled.
struct Counter : CBaseObject {
  CMessageResult notify(CBaseObject* sender, const char* message) override {
    if (message == kMsgTimer) {
      ++fired;
      lastSender = sender;
    }
    return kMessageNotified;
  }
  int fired = 0;
  CBaseObject* lastSender = nullptr;
};

TEST(ToolkitTimer, StartsStopsAndNotifiesItsTarget) {
  // Its constructor installs it as the timer backend, so it has to exist before a timer starts.
  ManualTimerBackend time;
  Counter target;
  auto* timer = new CVSTGUITimer(&target, 100);
  EXPECT_FALSE(timer->stop());  // not running
  EXPECT_TRUE(timer->start());
  EXPECT_TRUE(timer->start());  // a running timer changes nothing
  // Two successful start() calls reached the backend once.
  EXPECT_EQ(time.starts, 1);
  ASSERT_EQ(liveTimers().size(), 1u);
  time.fireAll();
  EXPECT_EQ(target.fired, 1);
  EXPECT_EQ(target.lastSender, timer);
  timerProc(12345);  // unknown identifiers are ignored
  EXPECT_EQ(target.fired, 1);

  EXPECT_FALSE(timer->setFireTime(100));  // unchanged
  EXPECT_TRUE(timer->setFireTime(40));    // restarts with the new period
  // The backend's entry holds the period in force, so the restart did replace 100 with 40.
  EXPECT_EQ(time.running.begin()->second, 40);
  EXPECT_TRUE(timer->stop());
  EXPECT_TRUE(liveTimers().empty());
  EXPECT_TRUE(timer->setFireTime(60));  // stopped: stays stopped
  EXPECT_FALSE(timer->isRunning());

  timer->start();
  // Drops the only reference while the timer runs; the backend and the list of live timers must
  // both end up empty.
  timer->forget();  // destruction stops it
  EXPECT_TRUE(time.running.empty());
  EXPECT_TRUE(liveTimers().empty());
}

TEST(ToolkitTimer, AFailedStartIsNotListed) {
  ManualTimerBackend time;
  // The backend now returns 0 as the identifier, which start() takes as failure.
  time.failStarts = true;
  Counter target;
  CVSTGUITimer timer(&target, 10);
  EXPECT_FALSE(timer.start());
  EXPECT_TRUE(liveTimers().empty());
}

TEST(ToolkitTimer, WithoutAnEventLoopTheDefaultBackendDoesNotRun) {
  // With wxWidgets running in this process, the default backend could start the timer and the
  // expectation would not hold.
  if (wxTheApp) GTEST_SKIP() << "wxWidgets runs in this process";
  Counter target;
  CVSTGUITimer timer(&target, 10);
  EXPECT_FALSE(timer.start());
}

}  // namespace
