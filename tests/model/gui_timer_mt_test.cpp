/*
 * Exercises the listener list from several threads at once. The first test holds a callback open
 * with a promise and a shared future, so it can prove that remove() returns only after a running
 * callback has ended. The second lets four threads add and remove listeners against a dispatch
 * loop and checks that the list ends up empty.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "model/gui_timer.h"

using korvane::NonGuiIdleListener;
using korvane::NonGuiIdleListenerList;
using namespace std::chrono_literals;

namespace {

struct Slow : NonGuiIdleListener {
  std::promise<void> entered;
  std::shared_future<void> release;
  std::atomic<int> calls{0};
  std::atomic<bool> inside{false};
  void onNonGuiIdle() override {
    inside = true;
    // Only the first call signals and blocks, because a second set_value() on the same promise
    // would throw.
    if (calls.fetch_add(1) == 0) {
      entered.set_value();
      release.wait();
    }
    inside = false;
  }
};

TEST(NonGuiIdleListMt, RemovalFromAnotherThreadWaitsForTheRunningDispatch) {
  NonGuiIdleListenerList list;
  auto* slow = new Slow;
  std::promise<void> releaser;
  slow->release = releaser.get_future().share();
  list.add(slow);
  std::thread gui([&] { list.dispatch(); });
  slow->entered.get_future().wait();

  auto removal = std::async(std::launch::async, [&] {
    const bool removed = list.remove(slow);
    const bool stillInside = slow->inside.load();
    delete slow;  // the owner deletes its listener right after removing it
    return removed && !stillInside;
  });
  // A timeout is the wanted result: remove() is still held up by the callback, which cannot end
  // before releaser is set.
  EXPECT_EQ(removal.wait_for(30ms), std::future_status::timeout);
  // Another dispatch meanwhile (a second timer) returns at once.
  list.dispatch();
  releaser.set_value();
  EXPECT_TRUE(removal.get());
  gui.join();
  list.dispatch();
  EXPECT_EQ(list.listenerCount(), 0u);
}

struct Counting : NonGuiIdleListener {
  std::atomic<int> calls{0};
  void onNonGuiIdle() override { calls.fetch_add(1); }
};

TEST(NonGuiIdleListMt, AddAndRemoveFromManyThreadsWhileDispatching) {
  NonGuiIdleListenerList list;
  std::vector<Counting> listeners(8);
  std::atomic<bool> stop{false};
  std::thread gui([&] {
    while (!stop) list.dispatch();
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // The threads start two slots apart and wrap around, so they meet on the same listeners:
        // thread 1 at i = 6 takes slot (2 + 6) % 8 = 0, where thread 0 began.
        Counting* l = &listeners[size_t((t * 2 + i) % 8)];
        list.add(l);
        list.remove(l);
      }
    });
  }
  for (auto& t : threads) t.join();
  stop = true;
  gui.join();
  EXPECT_EQ(list.listenerCount(), 0u);
}

}  // namespace
