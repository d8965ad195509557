/*
 * Starts and stops periodic timers through a replaceable backend and routes each tick to its
 * target. A started timer is entered in a file-wide list and leaves it on stop or destruction, so
 * the list holds raw pointers only to running timers. timerProc looks an identifier up in that
 * list.
 */
#include "toolkit/timer.h"

#include <algorithm>

namespace VSTGUI {

ITimerBackend* defaultTimerBackend();  // wx_timer_backend.cpp

namespace {
ITimerBackend* injectedBackend = nullptr;
std::vector<CVSTGUITimer*> timers;
}  // namespace

void setTimerBackend(ITimerBackend* backend) { injectedBackend = backend; }

ITimerBackend* getTimerBackend() {
  return injectedBackend ? injectedBackend : defaultTimerBackend();
}

const std::vector<CVSTGUITimer*>& liveTimers() { return timers; }

void timerProc(uintptr_t id) {
  for (CVSTGUITimer* timer : timers) {
    if (timer->getTimerId() == id) {
      // The target may stop or delete the timer: nothing touches it after.
      if (CBaseObject* target = timer->getTarget()) target->notify(timer, kMsgTimer);
      return;
    }
  }
}

CVSTGUITimer::CVSTGUITimer(CBaseObject* t, int32_t ms) : fireTime(ms), target(t) {}

CVSTGUITimer::~CVSTGUITimer() { stop(); }

bool CVSTGUITimer::start(void* w) {
  if (timerId != 0) return true;
  window = w;
  ITimerBackend* backend = getTimerBackend();
  timerId = backend ? backend->startTimer(window, reinterpret_cast<uintptr_t>(this), fireTime) : 0;
  if (timerId != 0) timers.push_back(this);
  return timerId != 0;
}

bool CVSTGUITimer::stop() {
  if (timerId == 0) return false;
  // A timer started with a window is known to the backend by its own address, any other by the
  // identifier the backend answered.
  if (ITimerBackend* backend = getTimerBackend())
    backend->stopTimer(window, window ? reinterpret_cast<uintptr_t>(this) : timerId);
  timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
  timerId = 0;
  return true;
}

bool CVSTGUITimer::setFireTime(int32_t ms) {
  if (ms == fireTime) return false;
  // The period is handed over only at start, so a running timer must be restarted; the result then
  // tells whether that start succeeded.
  const bool wasRunning = timerId != 0;
  stop();
  fireTime = ms;
  if (wasRunning) return start(nullptr);
  return true;
}

}  // namespace VSTGUI
