// The HID layer's mapping of the kernel's input devices: kinds from capabilities, elements at
// the offsets their users know, record translation (hats, buttons, repeats), and unreadable or
// unsupported devices left out.

#include <gtest/gtest.h>
#include <linux/input.h>

#include "devices/hid_evdev.h"
#include "tests/devices/fake_input_backend.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

// Each mapping is built straight from a set of capability bits, with no backend or open device.
// The expected offsets show the layouts: joystick axes take four bytes each and buttons one byte
// each from 48, while a mouse's buttons start at 12, right after its three axes.
TEST(HIDEvdevTest, ElementsSitAtTheirOffsetsByKind) {
  InputCapabilities mouse;
  mouse.relative = {REL_X, REL_Y, REL_WHEEL};
  mouse.keys = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE};
  InputCapabilities keyboard;
  keyboard.keys = {KEY_ESC, KEY_A, KEY_Z, KEY_SPACE, KEY_F12, KEY_UP, KEY_RIGHTCTRL, KEY_MUTE};
  // Keyboard elements are named by their offset in decimal, so 0x1E is "Key 30". The arrows and
  // right control show that the offset is a scan code and not the kernel's key code: KEY_UP is 103
  // to the kernel but sits at 0xC8, "Key 200".
  struct Case {
    const char* what;
    InputCapabilities caps;
    int32_t kind;
    std::map<uint32_t, std::string> elements;  // offset -> name
  } cases[] = {
      {"gamepad", gamepadCapabilities(), KHIDDevice::kJoystick,
       {{0, "X Axis"}, {4, "Y Axis"}, {12, "X Rotation"}, {16, "Y Rotation"}, {24, "Slider"},
        {32, "Hat 0"}, {48, "Button 0"}, {49, "Button 1"}, {50, "Button 2"}, {51, "Button 3"}}},
      {"mouse", mouse, KHIDDevice::kMouse,
       {{0, "X Axis"}, {4, "Y Axis"}, {8, "Wheel"}, {12, "Button 0"}, {13, "Button 1"},
        {14, "Button 2"}}},
      {"keyboard", keyboard, KHIDDevice::kKeyboard,
       {{0x01, "Key 1"}, {0x1E, "Key 30"}, {0x2C, "Key 44"}, {0x39, "Key 57"}, {0x58, "Key 88"},
        {0xC8, "Key 200"}, {0x9D, "Key 157"}}},  // KEY_MUTE has no scan code: left out
      {"a power button", InputCapabilities{"Power", {KEY_POWER}, {}, {}},
       KHIDDevice::kUnsupported, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HIDDeviceMapping mapping(c.caps);
    EXPECT_EQ(mapping.kind(), c.kind);
    std::map<uint32_t, std::string> names;
    for (const auto& [offset, e] : mapping.elements()) names[offset] = e.name;
    // Comparing whole maps also catches an element that should not exist, which a lookup per
    // expected offset would miss.
    EXPECT_EQ(names, c.elements);
  }
  // The X axis keeps the device's own signed minimum here; it is not shifted to start at 0.
  HIDDeviceMapping pad(gamepadCapabilities());
  EXPECT_EQ(pad.elements().at(0).minimum, -32768);
  EXPECT_EQ(pad.elements().at(24).maximum, 65535);  // a throttle without a range
  EXPECT_EQ(pad.elements().at(32).maximum, 36000);
  EXPECT_EQ(pad.elements().at(48).maximum, 128);
}

// One mapping translates all the rows in turn, so their order matters: a hat's x and y arrive as
// separate records and each is combined with the last value of the other. After up (y -1), x 1
// gives 4500; y back to 0 leaves x 1, hence 9000.
TEST(HIDEvdevTest, RecordsBecomeElementValues) {
  HIDDeviceMapping pad(gamepadCapabilities());
  struct Case {
    InputRecord record;
    bool taken;
    uint32_t offset;
    int32_t value;
  } cases[] = {
      {{EV_ABS, ABS_X, -20000, 0}, true, 0, -20000},
      {{EV_KEY, 0x131, 1, 0}, true, 49, 128},
      {{EV_KEY, 0x131, 2, 0}, false, 0, 0},  // auto-repeat
      {{EV_KEY, 0x131, 0, 0}, true, 49, 0},
      {{EV_ABS, ABS_HAT0Y, -1, 0}, true, 32, 0},       // up
      {{EV_ABS, ABS_HAT0X, 1, 0}, true, 32, 4500},     // up and right
      {{EV_ABS, ABS_HAT0Y, 0, 0}, true, 32, 9000},     // right
      {{EV_ABS, ABS_HAT0X, 0, 0}, true, 32, 0xFFFF},   // centred
      {{EV_SYN, SYN_REPORT, 0, 0}, false, 0, 0},
      {{EV_ABS, ABS_Z, 5, 0}, false, 0, 0},            // an axis the pad does not have
      {{EV_REL, REL_X, 5, 0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.record.type) + ":" + std::to_string(c.record.code));
    uint32_t offset = 0;
    int32_t value = 0;
    ASSERT_EQ(pad.translate(c.record, offset, value), c.taken);
    // For a refused record the table's offset and value are fillers, so they are not compared.
    if (!c.taken) continue;
    EXPECT_EQ(offset, c.offset);
    EXPECT_EQ(value, c.value);
  }
  // Directions are hundredths of a degree clockwise from up, with y growing downwards: x -1, y 1
  // is down and left, 225 degrees, 22500.
  struct Hat {
    int x, y;
    int32_t direction;
  } hats[] = {{0, -1, 0},      {1, -1, 4500},  {1, 0, 9000},   {1, 1, 13500}, {0, 1, 18000},
              {-1, 1, 22500},  {-1, 0, 27000}, {-1, -1, 31500}, {0, 0, 0xFFFF}};
  for (const Hat& h : hats) EXPECT_EQ(hatDirection(h.x, h.y), h.direction) << h.x << "," << h.y;
}

TEST(HIDEvdevTest, AnUnreadableDeviceIsLoggedAndSkipped) {
  auto backend = std::make_unique<FakeInputBackend>();
  FakeInputBackend& fake = *backend;
  fake.addUnreadable("/dev/input/event0");
  fake.add("/dev/input/event1", gamepadCapabilities());
  fake.add("/dev/input/event2", InputCapabilities{"Power", {KEY_POWER}, {}, {}});
  EvdevHIDManager manager(std::move(backend));
  // Capturing starts before init(), whose log lines are checked below.
  testenv::CapturedLog log;
  EXPECT_TRUE(manager.init());
  EXPECT_NE(log.text().find("E:"), std::string::npos);
  EXPECT_NE(log.text().find("KHIDManager: /dev/input/event0 skipped: Permission denied"),
            std::string::npos);
  // Of three devices one cannot be opened and the power button has no supported kind, which leaves
  // one.
  EXPECT_NE(log.text().find("Found 1 HID devices"), std::string::npos);
  ASSERT_EQ(manager.getDevices().size(), 1u);
  EXPECT_EQ(manager.getDevices()[0]->getName(), "Test Gamepad");
  EXPECT_EQ(manager.getDevices()[0]->getType(), KHIDDevice::kJoystick);
}

}  // namespace
}  // namespace korvane::testing
