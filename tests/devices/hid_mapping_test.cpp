// The HID layer's mapping from input devices: the kind a device's capability bits give, the
// elements at the data offsets of the standard formats, and input records as element changes
// at those offsets (absolute axes from 0, buttons 128 and 0, hats from their x/y pairs).

#include "devices/hid_mapping.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/devices/hid_fake_backend.h"

namespace korvane::testing {
namespace {

// An element expected at an offset. It has no minimum because the check below wants 0 for all
// rows, whatever range the device reports.
struct ElementRow {
  uint32_t offset;
  int32_t kind;
  int32_t number;
  const char* name;
  bool absolute;
  int32_t maximum;
};

// Builds the elements for a kind the caller chooses, so a mistake in hidDeviceKind() cannot upset
// the element tests. The map is the caller's, since translate() needs it after build(); the source
// is destroyed on return, so translation has to work without it.
std::map<uint32_t, KHIDElement> elementsOf(const FakeInputCaps& caps, int32_t kind,
                                           HIDElementMap& map) {
  // Building needs the capabilities and no records, so there is no pipe: the descriptor is -1, and
  // closing that in the destructor merely fails with EBADF.
  FakeInputSource source(caps, -1);
  std::map<uint32_t, KHIDElement> elements;
  map.build(source, kind, elements);
  return elements;
}

// The unsupported cases are near misses, each close to a supported kind but lacking something or
// carrying a bit that rules it out.
TEST(HIDMappingTest, DeviceKindFollowsTheCapabilityBits) {
  // Has absolute X and Y like a stick, yet its touch and finger codes and the left mouse button
  // must keep it from being listed as a joystick.
  FakeInputCaps touchpad{"Touchpad", {}, {}, {}};
  touchpad.abs(ABS_X, 0, 1000).abs(ABS_Y, 0, 800).key(BTN_LEFT).key(BTN_TOUCH).key(BTN_TOOL_FINGER);
  FakeInputCaps accelerometer{"Accelerometer", {}, {}, {}};
  // By its axes alone this would pass for a stick; the input property is what sets it apart.
  accelerometer.abs(ABS_X, -512, 511).abs(ABS_Y, -512, 511).abs(ABS_Z, -512, 511);
  accelerometer.property(INPUT_PROP_ACCELEROMETER);
  // Neither X nor Y is needed for a joystick: pedals alone are enough, and so are the joystick
  // buttons of the next device without any axis.
  FakeInputCaps pedals{"Pedals", {}, {}, {}};
  pedals.abs(ABS_GAS, 0, 255).abs(ABS_BRAKE, 0, 255);
  FakeInputCaps buttonsOnly{"Arcade buttons", {}, {}, {}};
  buttonsOnly.key(BTN_TRIGGER).key(BTN_THUMB);
  FakeInputCaps power{"Power Button", {}, {}, {}};
  power.key(KEY_POWER);
  FakeInputCaps halfKeyboard{"Keypad", {}, {}, {}};
  // KEY_ESC to KEY_0 are codes 1 to 11, too few keys to count as a keyboard.
  halfKeyboard.keys(KEY_ESC, KEY_0);
  // Relative X and Y without a mouse button do not make a mouse.
  FakeInputCaps pointerWithoutButtons{"Pointer", {}, {}, {}};
  pointerWithoutButtons.rel(REL_X).rel(REL_Y);

  const struct {
    FakeInputCaps caps;
    int32_t kind;
  } cases[] = {
      {fakeGamepadCaps(), KHIDDevice::kJoystick},
      {fakeStickCaps(), KHIDDevice::kJoystick},
      {pedals, KHIDDevice::kJoystick},
      {buttonsOnly, KHIDDevice::kJoystick},
      {fakeMouseCaps(), KHIDDevice::kMouse},
      {fakeKeyboardCaps(), KHIDDevice::kKeyboard},
      {touchpad, KHIDDevice::kUnsupported},
      {accelerometer, KHIDDevice::kUnsupported},
      {power, KHIDDevice::kUnsupported},
      {halfKeyboard, KHIDDevice::kUnsupported},
      {pointerWithoutButtons, KHIDDevice::kUnsupported},
  };
  for (const auto& c : cases) {
    FakeInputSource source(c.caps, -1);
    EXPECT_EQ(hidDeviceKind(source), c.kind) << c.caps.name;
  }
}

// Rows check chosen offsets in detail, and the element count catches anything extra or missing
// between them. Numbers run separately for axes and buttons, so the first joystick button is
// number 0 although twelve axes precede it.
TEST(HIDMappingTest, ElementsSitAtTheFormatOffsetsNumberedPerKindInOffsetOrder) {
  // Every joystick slot: six axes, two of three slider axes, four hats, and 33 buttons of
  // which the last is beyond the format's 32; the miscellaneous buttons come after the
  // joystick range.
  FakeInputCaps full{"Full", {}, {}, {}};
  // Ranges are shifted to start at 0: -100..100 becomes a maximum of 100 - (-100) = 200. ABS_RZ
  // reports no range and gets the default maximum of 65535.
  full.abs(ABS_X, -100, 100).abs(ABS_Y, 0, 255).abs(ABS_Z, 0, 255);
  full.abs(ABS_RX, 0, 255).abs(ABS_RY, 0, 255).absWithoutRange(ABS_RZ);
  // Two slider slots serve these three axes: the throttle takes 24 and the gas 28, whatever the
  // order they are added in, and the brake gets no element.
  full.abs(ABS_GAS, 0, 1023).abs(ABS_THROTTLE, 0, 127).abs(ABS_BRAKE, 0, 1023);
  // Hat codes alternate x and y, so a step of two reaches the next hat's x. The y codes are left
  // out: an x axis alone is enough for a hat element.
  for (int h = 0; h < 4; ++h) full.abs(uint16_t(ABS_HAT0X + 2 * h), -1, 1);
  full.keys(BTN_0, BTN_1);           // 0x100, 0x101: last
  full.keys(BTN_TRIGGER, BTN_DEAD);  // 16
  full.keys(BTN_SOUTH, BTN_THUMBR);  // 15 (0x130..0x13e)
  // The button rows are the ends of each run. The 16 from BTN_TRIGGER fill 48 to 63, the 15 from
  // BTN_SOUTH fill 64 to 78, and BTN_0 takes 79, the last slot, which leaves none for BTN_1.
  const std::vector<ElementRow> joystick = {
      {0, KHIDElement::kAxis, 0, "ABS_X", true, 200},
      {4, KHIDElement::kAxis, 1, "ABS_Y", true, 255},
      {8, KHIDElement::kAxis, 2, "ABS_Z", true, 255},
      {12, KHIDElement::kAxis, 3, "ABS_RX", true, 255},
      {16, KHIDElement::kAxis, 4, "ABS_RY", true, 255},
      {20, KHIDElement::kAxis, 5, "ABS_RZ", true, 65535},
      {24, KHIDElement::kAxis, 6, "ABS_THROTTLE", true, 127},
      {28, KHIDElement::kAxis, 7, "ABS_GAS", true, 1023},
      {32, KHIDElement::kAxis, 8, "ABS_HAT0", true, 36000},
      {36, KHIDElement::kAxis, 9, "ABS_HAT1", true, 36000},
      {40, KHIDElement::kAxis, 10, "ABS_HAT2", true, 36000},
      {44, KHIDElement::kAxis, 11, "ABS_HAT3", true, 36000},
      {48, KHIDElement::kButton, 0, "BTN_TRIGGER", true, 128},
      {63, KHIDElement::kButton, 15, "BTN_DEAD", true, 128},
      {64, KHIDElement::kButton, 16, "BTN_SOUTH", true, 128},
      {78, KHIDElement::kButton, 30, "BTN_THUMBR", true, 128},
      {79, KHIDElement::kButton, 31, "BTN_0", true, 128},
  };
  // Relative axes carry deltas, so they are not absolute and their range is 0 to 0; the buttons
  // still run up to 128.
  const std::vector<ElementRow> mouse = {
      {0, KHIDElement::kAxis, 0, "REL_X", false, 0},
      {4, KHIDElement::kAxis, 1, "REL_Y", false, 0},
      {8, KHIDElement::kAxis, 2, "REL_WHEEL", false, 0},
      {12, KHIDElement::kButton, 0, "BTN_LEFT", true, 128},
      {13, KHIDElement::kButton, 1, "BTN_RIGHT", true, 128},
      {14, KHIDElement::kButton, 2, "BTN_MIDDLE", true, 128},
  };
  // BTN_LEFT to BTN_TASK are eight codes in a row, filling offsets 12 to 19.
  FakeInputCaps eightButtonMouse = fakeMouseCaps();
  eightButtonMouse.keys(BTN_LEFT, BTN_TASK).rel(REL_HWHEEL);
  const std::vector<ElementRow> fullMouse = {
      {15, KHIDElement::kButton, 3, "BTN_SIDE", true, 128},
      {19, KHIDElement::kButton, 7, "BTN_TASK", true, 128},
  };
  // The added keys have kernel codes far from their offsets, and KEY_MACRO1 has no scan code, so
  // it gets no element.
  FakeInputCaps keyboard = fakeKeyboardCaps();
  keyboard.key(KEY_RIGHTCTRL).key(KEY_KPENTER).key(KEY_DELETE).key(KEY_LEFTMETA).key(KEY_MACRO1);
  // Numbers follow offsets and not key codes. Codes 1 to 88 less the two gaps are 86 keys, so F12
  // is number 85 and not 87, and the keypad's Enter at 0x9C continues with 86.
  const std::vector<ElementRow> keys = {
      {0x01, KHIDElement::kButton, 0, "KEY_ESC", true, 128},
      {0x1E, KHIDElement::kButton, 29, "KEY_A", true, 128},
      {0x58, KHIDElement::kButton, 85, "KEY_F12", true, 128},
      {0x9C, KHIDElement::kButton, 86, "KEY_KPENTER", true, 128},
      {0x9D, KHIDElement::kButton, 87, "KEY_RIGHTCTRL", true, 128},
      {0xC8, KHIDElement::kButton, 88, "KEY_UP", true, 128},
      {0xCB, KHIDElement::kButton, 89, "KEY_LEFT", true, 128},
      {0xCD, KHIDElement::kButton, 90, "KEY_RIGHT", true, 128},
      {0xD0, KHIDElement::kButton, 91, "KEY_DOWN", true, 128},
      {0xD3, KHIDElement::kButton, 92, "KEY_DELETE", true, 128},
      {0xDB, KHIDElement::kButton, 93, "KEY_LEFTMETA", true, 128},
  };
  const struct {
    const char* what;
    FakeInputCaps caps;
    int32_t kind;
    std::vector<ElementRow> rows;
    size_t count;
  } cases[] = {
      {"joystick", full, KHIDDevice::kJoystick, joystick, 12 + 32},
      {"mouse", fakeMouseCaps(), KHIDDevice::kMouse, mouse, 6},
      {"mouse of eight buttons, horizontal wheel left out", eightButtonMouse, KHIDDevice::kMouse,
       fullMouse, 3 + 8},
      // Escape to F12 less the two codes without a key (84, 85), the extended keys by their
      // scan codes, a key without one left out.
      {"keyboard", keyboard, KHIDDevice::kKeyboard, keys, 86 + 4 + 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HIDElementMap map;
    const std::map<uint32_t, KHIDElement> elements = elementsOf(c.caps, c.kind, map);
    EXPECT_EQ(elements.size(), c.count);
    for (const ElementRow& row : c.rows) {
      SCOPED_TRACE(row.offset);
      auto it = elements.find(row.offset);
      // Stops the test here, as the checks below dereference the iterator.
      ASSERT_NE(it, elements.end());
      EXPECT_EQ(it->second.kind, row.kind);
      EXPECT_EQ(it->second.number, row.number);
      EXPECT_EQ(it->second.name, row.name);
      EXPECT_EQ(it->second.absolute, row.absolute);
      EXPECT_EQ(it->second.minimum, 0);
      EXPECT_EQ(it->second.maximum, row.maximum);
    }
  }
  // A stick without Z, rotations and hats: axes X, Y and its throttle at the first slider.
  HIDElementMap map;
  // Missing axes leave holes and nothing moves up: the throttle stays at 24 although Z, the
  // rotations and the hats are absent. Buttons are packed instead, so the two present take 48 and
  // 49.
  const auto stick = elementsOf(fakeStickCaps(), KHIDDevice::kJoystick, map);
  std::vector<uint32_t> offsets;
  for (const auto& [offset, e] : stick) offsets.push_back(offset);
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 4, 24, 48, 49}));
}

// Feeds records to the map one at a time and compares the whole sequence of changes, so a change
// too many, too few or out of order fails.
TEST(HIDMappingTest, RecordsBecomeChangesAtTheirOffsets) {
  using R = HIDInputRecord;
  // Axis values are clamped to the range and then shifted by the minimum: for -32768..32767, 0
  // gives 32768, and 40000 is held at 32767, giving 65535. BTN_START lands at 54 because it is the
  // pad's seventh button in code order, 48 + 6.
  const struct {
    const char* what;
    FakeInputCaps caps;
    int32_t kind;
    std::vector<R> records;
    // Hat records yield nothing by themselves; the SYN_REPORT that ends the report does. That way
    // y 1 and x -1 in one report give a single 22500 without passing through 18000. A report in
    // which no hat moved, such as the one at time 8, gives no change.
    std::vector<HIDElementChange> changes;
  } cases[] = {
      {"stick axes count from the minimum and stay in range",
       fakeGamepadCaps(),
       KHIDDevice::kJoystick,
       {{EV_ABS, ABS_X, -32768, 5},
        {EV_ABS, ABS_X, 0, 6},
        {EV_ABS, ABS_Y, 32767, 7},
        {EV_ABS, ABS_Y, 40000, 8},
        {EV_ABS, ABS_Z, 128, 9}},
       {{0, 5, 0}, {0, 6, 32768}, {4, 7, 65535}, {4, 8, 65535}, {8, 9, 128}}},
      {"buttons pressed and released; a held key's repeats give nothing",
       fakeGamepadCaps(),
       KHIDDevice::kJoystick,
       {{EV_KEY, BTN_SOUTH, 1, 1},
        {EV_KEY, BTN_SOUTH, 2, 2},
        {EV_KEY, BTN_SOUTH, 0, 3},
        {EV_KEY, BTN_START, 1, 4}},
       {{48, 1, 128}, {48, 3, 0}, {54, 4, 128}}},
      {"hats at the end of their report, clockwise from up, 0xFFFF centred",
       fakeGamepadCaps(),
       KHIDDevice::kJoystick,
       {{EV_ABS, ABS_HAT0Y, -1, 1},
        {EV_SYN, SYN_REPORT, 0, 1},
        {EV_ABS, ABS_HAT0X, 1, 2},
        {EV_SYN, SYN_REPORT, 0, 2},
        {EV_ABS, ABS_HAT0Y, 0, 3},
        {EV_SYN, SYN_REPORT, 0, 3},
        {EV_ABS, ABS_HAT0Y, 1, 4},
        {EV_ABS, ABS_HAT0X, -1, 4},
        {EV_SYN, SYN_REPORT, 0, 4},
        {EV_ABS, ABS_HAT0X, 0, 5},
        {EV_SYN, SYN_REPORT, 0, 5},
        {EV_ABS, ABS_HAT0X, -1, 6},
        {EV_ABS, ABS_HAT0Y, -1, 6},
        {EV_SYN, SYN_REPORT, 0, 6},
        {EV_ABS, ABS_HAT0X, 0, 7},
        {EV_ABS, ABS_HAT0Y, 0, 7},
        {EV_SYN, SYN_REPORT, 0, 7},
        {EV_SYN, SYN_REPORT, 0, 8}},
       {{32, 1, 0},
        {32, 2, 4500},
        {32, 3, 9000},
        {32, 4, 22500},
        {32, 5, 18000},
        {32, 6, 31500},
        {32, 7, kHIDHatCentred}}},
      {"two hats in one report",
       [] {
         // The second hat's record comes first in the report, yet the changes come out in hat
         // order: offset 32 before 40.
         FakeInputCaps c = fakeGamepadCaps();
         c.abs(ABS_HAT2X, -1, 1).abs(ABS_HAT2Y, -1, 1);
         return c;
       }(),
       KHIDDevice::kJoystick,
       {{EV_ABS, ABS_HAT2X, 1, 1}, {EV_ABS, ABS_HAT0Y, 1, 1}, {EV_SYN, SYN_REPORT, 0, 1}},
       {{32, 1, 18000}, {40, 1, 9000}}},
      {"a joystick's Z record reaches its slot although the stick has none",
       fakeStickCaps(),
       KHIDDevice::kJoystick,
       {{EV_ABS, ABS_Z, 77, 1},
        {EV_ABS, ABS_THROTTLE, 255, 2},
        {EV_KEY, BTN_THUMB, 1, 3},
        {EV_KEY, BTN_SOUTH, 1, 4}},
       {{8, 1, 77}, {24, 2, 255}, {49, 3, 128}}},
      {"mouse deltas as they come, buttons, other codes left out",
       fakeMouseCaps(),
       KHIDDevice::kMouse,
       {{EV_REL, REL_X, 5, 1},
        {EV_REL, REL_Y, -3, 1},
        {EV_REL, REL_WHEEL, -1, 2},
        {EV_REL, REL_WHEEL_HI_RES, -120, 2},
        {EV_MSC, MSC_SCAN, 90001, 3},
        {EV_KEY, BTN_RIGHT, 1, 3},
        {EV_SYN, SYN_REPORT, 0, 3}},
       {{0, 1, 5}, {4, 1, -3}, {8, 2, -1}, {13, 3, 128}}},
      {"keys at their scan codes",
       fakeKeyboardCaps(),
       KHIDDevice::kKeyboard,
       {{EV_KEY, KEY_A, 1, 1},
        {EV_KEY, KEY_A, 2, 2},
        {EV_KEY, KEY_A, 0, 3},
        {EV_KEY, KEY_UP, 1, 4},
        {EV_KEY, KEY_UP, 0, 5}},
       {{0x1E, 1, 128}, {0x1E, 3, 0}, {0xC8, 4, 128}, {0xC8, 5, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh map for each case, kept for all its records, because hat positions carry over from
    // one report to the next.
    HIDElementMap map;
    // Called for its effect on the map, which must be built before it can translate; the elements
    // themselves are not needed here.
    elementsOf(c.caps, c.kind, map);
    std::vector<HIDElementChange> got;
    for (const R& r : c.records) {
      // One record can give several changes, as a SYN_REPORT does when two hats moved, so the
      // buffer holds the most that translate() may write.
      HIDElementChange out[HIDElementMap::kMaxChanges];
      const int n = map.translate(r, out);
      // The first n entries are the ones written. For a key's repeat or an unknown code n is 0 and
      // nothing is added.
      got.insert(got.end(), out, out + n);
    }
    // The sizes must match before the loop indexes the expected changes by the position in got.
    ASSERT_EQ(got.size(), c.changes.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].offset, c.changes[i].offset);
      EXPECT_EQ(got[i].timeStamp, c.changes[i].timeStamp);
      EXPECT_EQ(got[i].value, c.changes[i].value);
    }
  }
}

}  // namespace
}  // namespace korvane::testing
