#pragma once
// The drivers of processing cycles when no device drives a board: SysTimer,
// a real-time timer thread on the monotonic clock, and OfflineTimer, the
// thread that renders offline as fast as the board can be evaluated.
//
// SysTimer wakes at absolute deadlines: deadline k is the start time plus k
// block durations, so the block time accumulated by the cycles keeps real
// time over any run length (a period rounded to whole milliseconds would
// drift). It never wakes more often than once a millisecond; blocks shorter
// than that run in bursts of several per wake. CycleDeadlines holds that
// computation and CycleClock the time source, both replaceable for tests.
//
// startTimer, stopTimer and dispose run on the GUI thread under the
// instance's play/stop lock; the cycles run on the timer's own thread.

#include <atomic>
#include <cstdint>
#include <thread>

#include "model/zimble_context.h"
#include "runtime/threads.h"

namespace korvane {

class ZimbleInstance;

// Monotonic time in seconds and a wait until a given time.
class CycleClock {
 public:
  virtual ~CycleClock() = default;
  virtual double now() = 0;
  virtual void sleepUntil(double time) = 0;
};
// steady_clock based; shared by every timer that is given no other clock.
CycleClock& systemCycleClock();

// The wake-up schedule of a real-time timer for blocks of a given duration.
class CycleDeadlines {
 public:
  // Further behind than this the schedule gives up the missed blocks.
  static constexpr double kMaxLagSeconds = 0.5;
  // At most this many blocks in one wake-up.
  static constexpr uint32_t kMaxBurst = 16;
  // Wake-ups are at least this far apart.
  static constexpr double kMinWakeInterval = 0.001;

  // The first block is due one block duration after start.
  void start(double startTime, double blockDuration);
  // When to wake next: the next deadline, but not sooner than kMinWakeInterval
  // after the previous wake-up.
  double wakeTime() const;
  // At a wake-up at now: the number of blocks to run now (those whose deadline
  // has passed, at most kMaxBurst). They count as run. When the schedule is
  // more than kMaxLagSeconds behind, the missed blocks are dropped first and
  // droppedBlocks grows.
  uint32_t due(double now);

  double blockDuration() const { return block_; }
  // Blocks counted as run since start, and their accumulated duration.
  uint64_t blocksRun() const { return run_; }
  double blockTime() const { return double(run_) * block_; }
  double nextDeadline() const { return origin_ + double(run_ + 1) * block_; }
  uint64_t droppedBlocks() const { return dropped_; }

 private:
  double origin_ = 0.0;  // start time minus the dropped blocks
  double block_ = 0.0;
  double lastWake_ = 0.0;
  uint64_t run_ = 0;
  uint64_t dropped_ = 0;
};

class Timer : public virtual Contextual {
 public:
  ~Timer() override = default;
  // Stores the context and starts running cycles for it; true when started.
  virtual bool startTimer(ZimbleContext* context) = 0;
  // True when it was running and is now stopped.
  virtual bool stopTimer() = 0;
  virtual bool isRunning() = 0;
  // Ends the timer's life (the last call on the object); callers stop it first.
  virtual void dispose() { delete this; }

  // The pause after a successful start or stop (250 ms, lets the driver settle).
  static void setSettleMilliseconds(uint32_t ms);
  static uint32_t settleMilliseconds();

 protected:
  static void settle();
};

class SysTimer : public Timer {
 public:
  // clock: the time source (not owned); null gives the system clock.
  explicit SysTimer(CycleClock* clock = nullptr);
  ~SysTimer() override;

  bool startTimer(ZimbleContext* context) override;
  // Waits for the cycle in progress and joins the thread.
  bool stopTimer() override;
  bool isRunning() override { return running_.load(std::memory_order_acquire); }

  // The period: the block duration truncated to whole milliseconds, at least 1.
  uint32_t periodMs() const { return periodMs_; }
  // 1000 / period, process-wide, written by startTimer.
  static float loadFactor();
  // Set by the first exception in a cycle since the last start; while set no cycle runs.
  static bool crashLatched();
  // Blocks run and dropped since the last start (read after stop or from the GUI thread).
  uint64_t cyclesRun() const { return cycles_.load(std::memory_order_acquire); }
  uint64_t droppedBlocks() const { return dropped_.load(std::memory_order_acquire); }

  // Period for a block, with the sub-1 ms flag (pure).
  static uint32_t periodForBlock(uint32_t blockSize, double sampleRate, bool& sub1ms);
  // One cycle of the timer protocol for the instance (the thread's body per block), as a
  // processing thread.
  static void runCycle(ZimbleInstance* instance);

 private:
  void threadBody(double blockDuration);

  CycleClock* clock_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> quit_{false};
  std::atomic<uint64_t> cycles_{0};
  std::atomic<uint64_t> dropped_{0};
  uint32_t periodMs_ = 0;
  uint32_t resolution_ = 0;
};

class OfflineTimer : public Timer, public ThreadDetached {
 public:
  // Starts the thread at once; it waits for startTimer.
  OfflineTimer();

  bool startTimer(ZimbleContext* context) override;
  // Always true; returns when no cycle is in progress any more.
  bool stopTimer() override;
  bool isRunning() override { return running_.load(std::memory_order_acquire); }
  // The thread leaves its loop after the cycle in progress and deletes the object.
  void dispose() override;

  uint32_t Entry() override;

  // One cycle attempt of the offline protocol (the graph lock is tried first), as a processing
  // thread.
  static void runCycle(ZimbleInstance* instance);

 private:
  ~OfflineTimer() override;

  std::atomic<bool> running_{false};
  std::atomic<bool> quit_{false};
  std::atomic<bool> inCycle_{false};
  std::atomic<Condition*> wake_{nullptr};
  std::atomic<ZimbleInstance*> instance_{nullptr};
};

}  // namespace korvane
