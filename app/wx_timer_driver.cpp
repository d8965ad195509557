/*
 * Runs each repeating GUI tick on its own wxTimer, kept in a map under the id that startRepeating
 * returns and stopRepeating takes.
 */
#include "app/wx_timer_driver.h"

#include <wx/timer.h>

#include <map>
#include <memory>

namespace korvane {

namespace {

class CallbackTimer : public wxTimer {
 public:
  explicit CallbackTimer(void (*callback)()) : callback_(callback) {}
  void Notify() override {
    if (callback_ != nullptr) callback_();
  }

 private:
  void (*callback_)();
};

class WxTimerDriver : public GuiTimerDriver {
 public:
  uintptr_t startRepeating(uint32_t periodMs, void (*callback)()) override {
    auto timer = std::make_unique<CallbackTimer>(callback);
    // Only a timer that has started is kept: on failure the unique_ptr frees it, and the 0
    // returned is distinct from the ids, which count up from 1.
    if (!timer->Start(int(periodMs), wxTIMER_CONTINUOUS)) return 0;
    const uintptr_t id = nextId_++;
    timers_[id] = std::move(timer);
    return id;
  }
  void stopRepeating(uintptr_t id) override {
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->Stop();
    timers_.erase(it);
  }

 private:
  std::map<uintptr_t, std::unique_ptr<CallbackTimer>> timers_;
  uintptr_t nextId_ = 1;
};

}  // namespace

GuiTimerDriver* wxGuiTimerDriver() {
  static WxTimerDriver* driver = new WxTimerDriver;
  return driver;
}

}  // namespace korvane
