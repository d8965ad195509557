// HID Data Extractors over the HID layer's own device thread (fake input devices below it): while
// the devices report without pause and processing drains one extractor, the GUI thread switches
// that extractor between the devices and makes and destroys a second one following them, so the
// layer's listener lists change under the thread's dispatching.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "devices/hid_manager.h"
#include "modules/midigen/khid_to_midi.h"
#include "runtime/processing_thread.h"
#include "tests/devices/hid_fake_backend.h"
#include "tests/modules/midi/midi_file_test_support.h"

namespace korvane::testing {
namespace {

void chooseLayerDevice(KHIDToMIDI& m, int32_t index) {
  Parameter* p = m.getParameter(KHIDToMIDI::kDeviceId);
  m.setParameterInt(p, index);
  m.fireParameterUpdate(p, true);
}

TEST(HIDLayerExtractorThreadsTest, ExtractorsComeAndGoWhileTheLayerThreadDispatches) {
  auto backend = std::make_unique<FakeInputBackend>();
  backend->add("pad", fakeGamepadCaps());
  backend->add("mouse", fakeMouseCaps());
  backend->add("keys", fakeKeyboardCaps());
  FakeInputBackend* fake = backend.get();
  InputHIDManager layer(std::move(backend));
  KHIDManager::install(&layer);
  {
    MIDIFileBoard board(48000, 256);
    KHIDToMIDI& m = board.add<KHIDToMIDI>();  // brings the layer up
    ASSERT_TRUE(layer.isInitialized());
    m.start();
    const std::shared_ptr<FakeInputFeed> feeds[] = {fake->feed("pad"), fake->feed("mouse"),
                                                    fake->feed("keys")};
    std::atomic<bool> stop{false};
    std::thread processing([&] {
      ProcessingThreadScope scope;
      while (!stop) {
        expectEventRule(board.cycleOne(m), board.dsp.bufferSize);
        std::this_thread::sleep_for(std::chrono::microseconds(100));  // blocks at a steady pace
      }
    });
    std::thread devices([&] {
      for (int32_t i = 0; !stop; ++i) {
        feeds[0]->push({{EV_KEY, BTN_SOUTH, i % 2, uint32_t(i)},
                        {EV_ABS, ABS_X, (i * 977) % 65536 - 32768, uint32_t(i)},
                        {EV_ABS, ABS_HAT0X, i % 3 - 1, uint32_t(i)},
                        {EV_SYN, SYN_REPORT, 0, uint32_t(i)}});
        feeds[1]->push({{EV_REL, REL_X, i % 7 - 3, uint32_t(i)}, {EV_SYN, SYN_REPORT, 0, 0}});
        feeds[2]->push({{EV_KEY, KEY_A, i % 2, uint32_t(i)}, {EV_SYN, SYN_REPORT, 0, 0}});
        std::this_thread::sleep_for(std::chrono::microseconds(20));  // a controller's pace
      }
    });
    for (int round = 0; round < 300; ++round) {
      chooseLayerDevice(m, round % 4);
      auto other = std::make_unique<KHIDToMIDI>();
      ASSERT_TRUE(other->init(&board.context, &board.dsp));
      other->start();
      chooseLayerDevice(*other, 1 + round % 3);
      board.context.tickIdle();
      other.reset();  // leaves its device while the layer may be telling it
    }
    stop = true;
    devices.join();
    processing.join();
    chooseLayerDevice(m, 0);
    for (const std::shared_ptr<KHIDDevice>& d : layer.getDevices())
      EXPECT_FALSE(d->hasListener(&m));
  }
  KHIDManager::install(nullptr);
  layer.close();
  EXPECT_FALSE(layer.isRunning());
}

}  // namespace
}  // namespace korvane::testing
