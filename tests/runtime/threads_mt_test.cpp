/*
 * Runs the locks, conditions, semaphores and detached threads with several real threads at once.
 * Promises, atomics and polling through eventually put the threads in order; a sleep in front of a
 * negative check gives a wrong wake-up time to show. HeldElsewhere keeps a lock busy from a second
 * thread. ProbeThread objects delete themselves, so they report into a Probe that belongs to the
 * test and has to outlive them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/thread.h"
#include "runtime/threads.h"
#include "tests/support/test_env.h"
#include "tests/support/eventually.h"
#include "tests/support/without_capabilities.h"

using korvane::Condition;
using korvane::Semaphore;
using namespace std::chrono_literals;

namespace {

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

using testenv::eventually;

// Holds a lock on a thread of its own from construction until release.
template <class Lock>
class HeldElsewhere {
 public:
  // Returns only after the new thread has reported the lock as taken, so a tryLock by the creator
  // right afterwards cannot get in first.
  explicit HeldElsewhere(Lock& m)
      : holder_([this, &m] {
          m.lock();
          locked_.set_value();
          release_.get_future().wait();
          // The thread that locked also unlocks; release merely asks it to and waits.
          m.unlock();
        }) {
    locked_.get_future().wait();
  }
  ~HeldElsewhere() { release(); }
  void release() {
    // A joined thread is no longer joinable, so the destructor may follow an explicit release.
    // Without this test the second set_value on the same promise would throw.
    if (!holder_.joinable()) return;
    release_.set_value();
    holder_.join();
  }

 private:
  // Must stay declared before holder_: members are initialised in this order, and the thread that
  // holder_ starts uses both promises at once.
  std::promise<void> locked_, release_;
  std::thread holder_;
};

template <class Lock>
void expectTryLockFailsWhileAnotherThreadHolds() {
  Lock m("L");
  HeldElsewhere<Lock> held(m);
  EXPECT_FALSE(m.tryLock());
  held.release();
  EXPECT_TRUE(m.tryLock());
  EXPECT_TRUE(m.tryLock());  // re-entrant for the holder
  // One unlock for each successful tryLock above.
  m.unlock();
  m.unlock();
}

}  // namespace

TEST(LockAcrossThreads, TryLockFailsOnlyWhenAnotherThreadHolds) {
  expectTryLockFailsWhileAnotherThreadHolds<korvane::Mutex>();
  expectTryLockFailsWhileAnotherThreadHolds<korvane::MutexOLD>();
  expectTryLockFailsWhileAnotherThreadHolds<korvane::Condition>();
}

TEST(LockAcrossThreads, MutexLockerSerialisesIncrements) {
  korvane::Mutex m("M");
  korvane::MutexOLD o("O");
  // Plain ints on purpose: a lock that let two threads in could lose increments, and 4 threads x
  // 2000 rounds would then fall short of 8000.
  int plain = 0, old = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        korvane::MutexLocker a(m);
        ++plain;
        // Each thread takes m before o, so the nested locks cannot deadlock.
        korvane::MutexLocker b(o);
        ASSERT_TRUE(b.locked());
        ++old;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(plain, 8000);
  EXPECT_EQ(old, 8000);
}

TEST(ConditionAcrossThreads, WaiterWakesOnSignalAndThenHoldsTheLock) {
  Condition c("C");
  std::atomic<bool> woke{false};
  std::promise<void> release;
  std::thread waiter([&] {
    ASSERT_TRUE(c.wait());  // called without holding the lock
    woke = true;
    // Keeps the lock held until the main thread has seen its own tryLock fail.
    release.get_future().wait();
    c.unlock();
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(woke);
  // It does not matter whether the waiter has reached its wait by now, since a signal sent earlier
  // is kept for one wait.
  c.signal();
  ASSERT_TRUE(eventually([&] { return woke.load(); }));
  EXPECT_FALSE(c.tryLock());  // the waiter holds it
  release.set_value();
  waiter.join();
  EXPECT_TRUE(c.tryLock());
  c.unlock();
}

TEST(ConditionAcrossThreads, SignalWakesOneWaiterBroadcastWakesAll) {
  constexpr int kWaiters = 3;
  Condition c("C");
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      if (c.wait()) {
        ++woken;
        // wait returns with the lock held; unless it is given up here, the next woken thread could
        // not return from its own wait.
        c.unlock();
      }
    });
  }
  // A broadcast lets the threads waiting at that moment proceed: all of them wait first.
  ASSERT_TRUE(eventually([&] { return c.waitingThreads() == uint32_t(kWaiters); }));
  c.signal();
  ASSERT_TRUE(eventually([&] { return woken.load() == 1; }));
  // The signalled thread has to leave the count first, so that the broadcast meets exactly the two
  // that remain.
  ASSERT_TRUE(eventually([&] { return c.waitingThreads() == uint32_t(kWaiters - 1); }));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(woken.load(), 1);
  c.broadcast();
  EXPECT_TRUE(eventually([&] { return woken.load() == kWaiters; }));
  while (woken.load() < kWaiters) {  // after a failure: free the rest so they can be joined
    c.signal();
    std::this_thread::sleep_for(1ms);
  }
  for (auto& t : waiters) t.join();
  // All woken by the broadcast: nothing is left over for a later wait.
  EXPECT_FALSE(c.waitTimeout(10));
}

TEST(ConditionAcrossThreads, SignalWaitsForTheLockHolder) {
  Condition c("C");
  ASSERT_TRUE(c.lock());  // held by this thread, not waiting
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    if (c.wait()) {
      woke = true;
      c.unlock();
    }
  });
  // The waiter is counted although this thread still holds the lock, so the signal below is sent
  // to a thread that is already waiting.
  ASSERT_TRUE(eventually([&] { return c.waitingThreads() == 1u; }));
  c.signal();
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(woke);  // signalled, but the lock is not free
  c.unlock();
  waiter.join();
  EXPECT_TRUE(woke);
}

// A wait needs both a signal and a free lock. At first only the signal is there, so 10 ms run out;
// after the release the kept signal satisfies even a timeout of 0.
TEST(ConditionAcrossThreads, TimedOutWaitKeepsASignalItCouldNotTake) {
  Condition c("C");
  HeldElsewhere<Condition> held(c);
  c.signal();
  EXPECT_FALSE(c.waitTimeout(10));  // the lock stays busy
  held.release();
  EXPECT_TRUE(c.waitTimeout(0));  // the signal was not lost
  c.unlock();
}

TEST(SemaphoreAcrossThreads, OneUnitHandshakePassesEveryBlock) {
  constexpr int kBlocks = 500;
  // Both start empty and hold one unit at most, so driver and worker take strict turns. Each side
  // touches shared only between its own wait and its next post, which is why a plain int is
  // enough.
  Semaphore toWorker("W", 0, 1), toDriver("D", 0, 1);
  int shared = 0;  // handed back and forth by the semaphores
  std::thread worker([&] {
    for (int i = 0; i < kBlocks; ++i) {
      ASSERT_TRUE(toWorker.wait());
      shared += 1;
      ASSERT_TRUE(toDriver.post());
    }
  });
  for (int i = 0; i < kBlocks; ++i) {
    ASSERT_TRUE(toWorker.post());
    ASSERT_TRUE(toDriver.waitTimeout(5000));
    ASSERT_EQ(shared, i + 1);
  }
  worker.join();
}

TEST(SemaphoreAcrossThreads, EveryPostedUnitReachesAWaiter) {
  constexpr int kWaiters = 4;
  // A maximum of 0 means no limit, so four posts in a row are accepted even if no waiter has taken
  // a unit yet.
  Semaphore s("S", 0, 0);
  std::atomic<int> taken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      if (s.waitTimeout(5000)) ++taken;
    });
  }
  // Gives the waiters time to block first. The result does not depend on it, because units posted
  // early stay counted.
  std::this_thread::sleep_for(30ms);
  for (int i = 0; i < kWaiters; ++i) ASSERT_TRUE(s.post());
  for (auto& t : waiters) t.join();
  EXPECT_EQ(taken.load(), kWaiters);
  EXPECT_EQ(s.count(), 0u);
}

TEST(SemaphoreAcrossThreads, WaitTimeoutBoundsTheWholeWaitWhenWokenWithoutUnits) {
  Semaphore s("S", 0, 0);
  std::atomic<bool> stop{false};
  std::thread nudger([&] {
    while (!stop) {
      // Called through the base class to wake the waiter while the count stays 0.
      s.Condition::signal();  // wake-ups without a unit
      std::this_thread::sleep_for(2ms);
    }
  });
  const auto t = std::chrono::steady_clock::now();
  // If each wake-up restarted the 50 ms, nudges about 2 ms apart could keep this call from ending.
  EXPECT_FALSE(s.waitTimeout(50));
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t);
  stop = true;
  nudger.join();
  EXPECT_GE(ms.count(), 49.0);
  EXPECT_LT(ms.count(), 2000.0);
}

namespace {

struct Probe {
  std::atomic<int> entries{0}, exits{0}, deletions{0};
  std::atomic<uint32_t> seenId{0};
  // Outside the nice range of -20 to 19, so a thread that never recorded its value cannot pass for
  // one that did.
  std::atomic<int> seenNice{-100};
};

// The destructor's increment of deletions is the last access to the Probe. A test that has seen it
// may read the other fields and let the Probe go.
class ProbeThread : public korvane::ThreadDetached {
 public:
  ProbeThread(Probe& p, std::future<void> go = {}) : probe_(p), go_(std::move(go)) {}
  ~ProbeThread() override { ++probe_.deletions; }
  uint32_t Entry() override {
    // A default-constructed future is not valid and must not be waited on; such a thread runs on
    // at once.
    if (go_.valid()) go_.wait();
    // Both values are read on the new thread, so they show what applies to it and not to its
    // creator.
    probe_.seenId = korvane::currentThreadId();
    probe_.seenNice = platform::currentThreadNice();
    ++probe_.entries;
    entered_ = true;
    return 7;
  }
  // Each thread's own order: several probe threads may run at once.
  void onExit() override {
    EXPECT_TRUE(entered_);
    ++probe_.exits;
  }

 private:
  Probe& probe_;
  std::future<void> go_;
  bool entered_ = false;
};

}  // namespace

TEST(ThreadDetachedRun, RunsEntryThenOnExitThenDeletesItself) {
  Probe probe;
  std::promise<void> go;
  // The gate keeps Entry from finishing, so t stays alive for the second start and for
  // getThreadId.
  auto* t = new ProbeThread(probe, go.get_future());
  EXPECT_EQ(t->getPriority(), 0);
  t->setPriority(50);
  EXPECT_EQ(t->getPriority(), 50);
  ASSERT_TRUE(t->start());
  EXPECT_FALSE(t->start());  // once only
  const uint32_t id = t->getThreadId();
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, korvane::currentThreadId());
  go.set_value();  // the object may be gone from here on
  ASSERT_TRUE(eventually([&] { return probe.deletions.load() == 1; }));
  EXPECT_EQ(probe.entries.load(), 1);
  EXPECT_EQ(probe.exits.load(), 1);
  EXPECT_EQ(probe.seenId.load(), id);
}

TEST(ThreadDetachedRun, ThreadsThatEndAtOnceAreSafeToStart) {
  Probe probe;
  constexpr int kThreads = 40;
  for (int i = 0; i < kThreads; ++i) {
    auto* t = new ProbeThread(probe);
    // Without a gate the thread may have deleted t before start returns, so t is not touched after
    // this call.
    ASSERT_TRUE(t->start());
  }
  EXPECT_TRUE(eventually([&] { return probe.deletions.load() == kThreads; }));
  EXPECT_EQ(probe.exits.load(), kThreads);
}

TEST(ThreadDetachedRun, NewThreadAppliesItsPriorityOrKeepsItsCreators) {
  // An unprivileged thread can raise its nice value but not lower it, so from above 5 the row that
  // expects 5 could not be met.
  if (platform::currentThreadNice() > 5) GTEST_SKIP() << "test process runs niced";
  struct Case {
    int32_t priority;
    bool keepCreator;
    // Priority 0 leads to nice 10 and 30 to nice 5. With keepCreator the priority has no effect
    // and the creator's own value is expected.
    int nice;
  } cases[] = {
      {0, false, 10},  // lowest
      {30, false, 5},  // below normal
      {0, true, platform::currentThreadNice()},
  };
  for (const Case& c : cases) {
    Probe probe;
    auto* t = new ProbeThread(probe);
    t->setPriority(c.priority);
    t->setKeepCreatorScheduling(c.keepCreator);
    ASSERT_TRUE(t->start());
    // probe lives for one round of the loop, so the thread must be finished with it before the
    // round ends.
    ASSERT_TRUE(eventually([&] { return probe.deletions.load() == 1; }));
    EXPECT_EQ(probe.seenNice.load(), c.nice) << c.priority << " " << c.keepCreator;
  }
}

TEST(ThreadDetachedRun, RefusedPriorityIsReportedOnceAndTheThreadStillRuns) {
  // Threads started without the right to raise priorities (root has it: it is dropped).
  testenv::CapturedLog log;
  Probe probe;
  testenv::runWithoutCapabilities([&] {
    int error = 0;
    // Confirms that raising the level is refused here; otherwise the threads below would have no
    // failure to report.
    ASSERT_FALSE(platform::setCurrentThreadLevel(platform::ThreadLevel::Highest, error));
    for (int i = 0; i < 3; ++i) {
      auto* t = new ProbeThread(probe);
      t->setPriority(100);
      ASSERT_TRUE(t->start());
    }
  });
  ASSERT_TRUE(eventually([&] { return probe.deletions.load() == 3; }));
  EXPECT_EQ(probe.entries.load(), 3);
  // Zero lines are accepted as well as one; three refused threads must not give three.
  EXPECT_LE(countOf(log.text(), "SetThreadPriority failed"), 1u) << log.text();
}
