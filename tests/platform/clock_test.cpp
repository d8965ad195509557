/*
 * Sleeps for a known time and checks that both platform clocks advance by a matching amount.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(PlatformClock, MillisecondClockAdvancesWithTheMonotonicClock) {
  const uint32_t a = platform::millisecondClock();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const uint32_t b = platform::millisecondClock();
  // Unsigned difference stays right across the 2^32 wrap.
  EXPECT_GE(uint32_t(b - a), 15u);
  EXPECT_LT(uint32_t(b - a), 2000u);
}

TEST(PlatformClock, HighResolutionCounterIsInNanoseconds) {
  EXPECT_EQ(platform::highResolutionFrequency(), 1000000000);
  const int64_t a = platform::highResolutionCounter();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // 4000000 ns is 4 ms, 1 ms under the sleep; a counter in microseconds would advance only about
  // 5000.
  EXPECT_GE(platform::highResolutionCounter() - a, 4000000);
}
