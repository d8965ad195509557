// The HID layer's device thread: records queued on a device reach its listeners in order, at
// most sixteen a wake, while the GUI thread adds and removes listeners.

#include <gtest/gtest.h>
#include <linux/input.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/hid_evdev.h"
#include "tests/devices/fake_input_backend.h"
#include "tests/support/eventually.h"

namespace korvane::testing {
namespace {

class Recorder : public KHIDElementUpdateListener {
 public:
  void elementUpdated(const KHIDElement& element, uint32_t, int32_t value) override {
    std::lock_guard<std::mutex> lock(mutex);
    values.push_back({element.name, value});
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return values.size();
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, int32_t>> values;
};

TEST(HIDEvdevThreadTest, RecordsReachListenersWhileListenersComeAndGo) {
  auto backend = std::make_unique<FakeInputBackend>();
  FakeInputBackend& fake = *backend;
  fake.add("/dev/input/event3", gamepadCapabilities());
  EvdevHIDManager manager(std::move(backend));
  ASSERT_TRUE(manager.init());
  manager.start();
  std::shared_ptr<KHIDDevice> pad = manager.getDevices().at(0);
  Recorder kept;
  pad->addListener(&kept);
  FakeInputSource* source = fake.opened.at("/dev/input/event3");
  // Forty records at once: taken sixteen a wake, all of them in order.
  std::vector<InputRecord> burst;
  for (int i = 0; i < 40; ++i) burst.push_back({EV_ABS, ABS_X, i, 0});
  std::atomic<bool> editing{true};
  std::thread gui([&] {
    Recorder passing;
    while (editing.load()) {
      pad->addListener(&passing);
      pad->removeListener(&passing);
    }
  });
  source->push(burst);
  source->push({{EV_KEY, 0x130, 1, 0}, {EV_SYN, SYN_REPORT, 0, 0}});
  ASSERT_TRUE(testenv::eventually([&] { return kept.size() == 41; }));
  editing.store(false);
  gui.join();
  for (int i = 0; i < 40; ++i) EXPECT_EQ(kept.values[size_t(i)].second, i);
  EXPECT_EQ(kept.values[40], (std::pair<std::string, int32_t>{"Button 0", 128}));
  pad->removeListener(&kept);
  manager.stop();
}

}  // namespace
}  // namespace korvane::testing
