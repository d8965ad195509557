/*
 * Checks the selectable time base, the processor clock, the IntervalTicker and the wall clock
 * functions. Most ticker tests pass invented times to the methods ending in At, which keeps them
 * independent of real time. The time base method and the processor clock are process-wide, so
 * tests that change them hold a TimeBaseRestorer to leave later tests the earlier state.
 */
#include "runtime/timebase.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/test_env.h"

using korvane::IntervalTicker;
using namespace std::chrono_literals;

namespace {

// Restores the process-wide time base after a test changes it.
struct TimeBaseRestorer {
  // Both members read the current state when the object is created, so it has to be declared
  // before a test makes its first change.
  int method = korvane::timeBaseMethod();
  korvane::ProcessorClock clock = korvane::processorClock();
  ~TimeBaseRestorer() {
    korvane::setTimeBaseMethod(method);
    korvane::setProcessorClock(clock);
  }
};

}  // namespace

TEST(TimeBase, SelectionLogsTheMethodAndMapsUnknownValuesToZero) {
  TimeBaseRestorer restore;
  struct Case {
    uint32_t value;
    int method;
    const char* line;
  } cases[] = {
      {0, 0, "I:0x"},
      {1, 1, "I:0x"},
      {2, 2, "I:0x"},
      {7, 0, "E:0x"},
  };
  // Entries 0 to 2 match the method numbers; entry 3 is for an unknown value and repeats the
  // number that was passed, here 7.
  const char* texts[] = {"TIMER METHOD: QueryPerformanceCounter()\n", "TIMER METHOD: rdtsc\n",
                         "TIMER METHOD: timeGetTime()\n", "TIMER METHOD Unknown !! 7\n"};
  for (const Case& c : cases) {
    testenv::CapturedLog log;
    EXPECT_EQ(korvane::selectTimeBaseMethod(c.value), c.method);
    EXPECT_EQ(korvane::timeBaseMethod(), c.method);
    const std::string text = log.text();
    const std::string want = texts[c.value == 7 ? 3 : c.value];
    EXPECT_EQ(text.substr(0, 4), c.line) << text;
    // True when the log ends with the wanted text: the distance from its last occurrence to the
    // end equals its length.
    EXPECT_EQ(text.size() - text.rfind(want), want.size()) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
  }
}

TEST(TimeBase, EachMethodMeasuresElapsedSeconds) {
  TimeBaseRestorer restore;
  // With no speed given, the clock is measured. Method 1 depends on it and is skipped below when a
  // tick has no length.
  korvane::setProcessorClock(korvane::calibrateProcessorClock(std::nullopt, 0.05));
  for (int method : {0, 1, 2}) {
    if (method == 1 && korvane::processorClock().secondsPerTick == 0) continue;  // no counter
    korvane::setTimeBaseMethod(method);
    double a = 0, b = 0;
    korvane::getTimeSeconds(a);
    std::this_thread::sleep_for(30ms);
    korvane::getTimeSeconds(b);
    EXPECT_GE(b - a, 0.025) << method;
    // Wide enough for a slow machine, yet a result in milliseconds, about 30, would fail.
    EXPECT_LT(b - a, 2.0) << method;
  }
}

TEST(TimeBase, UnknownStoredMethodLeavesTheOutputUntouched) {
  TimeBaseRestorer restore;
  // setTimeBaseMethod keeps an unknown value, where selectTimeBaseMethod turns it into 0.
  korvane::setTimeBaseMethod(5);
  double seconds = -123.5;
  korvane::getTimeSeconds(seconds);
  EXPECT_EQ(seconds, -123.5);
  // A ticker then sees a clock that stands still.
  IntervalTicker ticker(1000.0, 0.0);
  EXPECT_FALSE(ticker.isDue());
}

TEST(ProcessorClock, MachineSpeedIsUsedUnlessMissingOrZero) {
  const korvane::ProcessorClock given = korvane::calibrateProcessorClock(2400, 0.01);
  EXPECT_EQ(given.speedMHz, 2400.0);
  // At 2400 MHz one tick lasts 1e-6 / 2400 s, about 0.42 ns.
  EXPECT_DOUBLE_EQ(given.secondsPerTick, 1e-6 / 2400.0);
#if defined(__x86_64__) || defined(__i386__)
  // An absent speed and a speed of 0 both lead to a measurement. Its value depends on the machine,
  // so the bounds are loose and the last check only ties the two fields together.
  for (std::optional<int32_t> missing : {std::optional<int32_t>(), std::optional<int32_t>(0)}) {
    const korvane::ProcessorClock measured = korvane::calibrateProcessorClock(missing, 0.02);
    EXPECT_GT(measured.speedMHz, 10.0);
    EXPECT_LT(measured.speedMHz, 100000.0);
    EXPECT_DOUBLE_EQ(measured.secondsPerTick, 1e-6 / measured.speedMHz);
  }
#endif
}

TEST(IntervalTicker, StallFiresOnceThenNeedsAFullPeriod) {
  // Rate 10 means a period of 0.1 s. The firing at 5.0 clears what was gathered, so 5.099 is just
  // short and 5.101 is due.
  IntervalTicker t(10.0, 0.0);
  EXPECT_TRUE(t.isDueAt(5.0));  // five seconds late: one firing, no catching up
  EXPECT_FALSE(t.isDueAt(5.05));
  EXPECT_FALSE(t.isDueAt(5.099));
  EXPECT_TRUE(t.isDueAt(5.101));
  EXPECT_FALSE(t.isDueAt(5.11));
}

TEST(IntervalTicker, RemainderIsDroppedAtEachFiring) {
  IntervalTicker t(10.0, 0.0);
  EXPECT_FALSE(t.isDueAt(0.08));
  EXPECT_TRUE(t.isDueAt(0.15));   // 0.15 gathered, 0.05 of it dropped
  // Had the 0.05 been kept, this call would have 0.14 gathered and fire.
  EXPECT_FALSE(t.isDueAt(0.24));  // 0.09 since
  EXPECT_TRUE(t.isDueAt(0.26));
}

TEST(IntervalTicker, ClockGoingBackwardsAddsNothing) {
  IntervalTicker t(10.0, 100.0);
  EXPECT_FALSE(t.isDueAt(100.09));
  EXPECT_FALSE(t.isDueAt(50.0));
  EXPECT_EQ(t.delta, 0.0);
  // The last time stays at its highest value, so the next step is measured from there: 100.2 adds
  // 0.11 and not 50.2.
  EXPECT_EQ(t.lastTime, 100.09);
  EXPECT_TRUE(t.isDueAt(100.2));
}

TEST(IntervalTicker, ElapsedGathersUntilTheFiring) {
  IntervalTicker t(10.0, 100.0);
  double elapsed = 0;
  EXPECT_FALSE(t.isDueElapsedAt(100.06, elapsed));
  EXPECT_NEAR(elapsed, 0.06, 1e-9);
  EXPECT_TRUE(t.isDueElapsedAt(100.11, elapsed));
  // The sum since the last firing, not the last step alone: 0.06 + 0.05 = 0.11.
  EXPECT_NEAR(elapsed, 0.11, 1e-9);
  EXPECT_EQ(t.accumulated, 0.0);
  // A stall counts as one period.
  EXPECT_TRUE(t.isDueElapsedAt(130.0, elapsed));
  // 29.89 s have passed since the last firing, but only the period is reported.
  EXPECT_NEAR(elapsed, 0.1, 1e-9);
}

TEST(IntervalTicker, RateChangesAndRestart) {
  IntervalTicker t(10.0, 0.0);
  EXPECT_FALSE(t.setRate(0));
  EXPECT_FALSE(t.setRate(-1));
  // The refused rates left the period as it was.
  EXPECT_DOUBLE_EQ(t.period, 0.1);
  EXPECT_TRUE(t.setRate(4.0));
  EXPECT_DOUBLE_EQ(t.period, 0.25);
  EXPECT_DOUBLE_EQ(t.rate(), 4.0);
  EXPECT_FALSE(t.isDueAt(0.2));
  t.restartAt(0.2);  // the gathered 0.2 s is dropped
  // Counted from the restart at 0.2, the period of 0.25 s ends at 0.45: 0.3 is early and 0.46 is
  // due.
  EXPECT_FALSE(t.isDueAt(0.3));
  EXPECT_TRUE(t.isDueAt(0.46));

  // The constructor takes the rate 0 that setRate refuses; such a ticker is not due even after a
  // million seconds.
  IntervalTicker never(0.0, 0.0);
  EXPECT_FALSE(never.isDueAt(1e6));
}

TEST(IntervalTicker, FollowsTheTimeBase) {
  // At rate 100 the period is 10 ms, shorter than the sleep that follows.
  IntervalTicker t(100.0);
  std::this_thread::sleep_for(15ms);
  EXPECT_TRUE(t.isDue());
  EXPECT_FALSE(t.isDue());
  t.restart();
  EXPECT_FALSE(t.isDue());
}

TEST(WallClock, LocalSecondsCarryTheZoneOffsetAndMillisecondsTheEpoch) {
  const char* old = getenv("TZ");
  // Copied, because the setenv below may invalidate the text that getenv points to.
  const std::string saved = old ? old : "";
  // A POSIX zone gives the hours to add to local time to reach UTC, so places east of it carry a
  // minus sign.
  setenv("TZ", "XYZ-2", 1);  // two hours east of UTC, no daylight saving
  tzset();
  const int64_t local = korvane::localTimeSeconds();
  const int64_t utc = int64_t(std::time(nullptr));
  // old is only tested for null here; its text is taken from the copy. A variable that was unset
  // before is removed again.
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  // Two hours are 7200 s; the tolerance covers the moment between the two readings.
  EXPECT_NEAR(double(local - utc), 7200.0, 2.0);

  const int64_t ms = korvane::epochMilliseconds();
  const int64_t want = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  EXPECT_NEAR(double(ms - want), 0.0, 1000.0);
}
