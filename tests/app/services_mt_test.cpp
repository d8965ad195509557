/*
 * Races threads into the first instance() call of a singleton, first a slow one made for the test
 * and then a real one, and compares the pointers they receive.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "model/named_object.h"
#include "runtime/singleton.h"

namespace {

std::atomic<int> constructions{0};

class SlowService : public korvane::Singleton<SlowService> {
 public:
  SlowService() {
    constructions.fetch_add(1);
    // Holds the constructor open for 20 ms so the other threads call instance() while the object
    // is still being built.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ready = true;
  }
  bool ready = false;
};

}  // namespace

// A first use from the OSC thread can meet the GUI thread's first use: both get one object,
// built once and complete.
TEST(ServiceAccessThreads, FirstUseFromTwoThreadsBuildsOneObject) {
  for (int round = 0; round < 3; ++round) {
    // The counter is global, so it restarts each round and the expected count of 1 is per round.
    constructions = 0;
    std::atomic<bool> go{false};
    SlowService* seen[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&, i] {
        while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
        // Each thread writes only its own slot, and the joins below order those writes before the
        // reads.
        seen[i] = SlowService::instance();
      });
    }
    go.store(true, std::memory_order_release);
    for (auto& t : threads) t.join();
    EXPECT_EQ(constructions.load(), 1);
    for (SlowService* s : seen) {
      ASSERT_EQ(s, seen[0]);
      EXPECT_TRUE(s->ready);
    }
    SlowService::destroy();
  }
}

TEST(ServiceAccessThreads, RealServiceFromTwoThreads) {
  // Clears an instance left by earlier code in this process, which would make this no first use.
  korvane::NameChangeBroadcaster::destroy();
  korvane::NameChangeBroadcaster* a = nullptr;
  korvane::NameChangeBroadcaster* b = nullptr;
  std::thread t1([&] { a = korvane::NameChangeBroadcaster::instance(); });
  std::thread t2([&] { b = korvane::NameChangeBroadcaster::instance(); });
  t1.join();
  t2.join();
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  korvane::NameChangeBroadcaster::destroy();
}
