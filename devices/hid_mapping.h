#pragma once
// From input devices to HID elements: a device's kind from its capability bits, its elements
// keyed by the data offsets of the standard device formats, and its input records turned into
// element changes at those offsets.
//
// Joystick-like devices (80-byte format): axes X, Y, Z, X, Y and Z rotation at 0 to 20, two
// sliders at 24 and 28 (the first two of throttle, rudder, wheel, gas and brake), four hats at
// 32 to 44 (each from its x/y pair: hundredths of degrees clockwise from up, 0 to 36000, 0xFFFF
// when centred) and 32 buttons at 48 to 79 (in the order the joystick interface numbers them).
// Mice (20 bytes): relative X, Y and wheel at 0, 4, 8, buttons left, right, middle, side,
// extra, forward, back and task at 12 to 19. Keyboards (256 bytes): each key at its keyboard
// scan code, by a table.
//
// Absolute axes count from 0: the value less the device's minimum, the range 0 to maximum less
// minimum (0 to 65535 when the device reports none). Buttons and keys give 128 pressed and 0
// released; repeats of held keys give nothing.

#include <array>
#include <cstdint>
#include <map>

#include "devices/hid_input.h"
#include "devices/hid_layer.h"

namespace korvane {

// KHIDDevice::kMouse, kKeyboard, kJoystick or kUnsupported.
int32_t hidDeviceKind(const HIDInputSource& source);

// One change of an element: its data offset, time stamp and value.
struct HIDElementChange {
  uint32_t offset = 0;
  uint32_t timeStamp = 0;
  int32_t value = 0;
};

inline constexpr uint32_t kHIDHatOffset = 32;  // hats at 32, 36, 40, 44
inline constexpr int32_t kHIDHatCentred = 0xFFFF;

class HIDElementMap {
 public:
  static constexpr int kHats = 4;
  static constexpr int kMaxChanges = kHats;  // a report completes at most every hat at once

  // Builds the elements of a device of the kind from its capabilities, numbered per kind in
  // offset order, and the table its records are translated with.
  void build(const HIDInputSource& source, int32_t kind, std::map<uint32_t, KHIDElement>& elements);
  // One record: the changes it completes (at most kMaxChanges) written to out, their count.
  // Hats change when their report ends; everything else at once.
  int translate(const HIDInputRecord& record, HIDElementChange* out);

 private:
  struct Axis {
    int32_t offset = -1;  // -1: not an element
    int32_t minimum = 0;
    int32_t span = 0;  // maximum - minimum
    int8_t hat = -1;   // hat index of a hat's x or y half
    bool y = false;
  };
  struct Hat {
    int32_t x = 0, y = 0;
    bool changed = false;
    uint32_t timeMs = 0;
  };

  std::array<Axis, 0x40> absolute_{};     // by ABS_ code
  std::array<int32_t, 0x10> relative_{};  // by REL_ code, -1 none
  std::array<int32_t, 0x300> keys_{};     // by KEY_/BTN_ code, -1 none
  std::array<Hat, kHats> hats_{};
};

// The keyboard scan code (the keyboard format's data offset) of a Linux key code, or -1 for a
// key without one.
int32_t hidKeyboardOffset(uint16_t keyCode);

}  // namespace korvane
