// The dispatch queue fed from several threads while the GUI thread drains it.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatch_queue.h"

namespace korvane {
namespace {

// Feeds a MainDispatchQueue from several threads and checks that no event is lost, repeated or
// reordered within its thread, and that a racing first use yields one shared queue. Posted load
// events reach CountingMedia when the test's own thread calls onGuiIdle, and it records their
// paths. The vector has no lock, so load must run only on that draining thread.
class CountingMedia : public DispatchMedia {
 public:
  std::vector<std::string> loaded;
  void load(const std::string& path) override { loaded.push_back(path); }
  void unload(const std::string&) override {}
};

TEST(DispatchQueueMtTest, RecordsFromSeveralThreadsArriveOnceEachInTheirThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 400;
  MainDispatchQueue queue;
  CountingMedia media;
  queue.setMedia(&media);

  // A starting gate: no thread posts until all four have counted in, so their posts overlap.
  std::atomic<int> started{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      started.fetch_add(1);
      while (started.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kPerThread; ++i) {
        queue.post(DispatchEvent::make(DispatchEvent::kLoadMedia,
                                       "/m/" + std::to_string(t) + "/" + std::to_string(i)));
      }
    });
  }
  // The GUI thread drains while the posters run.
  const size_t total = size_t(kThreads) * kPerThread;
  // The spin limit turns a lost record into a failed count below instead of an endless loop.
  for (int spins = 0; media.loaded.size() < total && spins < 1000000; ++spins) {
    queue.onGuiIdle(0.0);
    std::this_thread::yield();
  }
  for (std::thread& p : posters) p.join();
  queue.onGuiIdle(0.0);

  ASSERT_EQ(media.loaded.size(), total);
  std::map<int, int> next;
  for (const std::string& path : media.loaded) {
    // In "/m/2/17" the search from index 3 finds the slash at 4, giving thread 2 and record 17.
    const size_t slash = path.find('/', 3);
    const int t = std::stoi(path.substr(3, slash - 3));
    const int i = std::stoi(path.substr(slash + 1));
    // A thread's first expected number is 0, as the map creates it; a gap, repeat or swap breaks
    // the match.
    EXPECT_EQ(i, next[t]) << path;
    next[t] = i + 1;
  }
  EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(DispatchQueueMtTest, FirstUseFromSeveralThreadsBuildsOneQueue) {
  // An instance left by an earlier test would hide the race to create one.
  MainDispatchQueue::destroy();
  constexpr int kThreads = 6;
  // Sized up front so that each thread writes only its own element and needs no lock.
  std::vector<MainDispatchQueue*> seen(kThreads, nullptr);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      seen[size_t(t)] = MainDispatchQueue::instance();
      seen[size_t(t)]->post(DispatchEvent::make(DispatchEvent::kTogglePlay));
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  for (MainDispatchQueue* q : seen) EXPECT_EQ(q, seen[0]);
  // Nothing drains here, so the one queue must hold all six posts.
  EXPECT_EQ(seen[0]->pendingCount(), size_t(kThreads));
  MainDispatchQueue::destroy();
}

}  // namespace
}  // namespace korvane
