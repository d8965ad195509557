// The real-time timer's schedule: absolute deadlines from the accumulated
// block time, computed with simulated time (no sleeping).

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/timers.h"

namespace korvane {
namespace {

TEST(CycleTimerTest, PeriodIsTheBlockDurationInWholeMilliseconds) {
  struct Case {
    uint32_t block;
    double rate;
    uint32_t period;
    bool sub1ms;
  };
  const Case cases[] = {{256, 44100, 5, false},
                        {32, 48000, 1, true},
                        {64, 44100, 1, false},
                        {4096, 44100, 92, false}};
  for (const Case& c : cases) {
    bool sub = false;
    EXPECT_EQ(SysTimer::periodForBlock(c.block, c.rate, sub), c.period) << c.block;
    EXPECT_EQ(sub, c.sub1ms) << c.block;
  }
}

// Ten minutes of wake-ups that come late by a random jitter (up to 3 ms) with
// an occasional 30 ms hiccup: the blocks run keep real time within one block.
TEST(CycleTimerTest, DeadlinesKeepRealTimeOverTenMinutes) {
  struct Case {
    uint32_t block;
    double rate;
  };
  const Case cases[] = {{256, 44100}, {32, 48000}, {64, 96000}, {4096, 44100}, {441, 44100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    const double blockDuration = double(c.block) / c.rate;
    std::mt19937 random(c.block);
    std::uniform_real_distribution<double> jitter(0.0, 0.003);
    CycleDeadlines deadlines;
    const double start = 500.0;
    deadlines.start(start, blockDuration);
    double now = start;
    double worst = 0.0;
    uint64_t wakes = 0;
    while (now - start < 600.0) {
      const double wake = deadlines.wakeTime();
      ASSERT_GE(wake, now);
      now = wake + jitter(random) + ((++wakes % 5000) == 0 ? 0.03 : 0.0);
      deadlines.due(now);
      // Real time elapsed against the block time of the blocks run.
      worst = std::max(worst, std::fabs((now - start) - deadlines.blockTime()));
    }
    EXPECT_EQ(deadlines.droppedBlocks(), 0u);
    // Between wake-ups the board is behind by the wake-up's lateness; once caught up the
    // accumulated block time is within one block of real time.
    EXPECT_LT(std::fabs((now - start) - deadlines.blockTime()), blockDuration);
    EXPECT_LT(worst, 0.03 + 0.003 + 2 * blockDuration);
  }
}

TEST(CycleTimerTest, WakeUpsAreAtLeastOneMillisecondApart) {
  CycleDeadlines deadlines;
  deadlines.start(0.0, 32.0 / 48000.0);  // 0.67 ms blocks
  double now = 0.0;
  double last = 0.0;
  for (int i = 0; i < 1000; ++i) {
    now = deadlines.wakeTime();
    if (i > 0) { EXPECT_GE(now - last, CycleDeadlines::kMinWakeInterval - 1e-12); }
    last = now;
    const uint32_t n = deadlines.due(now);
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 2u);
  }
}

TEST(CycleTimerTest, AStallLongerThanTheLagLimitDropsTheMissedBlocks) {
  CycleDeadlines deadlines;
  const double block = 256.0 / 44100.0;
  deadlines.start(0.0, block);
  EXPECT_EQ(deadlines.due(0.0), 0u);
  EXPECT_EQ(deadlines.due(block * 3.5), 3u);
  // Two seconds without a wake-up: the schedule restarts near now instead of a rush.
  const double late = 2.0;
  uint32_t burst = deadlines.due(late);
  EXPECT_LE(burst, CycleDeadlines::kMaxBurst);
  EXPECT_GT(deadlines.droppedBlocks(), 0u);
  while (deadlines.nextDeadline() <= late) burst = deadlines.due(late);
  EXPECT_GT(deadlines.nextDeadline(), late);
  EXPECT_LE(deadlines.nextDeadline() - late, block + 1e-9);
  // A burst never runs more than kMaxBurst blocks.
  EXPECT_LE(burst, CycleDeadlines::kMaxBurst);
}

}  // namespace
}  // namespace korvane
