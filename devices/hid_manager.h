#pragma once
// The HID layer over the input devices of a backend (the program's: the Linux input event
// devices): init opens every device once and lists it by its kind and elements, start runs the
// device thread, close (also at destruction) stops it and drops the devices.
//
// The device thread sleeps in poll on the devices and a wake-up descriptor, reads up to 16
// records of each device that has some per wake-up and hands each element change to the
// device's listeners (KHIDDevice::dispatch). A device that cannot be opened is logged and left
// out; one that fails while running is logged once and no longer read. Devices attached later
// are not seen.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/hid_input.h"
#include "devices/hid_layer.h"
#include "devices/hid_mapping.h"

namespace korvane {

class InputHIDManager : public KHIDManager {
 public:
  static constexpr int kRecordsPerWake = 16;

  explicit InputHIDManager(std::unique_ptr<HIDInputBackend> backend);
  ~InputHIDManager() override;
  InputHIDManager(const InputHIDManager&) = delete;
  InputHIDManager& operator=(const InputHIDManager&) = delete;

  // GUI thread.
  bool init() override;
  void start() override;
  void close();
  bool isInitialized() const override { return initialized_.load(std::memory_order_acquire); }
  KHIDDeviceList getDevices() const override;

  // Whether the device thread runs.
  bool isRunning() const { return running_.load(std::memory_order_acquire); }

 private:
  struct OpenDevice {
    std::shared_ptr<KHIDDevice> device;
    std::unique_ptr<HIDInputSource> source;  // null: listed, never read
    HIDElementMap map;
    bool failed = false;
  };

  void threadBody();
  // One wait and what it brings; false when closing.
  bool waitForEvents();
  void readEvents(OpenDevice& d);
  void dispatchChange(OpenDevice& d, const HIDElementChange& change);

  std::unique_ptr<HIDInputBackend> backend_;
  // Written by init and close only while the thread does not run.
  std::vector<std::unique_ptr<OpenDevice>> open_;
  mutable std::mutex listMutex_;
  KHIDDeviceList devices_;  // guarded by listMutex_
  std::atomic<bool> initialized_{false};
  std::atomic<bool> closeRequested_{false};
  std::atomic<bool> running_{false};
  int wakeDescriptor_ = -1;  // eventfd
  std::thread thread_;
};

}  // namespace korvane
