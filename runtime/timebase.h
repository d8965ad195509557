#pragma once
// The program's time base for measuring elapsed time, the processor clock
// calibration behind its time-stamp method, the interval ticker of idle loops,
// and two wall-clock functions.
//
// getTimeSeconds has no common epoch between methods: use differences only.
// It takes no lock, allocates nothing and makes no system call beyond the
// clock read, so processing threads may call it every cycle.

#include <cstdint>
#include <optional>

namespace korvane {

// Time-base methods ("Application.timerMethod").
inline constexpr int timerMethodPerformanceCounter = 0;  // monotonic high-resolution clock
inline constexpr int timerMethodTimeStampCounter = 1;    // processor ticks, calibrated
inline constexpr int timerMethodMillisecondClock = 2;    // monotonic millisecond clock

// Stores a method as it is (start-up, tests); any value other than 0, 1, 2
// makes getTimeSeconds write nothing.
void setTimeBaseMethod(int method);
int timeBaseMethod();

// Start-up selection: stores the method and writes "TIMER METHOD: ..." for
// it; any other value writes "TIMER METHOD Unknown !! <value>" as an error
// line and selects 0. Gives the method in force.
int selectTimeBaseMethod(uint32_t method);

// Writes the current time in seconds by the selected method.
void getTimeSeconds(double& seconds);

// The same, as a value.
inline double nowSeconds() {
  double t = 0.0;
  getTimeSeconds(t);
  return t;
}

// ---- processor clock ----------------------------------------------------------------

struct ProcessorClock {
  double speedMHz = 0;        // 0 when unknown
  double secondsPerTick = 0;  // of the time-stamp counter; 0 when unknown
};

// Counts time-stamp ticks over a window of the monotonic clock; MHz, or 0
// where the processor has no counter.
double measureTimeStampMHz(double windowSeconds);

// The speed is machineMHz when it is given and non-zero, else measured over
// windowSeconds; seconds per tick = 1e-6 / speed.
ProcessorClock calibrateProcessorClock(std::optional<int32_t> machineMHz,
                                       double windowSeconds = 1.0);

// Process-wide calibration: the machine's processor speed value, else a
// one-second measurement. With the time-stamp method in force the tick length
// always comes from a measurement of the counter itself, since the machine's
// speed value is the processor's current clock rather than the counter's rate.
void calibrateProcessorClock();
void setProcessorClock(const ProcessorClock& clock);
ProcessorClock processorClock();

// ---- interval ticker --------------------------------------------------------------

// A fixed-rate firing test for idle loops. A stall fires at most once (no
// catching up) and the remainder after a firing is dropped. One owner thread
// at a time; no lock. The ...At forms take the time instead of reading the
// time base.
struct IntervalTicker {
  double period;       // seconds between firings
  double lastTime;     // time base at the previous test
  double accumulated;  // seconds gathered since the last firing
  double delta;        // clamped step of the last test
  double now;          // time read by the last test

  // A rate that is not positive never fires.
  explicit IntervalTicker(double rate);
  IntervalTicker(double rate, double startTime);

  // False (period unchanged) unless rate > 0.
  bool setRate(double rate);
  double rate() const { return 1.0 / period; }

  void restart();
  void restartAt(double time);

  bool isDue();
  bool isDueAt(double time);
  // elapsed: seconds since the last firing including this step.
  bool isDueElapsed(double& elapsed);
  bool isDueElapsedAt(double time, double& elapsed);

 private:
  void step();
};

// ---- wall clock ---------------------------------------------------------------------

// Local wall-clock seconds since 1970-01-01 00:00 local time; -1 on failure.
int64_t localTimeSeconds();
// Milliseconds since 1970-01-01 00:00 UTC.
int64_t epochMilliseconds();

}  // namespace korvane
