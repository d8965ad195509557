#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <unordered_set>
#include <vector>

#include "runtime/random.h"

// Concurrent draws each take one whole output: together the threads get
// every value of the reference sequence exactly once, however they
// interleave around the state regenerations.
TEST(RandomThreads, ConcurrentDrawsShareOneSequence) {
  constexpr int kThreads = 4;
  constexpr int kDraws = 20000;
  korvane::seedRandom(20240601u);
  std::vector<std::vector<uint32_t>> drawn(kThreads);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      drawn[size_t(t)].reserve(kDraws);
      while (!go.load(std::memory_order_acquire)) {
      }
      for (int i = 0; i < kDraws; ++i) drawn[size_t(t)].push_back(korvane::randomUInt32());
    });
  }
  go.store(true, std::memory_order_release);
  for (auto& th : threads) th.join();

  std::vector<uint32_t> all;
  for (const auto& d : drawn) all.insert(all.end(), d.begin(), d.end());
  std::mt19937 reference(20240601u);
  std::vector<uint32_t> want(all.size());
  for (auto& v : want) v = reference();
  std::sort(all.begin(), all.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(all, want);

  // Each thread saw its values in sequence order.
  std::mt19937 again(20240601u);
  std::vector<uint32_t> order(want.size());
  for (auto& v : order) v = again();
  for (const auto& d : drawn) {
    size_t pos = 0;
    for (uint32_t v : d) {
      const auto it = std::find(order.begin() + std::ptrdiff_t(pos), order.end(), v);
      ASSERT_NE(it, order.end());
      pos = size_t(it - order.begin()) + 1;
    }
  }
}

// Reseeding while another thread draws never exposes a half-built state:
// every drawn value lies within the first outputs of one of the seeds used.
TEST(RandomThreads, SeedingIsIndivisibleFromDraws) {
  constexpr int kDraws = 50000;
  korvane::seedRandom(0);
  std::atomic<bool> done{false};
  std::vector<uint32_t> drawn;
  drawn.reserve(kDraws);
  std::thread drawer([&] {
    for (int i = 0; i < kDraws; ++i) drawn.push_back(korvane::randomUInt32());
    done.store(true, std::memory_order_release);
  });
  for (uint32_t i = 0; !done.load(std::memory_order_acquire); ++i) korvane::seedRandom(i % 3);
  drawer.join();

  // No more than kDraws draws follow any seeding.
  std::unordered_set<uint32_t> reachable;
  for (uint32_t seed = 0; seed < 3; ++seed) {
    std::mt19937 reference(seed);
    for (int i = 0; i < kDraws; ++i) reachable.insert(reference());
  }
  for (uint32_t v : drawn) ASSERT_TRUE(reachable.count(v)) << v;
}
