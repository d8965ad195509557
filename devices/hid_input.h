#pragma once
// The input devices below the HID layer: what the layer reads of one device (its name, its
// capability bits and axis ranges, and its input records) and the backend that lists and opens
// them. The program's backend reads the Linux input event devices (/dev/input/event*) through
// libevdev; the tests give the layer devices of their own through the same seam.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvane {

// One input record as the kernel reports it: event type and code (EV_KEY, EV_ABS, ...), value,
// and the time stamp in milliseconds of the monotonic clock.
struct HIDInputRecord {
  uint16_t type = 0;
  uint16_t code = 0;
  int32_t value = 0;
  uint32_t timeMs = 0;
};

class HIDInputSource {
 public:
  virtual ~HIDInputSource() = default;

  virtual std::string name() const = 0;
  // Capability bits: whether the device reports events of the type with the code.
  virtual bool hasEvent(uint16_t type, uint16_t code) const = 0;
  // Input property bits (INPUT_PROP_*).
  virtual bool hasProperty(uint16_t property) const = 0;
  // An absolute axis's range; false when the device reports none.
  virtual bool absoluteRange(uint16_t code, int32_t& minimum, int32_t& maximum) const = 0;
  // The descriptor that becomes readable when records wait.
  virtual int pollDescriptor() const = 0;
  // Takes up to `room` waiting records without blocking: how many, 0 when none waits, -1 on a
  // failure with its errno value in `error` (ENODEV: the device is gone).
  virtual int read(HIDInputRecord* out, int room, int& error) = 0;
  // Records the source holds already (taken from the descriptor but not yet handed out), which
  // the descriptor no longer signals.
  virtual bool hasBuffered() const = 0;
};

class HIDInputBackend {
 public:
  virtual ~HIDInputBackend() = default;
  // The devices' paths in the order the layer lists them.
  virtual std::vector<std::string> devicePaths() = 0;
  // Opens one device for reading, or null with the reason in `error`.
  virtual std::unique_ptr<HIDInputSource> open(const std::string& path, std::string& error) = 0;
};

// The Linux input event devices in `folder` ("event" and a number, by number) through libevdev.
std::unique_ptr<HIDInputBackend> makeEvdevInputBackend(const std::string& folder = "/dev/input");

}  // namespace korvane
