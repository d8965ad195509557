#pragma once
// A HID layer for the tests: devices built in code, installed as the process's layer while the
// fixture lives, and a desktop that records what the module shows and copies.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "devices/hid_layer.h"
#include "modules/midigen/khid_to_midi.h"

namespace korvane::testing {

class FakeHIDManager : public KHIDManager {
 public:
  bool init() override {
    ++inits;
    initialized = !devices_.empty();
    return initialized;
  }
  void start() override { ++starts; }
  bool isInitialized() const override { return initialized; }
  KHIDDeviceList getDevices() const override {
    std::lock_guard<std::mutex> hold(mutex_);
    return devices_;
  }
  // Replaces the list; told to the listeners as a changed list when announce is set.
  void setDevices(KHIDDeviceList devices, bool announce) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      devices_ = std::move(devices);
    }
    if (announce) notifyDevicesChanged();
  }

  bool initialized = false;
  int inits = 0;
  int starts = 0;

 private:
  mutable std::mutex mutex_;
  KHIDDeviceList devices_;
};

inline KHIDElement hidAxis(int32_t number, const char* name, bool absolute, int32_t maximum) {
  KHIDElement e;
  e.kind = KHIDElement::kAxis;
  e.number = number;
  e.name = name;
  e.absolute = absolute;
  e.maximum = absolute ? maximum : 0;
  return e;
}

inline KHIDElement hidButton(int32_t number, const std::string& name) {
  KHIDElement e;
  e.kind = KHIDElement::kButton;
  e.number = number;
  e.name = name;
  e.absolute = true;
  e.maximum = 128;
  return e;
}

// Relative X, Y and wheel at offsets 0, 4, 8; buttons at 12 to 14.
inline std::shared_ptr<KHIDDevice> fakeMouse(const char* name = "Mouse") {
  auto d = std::make_shared<KHIDDevice>(name, KHIDDevice::kMouse);
  d->elements()[0x0] = hidAxis(0, "X-axis", false, 0);
  d->elements()[0x4] = hidAxis(1, "Y-axis", false, 0);
  d->elements()[0x8] = hidAxis(2, "Wheel", false, 0);
  d->elements()[0xC] = hidButton(0, "Left");
  d->elements()[0xD] = hidButton(1, "Right");
  d->elements()[0xE] = hidButton(2, "Middle");
  return d;
}

// Absolute X and Y (0..65535), a hat (0..36000) and two buttons.
inline std::shared_ptr<KHIDDevice> fakeJoystick(const char* name = "Gamepad") {
  auto d = std::make_shared<KHIDDevice>(name, KHIDDevice::kJoystick);
  d->elements()[0x0] = hidAxis(0, "X Axis", true, 65535);
  d->elements()[0x4] = hidAxis(1, "Y Axis", true, 65535);
  d->elements()[0x20] = hidAxis(2, "Hat Switch", true, 36000);
  d->elements()[0x30] = hidButton(0, "Trigger");
  d->elements()[0x31] = hidButton(1, "A very long button name");
  return d;
}

// Keys 0 and 1 and a key numbered 200.
inline std::shared_ptr<KHIDDevice> fakeKeyboard(const char* name = "Keyboard") {
  auto d = std::make_shared<KHIDDevice>(name, KHIDDevice::kKeyboard);
  d->elements()[0x1] = hidButton(0, "Esc");
  d->elements()[0x2] = hidButton(1, "1");
  d->elements()[0xC8] = hidButton(200, "Pause");
  return d;
}

// The fake layer installed (initialised with the given devices) and a recording desktop, both
// for the lifetime of the object.
class InstalledFakeHID {
 public:
  explicit InstalledFakeHID(KHIDDeviceList devices = {fakeMouse(), fakeKeyboard(), fakeJoystick()},
                            bool initialise = true) {
    manager.setDevices(std::move(devices), false);
    if (initialise) manager.init();
    KHIDManager::install(&manager);
    installHIDToMIDIDesktop({[this](const std::string& text) { shown.push_back(text); },
                             [this](const std::string& text) {
                               copied.push_back(text);
                               return true;
                             }});
  }
  ~InstalledFakeHID() {
    installHIDToMIDIDesktop({});
    KHIDManager::install(nullptr);
  }
  InstalledFakeHID(const InstalledFakeHID&) = delete;
  InstalledFakeHID& operator=(const InstalledFakeHID&) = delete;

  FakeHIDManager manager;
  std::vector<std::string> shown, copied;
};

}  // namespace korvane::testing
