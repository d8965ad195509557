#include "runtime/ranked_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using korvane::RankedKeys;

// Every key's place agrees with a plain list given the same insertions and removals: at the
// front, the back, the middle and past the end, over enough keys for a deep tree, and after the
// keys are put in a new order at once.
TEST(RankedKeys, PlacesFollowTheInsertionsAndRemovals) {
  RankedKeys<long> ranked;
  std::vector<long> plain;
  auto agree = [&] {
    ASSERT_EQ(ranked.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(ranked.placeOf(plain[i]), int64_t(i));
  };
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (long key = 0; key < 600; ++key) {
    // Front, back, past the end and anywhere in turn.
    const size_t place = key % 4 == 0   ? 0
                         : key % 4 == 1 ? plain.size()
                         : key % 4 == 2 ? plain.size() + 5
                                        : next() % (plain.size() + 1);
    ASSERT_TRUE(ranked.insert(key, place));
    plain.insert(plain.begin() + long(std::min(place, plain.size())), key);
  }
  agree();
  EXPECT_FALSE(ranked.insert(7, 0));
  EXPECT_EQ(ranked.placeOf(600), -1);
  for (int i = 0; i < 400; ++i) {
    const size_t at = i % 3 == 0 ? 0 : i % 3 == 1 ? plain.size() - 1 : next() % plain.size();
    ASSERT_TRUE(ranked.erase(plain[at]));
    EXPECT_FALSE(ranked.contains(plain[at]));
    plain.erase(plain.begin() + long(at));
  }
  agree();
  EXPECT_FALSE(ranked.erase(100000));
  std::reverse(plain.begin(), plain.end());
  ranked.assign(plain);
  agree();
  ranked.clear();
  EXPECT_EQ(ranked.size(), 0u);
  EXPECT_EQ(ranked.placeOf(plain.front()), -1);
}

}  // namespace
