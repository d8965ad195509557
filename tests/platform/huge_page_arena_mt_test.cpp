#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/huge_page_arena.h"

// Threads that make and give back blocks at once never get a block another holds: each fills
// its blocks with its own byte and finds them unchanged before giving them back.
TEST(PlatformHugePageArenaThreads, ConcurrentBlocksNeverOverlap) {
  constexpr int kThreads = 4, kRounds = 300, kHeld = 40;
  std::vector<std::thread> threads;
  std::vector<int> damaged(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &damaged] {
      const auto mark = static_cast<unsigned char>(0x10 + t);
      for (int round = 0; round < kRounds; ++round) {
        std::vector<std::pair<unsigned char*, size_t>> held;
        for (int k = 0; k < kHeld; ++k) {
          const size_t bytes = 64 + size_t((round * 131 + k * 977) % 6000);
          auto* block = static_cast<unsigned char*>(platform::hugePageAlloc(bytes, 64));
          ASSERT_NE(block, nullptr);
          std::memset(block, mark, bytes);
          held.emplace_back(block, bytes);
        }
        for (auto& [block, bytes] : held) {
          for (size_t i = 0; i < bytes; ++i)
            if (block[i] != mark) {
              ++damaged[t];
              break;
            }
          platform::hugePageFree(block, 64);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(damaged[t], 0) << "thread " << t;
}
