// HID Data Extractor (MIDI) with a fake device thread pushing while a processing thread drains:
// a burst beyond the first reserve of records reaches processing whole and in order, and device
// choices changing on the GUI thread meanwhile neither lose the module's consistency nor race.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "modules/midigen/khid_to_midi.h"
#include "runtime/processing_thread.h"
#include "tests/modules/midi/midi_file_test_support.h"
#include "tests/modules/midigen/fake_hid_layer.h"

namespace korvane::testing {
namespace {

// 128 buttons at offsets 0 to 127: button n presses note n.
std::shared_ptr<KHIDDevice> fakePad128() {
  auto d = std::make_shared<KHIDDevice>("Pad 128", KHIDDevice::kJoystick);
  for (int32_t n = 0; n < 128; ++n) d->elements()[uint32_t(n)] = hidButton(n, "B");
  return d;
}

void chooseHIDDevice(KHIDToMIDI& m, int32_t index) {
  Parameter* p = m.getParameter(KHIDToMIDI::kDeviceId);
  m.setParameterInt(p, index);
  m.fireParameterUpdate(p, true);
}

TEST(HIDToMIDIThreadsTest, BurstBeyondTheFirstReserveReachesProcessingWholeAndInOrder) {
  InstalledFakeHID hid({fakePad128()});
  MIDIFileBoard board(48000, 4096);  // every block has room for what arrives meanwhile
  KHIDToMIDI& m = board.add<KHIDToMIDI>();
  m.start();
  chooseHIDDevice(m, 1);
  board.context.tickIdle();  // names given: later ticks only top up the records
  const std::shared_ptr<KHIDDevice> pad = hid.manager.getDevices()[0];
  const size_t total = 4 * HIDRecordQueue::kFirstReserve;

  const size_t burst = 3 * HIDRecordQueue::kFirstReserve;
  std::atomic<bool> burstPushed{false};
  std::atomic<bool> done{false};
  std::vector<MIDIEvent> received;
  received.reserve(total);
  std::thread processing([&] {
    ProcessingThreadScope scope;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The first block comes after the burst, so the burst is pending at once.
    while (!burstPushed && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    while (received.size() < total && std::chrono::steady_clock::now() < deadline) {
      const std::vector<MIDIEvent> out = board.cycleOne(m);
      expectEventRule(out, board.dsp.bufferSize);
      received.insert(received.end(), out.begin(), out.end());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    done = true;
  });
  std::thread device([&] {
    // One burst of three reserves, then the rest in small groups while processing drains.
    for (size_t i = 0; i < total; ++i) {
      if (i == burst) burstPushed = true;
      pad->dispatch(uint32_t(i % 128), uint32_t(i), 128);
      if (i >= burst && i % 16 == 0) std::this_thread::yield();
    }
    burstPushed = true;
  });
  while (!done) {
    board.context.tickIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  device.join();
  processing.join();

  EXPECT_GE(m.recordQueue().capacity(), burst);  // the pool grew for the burst
  ASSERT_EQ(received.size(), total);
  for (size_t i = 0; i < total; ++i) {
    ASSERT_EQ(received[i].status, 0x90) << i;
    ASSERT_EQ(received[i].data1, uint8_t(i % 128)) << i;
  }
  EXPECT_EQ(m.droppedRecords(), 0u);
}

TEST(HIDToMIDIThreadsTest, DeviceChoicesChangingWhileTheDeviceThreadPushes) {
  InstalledFakeHID hid({fakePad128(), fakeMouse(), fakeJoystick()});
  MIDIFileBoard board(48000, 256);
  KHIDToMIDI& m = board.add<KHIDToMIDI>();
  m.start();
  const KHIDDeviceList devices = hid.manager.getDevices();
  std::atomic<bool> stop{false};
  std::thread processing([&] {
    ProcessingThreadScope scope;
    while (!stop) {
      expectEventRule(board.cycleOne(m), board.dsp.bufferSize);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  std::thread device([&] {
    for (int32_t i = 0; !stop; ++i) {
      devices[0]->dispatch(uint32_t(i % 128), 0, i % 2 == 0 ? 128 : 0);
      devices[1]->dispatch(0x4, 0, i % 7 - 3);
      devices[2]->dispatch(0x0, 0, (i * 977) % 65536);
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
  for (int round = 0; round < 300; ++round) {
    chooseHIDDevice(m, round % 4);
    if (round % 50 == 0) hid.manager.setDevices(devices, true);
    board.context.tickIdle();
  }
  stop = true;
  device.join();
  processing.join();
  chooseHIDDevice(m, 0);
  for (const std::shared_ptr<KHIDDevice>& d : devices) EXPECT_FALSE(d->hasListener(&m));
}

}  // namespace
}  // namespace korvane::testing
