#pragma once
// The HID controller layer as its users see it: game controllers, mice and keyboards with their
// axes and buttons, and the process-wide manager that finds them and runs the device thread.
//
// The layer itself (a manager subclass) is installed by whoever provides one; none is installed
// by default, so users find no manager and no devices until a layer plugs in.
//
// Element updates: the layer's device thread calls KHIDDevice::dispatch for every buffered
// change; the device tells its listeners in order under the parameter lock ("PPMutex"). Users
// set and fire parameters from elementUpdated, which takes that lock first anyway, and add or
// remove themselves under it too, so a removal waits for a running update and the two never wait
// for each other in opposite order.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/parameter_lock.h"
#include "runtime/log.h"

namespace korvane {

// One element of a device. Numbers count per kind from 0 in enumeration order.
struct KHIDElement {
  static constexpr int32_t kAxis = 0;    // relative or absolute axes and point-of-view hats
  static constexpr int32_t kButton = 2;  // buttons and keys

  int32_t kind = kAxis;
  int32_t number = 0;
  std::string name;
  bool absolute = false;
  // Buttons 0 to 128; hats 0 to 36000; absolute axes the device's range (0 to 65535 when it
  // reports none); relative axes 0 to 0, their values are deltas.
  int32_t minimum = 0;
  int32_t maximum = 0;
};

class KHIDElementUpdateListener {
 public:
  virtual ~KHIDElementUpdateListener() = default;
  // Device thread: one change of an element of the device, in arrival order.
  virtual void elementUpdated(const KHIDElement& element, uint32_t timeStamp, int32_t value) = 0;
};

class KHIDManagerListener {
 public:
  virtual ~KHIDManagerListener() = default;
  // GUI thread: the device list changed.
  virtual void devicesChanged() = 0;
};

class KHIDDevice {
 public:
  static constexpr int32_t kMouse = 0;
  static constexpr int32_t kKeyboard = 1;
  static constexpr int32_t kJoystick = 2;  // joysticks, gamepads and similar
  static constexpr int32_t kUnsupported = 3;

  KHIDDevice(std::string name, int32_t type) : name_(std::move(name)), type_(type) {}
  KHIDDevice(const KHIDDevice&) = delete;
  KHIDDevice& operator=(const KHIDDevice&) = delete;

  const std::string& getName() const { return name_; }
  int32_t getType() const { return type_; }
  // The elements by the device's data offset; filled by the layer before the device is listed.
  std::map<uint32_t, KHIDElement>& elements() { return elements_; }
  const std::map<uint32_t, KHIDElement>& elements() const { return elements_; }

  // A listener is kept once.
  void addListener(KHIDElementUpdateListener* listener);
  void removeListener(KHIDElementUpdateListener* listener);
  bool hasListener(const KHIDElementUpdateListener* listener) const;
  // Device thread: tells every listener of the change of the element at the offset; an offset
  // the device does not know is logged and dropped.
  void dispatch(uint32_t offset, uint32_t timeStamp, int32_t value);

 private:
  std::string name_;
  int32_t type_;
  std::map<uint32_t, KHIDElement> elements_;
  std::vector<KHIDElementUpdateListener*> listeners_;  // guarded by "PPMutex"
};

using KHIDDeviceList = std::vector<std::shared_ptr<KHIDDevice>>;

// The HID layer. Devices are shared: a user that keeps one keeps it alive after the layer drops
// it from its list.
class KHIDManager {
 public:
  virtual ~KHIDManager() = default;

  // The installed layer, or null when none is (the default).
  static KHIDManager* instance();
  // Installs a layer (null removes it); the caller keeps it alive while installed and while the
  // users that registered with it live.
  static void install(KHIDManager* manager);

  // Finds the devices (logging "Found " and the count, then " HID devices"); true when at least
  // one was set up.
  virtual bool init() = 0;
  // Starts the device thread.
  virtual void start() = 0;
  virtual bool isInitialized() const = 0;
  // The devices in enumeration order.
  virtual KHIDDeviceList getDevices() const = 0;

  // A listener is kept once.
  void addListener(KHIDManagerListener* listener);
  void removeListener(KHIDManagerListener* listener);

 protected:
  // GUI thread: tells every listener that the list changed.
  void notifyDevicesChanged();

 private:
  std::vector<KHIDManagerListener*> listeners_;  // GUI thread
};

// ---- implementation ----
inline void KHIDDevice::addListener(KHIDElementUpdateListener* listener) {
  if (listener == nullptr) return;
  ParameterLock lock;
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

inline void KHIDDevice::removeListener(KHIDElementUpdateListener* listener) {
  ParameterLock lock;
  std::erase(listeners_, listener);
}

inline bool KHIDDevice::hasListener(const KHIDElementUpdateListener* listener) const {
  ParameterLock lock;
  return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

inline void KHIDDevice::dispatch(uint32_t offset, uint32_t timeStamp, int32_t value) {
  auto it = elements_.find(offset);
  if (it == elements_.end()) {
    logErrorf("KHIDDevice::dispatch unknown offset %u of %s", unsigned(offset), name_.c_str());
    return;
  }
  ParameterLock lock;
  // By index: a listener may remove itself while it is told.
  for (size_t i = 0; i < listeners_.size(); ++i)
    listeners_[i]->elementUpdated(it->second, timeStamp, value);
}

namespace hid_layer_detail {
inline std::atomic<KHIDManager*> installedManager{nullptr};
}

inline KHIDManager* KHIDManager::instance() {
  return hid_layer_detail::installedManager.load(std::memory_order_acquire);
}

inline void KHIDManager::install(KHIDManager* manager) {
  hid_layer_detail::installedManager.store(manager, std::memory_order_release);
}

inline void KHIDManager::addListener(KHIDManagerListener* listener) {
  if (listener == nullptr) return;
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

inline void KHIDManager::removeListener(KHIDManagerListener* listener) {
  std::erase(listeners_, listener);
}

inline void KHIDManager::notifyDevicesChanged() {
  // A copy: a listener may leave or join while told.
  const std::vector<KHIDManagerListener*> listeners = listeners_;
  for (KHIDManagerListener* l : listeners) {
    if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) l->devicesChanged();
  }
}

}  // namespace korvane
