/*
 * Drives a singleton base class through small service types that count their builds, ask for
 * themselves while being built, reach each other, throw, or get deleted by hand. Instances and
 * static counters belong to the type, not to a test, so they outlive a test body and each test
 * destroys what it created. The expected counts depend on that clean-up and on the order of calls
 * within a test.
 */
#include "runtime/singleton.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Plain : korvane::Singleton<Plain> {
  static inline int constructed = 0;
  static inline int destructed = 0;
  Plain() { ++constructed; }
  ~Plain() override { ++destructed; }
};

// Asks for itself while being built.
struct SelfAsking : korvane::Singleton<SelfAsking> {
  // Both start values are the opposite of what the test expects, so the checks pass only if the
  // constructor really overwrote them.
  static inline SelfAsking* seenInside = reinterpret_cast<SelfAsking*>(1);
  static inline bool existsInside = true;
  SelfAsking() {
    seenInside = SelfAsking::instance();
    existsInside = SelfAsking::exists();
  }
};

// Two services whose constructors reach each other.
struct Second;
struct First : korvane::Singleton<First> {
  Second* second;
  First();
};
struct Second : korvane::Singleton<Second> {
  First* firstSeen;
  Second() : firstSeen(First::instance()) {}
};
// Defined after Second because calling Second::instance() needs the complete type.
First::First() : second(Second::instance()) {}

struct Throwing : korvane::Singleton<Throwing> {
  static inline bool fail = true;
  Throwing() {
    if (fail) throw std::runtime_error("not now");
  }
};

struct SelfDeleting : korvane::Singleton<SelfDeleting> {
  static inline int destructed = 0;
  ~SelfDeleting() override { ++destructed; }
};

}  // namespace

TEST(Singleton, BuildsOnFirstUseAndRebuildsAfterDestroy) {
  Plain::destroy();  // never created: nothing happens
  EXPECT_EQ(Plain::destructed, 0);
  EXPECT_FALSE(Plain::exists());

  Plain* first = Plain::instance();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(Plain::exists());
  EXPECT_EQ(Plain::instance(), first);
  EXPECT_EQ(Plain::constructed, 1);

  Plain::destroy();
  EXPECT_FALSE(Plain::exists());
  EXPECT_EQ(Plain::destructed, 1);
  Plain::destroy();
  EXPECT_EQ(Plain::destructed, 1);

  Plain* second = Plain::instance();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Plain::constructed, 2);
  EXPECT_TRUE(Plain::exists());
  Plain::destroy();
}

TEST(Singleton, AccessorCalledDuringConstructionGivesNull) {
  SelfAsking* made = SelfAsking::instance();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(SelfAsking::seenInside, nullptr);
  EXPECT_FALSE(SelfAsking::existsInside);
  EXPECT_EQ(SelfAsking::instance(), made);
  SelfAsking::destroy();

  // Through another service's constructor on the same thread.
  First* first = First::instance();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->second, nullptr);
  // First's constructor builds Second, whose constructor asks for the unfinished First and gets
  // null. That null stays in firstSeen even after First is complete.
  EXPECT_EQ(first->second->firstSeen, nullptr);
  EXPECT_EQ(Second::instance(), first->second);
  First::destroy();
  Second::destroy();
}

TEST(Singleton, FailedConstructionCanBeRetried) {
  EXPECT_THROW(Throwing::instance(), std::runtime_error);
  EXPECT_FALSE(Throwing::exists());
  Throwing::fail = false;
  EXPECT_NE(Throwing::instance(), nullptr);
  EXPECT_TRUE(Throwing::exists());
  Throwing::destroy();
}

TEST(Singleton, ReleaseForgetsWithoutDeleting) {
  SelfDeleting* made = SelfDeleting::instance();
  EXPECT_EQ(SelfDeleting::release(), made);
  EXPECT_FALSE(SelfDeleting::exists());
  EXPECT_EQ(SelfDeleting::destructed, 0);
  SelfDeleting* fresh = SelfDeleting::instance();
  EXPECT_NE(fresh, nullptr);
  // release() handed this object to the caller, so it is deleted here. The final count of 2 also
  // needs destroy() to find the fresh instance afterwards.
  delete made;
  SelfDeleting::destroy();
  EXPECT_EQ(SelfDeleting::destructed, 2);
}
