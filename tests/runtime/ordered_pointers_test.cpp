// The ordered pointer list: entries in the order they came, each once, through removals that
// leave holes and the compactions that close them.

#include "runtime/ordered_pointers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace korvane {
namespace {

struct Step {
  char op;  // '+' add, '-' remove
  int entry;
  bool changed;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<int> listed;
};

TEST(OrderedPointers, KeepsTheOrderOfAdditionThroughRemovalsAndCompactions) {
  const std::vector<Case> cases = {
      {"a second add is ignored", {{'+', 0, true}, {'+', 1, true}, {'+', 0, false}}, {0, 1}},
      {"an absent entry is not removed", {{'+', 0, true}, {'-', 1, false}}, {0}},
      {"removed from the front, the rest in order",
       {{'+', 0, true}, {'+', 1, true}, {'+', 2, true}, {'+', 3, true}, {'-', 0, true}},
       {1, 2, 3}},
      // Three holes in five entries close up; a later add goes after the kept ones.
      {"compacted, then added",
       {{'+', 0, true}, {'+', 1, true}, {'+', 2, true}, {'+', 3, true}, {'+', 4, true},
        {'-', 0, true}, {'-', 2, true}, {'-', 3, true}, {'+', 0, true}, {'-', 1, true}},
       {4, 0}},
      {"removed from the back, then added again",
       {{'+', 0, true}, {'+', 1, true}, {'-', 1, true}, {'+', 1, true}, {'-', 0, true}},
       {1}},
  };
  int pool[5] = {};
  for (const Case& c : cases) {
    OrderedPointers<int> list;
    for (const Step& s : c.steps) {
      const bool changed = s.op == '+' ? list.add(&pool[s.entry]) : list.remove(&pool[s.entry]);
      EXPECT_EQ(changed, s.changed) << c.name << ": " << s.op << s.entry;
    }
    std::vector<int> listed, walked;
    for (int* p : list.listed()) listed.push_back(int(p - pool));
    list.forEach([&](int* p) { walked.push_back(int(p - pool)); });
    EXPECT_EQ(listed, c.listed) << c.name;
    EXPECT_EQ(walked, c.listed) << c.name;
    EXPECT_EQ(list.size(), c.listed.size()) << c.name;
    for (int i = 0; i < 5; ++i) {
      const bool in = std::find(c.listed.begin(), c.listed.end(), i) != c.listed.end();
      EXPECT_EQ(list.contains(&pool[i]), in) << c.name << ": " << i;
    }
  }
}

}  // namespace
}  // namespace korvane
