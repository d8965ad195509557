#include "runtime/ordered_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvane::OrderedList;

std::string order(const OrderedList<int>& list, const int* base) {
  std::string text;
  list.forEach([&](int* item) { text += std::to_string(item - base) + " "; });
  return text;
}

// Removals at the front, the middle and the end, enough of them that the list closes up, leave
// the rest in the order they joined; a removed item joins again at the end.
TEST(OrderedList, KeepsTheJoiningOrderThroughRemovals) {
  int items[8] = {};
  struct Case {
    std::vector<int> removed;
    const char* left;
  } cases[] = {
      {{}, "0 1 2 3 4 5 6 7 "},
      {{0}, "1 2 3 4 5 6 7 "},
      {{3, 4}, "0 1 2 5 6 7 "},
      {{7, 6}, "0 1 2 3 4 5 "},
      {{0, 1, 2, 3, 4}, "5 6 7 "},  // more than half empty: closed up
      {{1, 3, 5, 7, 0}, "2 4 6 "},
      {{0, 1, 2, 3, 4, 5, 6, 7}, ""},
  };
  for (const Case& c : cases) {
    OrderedList<int> list;
    for (int& item : items) EXPECT_TRUE(list.add(&item));
    for (int at : c.removed) EXPECT_TRUE(list.remove(&items[at]));
    EXPECT_EQ(order(list, items), c.left);
    EXPECT_EQ(list.size(), 8 - c.removed.size());
    EXPECT_EQ(list.items().size(), list.size());
    for (int at : c.removed) {
      EXPECT_FALSE(list.contains(&items[at]));
      EXPECT_FALSE(list.remove(&items[at]));
    }
    if (c.removed.empty()) continue;
    EXPECT_TRUE(list.add(&items[c.removed.front()]));
    EXPECT_EQ(order(list, items), c.left + std::to_string(c.removed.front()) + " ");
  }
}

TEST(OrderedList, TakesAnItemOnceAndNoNull) {
  int a = 0, b = 0;
  OrderedList<int> list;
  EXPECT_TRUE(list.add(&a));
  EXPECT_FALSE(list.add(&a));
  EXPECT_FALSE(list.add(nullptr));
  EXPECT_TRUE(list.add(&b));
  EXPECT_EQ(list.items(), (std::vector<int*>{&a, &b}));
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.add(&b));
  EXPECT_EQ(list.items(), (std::vector<int*>{&b}));
}

}  // namespace
