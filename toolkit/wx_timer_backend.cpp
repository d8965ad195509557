// The default timer backend: wxTimer objects on the GUI thread's event loop.

#include <wx/app.h>
#include <wx/timer.h>

#include <map>

#include "toolkit/timer.h"

namespace VSTGUI {

namespace {

class ToolkitWxTimer : public wxTimer {
 public:
  explicit ToolkitWxTimer(uintptr_t timerId) : id(timerId) {}
  void Notify() override { timerProc(id); }

 private:
  uintptr_t id;
};

class WxTimerBackend : public ITimerBackend {
 public:
  uintptr_t startTimer(void*, uintptr_t requestedId, int32_t periodMs) override {
    if (!wxTheApp || requestedId == 0) return 0;
    auto* timer = new ToolkitWxTimer(requestedId);
    if (!timer->Start(periodMs > 0 ? periodMs : 1)) {
      delete timer;
      return 0;
    }
    retire(requestedId);
    timers[requestedId] = timer;
    return requestedId;
  }

  void stopTimer(void*, uintptr_t id) override { retire(id); }

 private:
  // A timer may be stopped from inside its own notification: it is deleted
  // once the event handler has returned.
  void retire(uintptr_t id) {
    auto found = timers.find(id);
    if (found == timers.end()) return;
    ToolkitWxTimer* timer = found->second;
    timers.erase(found);
    timer->Stop();
    if (wxTheApp)
      wxTheApp->CallAfter([timer] { delete timer; });
    else
      delete timer;
  }

  std::map<uintptr_t, ToolkitWxTimer*> timers;
};

}  // namespace

ITimerBackend* defaultTimerBackend() {
  static WxTimerBackend backend;
  return &backend;
}

}  // namespace VSTGUI
