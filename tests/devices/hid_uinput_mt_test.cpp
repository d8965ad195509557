// The HID layer on a real input device: a virtual gamepad made through /dev/uinput (by
// python3-evdev) is found by its name, and its button presses reach a listener through the
// layer's device thread. Where /dev/uinput cannot be written (no module, no permission: the
// usual container kernel) the test says so and skips, under CI too.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "devices/hid_evdev.h"
#include "tests/support/eventually.h"

namespace korvane::testing {
namespace {

constexpr char kPadScript[] = R"(python3 -c '
import sys, time
from evdev import UInput, ecodes as e, AbsInfo
caps = {e.EV_KEY: [e.BTN_SOUTH], e.EV_ABS: [(e.ABS_X, AbsInfo(0, 0, 255, 0, 0, 0)), (e.ABS_Y, AbsInfo(0, 0, 255, 0, 0, 0))]}
with UInput(caps, name="Zimble Test Pad") as pad:
    print("ready", flush=True)
    for i in range(200):
        pad.write(e.EV_KEY, e.BTN_SOUTH, (i + 1) % 2)
        pad.syn()
        time.sleep(0.05)
' 2>&1)";

class Pressed : public KHIDElementUpdateListener {
 public:
  void elementUpdated(const KHIDElement& element, uint32_t, int32_t value) override {
    if (element.kind == KHIDElement::kButton && value == 128) presses.fetch_add(1);
  }
  std::atomic<int> presses{0};
};

TEST(HIDUinputTest, AVirtualGamepadsPressesReachAListener) {
  if (::access("/dev/uinput", W_OK) != 0)
    GTEST_SKIP() << "/dev/uinput cannot be written here: no virtual gamepad can be made";
  FILE* pad = ::popen(kPadScript, "r");
  ASSERT_NE(pad, nullptr);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pad), nullptr);
  ASSERT_EQ(std::string(line), "ready\n") << line;
  EvdevHIDManager manager(makeEvdevBackend());
  ASSERT_TRUE(manager.init());
  std::shared_ptr<KHIDDevice> found;
  for (const auto& d : manager.getDevices())
    if (d->getName() == "Zimble Test Pad") found = d;
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->getType(), KHIDDevice::kJoystick);
  EXPECT_EQ(found->elements().count(48), 1u);
  Pressed pressed;
  found->addListener(&pressed);
  manager.start();
  EXPECT_TRUE(testenv::eventually([&] { return pressed.presses.load() >= 2; }));
  manager.stop();
  found->removeListener(&pressed);
  ::pclose(pad);
}

}  // namespace
}  // namespace korvane::testing
