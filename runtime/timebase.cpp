/*
 * Turns one of three clocks into seconds, chosen by a process-wide method, and builds a rate
 * limiter and wall-clock readings beside it. Method and calibration sit in atomics, so
 * getTimeSeconds reads them from any thread without a lock. The time-stamp method depends on
 * calibration: until setProcessorClock has stored a tick length, it reports 0 seconds. An
 * IntervalTicker feeds each time it reads or is given through step, which turns it into a bounded
 * delta that the due tests accumulate.
 */
#include "runtime/timebase.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <limits>
#include <thread>

#include "platform/clock.h"
#include "platform/settings_store.h"
#include "runtime/log.h"

namespace korvane {

namespace {

std::atomic<int> method{timerMethodPerformanceCounter};
std::atomic<double> speedMHz{0.0};
std::atomic<double> secondsPerTick{0.0};

double counterFrequency() {
  static const double frequency = double(platform::highResolutionFrequency());
  return frequency;
}

// One MHz is a million ticks a second, so 2500 MHz gives 1e-6 / 2500 = 4e-10 seconds per tick. An
// unknown speed of 0 gives 0 instead of a division by zero.
double ticksToSeconds(double speed) { return speed > 0 ? 1e-6 / speed : 0.0; }

}  // namespace

void setTimeBaseMethod(int m) { method.store(m, std::memory_order_relaxed); }
int timeBaseMethod() { return method.load(std::memory_order_relaxed); }

int selectTimeBaseMethod(uint32_t m) {
  switch (m) {
    case timerMethodPerformanceCounter:
      logInfo("TIMER METHOD: QueryPerformanceCounter()");
      break;
    case timerMethodTimeStampCounter:
      logInfo("TIMER METHOD: rdtsc");
      break;
    case timerMethodMillisecondClock:
      logInfo("TIMER METHOD: timeGetTime()");
      break;
    default:
      logErrorf("TIMER METHOD Unknown !! %u", unsigned(m));
      m = timerMethodPerformanceCounter;
      break;
  }
  setTimeBaseMethod(int(m));
  return int(m);
}

void getTimeSeconds(double& seconds) {
  switch (method.load(std::memory_order_relaxed)) {
    case timerMethodPerformanceCounter:
      seconds = double(platform::highResolutionCounter()) / counterFrequency();
      break;
    case timerMethodTimeStampCounter:
      seconds =
          double(platform::timeStampCounter()) * secondsPerTick.load(std::memory_order_relaxed);
      break;
    case timerMethodMillisecondClock:
      seconds = double(platform::millisecondClock()) * 0.001;
      break;
    default:
      break;
  }
}

// ---- processor clock ----------------------------------------------------------------

double measureTimeStampMHz(double windowSeconds) {
  const int64_t frequency = platform::highResolutionFrequency();
  if (frequency <= 0 || windowSeconds <= 0) return 0;
  const int64_t start = platform::highResolutionCounter();
  const int64_t target = start + int64_t(windowSeconds * double(frequency));
  const uint64_t ticks0 = platform::timeStampCounter();
  // Sleeping covers 90% of the window and the loop below spins through the rest. Waking late does
  // no harm, because the result is divided by the time that really passed: 250,000,000 ticks in
  // 0.1 s give 2500 MHz.
  std::this_thread::sleep_for(std::chrono::duration<double>(windowSeconds * 0.9));
  int64_t end = platform::highResolutionCounter();
  while (end <= target) end = platform::highResolutionCounter();
  const uint64_t ticks1 = platform::timeStampCounter();
  const double elapsed = double(end - start) / double(frequency);
  return double(ticks1 - ticks0) / elapsed * 1e-6;
}

ProcessorClock calibrateProcessorClock(std::optional<int32_t> machineMHz, double windowSeconds) {
  ProcessorClock clock;
  clock.speedMHz =
      (machineMHz && *machineMHz > 0) ? double(*machineMHz) : measureTimeStampMHz(windowSeconds);
  clock.secondsPerTick = ticksToSeconds(clock.speedMHz);
  return clock;
}

void calibrateProcessorClock() {
  std::optional<int32_t> machineMHz;
  const auto value =
      platform::readMachineValue("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "~MHz");
  if (value && value->type == platform::SettingValue::Type::Int) machineMHz = value->number;
  ProcessorClock clock = calibrateProcessorClock(machineMHz);
  // Without a usable machine value, the call above has already measured the counter, so only a
  // tick length derived from that value is replaced. The reported speedMHz stays as it was.
  if (timeBaseMethod() == timerMethodTimeStampCounter && machineMHz && *machineMHz > 0) {
    clock.secondsPerTick = ticksToSeconds(measureTimeStampMHz(0.1));
  }
  setProcessorClock(clock);
}

void setProcessorClock(const ProcessorClock& clock) {
  speedMHz.store(clock.speedMHz, std::memory_order_relaxed);
  secondsPerTick.store(clock.secondsPerTick, std::memory_order_relaxed);
}

ProcessorClock processorClock() {
  return {speedMHz.load(std::memory_order_relaxed), secondsPerTick.load(std::memory_order_relaxed)};
}

// ---- interval ticker --------------------------------------------------------------

IntervalTicker::IntervalTicker(double rate)
    : period(rate > 0 ? 1.0 / rate : std::numeric_limits<double>::infinity()),
      lastTime(0),
      accumulated(0),
      delta(0),
      now(0) {
  getTimeSeconds(lastTime);
}

IntervalTicker::IntervalTicker(double rate, double startTime) : IntervalTicker(rate) {
  lastTime = startTime;
}

bool IntervalTicker::setRate(double rate) {
  // Written as a negation so that NaN is refused too.
  if (!(rate > 0)) return false;
  period = 1.0 / rate;
  return true;
}

void IntervalTicker::restart() {
  getTimeSeconds(now);
  restartAt(now);
}

void IntervalTicker::restartAt(double time) {
  lastTime = time;
  accumulated = 0;
}

// Callers set now first. Since lastTime moves to now before the clamp, the excess of a long gap is
// lost: with a period of 0.25, a gap of 5 s adds only 0.25.
void IntervalTicker::step() {
  if (now < lastTime) now = lastTime;  // the clock never runs backwards here
  delta = now - lastTime;
  lastTime = now;
  if (delta > period) delta = period;  // a stall fires once, no catching up
}

bool IntervalTicker::isDue() {
  getTimeSeconds(now);
  return isDueAt(now);
}

// At rate 4 (period 0.25) from time 0, tests every 0.1 s fire at 0.3 and next at 0.6, not 0.5,
// because accumulated restarts from 0.
bool IntervalTicker::isDueAt(double time) {
  now = time;
  step();
  accumulated += delta;
  if (accumulated >= period) {
    accumulated = 0;
    return true;
  }
  return false;
}

bool IntervalTicker::isDueElapsed(double& elapsed) {
  getTimeSeconds(now);
  return isDueElapsedAt(now, elapsed);
}

bool IntervalTicker::isDueElapsedAt(double time, double& elapsed) {
  now = time;
  step();
  // Written whether or not the test fires, and built from the clamped delta, so a stall is not
  // reported at its full length.
  elapsed = accumulated + delta;
  if (elapsed >= period) {
    accumulated = 0;
    return true;
  }
  accumulated = elapsed;
  return false;
}

// ---- wall clock ---------------------------------------------------------------------

int64_t localTimeSeconds() {
  std::tm reference{};
  reference.tm_year = 70;
  reference.tm_mon = 0;
  // The 5th keeps the converted time positive in zones east of UTC, clear of the -1 that marks
  // failure; the 345600 added below is those four days. At UTC+1 converted is 342000, so a current
  // time of 1000000 gives 1003600.
  reference.tm_mday = 5;
  reference.tm_isdst = -1;
  const std::time_t converted = std::mktime(&reference);
  const std::time_t current = std::time(nullptr);
  if (converted == std::time_t(-1) || current == std::time_t(-1)) return -1;
  return int64_t(current - converted) + 345600;
}

// Follows the system's real-time clock, which can jump when the time is set, so it does not suit
// measuring intervals. Part milliseconds are cut off: 1999999 ns counts as 1.
int64_t epochMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace korvane
