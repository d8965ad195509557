/*
 * Requests blocks across a wide span of sizes, fills them and gives them back, checking alignment,
 * overlap and whether each address lies in the arena. What is expected of the arena hangs on
 * hugePageArenaActive(): where it is off, the heap must serve the same requests just as well.
 * Blocks go back through hugePageFree with the alignment they were requested with.
 */
#include "platform/huge_page_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

struct Taken {
  uintptr_t at;
  size_t bytes;
};

// No two live blocks overlap; each is 64-byte aligned.
void expectDisjointAndAligned(std::vector<Taken> blocks) {
  // After sorting by address, comparing neighbours is enough: if each block starts at or after the
  // end of the one before, no pair can overlap.
  std::sort(blocks.begin(), blocks.end(),
            [](const Taken& a, const Taken& b) { return a.at < b.at; });
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].at % 64, 0u) << blocks[i].bytes << " bytes";
    if (i > 0) EXPECT_GE(blocks[i].at, blocks[i - 1].at + blocks[i - 1].bytes);
  }
}

TEST(PlatformHugePageArena, BlocksOfEverySizeAreAlignedDisjointAndWritableWhole) {
  std::vector<Taken> blocks;
  for (size_t bytes : {size_t{0}, size_t{1}, size_t{8}, size_t{63}, size_t{64}, size_t{65},
                       size_t{1700}, size_t{4096}, size_t{4097}, size_t{5121}, size_t{200000},
                       size_t{1} << 20, (size_t{1} << 20) + 1, size_t{3} << 20}) {
    for (int copy = 0; copy < 3; ++copy) {
      void* block = platform::hugePageAlloc(bytes, 64);
      ASSERT_NE(block, nullptr) << bytes;
      std::memset(block, 0xA5, bytes);
      // A zero-byte request counts as one byte here, so two such blocks that share an address fail
      // the overlap check.
      blocks.push_back({reinterpret_cast<uintptr_t>(block), std::max<size_t>(bytes, 1)});
      // Up to 1 MB from the arena (where it is active), larger ones from the heap.
      EXPECT_EQ(platform::inHugePageArena(block),
                platform::hugePageArenaActive() && bytes <= (size_t{1} << 20))
          << bytes;
    }
  }
  expectDisjointAndAligned(blocks);
  for (const Taken& t : blocks) platform::hugePageFree(reinterpret_cast<void*>(t.at), 64);
}

TEST(PlatformHugePageArena, AFreedBlockServesTheNextRequestOfItsSizeClass) {
  if (!platform::hugePageArenaActive()) GTEST_SKIP() << "sanitizer build: the heap serves";
  void* first = platform::hugePageAlloc(1700, 64);
  platform::hugePageFree(first, 64);
  // 1700 and 1720 both round up to 27 * 64 = 1728.
  void* again = platform::hugePageAlloc(1720, 64);  // the same 1728-byte class
  EXPECT_EQ(again, first);
  void* other = platform::hugePageAlloc(3000, 64);  // another class: another block
  EXPECT_NE(other, first);
  platform::hugePageFree(again, 64);
  platform::hugePageFree(other, 64);
}

TEST(PlatformHugePageArena, StricterAlignmentsComeFromTheHeapAndAreHonoured) {
  // 300 bytes is well under the arena's size limit, so only the 4096-byte alignment sends this
  // request to the heap.
  void* block = platform::hugePageAlloc(300, 4096);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 0u);
  EXPECT_FALSE(platform::inHugePageArena(block));
  platform::hugePageFree(block, 4096);
  EXPECT_FALSE(platform::inHugePageArena(nullptr));
  platform::hugePageFree(nullptr, 64);
}

}  // namespace
