#pragma once
// Regular calls on the GUI thread for objects without a timer of their own:
// the two idle-listener interfaces, the list records that call them, and the
// process-wide GUI timer that ticks one list of each from a single 50 ms timer
// (GUI listeners gated at 15 Hz, non-GUI listeners at 10 Hz, so with ticks
// exactly 50 ms apart both run on every second tick).
//
// Listeners may add and remove listeners of the list that is calling them,
// themselves included: a listener removed during a tick is not called again,
// not even later in the same tick, and the owner may delete it at once; a
// listener added during a tick is called from the next tick on.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/singleton.h"
#include "runtime/threads.h"
#include "runtime/timebase.h"

namespace korvane {

class GuiIdleListener {
 public:
  virtual ~GuiIdleListener() = default;
  // On the GUI thread; elapsedMs is the time since the list last fired.
  virtual void onGuiIdle(double elapsedMs) = 0;
};

class NonGuiIdleListener {
 public:
  virtual ~NonGuiIdleListener() = default;
  // Housekeeping off the processing threads; touches no window.
  virtual void onNonGuiIdle() = 0;
};

// GUI thread only; no lock.
class GuiIdleListenerList {
 public:
  // The list fires at most rate times a second; the ticker starts now, or at
  // startTime on the time base.
  explicit GuiIdleListenerList(double rate);
  GuiIdleListenerList(double rate, double startTime);
  GuiIdleListenerList(const GuiIdleListenerList&) = delete;
  GuiIdleListenerList& operator=(const GuiIdleListenerList&) = delete;

  // Null is ignored; no duplicate check (a listener added twice is called twice).
  void addListener(GuiIdleListener* listener);
  // 1 when the first equal entry was removed, 0 when absent or null.
  int removeListener(GuiIdleListener* listener);
  // Called before every other listener; not owned.
  void setPrimaryListener(GuiIdleListener* listener) { primary_ = listener; }
  // Flag 0: nothing, false. Otherwise the primary listener goes, true.
  bool clearPrimaryListener(int flag);
  GuiIdleListener* primaryListener() const { return primary_; }

  // When the ticker is due: the primary listener, then every listener in
  // registration order, with the elapsed milliseconds.
  void tick();
  void tickAt(double timeSeconds);

  size_t listenerCount() const;

 private:
  void dispatch(double elapsedMs);

  std::vector<GuiIdleListener*> listeners_;  // null: removed during a tick
  std::unique_ptr<IntervalTicker> ticker_;
  GuiIdleListener* primary_ = nullptr;
  int dispatchDepth_ = 0;
  bool hasHoles_ = false;
};

// add and remove from any thread; dispatch on the GUI thread. The lock "NGIG"
// is held while listeners run, so a removal from another thread waits for a
// running dispatch and the listener is not called after remove returns.
class NonGuiIdleListenerList {
 public:
  NonGuiIdleListenerList();
  NonGuiIdleListenerList(const NonGuiIdleListenerList&) = delete;
  NonGuiIdleListenerList& operator=(const NonGuiIdleListenerList&) = delete;

  void add(NonGuiIdleListener* listener);
  // False when null or absent; otherwise the first equal entry goes.
  bool remove(NonGuiIdleListener* listener);
  // Calls every listener in registration order. A dispatch requested while
  // one runs (nested, or from another thread) returns at once.
  void dispatch();
  bool isDispatching() const { return dispatching_.load(std::memory_order_acquire); }

  size_t listenerCount();

 private:
  std::vector<NonGuiIdleListener*> listeners_;  // guarded by listLock_; null: removed
  Mutex listLock_;
  std::atomic<bool> dispatching_{false};
  bool iterating_ = false;  // guarded by listLock_
  bool hasHoles_ = false;   // guarded by listLock_
};

// Starts and stops the repeating timer on the GUI thread; the application
// supplies it from its GUI toolkit.
class GuiTimerDriver {
 public:
  virtual ~GuiTimerDriver() = default;
  // Calls callback about every periodMs on the calling thread's event loop;
  // a non-zero identifier, or 0 when no timer could be made.
  virtual uintptr_t startRepeating(uint32_t periodMs, void (*callback)()) = 0;
  virtual void stopRepeating(uintptr_t id) = 0;
};

class HostGUITimer : public Singleton<HostGUITimer> {
 public:
  static constexpr uint32_t kTimerPeriodMs = 50;
  static constexpr double kGuiRate = 15.0;
  static constexpr double kNonGuiRate = 10.0;

  HostGUITimer() = default;
  // Stops the timer; a tick still queued then finds no timer and does nothing.
  ~HostGUITimer() override;

  // The timer source used by start (not owned); none: start makes the lists
  // and the ticks come only from tick.
  static void setTimerDriver(GuiTimerDriver* driver);

  // On the GUI thread, once at start-up: new lists (replacing earlier ones)
  // and the repeating timer. startAt starts the tickers at a given time.
  void start();
  void startAt(double startTime);

  // Before start these do nothing (removals give 0 / false).
  void addListener(GuiIdleListener* listener);
  int removeListener(GuiIdleListener* listener);
  void setPrimaryListener(GuiIdleListener* listener);
  bool clearPrimaryListener(int flag);
  void addNonGuiListener(NonGuiIdleListener* listener);
  bool removeNonGuiListener(NonGuiIdleListener* listener);
  void addNonGuiIdleListener(NonGuiIdleListener* listener) { addNonGuiListener(listener); }
  bool removeNonGuiIdleListener(NonGuiIdleListener* listener) {
    return removeNonGuiListener(listener);
  }

  // The timer's callback: one tick of the timer when it exists.
  static void timerProc();
  void tick();
  void tickAt(double timeSeconds);

  uintptr_t timerId() const { return timerId_; }
  GuiIdleListenerList* guiList() { return guiList_.get(); }
  NonGuiIdleListenerList* nonGuiList() { return nonGuiList_.get(); }

 private:
  void stopTimer();

  std::unique_ptr<GuiIdleListenerList> guiList_;
  std::unique_ptr<NonGuiIdleListenerList> nonGuiList_;
  uintptr_t timerId_ = 0;
  GuiTimerDriver* timerOwner_ = nullptr;  // the driver that made timerId_
  std::unique_ptr<IntervalTicker> nonGuiTicker_;
  static std::atomic<GuiTimerDriver*> driver_;
};

}  // namespace korvane
