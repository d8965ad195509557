#pragma once
// The HID controller layer over the kernel's input devices (/dev/input/event*): each device's
// kind comes from its capabilities, its elements are keyed by the data offsets the layer's users
// know (joystick axes 0-20, sliders 24 and 28, hats 32-44, buttons 48-79; mouse axes 0, 4, 8,
// buttons 12-19; keys by their scan-code table), and one device thread polls every device and a
// wake-up descriptor, taking at most kRecordsPerWake records of a device per wake.
//
// The mapping sits on an input backend: libevdev on the real devices, a backend of records
// built in code in the tests. An unreadable device is logged and skipped.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devices/hid_layer.h"

namespace korvane {

struct InputAxisInfo {
  int code = 0;
  int minimum = 0;
  int maximum = 0;
};

// What a device can report (the kernel's event codes).
struct InputCapabilities {
  std::string name;
  std::set<int> keys;               // EV_KEY codes
  std::vector<InputAxisInfo> axes;  // EV_ABS codes with their ranges
  std::set<int> relative;           // EV_REL codes
};

struct InputRecord {
  uint16_t type = 0;
  uint16_t code = 0;
  int32_t value = 0;
  uint32_t timeMs = 0;
};

class InputSource {
 public:
  virtual ~InputSource() = default;
  // Readable when records wait.
  virtual int fd() const = 0;
  virtual const InputCapabilities& capabilities() const = 0;
  // Up to max records; 0 when none waits, -1 when the device is gone.
  virtual int read(InputRecord* out, int max) = 0;
};

class InputBackend {
 public:
  virtual ~InputBackend() = default;
  virtual std::vector<std::string> devicePaths() = 0;
  // Null with the reason in error when the device cannot be opened or read.
  virtual std::unique_ptr<InputSource> open(const std::string& path, std::string& error) = 0;
};

// libevdev on /dev/input/event*.
std::unique_ptr<InputBackend> makeEvdevBackend();

// The kind of a device from its capabilities (KHIDDevice::kMouse, kKeyboard, kJoystick or
// kUnsupported).
int32_t hidKindOf(const InputCapabilities& caps);

// One device's elements and the translation of its records into element values.
class HIDDeviceMapping {
 public:
  explicit HIDDeviceMapping(const InputCapabilities& caps);
  int32_t kind() const { return kind_; }
  const std::map<uint32_t, KHIDElement>& elements() const { return elements_; }
  // The element offset and value of a record; false for a record no element stands for (sync
  // records, unknown codes, key repeats).
  bool translate(const InputRecord& record, uint32_t& offset, int32_t& value);

 private:
  struct HatState {
    int x = 0, y = 0;
  };
  int32_t kind_;
  std::map<uint32_t, KHIDElement> elements_;
  std::map<int, uint32_t> keyOffsets_;       // EV_KEY code -> offset
  std::map<int, uint32_t> axisOffsets_;      // EV_ABS / EV_REL code -> offset
  std::map<int, int> hatOf_;                 // EV_ABS hat code -> hat index
  HatState hats_[4];
};

// The direction of a hat from its x/y pair: hundredths of degrees clockwise from up, 0xFFFF
// centred.
int32_t hatDirection(int x, int y);

class EvdevHIDManager : public KHIDManager {
 public:
  static constexpr int kRecordsPerWake = 16;

  explicit EvdevHIDManager(std::unique_ptr<InputBackend> backend);
  ~EvdevHIDManager() override;

  bool init() override;
  void start() override;
  bool isInitialized() const override { return initialized_; }
  KHIDDeviceList getDevices() const override;
  // Ends the device thread (the destructor does it too).
  void stop();

 private:
  struct Opened {
    std::unique_ptr<InputSource> source;
    std::shared_ptr<KHIDDevice> device;
    HIDDeviceMapping mapping;
    bool gone = false;
  };
  void run();

  std::unique_ptr<InputBackend> backend_;
  std::vector<std::unique_ptr<Opened>> opened_;
  KHIDDeviceList devices_;
  mutable std::mutex devicesLock_;
  bool initialized_ = false;
  int wakeFd_ = -1;
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

}  // namespace korvane
