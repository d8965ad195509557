#pragma once
// The toolkit's timer object: a periodic timer that sends its target the
// "timer fired" message. Timers run on the wx event loop of the GUI thread
// by default; a backend can be injected (tests drive time by hand).

#include <cstdint>
#include <vector>

#include "toolkit/base_object.h"

namespace VSTGUI {

class ITimerBackend {
 public:
  virtual ~ITimerBackend() = default;
  // Starts a periodic timer; answers its identifier, 0 when it cannot run.
  // A timer started with a window answers requestedId.
  virtual uintptr_t startTimer(void* window, uintptr_t requestedId, int32_t periodMs) = 0;
  virtual void stopTimer(void* window, uintptr_t id) = 0;
};

// Null restores the default backend (the wx event loop).
void setTimerBackend(ITimerBackend* backend);
ITimerBackend* getTimerBackend();

class CVSTGUITimer : public CBaseObject {
 public:
  CVSTGUITimer(CBaseObject* target, int32_t fireTime);
  ~CVSTGUITimer() override;

  virtual bool start(void* window = nullptr);
  virtual bool stop();
  virtual bool setFireTime(int32_t ms);

  bool isRunning() const { return timerId != 0; }
  int32_t getFireTime() const { return fireTime; }
  uintptr_t getTimerId() const { return timerId; }
  CBaseObject* getTarget() const { return target; }

 private:
  int32_t fireTime;
  CBaseObject* target;
  uintptr_t timerId = 0;
  void* window = nullptr;
};

// Every started timer, in start order.
const std::vector<CVSTGUITimer*>& liveTimers();
// The timer callback: the first live timer with this identifier notifies
// its target; an unknown identifier is ignored.
void timerProc(uintptr_t id);

}  // namespace VSTGUI
