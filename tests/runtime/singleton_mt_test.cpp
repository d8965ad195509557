/*
 * Checks that a singleton first used by several threads at once is built one time and handed out
 * only when complete. One type has a slow constructor to widen the overlap, the other a
 * constructor the test holds open for as long as it needs. Both tests end by destroying the
 * object, so the next round or repetition builds a new one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include "runtime/singleton.h"

namespace {

struct Slow : korvane::Singleton<Slow> {
  static inline std::atomic<int> constructed{0};
  int value;
  Slow() : value(42) {
    // Counted on entry and followed by a pause, so a second thread that also started building
    // would be counted while the first is still busy.
    constructed.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
};

// Its constructor waits until the test lets it finish.
struct Gated : korvane::Singleton<Gated> {
  static inline std::atomic<bool> entered{false};
  static inline std::atomic<bool> open{false};
  // Stays 0 until the gate opens, so a thread given the object too early would not find 7 in it.
  int value = 0;
  Gated() {
    entered.store(true);
    while (!open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    value = 7;
  }
};

}  // namespace

TEST(SingletonThreads, SimultaneousFirstUseBuildsOneObject) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    Slow::constructed.store(0);
    std::latch start(kThreads);
    std::vector<Slow*> seen(kThreads, nullptr);
    std::vector<int> values(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        // Holds the threads until all 8 have arrived, so that their first calls come as close
        // together as possible.
        start.arrive_and_wait();
        seen[i] = Slow::instance();
        // Read right after instance() returns, because after the join the constructor would be
        // finished in any case. A null pointer is noted here and fails the check in the main
        // thread instead of crashing.
        values[i] = seen[i] != nullptr ? seen[i]->value : -1;
      });
    }
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(Slow::constructed.load(), 1) << "round " << round;
    for (int i = 0; i < kThreads; ++i) {
      ASSERT_NE(seen[i], nullptr);
      EXPECT_EQ(seen[i], seen[0]);
      EXPECT_EQ(values[i], 42);  // fully built when handed out
    }
    Slow::destroy();
  }
}

TEST(SingletonThreads, OtherThreadWaitsForConstructionInsteadOfGettingNull) {
  Gated::entered.store(false);  // fresh gate on every repetition
  Gated::open.store(false);
  Gated* fromBuilder = nullptr;
  std::thread builder([&] { fromBuilder = Gated::instance(); });
  while (!Gated::entered.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::atomic<bool> done{false};
  Gated* fromOther = nullptr;
  std::thread other([&] {
    fromOther = Gated::instance();
    done.store(true);
  });
  // Gives the other thread time to reach instance(). If it is slower than that, the checks below
  // still hold, so a busy machine cannot make them fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(done.load());
  EXPECT_FALSE(Gated::exists());

  // Must come before the joins: both threads wait for the constructor to end, and it ends only
  // once the gate is open.
  Gated::open.store(true);
  builder.join();
  other.join();
  ASSERT_NE(fromBuilder, nullptr);
  EXPECT_EQ(fromOther, fromBuilder);
  EXPECT_EQ(fromOther->value, 7);
  Gated::destroy();
}
