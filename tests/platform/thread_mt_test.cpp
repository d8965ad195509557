/*
 * Changes the scheduling of real threads and reads the result back from the system. Changes are
 * made on short-lived threads, so the thread running the tests keeps its own nice value. Where the
 * outcome depends on the privileges of the process, both success and a permission error are
 * accepted.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/thread.h"

// Each case runs on a fresh thread so the test process keeps its scheduling.
template <class F>
void onFreshThread(F f) {
  std::thread t(f);
  // Joining before returning lets callers capture locals by reference and read them right
  // afterwards.
  t.join();
}

TEST(PlatformThreadScheduling, LoweringTheLevelChangesOnlyTheCallingThread) {
  const int before = platform::currentThreadNice();
  // From a nice value above 10, moving to 10 would raise the priority, which may need a privilege.
  if (before > 10) GTEST_SKIP() << "test process already runs at nice " << before;
  onFreshThread([] {
    int error = 0;
    ASSERT_TRUE(platform::setCurrentThreadLevel(platform::ThreadLevel::Lowest, error)) << error;
    EXPECT_EQ(platform::currentThreadNice(), 10);
    EXPECT_EQ(platform::currentThreadSchedule().nice, 10);
  });
  EXPECT_EQ(platform::currentThreadNice(), before);
}

TEST(PlatformThreadScheduling, RaisingTheLevelEitherWorksOrReportsPermission) {
  onFreshThread([] {
    const int before = platform::currentThreadNice();
    int error = 0;
    if (platform::setCurrentThreadLevel(platform::ThreadLevel::Highest, error)) {
      EXPECT_EQ(platform::currentThreadNice(), -10);
    } else {
      EXPECT_TRUE(error == EACCES || error == EPERM) << error;
      // A refused change must leave the nice value as it was.
      EXPECT_EQ(platform::currentThreadNice(), before);
    }
  });
}

TEST(PlatformThreadScheduling, RealTimeFollowsTheLimitAndCanBeCleared) {
  onFreshThread([] {
    const int limit = platform::realTimePriorityLimit();
    int error = 0;
    const bool ok = platform::setCurrentThreadRealTime(50, error);
    // A limit of 0 means real-time scheduling is not permitted at all.
    if (limit == 0) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, EPERM);
      EXPECT_FALSE(platform::currentThreadSchedule().realTime);
      return;
    }
    ASSERT_TRUE(ok) << error;
    const platform::ThreadSchedule s = platform::currentThreadSchedule();
    EXPECT_TRUE(s.realTime);
    // The request is capped at the limit: 50 becomes 20 under a limit of 20 and stays 50 under 99.
    EXPECT_EQ(s.realTimePriority, std::min(50, limit));
    ASSERT_TRUE(platform::clearCurrentThreadRealTime(error)) << error;
    EXPECT_FALSE(platform::currentThreadSchedule().realTime);
  });
}

TEST(PlatformThreadScheduling, ScheduleOfOneThreadCanBeAppliedToAnother) {
  if (platform::currentThreadNice() > 5) GTEST_SKIP();
  platform::ThreadSchedule source;
  onFreshThread([&] {
    int error = 0;
    ASSERT_TRUE(platform::setCurrentThreadLevel(platform::ThreadLevel::BelowNormal, error));
    source = platform::currentThreadSchedule();
  });
  EXPECT_EQ(source.nice, 5);
  onFreshThread([&] {
    int error = 0;
    EXPECT_TRUE(platform::applyCurrentThreadSchedule(source, error)) << error;
    EXPECT_EQ(platform::currentThreadSchedule(), source);
  });
}

TEST(PlatformThreadId, IsTheKernelIdAndDiffersBetweenThreads) {
  const uint32_t mine = platform::currentThreadId();
  uint32_t other = 0;
  onFreshThread([&] { other = platform::currentThreadId(); });
  EXPECT_NE(mine, 0u);
  EXPECT_NE(other, 0u);
  // The calling thread is alive throughout, so its id cannot have been reused for the other
  // thread.
  EXPECT_NE(mine, other);
}
