/*
 * Checks the two pure mappings of thread levels, from a 0 to 100 priority to a level and from a
 * level to a nice value, without touching any thread.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>

using platform::ThreadLevel;

TEST(PlatformThreadLevel, PriorityScaleMapsToFiveLevels) {
  // Each pair holds the first and last priority of a 20-step band. Anything outside 0 to 100 falls
  // back to Normal.
  struct Case {
    int32_t priority;
    ThreadLevel level;
  } cases[] = {
      {0, ThreadLevel::Lowest},         {20, ThreadLevel::Lowest},
      {21, ThreadLevel::BelowNormal},   {40, ThreadLevel::BelowNormal},
      {41, ThreadLevel::Normal},        {60, ThreadLevel::Normal},
      {61, ThreadLevel::AboveNormal},   {80, ThreadLevel::AboveNormal},
      {81, ThreadLevel::Highest},       {100, ThreadLevel::Highest},
      {101, ThreadLevel::Normal},       {-1, ThreadLevel::Normal},
      {INT32_MIN, ThreadLevel::Normal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::threadLevelForPriority(c.priority), c.level) << c.priority;
  }
}

TEST(PlatformThreadLevel, LevelsAreOrderedNiceValuesAroundZero) {
  EXPECT_EQ(platform::niceValueForLevel(ThreadLevel::Normal), 0);
  const ThreadLevel order[] = {ThreadLevel::Lowest, ThreadLevel::BelowNormal, ThreadLevel::Normal,
                               ThreadLevel::AboveNormal, ThreadLevel::Highest};
  // A lower nice value means more CPU time, so values must strictly fall from Lowest to Highest.
  for (int i = 1; i < 5; ++i) {
    EXPECT_LT(platform::niceValueForLevel(order[i]), platform::niceValueForLevel(order[i - 1]));
  }
  for (ThreadLevel l : order) {
    // Linux accepts nice values from -20 to 19.
    EXPECT_GE(platform::niceValueForLevel(l), -20);
    EXPECT_LE(platform::niceValueForLevel(l), 19);
  }
}
