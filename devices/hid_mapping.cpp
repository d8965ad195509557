#include "devices/hid_mapping.h"

#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

namespace {

constexpr int32_t kHIDButtonPressed = 128;
constexpr int32_t kHIDDefaultRange = 65535;
constexpr int32_t kHIDHatRange = 36000;
constexpr uint32_t kHIDJoystickButtonOffset = 48;
constexpr int kHIDJoystickButtons = 32;
constexpr uint32_t kHIDMouseButtonOffset = 12;

std::string hidCodeName(uint16_t type, uint16_t code) {
  const char* name = libevdev_event_code_get_name(type, code);
  return name != nullptr ? name : std::to_string(type) + ":" + std::to_string(code);
}

bool hidHasAnyKey(const HIDInputSource& s, uint16_t first, uint16_t last) {
  for (uint32_t c = first; c <= last; ++c) {
    if (s.hasEvent(EV_KEY, uint16_t(c))) return true;
  }
  return false;
}

// The joystick's axes by data offset; the sliders are chosen per device.
constexpr std::array<std::pair<uint32_t, uint16_t>, 6> kHIDJoystickAxes = {
    {{0, ABS_X}, {4, ABS_Y}, {8, ABS_Z}, {12, ABS_RX}, {16, ABS_RY}, {20, ABS_RZ}}};
constexpr std::array<uint16_t, 5> kHIDSliderCodes = {ABS_THROTTLE, ABS_RUDDER, ABS_WHEEL, ABS_GAS,
                                                     ABS_BRAKE};

// Hundredths of degrees clockwise from up, 0xFFFF centred, from the signs of a hat's pair.
int32_t hidHatPosition(int32_t x, int32_t y) {
  const int sx = (x > 0) - (x < 0);
  const int sy = (y > 0) - (y < 0);
  static constexpr int32_t kPositions[3][3] = {
      // x: left, centre, right
      {31500, 0, 4500},               // up
      {27000, kHIDHatCentred, 9000},  // centre
      {22500, 18000, 13500},          // down
  };
  return kPositions[sy + 1][sx + 1];
}

struct HIDKeyOffset {
  uint16_t code;
  uint8_t offset;
};

// Keys whose scan code differs from their Linux key code (those up to KEY_F12, apart from
// these, are the same).
constexpr HIDKeyOffset kHIDKeyOffsets[] = {
    {KEY_KPENTER, 0x9C},
    {KEY_RIGHTCTRL, 0x9D},
    {KEY_KPSLASH, 0xB5},
    {KEY_SYSRQ, 0xB7},
    {KEY_RIGHTALT, 0xB8},
    {KEY_HOME, 0xC7},
    {KEY_UP, 0xC8},
    {KEY_PAGEUP, 0xC9},
    {KEY_LEFT, 0xCB},
    {KEY_RIGHT, 0xCD},
    {KEY_END, 0xCF},
    {KEY_DOWN, 0xD0},
    {KEY_PAGEDOWN, 0xD1},
    {KEY_INSERT, 0xD2},
    {KEY_DELETE, 0xD3},
    {KEY_MUTE, 0xA0},
    {KEY_VOLUMEDOWN, 0xAE},
    {KEY_VOLUMEUP, 0xB0},
    {KEY_POWER, 0xDE},
    {KEY_KPEQUAL, 0x8D},
    {KEY_PAUSE, 0xC5},
    {KEY_KPCOMMA, 0xB3},
    {KEY_YEN, 0x7D},
    {KEY_LEFTMETA, 0xDB},
    {KEY_RIGHTMETA, 0xDC},
    {KEY_COMPOSE, 0xDD},
    {KEY_STOP, 0x95},
    {KEY_CALC, 0xA1},
    {KEY_SLEEP, 0xDF},
    {KEY_WAKEUP, 0xE3},
    {KEY_MAIL, 0xEC},
    {KEY_BOOKMARKS, 0xE6},
    {KEY_COMPUTER, 0xEB},
    {KEY_BACK, 0xEA},
    {KEY_FORWARD, 0xE9},
    {KEY_NEXTSONG, 0x99},
    {KEY_PLAYPAUSE, 0xA2},
    {KEY_PREVIOUSSONG, 0x90},
    {KEY_STOPCD, 0xA4},
    {KEY_HOMEPAGE, 0xB2},
    {KEY_REFRESH, 0xE7},
    {KEY_F13, 0x64},
    {KEY_F14, 0x65},
    {KEY_F15, 0x66},
    {KEY_SEARCH, 0xE5},
    {KEY_MEDIA, 0xED},
    {KEY_KATAKANAHIRAGANA, 0x70},
    {KEY_HENKAN, 0x79},
    {KEY_MUHENKAN, 0x7B},
};

KHIDElement hidElement(int32_t kind, int32_t number, std::string name, bool absolute,
                       int32_t maximum) {
  KHIDElement e;
  e.kind = kind;
  e.number = number;
  e.name = std::move(name);
  e.absolute = absolute;
  e.minimum = 0;
  e.maximum = maximum;
  return e;
}

}  // namespace

int32_t hidKeyboardOffset(uint16_t keyCode) {
  if (keyCode >= KEY_ESC && keyCode <= KEY_KPDOT) return keyCode;  // 1..83
  if (keyCode >= KEY_102ND && keyCode <= KEY_F12) return keyCode;  // 86..88
  for (const HIDKeyOffset& k : kHIDKeyOffsets) {
    if (k.code == keyCode) return k.offset;
  }
  return -1;
}

int32_t hidDeviceKind(const HIDInputSource& s) {
  const bool touchOrPen = s.hasEvent(EV_KEY, BTN_TOUCH) || s.hasEvent(EV_KEY, BTN_TOOL_PEN) ||
                          s.hasEvent(EV_KEY, BTN_TOOL_FINGER);
  if (s.hasEvent(EV_REL, REL_X) && s.hasEvent(EV_REL, REL_Y) && s.hasEvent(EV_KEY, BTN_LEFT))
    return KHIDDevice::kMouse;
  if (!touchOrPen && !s.hasProperty(INPUT_PROP_ACCELEROMETER)) {
    bool axes = false;
    for (const auto& [offset, code] : kHIDJoystickAxes) axes = axes || s.hasEvent(EV_ABS, code);
    for (uint16_t code : kHIDSliderCodes) axes = axes || s.hasEvent(EV_ABS, code);
    for (uint16_t code = ABS_HAT0X; code <= ABS_HAT3Y; ++code)
      axes = axes || s.hasEvent(EV_ABS, code);
    const bool buttons = hidHasAnyKey(s, BTN_JOYSTICK, BTN_THUMBR) ||
                         hidHasAnyKey(s, BTN_TRIGGER_HAPPY1, BTN_TRIGGER_HAPPY40);
    if (axes || buttons) return KHIDDevice::kJoystick;
  }
  // A keyboard has the first row of keys and letters (Escape to S).
  bool keyboard = true;
  for (uint16_t code = KEY_ESC; code <= KEY_S && keyboard; ++code)
    keyboard = s.hasEvent(EV_KEY, code);
  if (keyboard) return KHIDDevice::kKeyboard;
  return KHIDDevice::kUnsupported;
}

void HIDElementMap::build(const HIDInputSource& s, int32_t kind,
                          std::map<uint32_t, KHIDElement>& elements) {
  absolute_.fill(Axis{});
  relative_.fill(-1);
  keys_.fill(-1);
  hats_.fill(Hat{});
  elements.clear();

  // The fixed slots of a format translate whether or not the device has them: a record for an
  // element it lacks reaches dispatching, which logs and drops it.
  if (kind == KHIDDevice::kJoystick) {
    auto mapAxis = [&](uint32_t offset, uint16_t code, bool present) {
      Axis& a = absolute_[code];
      a.offset = int32_t(offset);
      int32_t lo = 0, hi = 0;
      if (s.absoluteRange(code, lo, hi) && hi > lo) {
        a.minimum = lo;
        a.span = hi - lo;
      } else {
        a.minimum = 0;
        a.span = kHIDDefaultRange;
      }
      if (present)
        elements[offset] =
            hidElement(KHIDElement::kAxis, 0, hidCodeName(EV_ABS, code), true, a.span);
    };
    for (const auto& [offset, code] : kHIDJoystickAxes)
      mapAxis(offset, code, s.hasEvent(EV_ABS, code));
    uint32_t slider = 24;
    for (uint16_t code : kHIDSliderCodes) {
      if (slider > 28) break;
      if (!s.hasEvent(EV_ABS, code)) continue;
      mapAxis(slider, code, true);
      slider += 4;
    }
    for (int h = 0; h < kHats; ++h) {
      const auto x = uint16_t(ABS_HAT0X + 2 * h), y = uint16_t(ABS_HAT0Y + 2 * h);
      const uint32_t offset = kHIDHatOffset + 4 * uint32_t(h);
      absolute_[x] = Axis{int32_t(offset), 0, 0, int8_t(h), false};
      absolute_[y] = Axis{int32_t(offset), 0, 0, int8_t(h), true};
      if (!s.hasEvent(EV_ABS, x) && !s.hasEvent(EV_ABS, y)) continue;
      elements[offset] =
          hidElement(KHIDElement::kAxis, 0, "ABS_HAT" + std::to_string(h), true, kHIDHatRange);
    }
    // Buttons in the joystick interface's order: from the joystick range up, then the
    // miscellaneous buttons below it.
    std::vector<uint16_t> codes;
    for (uint32_t c = BTN_JOYSTICK; c < keys_.size(); ++c) {
      if (s.hasEvent(EV_KEY, uint16_t(c))) codes.push_back(uint16_t(c));
    }
    for (uint32_t c = BTN_MISC; c < BTN_JOYSTICK; ++c) {
      if (s.hasEvent(EV_KEY, uint16_t(c))) codes.push_back(uint16_t(c));
    }
    for (size_t i = 0; i < codes.size() && i < size_t(kHIDJoystickButtons); ++i) {
      const uint32_t offset = kHIDJoystickButtonOffset + uint32_t(i);
      keys_[codes[i]] = int32_t(offset);
      elements[offset] = hidElement(KHIDElement::kButton, 0, hidCodeName(EV_KEY, codes[i]), true,
                                    kHIDButtonPressed);
    }
  } else if (kind == KHIDDevice::kMouse) {
    constexpr std::array<std::pair<uint32_t, uint16_t>, 3> kAxes = {
        {{0, REL_X}, {4, REL_Y}, {8, REL_WHEEL}}};
    for (const auto& [offset, code] : kAxes) {
      relative_[code] = int32_t(offset);
      if (!s.hasEvent(EV_REL, code)) continue;
      elements[offset] = hidElement(KHIDElement::kAxis, 0, hidCodeName(EV_REL, code), false, 0);
    }
    for (uint16_t code = BTN_LEFT; code <= BTN_TASK; ++code) {
      const uint32_t offset = kHIDMouseButtonOffset + uint32_t(code - BTN_LEFT);
      keys_[code] = int32_t(offset);
      if (!s.hasEvent(EV_KEY, code)) continue;
      elements[offset] =
          hidElement(KHIDElement::kButton, 0, hidCodeName(EV_KEY, code), true, kHIDButtonPressed);
    }
  } else if (kind == KHIDDevice::kKeyboard) {
    for (uint16_t code = 1; code < BTN_MISC; ++code) {
      const int32_t offset = hidKeyboardOffset(code);
      if (offset < 0) continue;
      keys_[code] = offset;
      if (!s.hasEvent(EV_KEY, code)) continue;
      elements[uint32_t(offset)] =
          hidElement(KHIDElement::kButton, 0, hidCodeName(EV_KEY, code), true, kHIDButtonPressed);
    }
  }

  // Numbers per kind in offset order; axes and hats share one counter.
  int32_t axes = 0, buttons = 0;
  for (auto& [offset, e] : elements) e.number = e.kind == KHIDElement::kButton ? buttons++ : axes++;
}

int HIDElementMap::translate(const HIDInputRecord& r, HIDElementChange* out) {
  switch (r.type) {
    case EV_KEY: {
      if (r.code >= keys_.size() || keys_[r.code] < 0 || r.value == 2) return 0;
      out[0] = {uint32_t(keys_[r.code]), r.timeMs, r.value != 0 ? kHIDButtonPressed : 0};
      return 1;
    }
    case EV_REL: {
      if (r.code >= relative_.size() || relative_[r.code] < 0) return 0;
      out[0] = {uint32_t(relative_[r.code]), r.timeMs, r.value};
      return 1;
    }
    case EV_ABS: {
      if (r.code >= absolute_.size()) return 0;
      const Axis& a = absolute_[r.code];
      if (a.offset < 0) return 0;
      if (a.hat >= 0) {
        Hat& h = hats_[size_t(a.hat)];
        (a.y ? h.y : h.x) = r.value;
        h.changed = true;
        h.timeMs = r.timeMs;
        return 0;
      }
      const int64_t v = std::clamp<int64_t>(int64_t(r.value) - a.minimum, 0, a.span);
      out[0] = {uint32_t(a.offset), r.timeMs, int32_t(v)};
      return 1;
    }
    case EV_SYN: {
      if (r.code != SYN_REPORT) return 0;
      int n = 0;
      for (int i = 0; i < kHats; ++i) {
        Hat& h = hats_[size_t(i)];
        if (!h.changed) continue;
        h.changed = false;
        out[n++] = {kHIDHatOffset + 4 * uint32_t(i), h.timeMs, hidHatPosition(h.x, h.y)};
      }
      return n;
    }
    default:
      return 0;
  }
}

}  // namespace korvane
