// The HID Data Extractor (MIDI) on the layer over the kernel's input devices, fed by a backend
// of records: a gamepad's button and stick, read by the layer's device thread, come out of the
// module as MIDI in the next blocks.

#include <gtest/gtest.h>
#include <linux/input.h>

#include "devices/hid_evdev.h"
#include "modules/midigen/khid_to_midi.h"
#include "tests/devices/fake_input_backend.h"
#include "tests/modules/midi/midi_file_test_support.h"
#include "tests/support/eventually.h"

namespace korvane::testing {
namespace {

TEST(HIDEvdevToMIDITest, AGamepadsButtonAndStickBecomeMIDI) {
  auto backend = std::make_unique<FakeInputBackend>();
  FakeInputBackend& fake = *backend;
  InputCapabilities pad = gamepadCapabilities();
  pad.axes[0] = {ABS_X, 0, 65535};
  fake.add("/dev/input/event5", pad);
  EvdevHIDManager manager(std::move(backend));
  KHIDManager::install(&manager);
  installHIDToMIDIDesktop({[](const std::string&) {}, [](const std::string&) { return true; }});
  {
    MIDIFileBoard board{48000, 64};
    KHIDToMIDI& m = board.add<KHIDToMIDI>();
    m.start();  // the module finds the layer's devices and starts its thread
    Parameter* device = m.getParameter(KHIDToMIDI::kDeviceId);
    m.setParameterDouble(device, 1.0);
    m.fireParameterUpdate(device, true);
    Parameter* bend = m.getParameter(KHIDToMIDI::kPitchBendId);
    m.setParameterDouble(bend, 0.0);
    m.fireParameterUpdate(bend, true);
    ASSERT_EQ(m.chosenDevice(), manager.getDevices().at(0));
    fake.opened.at("/dev/input/event5")
        ->push({{EV_KEY, 0x130, 1, 0}, {EV_ABS, ABS_X, 65535, 0}, {EV_SYN, SYN_REPORT, 0, 0}});
    std::vector<MIDIEvent> got;
    ASSERT_TRUE(testenv::eventually([&] {
      std::vector<MIDIEvent> out = board.cycleOne(m);
      expectEventRule(out, board.dsp.bufferSize);
      got.insert(got.end(), out.begin(), out.end());
      return got.size() >= 2;
    }));
    bool note = false, controller = false;
    for (const MIDIEvent& e : got) {
      note = note || ((e.status & 0xF0) == 0x90 && e.data2 > 0);
      controller = controller || ((e.status & 0xF0) == 0xB0 && e.data2 == 127);
    }
    EXPECT_TRUE(note);
    EXPECT_TRUE(controller);
    m.stop();
  }
  installHIDToMIDIDesktop({});
  KHIDManager::install(nullptr);
  manager.stop();
}

}  // namespace
}  // namespace korvane::testing
