/*
 * Pins down the lock, condition and semaphore rules that a single thread can observe: signals kept
 * for a later wait, re-entrant locking, unit counts and timeouts. Captured log text shows which
 * failures are reported and which stay silent. No second thread could wake a blocked call, so the
 * untimed waits are made only when a signal or a unit is already there.
 */
#include "runtime/threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sstream>

#include "tests/support/test_env.h"

using korvane::Condition;
using korvane::MutexOLD;
using korvane::Semaphore;

namespace {

// The steady clock keeps a change of system time from distorting the measured bounds.
double millisecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

TEST(Condition, SignalBeforeWaitIsKeptForOneWait) {
  Condition c("C");
  c.signal();
  c.signal();  // a second signal adds nothing
  EXPECT_TRUE(c.wait());
  EXPECT_TRUE(c.unlock());  // the successful wait took the lock
  const auto t = std::chrono::steady_clock::now();
  EXPECT_FALSE(c.waitTimeout(20));
  // The full wait shows that two signals were worth one wait; 19 instead of 20 leaves room for
  // timer rounding.
  EXPECT_GE(millisecondsSince(t), 19.0);
}

TEST(Condition, BroadcastWithoutWaiterIsKeptLikeASignal) {
  Condition c("C");
  c.broadcast();
  EXPECT_TRUE(c.waitTimeout(0));
  c.unlock();
  // The first wait used the broadcast up.
  EXPECT_FALSE(c.waitTimeout(0));
}

TEST(Condition, TimeoutIsQuietAndLeavesTheLockFree) {
  Condition c("CondName");
  testenv::CapturedLog log;
  const auto t = std::chrono::steady_clock::now();
  EXPECT_FALSE(c.waitTimeout(1));
  const double ms = millisecondsSince(t);
  EXPECT_GE(ms, 1.0);
  EXPECT_LT(ms, 1000.0);
  EXPECT_EQ(log.text(), "");
  // Not held after the timeout: unlocking is a misuse that is reported.
  EXPECT_FALSE(c.unlock());
  EXPECT_NE(log.text().find(":ReleaseMutex failed with 1 for CondName\n"), std::string::npos)
      << log.text();
}

TEST(Condition, WaitReleasesTheCallersLockBeforeTakingIt) {
  Condition c("C");
  ASSERT_TRUE(c.lock());
  c.signal();
  EXPECT_TRUE(c.wait());    // released once, then taken once
  EXPECT_TRUE(c.unlock());  // so one unlock frees it
  testenv::CapturedLog log;
  // Fails because wait left the lock held once, not once more on top of the caller's own lock.
  EXPECT_FALSE(c.unlock());
}

TEST(MutexOLD, IsReentrantAndReportsUnlockWithoutLock) {
  MutexOLD m("M1");
  EXPECT_TRUE(m.isValid());
  EXPECT_TRUE(m.lock());
  EXPECT_TRUE(m.tryLock());
  EXPECT_TRUE(m.unlock());
  EXPECT_TRUE(m.unlock());
  testenv::CapturedLog log;
  // Both locks are already undone, so this unlock has nothing to match.
  EXPECT_FALSE(m.unlock());
  EXPECT_NE(log.text().find("E:0x"), std::string::npos);
  EXPECT_NE(log.text().find("ReleaseMutex failed with 1 for M1"), std::string::npos);
}

TEST(Mutex, IsReentrantAndLockNeverFails) {
  korvane::Mutex m("M");
  EXPECT_TRUE(m.isValid());
  EXPECT_TRUE(m.lock());
  EXPECT_TRUE(m.tryLock());  // held by the calling thread
  {
    korvane::MutexLocker locker(m);
    EXPECT_TRUE(locker.locked());
  }
  // The locker gave back its own level at the end of its block; these two undo lock and tryLock.
  EXPECT_TRUE(m.unlock());
  EXPECT_TRUE(m.unlock());
}

TEST(Semaphore, PostStopsAtTheMaximumAndTryWaitNeverBlocks) {
  struct Case {
    // A maximum of 0 means no limit. In the row {2, 3, 4, 1} the first post lifts the count from 2
    // to 3, the other three are refused, and 2 + 1 = 3 units remain to be taken.
    uint64_t initial, maximum;
    int posts;
    int acceptedPosts;
  } cases[] = {
      {1, 1, 1, 0},  // at the maximum: refused, count stays 1
      {0, 1, 3, 1},  // one unit at most
      {0, 0, 5, 5},  // no maximum
      {2, 3, 4, 1},
  };
  for (const Case& c : cases) {
    Semaphore s("S", c.initial, c.maximum);
    int accepted = 0;
    for (int i = 0; i < c.posts; ++i) accepted += s.post() ? 1 : 0;
    EXPECT_EQ(accepted, c.acceptedPosts) << c.initial << "/" << c.maximum;
    const uint64_t expected = c.initial + uint64_t(c.acceptedPosts);
    EXPECT_EQ(s.count(), expected);
    for (uint64_t i = 0; i < expected; ++i) EXPECT_TRUE(s.tryWait());
    const auto t = std::chrono::steady_clock::now();
    EXPECT_FALSE(s.tryWait());
    EXPECT_LT(millisecondsSince(t), 100.0);
    EXPECT_EQ(s.count(), 0u);
  }
}

TEST(Semaphore, WaitTakesAvailableUnitsAndTimesOutQuietly) {
  Semaphore s("Sem", 2, 0);
  EXPECT_TRUE(s.wait());
  EXPECT_TRUE(s.waitTimeout(5));
  testenv::CapturedLog log;
  // Both initial units are taken by now, so only the timeout can end this wait.
  EXPECT_FALSE(s.waitTimeout(1));
  // A timed-out wait neither reports nor leaves the lock held.
  EXPECT_EQ(log.text(), "");
  EXPECT_TRUE(s.post());
  EXPECT_TRUE(s.wait());
  EXPECT_EQ(s.count(), 0u);
}
