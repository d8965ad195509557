// The HID layer over the real input event devices: python3-evdev makes a gamepad through
// /dev/uinput, the layer finds it among /dev/input/event*, and what the gamepad reports reaches
// a listener through the device thread. Machines without a writable /dev/uinput (kernels built
// without it, containers) skip the case, under CI too.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "devices/hid_manager.h"
#include "tests/devices/hid_fake_backend.h"
#include "tests/support/command_output.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

// The input devices are the machine's: the name carries the process, so a second run's pad is
// not taken for this one.
std::string uinputPadName() { return "Zimble uinput Pad " + std::to_string(::getpid()); }

// Makes the pad, prints its node, and on the first line of the control pipe reports South
// pressed, the stick right, the hat up, South released; on the second line it goes.
constexpr const char* kUinputPadScript = R"(import sys
from evdev import UInput, AbsInfo, ecodes as e
caps = {
    e.EV_KEY: [e.BTN_SOUTH, e.BTN_EAST],
    e.EV_ABS: [(e.ABS_X, AbsInfo(0, -32768, 32767, 0, 0, 0)),
               (e.ABS_Y, AbsInfo(0, -32768, 32767, 0, 0, 0)),
               (e.ABS_HAT0X, AbsInfo(0, -1, 1, 0, 0, 0)),
               (e.ABS_HAT0Y, AbsInfo(0, -1, 1, 0, 0, 0))],
}
with UInput(caps, name=sys.argv[2]) as ui:
    print(ui.device.path, flush=True)
    with open(sys.argv[1]) as control:
        control.readline()
        for t, c, v in [(e.EV_KEY, e.BTN_SOUTH, 1), (e.EV_ABS, e.ABS_X, 32767),
                        (e.EV_ABS, e.ABS_HAT0Y, -1), (e.EV_KEY, e.BTN_SOUTH, 0)]:
            ui.write(t, c, v)
            ui.syn()
        control.readline()
)";

// The script's process and its control pipe; ended (told to go, waited for) however the test
// leaves.
struct UinputPadPeer {
  std::FILE* pad = nullptr;
  std::FILE* control = nullptr;
  ~UinputPadPeer() {
    if (control != nullptr) {
      std::fputs("done\n", control);
      std::fclose(control);
    }
    if (pad != nullptr) ::pclose(pad);
  }
};

std::string pythonWithEvdev() {
  for (const char* py : {"/usr/bin/python3", "python3"}) {
    if (std::system((std::string(py) + " -c 'import evdev' >/dev/null 2>&1").c_str()) == 0)
      return py;
  }
  return "";
}

TEST(HIDUinputTest, GamepadMadeThroughUinputReachesTheListener) {
  if (::access("/dev/uinput", W_OK) != 0)
    GTEST_SKIP() << "no /dev/uinput (missing or not writable here): no uinput gamepad to read";
  const std::string python = pythonWithEvdev();
  if (python.empty()) SKIP_OR_FAIL_WITHOUT_PEER("python3-evdev");

  testenv::TempDir dir;
  const std::string script = dir / "pad.py";
  std::ofstream(script) << kUinputPadScript;
  const std::string control = dir / "control";
  ASSERT_EQ(::mkfifo(control.c_str(), 0600), 0);
  UinputPadPeer peer;
  peer.pad =
      ::popen((python + " " + script + " " + control + " '" + uinputPadName() + "'").c_str(), "r");
  ASSERT_NE(peer.pad, nullptr);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, peer.pad), nullptr) << "python3-evdev made no device";
  peer.control = std::fopen(control.c_str(), "w");
  ASSERT_NE(peer.control, nullptr);

  InputHIDManager manager(makeEvdevInputBackend());
  ASSERT_TRUE(manager.init());
  std::shared_ptr<KHIDDevice> found;
  for (const std::shared_ptr<KHIDDevice>& d : manager.getDevices())
    if (d->getName() == uinputPadName()) found = d;
  ASSERT_NE(found, nullptr) << "the layer did not list " << line;
  EXPECT_EQ(found->getType(), KHIDDevice::kJoystick);
  HeardChanges heard;
  found->addListener(&heard);
  manager.start();
  std::fputs("go\n", peer.control);
  std::fflush(peer.control);
  const bool told = heard.waitFor(4);
  found->removeListener(&heard);
  manager.close();
  ASSERT_TRUE(told);
  const auto got = heard.changes();
  ASSERT_EQ(got.size(), 4u);
  const struct {
    const char* name;
    int32_t value;
  } want[] = {{"BTN_SOUTH", 128}, {"ABS_X", 65535}, {"ABS_HAT0", 0}, {"BTN_SOUTH", 0}};
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].name, want[i].name) << i;
    EXPECT_EQ(got[i].value, want[i].value) << i;
  }
}

}  // namespace
}  // namespace korvane::testing
