#include "runtime/ordered_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvane::OrderedKeys;

std::string order(const OrderedKeys<std::string>& keys) {
  std::string text;
  for (const std::string& key : keys.keys()) text += key + " ";
  return text;
}

// Removals at the front, the middle and the end, read between them or not, enough of them that
// the list closes up by itself, leave the rest in the order they came; a removed key comes
// again at the end.
TEST(OrderedKeys, KeepsTheOrderTheKeysCameInThroughRemovals) {
  const std::vector<std::string> all = {"a", "b", "c", "d", "e", "f", "g", "h"};
  struct Case {
    std::vector<std::string> removed;
    bool readBetween;
    const char* left;
  } cases[] = {
      {{}, false, "a b c d e f g h "},
      {{"a"}, false, "b c d e f g h "},
      {{"d", "e"}, true, "a b c f g h "},
      {{"h", "g"}, false, "a b c d e f "},
      {{"a", "b", "c", "d", "e"}, false, "f g h "},  // more than half empty: closed up
      {{"b", "d", "f", "h", "a"}, true, "c e g "},
      {{"a", "b", "c", "d", "e", "f", "g", "h"}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    OrderedKeys<std::string> keys;
    for (const std::string& key : all) EXPECT_TRUE(keys.add(key));
    EXPECT_FALSE(keys.add("a"));
    for (const std::string& key : c.removed) {
      EXPECT_TRUE(keys.remove(key));
      if (c.readBetween) order(keys);
    }
    EXPECT_EQ(order(keys), c.left);
    EXPECT_EQ(keys.size(), all.size() - c.removed.size());
    EXPECT_EQ(keys.keys().size(), keys.size());
    for (const std::string& key : c.removed) {
      EXPECT_FALSE(keys.contains(key));
      EXPECT_FALSE(keys.remove(key));
    }
    if (c.removed.empty()) continue;
    EXPECT_TRUE(keys.add(c.removed.front()));
    EXPECT_EQ(order(keys), c.left + c.removed.front() + " ");
    // A key closed up to a new slot is still found there.
    EXPECT_TRUE(keys.remove(c.removed.front()));
    EXPECT_EQ(order(keys), c.left);
  }
}

}  // namespace
