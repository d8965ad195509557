#pragma once
// What tells the main window of suspend, resume and device changes on
// Linux: logind's PrepareForSleep signal on the system bus (only from the
// owner of "org.freedesktop.login1") gives the power codes 4 (suspend) and
// 18 (resume), and a comparison of the MIDI port lists once a second gives
// the device-change code 7. Both call ZimbleMainWindow::systemHook on the
// GUI thread.

#include <functional>
#include <string>

#include "model/gui_timer.h"

namespace korvane {

// Subscribes on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set) while it
// lives; signals are delivered by the GUI thread's main loop.
class SleepWatcher {
 public:
  // Each accepted PrepareForSleep(start) calls onSleep(start).
  explicit SleepWatcher(std::function<void(bool start)> onSleep);
  ~SleepWatcher();
  SleepWatcher(const SleepWatcher&) = delete;
  SleepWatcher& operator=(const SleepWatcher&) = delete;

  // Connected to a bus and subscribed.
  bool isSubscribed() const;
  // The unique bus name that owns "org.freedesktop.login1" now; empty when none.
  std::string loginOwner() const;

  // For the signal callback.
  struct Impl;

 private:
  Impl* impl;
};

// Compares the MIDI ports once a second; when they changed, calls changed().
// The comparison is the registry's rescan, so the port lines of the rescan
// come before the hook's line.
class DeviceChangeWatcher : public GuiIdleListener {
 public:
  static constexpr double kPeriodMs = 1000.0;
  explicit DeviceChangeWatcher(std::function<void()> changed) : changed_(std::move(changed)) {}
  void onGuiIdle(double elapsedMs) override;
  // Replaces the comparison (tests); it answers whether the ports changed.
  void setComparison(std::function<bool()> compare) { compare_ = std::move(compare); }

 private:
  std::function<void()> changed_;
  std::function<bool()> compare_;
  double sinceLastMs_ = 0.0;
};

}  // namespace korvane
