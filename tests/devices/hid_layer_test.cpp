// The HID layer's set-up over a backend of fake devices: without any device init fails and
// closing only logs its steps; an unreadable device is logged and left out while the others are
// listed in order with their kinds, devices of other kinds listed without elements.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devices/hid_manager.h"
#include "tests/devices/hid_fake_backend.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

TEST(HIDLayerTest, WithoutDevicesInitFailsAndClosingOnlyLogsItsSteps) {
  testenv::CapturedLog log;
  {
    InputHIDManager manager(std::make_unique<FakeInputBackend>());
    EXPECT_FALSE(manager.init());
    EXPECT_FALSE(manager.isInitialized());
    EXPECT_TRUE(manager.getDevices().empty());
    manager.start();  // users never start a layer that failed: nothing runs
    EXPECT_FALSE(manager.isRunning());
  }
  const std::string text = log.text();
  EXPECT_NE(text.find("KHIDManager::init()\n"), std::string::npos);
  EXPECT_EQ(text.find("HID devices"), std::string::npos);
  for (const char* step : {"KHIDManager::close()1", "KHIDManager::close()2",
                           "KHIDManager::close()3", "KHIDManager::close()4"})
    EXPECT_NE(text.find(step), std::string::npos) << step;
  EXPECT_EQ(text.find("KHIDManager die wait"), std::string::npos);
  EXPECT_EQ(text.find("DI8Thread out"), std::string::npos);
}

TEST(HIDLayerTest, UnreadableDeviceIsLoggedAndSkippedTheOthersListedInOrder) {
  auto backend = std::make_unique<FakeInputBackend>();
  backend->add("/dev/input/event0", fakeKeyboardCaps());
  backend->add("/dev/input/event1", fakeGamepadCaps("Locked Pad"), true);
  FakeInputCaps power{"Power Button", {}, {}, {}};
  power.key(KEY_POWER);
  backend->add("/dev/input/event2", power);
  backend->add("/dev/input/event3", fakeGamepadCaps());
  testenv::CapturedLog log;
  InputHIDManager manager(std::move(backend));
  ASSERT_TRUE(manager.init());
  EXPECT_TRUE(manager.isInitialized());
  const KHIDDeviceList devices = manager.getDevices();
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0]->getName(), "Test Keys");
  EXPECT_EQ(devices[0]->getType(), KHIDDevice::kKeyboard);
  EXPECT_EQ(devices[1]->getName(), "Power Button");
  EXPECT_EQ(devices[1]->getType(), KHIDDevice::kUnsupported);
  EXPECT_TRUE(devices[1]->elements().empty());
  EXPECT_EQ(devices[2]->getName(), "Test Pad");
  EXPECT_EQ(devices[2]->getType(), KHIDDevice::kJoystick);
  EXPECT_EQ(devices[2]->elements().size(), 4u + 1u + 7u);  // four axes, the hat, seven buttons

  const std::string text = log.text();
  EXPECT_NE(text.find("E:"), std::string::npos);
  EXPECT_NE(text.find("/dev/input/event1: Permission denied, skipped"), std::string::npos);
  EXPECT_EQ(text.find("Locked Pad"), std::string::npos);
  EXPECT_NE(text.find("Power Button is currently unsupported "), std::string::npos);
  EXPECT_NE(text.find("Found 3 HID devices"), std::string::npos);
  const size_t first = text.find("KHIDDevice0*Test Keys*");
  const size_t second = text.find("KHIDDevice1*Power Button*");
  const size_t third = text.find("KHIDDevice2*Test Pad*");
  EXPECT_NE(first, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_NE(third, std::string::npos);
  EXPECT_NE(text.find("KHIDManager::init() *****out"), std::string::npos);

  // Closed, the layer lists nothing; the devices live on with the users that kept them.
  manager.close();
  EXPECT_FALSE(manager.isInitialized());
  EXPECT_TRUE(manager.getDevices().empty());
  EXPECT_EQ(devices[2]->getName(), "Test Pad");
}

}  // namespace
}  // namespace korvane::testing
