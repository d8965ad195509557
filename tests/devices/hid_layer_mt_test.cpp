// The HID layer's device thread over fake devices: what its listeners are told (a released hat
// nothing, a pressed one its position, keys 128 and 0, mouse deltas, a record for an element
// the device lacks logged and dropped), bursts beyond one wake-up's records whole and in order,
// a device that fails logged once while the others go on, and listeners that come and go while
// the thread dispatches.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/hid_manager.h"
#include "tests/devices/hid_fake_backend.h"
#include "tests/support/eventually.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

// A running layer over a pad, a stick without Z, a mouse and a keyboard.
class HIDDeviceThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto backend = std::make_unique<FakeInputBackend>();
    backend->add("pad", fakeGamepadCaps());
    backend->add("stick", fakeStickCaps());
    backend->add("mouse", fakeMouseCaps());
    backend->add("keys", fakeKeyboardCaps());
    fake = backend.get();
    manager = std::make_unique<InputHIDManager>(std::move(backend));
    ASSERT_TRUE(manager->init());
    manager->start();
  }
  void TearDown() override {
    if (manager != nullptr) manager->close();
  }
  std::shared_ptr<KHIDDevice> device(size_t i) { return manager->getDevices().at(i); }

  testenv::CapturedLog log;
  FakeInputBackend* fake = nullptr;
  std::unique_ptr<InputHIDManager> manager;
};

TEST_F(HIDDeviceThreadTest, ListenersAreToldWhatTheDeviceReports) {
  struct Told {
    int32_t kind, number, value;
    uint32_t timeStamp;
  };
  const struct {
    const char* what;
    size_t device;
    const char* path;
    std::vector<HIDInputRecord> records;
    std::vector<Told> told;
  } cases[] = {
      {"a released hat tells nothing, the hat pressed up tells 0",
       0,
       "pad",
       {{EV_ABS, ABS_HAT0X, -1, 10},
        {EV_SYN, SYN_REPORT, 0, 10},
        {EV_ABS, ABS_HAT0X, 0, 11},
        {EV_SYN, SYN_REPORT, 0, 11},
        {EV_ABS, ABS_HAT0Y, -1, 12},
        {EV_SYN, SYN_REPORT, 0, 12}},
       {{KHIDElement::kAxis, 4, 27000, 10}, {KHIDElement::kAxis, 4, 0, 12}}},
      {"a key pressed and released tells 128 and 0",
       3,
       "keys",
       {{EV_KEY, KEY_Q, 1, 20},
        {EV_SYN, SYN_REPORT, 0, 20},
        {EV_KEY, KEY_Q, 2, 21},
        {EV_SYN, SYN_REPORT, 0, 21},
        {EV_KEY, KEY_Q, 0, 22},
        {EV_SYN, SYN_REPORT, 0, 22}},
       {{KHIDElement::kButton, 15, 128, 20}, {KHIDElement::kButton, 15, 0, 22}}},
      {"a mouse moved tells its deltas",
       2,
       "mouse",
       {{EV_REL, REL_X, 7, 30},
        {EV_REL, REL_Y, -2, 30},
        {EV_SYN, SYN_REPORT, 0, 30},
        {EV_REL, REL_X, -7, 31},
        {EV_SYN, SYN_REPORT, 0, 31}},
       {{KHIDElement::kAxis, 0, 7, 30},
        {KHIDElement::kAxis, 1, -2, 30},
        {KHIDElement::kAxis, 0, -7, 31}}},
      {"a stick's Z record is dropped, its X from the minimum",
       1,
       "stick",
       {{EV_ABS, ABS_Z, 500, 40}, {EV_ABS, ABS_X, 1023, 41}, {EV_SYN, SYN_REPORT, 0, 41}},
       {{KHIDElement::kAxis, 0, 1023, 41}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeardChanges heard;
    const std::shared_ptr<KHIDDevice> d = device(c.device);
    d->addListener(&heard);
    fake->feed(c.path)->push(c.records);
    // A change told that should not be would stand in the place of a later one.
    ASSERT_TRUE(heard.waitFor(c.told.size()));
    const std::vector<HeardChanges::Change> got = heard.changes();
    d->removeListener(&heard);
    ASSERT_EQ(got.size(), c.told.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].kind, c.told[i].kind);
      EXPECT_EQ(got[i].number, c.told[i].number);
      EXPECT_EQ(got[i].value, c.told[i].value);
      EXPECT_EQ(got[i].timeStamp, c.told[i].timeStamp);
    }
  }
  // The mouse's axes have no range: their values are deltas.
  for (uint32_t offset : {0u, 4u, 8u}) {
    EXPECT_EQ(device(2)->elements().at(offset).minimum, 0);
    EXPECT_EQ(device(2)->elements().at(offset).maximum, 0);
  }
  manager->close();
  EXPECT_NE(log.text().find("*** not managed offset:8 data:500"), std::string::npos);
}

TEST_F(HIDDeviceThreadTest, CentredHatTellsNothingBeforeTheNextChange) {
  // Nothing is told of the centred hat: the next change is the first the listener hears.
  HeardChanges heard;
  device(0)->addListener(&heard);
  const std::shared_ptr<FakeInputFeed> pad = fake->feed("pad");
  pad->report(EV_ABS, ABS_HAT0Y, 1, 1);
  ASSERT_TRUE(heard.waitFor(1));
  pad->report(EV_ABS, ABS_HAT0Y, 0, 2);
  pad->report(EV_KEY, BTN_SOUTH, 1, 3);
  ASSERT_TRUE(heard.waitFor(2));
  device(0)->removeListener(&heard);
  const auto got = heard.changes();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].value, 18000);
  EXPECT_EQ(got[1].kind, KHIDElement::kButton);
  EXPECT_EQ(got[1].timeStamp, 3u);
}

TEST_F(HIDDeviceThreadTest, BurstBeyondOneWakeReachesTheListenersWholeAndInOrder) {
  HeardChanges heard;
  device(2)->addListener(&heard);
  std::vector<HIDInputRecord> burst;
  for (uint32_t i = 0; i < 40 * uint32_t(InputHIDManager::kRecordsPerWake); ++i)
    burst.push_back({EV_REL, REL_X, int32_t(i + 1), i});
  fake->feed("mouse")->push(burst);
  ASSERT_TRUE(heard.waitFor(burst.size()));
  device(2)->removeListener(&heard);
  const auto got = heard.changes();
  ASSERT_EQ(got.size(), burst.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].value, int32_t(i + 1)) << i;
}

TEST_F(HIDDeviceThreadTest, DeviceThatFailsIsLoggedOnceAndTheOthersGoOn) {
  HeardChanges fromKeys;
  device(3)->addListener(&fromKeys);
  fake->feed("mouse")->unplug();
  // Read on the same wake-up as the key or before it; a device still polled would fail again
  // on every later one.
  fake->feed("keys")->report(EV_KEY, KEY_ESC, 1, 5);
  ASSERT_TRUE(fromKeys.waitFor(1));
  fake->feed("keys")->report(EV_KEY, KEY_ESC, 0, 6);
  ASSERT_TRUE(fromKeys.waitFor(2));
  device(3)->removeListener(&fromKeys);
  manager->close();
  const std::string text = log.text();
  const std::string line = "DI8Device::INPUT_LOST Test Mouse: No such device, no longer read";
  const size_t at = text.find(line);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find(line, at + 1), std::string::npos);
  EXPECT_NE(text.find("KHIDManager DI8Thread out"), std::string::npos);
}

// A listener that fails the test when told anything after it was removed.
class RemovableListener : public KHIDElementUpdateListener {
 public:
  void elementUpdated(const KHIDElement&, uint32_t, int32_t) override {
    EXPECT_FALSE(removed.load(std::memory_order_relaxed)) << "told after its removal";
    told.fetch_add(1, std::memory_order_relaxed);
  }
  std::atomic<bool> removed{false};
  std::atomic<int> told{0};
};

TEST_F(HIDDeviceThreadTest, ListenersComeAndGoWhileTheThreadDispatches) {
  const std::shared_ptr<KHIDDevice> pad = device(0);
  HeardChanges steady;
  pad->addListener(&steady);
  const std::shared_ptr<FakeInputFeed> feed = fake->feed("pad");
  constexpr int kRounds = 200;
  std::atomic<bool> editing{true};
  std::thread device([&] {
    int32_t v = 0;
    while (editing.load(std::memory_order_acquire)) {
      std::vector<HIDInputRecord> r;
      for (int i = 0; i < 8; ++i) r.push_back({EV_ABS, ABS_X, (v++ % 1000) - 500, uint32_t(v)});
      feed->push(r);
      // Paced by what the layer delivered, so the pipe never fills.
      const size_t sent = size_t(v);
      if (!steady.waitFor(sent)) return;
    }
  });
  int toldInAll = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Each one is removed and destroyed while the thread may be telling the others.
    auto a = std::make_unique<RemovableListener>();
    auto b = std::make_unique<RemovableListener>();
    pad->addListener(a.get());
    pad->addListener(b.get());
    pad->addListener(a.get());  // kept once
    const size_t before = steady.count();
    ASSERT_TRUE(testenv::eventually([&] { return steady.count() > before; }));
    pad->removeListener(a.get());
    a->removed = true;
    toldInAll += a->told;
    pad->removeListener(b.get());
    b->removed = true;
    EXPECT_FALSE(pad->hasListener(a.get()));
  }
  editing = false;
  device.join();
  pad->removeListener(&steady);
  EXPECT_GT(toldInAll, 0);
  // The steady listener heard every record, in order.
  const auto got = steady.changes();
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].timeStamp, uint32_t(i + 1)) << i;
}

}  // namespace
}  // namespace korvane::testing
