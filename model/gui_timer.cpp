/*
 * Drives two lists of idle listeners from one repeating timer. Each timer callback reads the time
 * once and passes it to both rates: the GUI list asks its own ticker whether it is due, while the
 * non-GUI list is dispatched when the timer's separate ticker says so. Listeners may remove
 * themselves or others during a dispatch, because removal then only blanks the entry and the
 * blanks are erased when the walk ends. The lists exist only once the timer has been started;
 * until then registrations are ignored.
 */
#include "model/gui_timer.h"

#include <algorithm>

namespace korvane {

namespace {

// Takes the first entry equal to item out of list. While the list is being
// iterated the entry is blanked instead (holes set), so that indices stay put.
template <class T>
bool takeOut(std::vector<T*>& list, T* item, bool iterating, bool& holes) {
  // A null item would match a blanked entry and be reported as a removal.
  if (item == nullptr) return false;
  const auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  // With A, B, C and B removing itself at index 1, C must stay at index 2; erasing would move it
  // to 1 and the walk would skip it.
  if (iterating) {
    *it = nullptr;
    holes = true;
  } else {
    list.erase(it);
  }
  return true;
}

template <class T>
void closeHoles(std::vector<T*>& list, bool& holes) {
  if (!holes) return;
  list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
  holes = false;
}

template <class T>
size_t countEntries(const std::vector<T*>& list) {
  // Blanked entries are left out, so the count is right even when asked for during a dispatch.
  return size_t(std::count_if(list.begin(), list.end(), [](T* p) { return p != nullptr; }));
}

}  // namespace

// ---- GUI idle list ------------------------------------------------------------------------

GuiIdleListenerList::GuiIdleListenerList(double rate)
    : ticker_(std::make_unique<IntervalTicker>(rate)) {}

GuiIdleListenerList::GuiIdleListenerList(double rate, double startTime)
    : ticker_(std::make_unique<IntervalTicker>(rate, startTime)) {}

void GuiIdleListenerList::addListener(GuiIdleListener* listener) {
  if (listener) listeners_.push_back(listener);
}

int GuiIdleListenerList::removeListener(GuiIdleListener* listener) {
  return takeOut(listeners_, listener, dispatchDepth_ > 0, hasHoles_) ? 1 : 0;
}

// A zero flag leaves the primary listener in place and returns false; otherwise true is returned
// even if none was set.
bool GuiIdleListenerList::clearPrimaryListener(int flag) {
  if (flag == 0) return false;
  primary_ = nullptr;
  return true;
}

void GuiIdleListenerList::tick() {
  double elapsed = 0;
  // The ticker measures seconds and listeners get milliseconds: 0.02 becomes 20.
  if (ticker_->isDueElapsed(elapsed)) dispatch(elapsed * 1000.0);
}

void GuiIdleListenerList::tickAt(double timeSeconds) {
  double elapsed = 0;
  if (ticker_->isDueElapsedAt(timeSeconds, elapsed)) dispatch(elapsed * 1000.0);
}

void GuiIdleListenerList::dispatch(double elapsedMs) {
  // A depth rather than a flag, since a listener may cause a nested dispatch; only the outermost
  // one closes the holes, as outer walks still rely on their indices.
  ++dispatchDepth_;
  if (primary_) primary_->onGuiIdle(elapsedMs);
  // Listeners added during the tick wait for the next one; removed ones are
  // blanked and skipped.
  const size_t count = listeners_.size();
  for (size_t i = 0; i < count && i < listeners_.size(); ++i) {
    // The entry is read afresh by index each time, because a listener that adds another may make
    // the vector reallocate.
    if (GuiIdleListener* listener = listeners_[i]) listener->onGuiIdle(elapsedMs);
  }
  if (--dispatchDepth_ == 0) closeHoles(listeners_, hasHoles_);
}

size_t GuiIdleListenerList::listenerCount() const { return countEntries(listeners_); }

// ---- non-GUI idle list -----------------------------------------------------------------------

NonGuiIdleListenerList::NonGuiIdleListenerList() : listLock_("NGIG") {}

void NonGuiIdleListenerList::add(NonGuiIdleListener* listener) {
  if (!listener) return;
  MutexLocker lock(listLock_);
  listeners_.push_back(listener);
}

bool NonGuiIdleListenerList::remove(NonGuiIdleListener* listener) {
  if (!listener) return false;
  MutexLocker lock(listLock_);  // waits for a dispatch on another thread
  // The flag changes only under the lock, so finding it set here means the call came from a
  // listener on the dispatching thread.
  return takeOut(listeners_, listener, iterating_, hasHoles_);
}

void NonGuiIdleListenerList::dispatch() {
  // A call that arrives during a dispatch, from another thread or from a listener, returns at
  // once; its round is skipped, not queued.
  if (dispatching_.exchange(true, std::memory_order_acq_rel)) return;
  {
    MutexLocker lock(listLock_);
    iterating_ = true;
    const size_t count = listeners_.size();
    for (size_t i = 0; i < count && i < listeners_.size(); ++i) {
      if (NonGuiIdleListener* listener = listeners_[i]) listener->onNonGuiIdle();
    }
    iterating_ = false;
    closeHoles(listeners_, hasHoles_);
    dispatching_.store(false, std::memory_order_release);
  }
}

size_t NonGuiIdleListenerList::listenerCount() {
  MutexLocker lock(listLock_);
  return countEntries(listeners_);
}

// ---- GUI timer ----------------------------------------------------------------------------------

std::atomic<GuiTimerDriver*> HostGUITimer::driver_{nullptr};

void HostGUITimer::setTimerDriver(GuiTimerDriver* driver) {
  driver_.store(driver, std::memory_order_release);
}

HostGUITimer::~HostGUITimer() { stopTimer(); }

void HostGUITimer::stopTimer() {
  // Stopped through the driver that started it, as the current driver may have been replaced
  // since. Clearing both fields makes a second stop do nothing.
  if (timerId_ != 0 && timerOwner_) timerOwner_->stopRepeating(timerId_);
  timerId_ = 0;
  timerOwner_ = nullptr;
}

void HostGUITimer::start() {
  double now = 0;
  getTimeSeconds(now);
  startAt(now);
}

// Each start makes new, empty lists, so listeners must be registered after it and again after a
// restart.
void HostGUITimer::startAt(double startTime) {
  guiList_ = std::make_unique<GuiIdleListenerList>(kGuiRate, startTime);
  nonGuiList_ = std::make_unique<NonGuiIdleListenerList>();
  nonGuiTicker_ = std::make_unique<IntervalTicker>(kNonGuiRate, startTime);
  // A second start replaces the timer instead of running two.
  stopTimer();
  if (GuiTimerDriver* driver = driver_.load(std::memory_order_acquire)) {
    timerId_ = driver->startRepeating(kTimerPeriodMs, &HostGUITimer::timerProc);
    // An id of 0 means no timer is running, so no owner is kept.
    if (timerId_ != 0) timerOwner_ = driver;
  }
}

void HostGUITimer::addListener(GuiIdleListener* listener) {
  if (guiList_) guiList_->addListener(listener);
}

int HostGUITimer::removeListener(GuiIdleListener* listener) {
  return guiList_ ? guiList_->removeListener(listener) : 0;
}

void HostGUITimer::setPrimaryListener(GuiIdleListener* listener) {
  if (guiList_) guiList_->setPrimaryListener(listener);
}

bool HostGUITimer::clearPrimaryListener(int flag) {
  return guiList_ ? guiList_->clearPrimaryListener(flag) : false;
}

void HostGUITimer::addNonGuiListener(NonGuiIdleListener* listener) {
  if (nonGuiList_) nonGuiList_->add(listener);
}

bool HostGUITimer::removeNonGuiListener(NonGuiIdleListener* listener) {
  return nonGuiList_ ? nonGuiList_->remove(listener) : false;
}

void HostGUITimer::timerProc() {
  if (!exists()) return;  // never made, or already deleted at shutdown
  if (HostGUITimer* timer = instance()) timer->tick();
}

void HostGUITimer::tick() {
  double now = 0;
  getTimeSeconds(now);
  tickAt(now);
}

void HostGUITimer::tickAt(double timeSeconds) {
  if (guiList_) guiList_->tickAt(timeSeconds);
  if (nonGuiTicker_ && nonGuiList_ && nonGuiTicker_->isDueAt(timeSeconds)) nonGuiList_->dispatch();
}

}  // namespace korvane
