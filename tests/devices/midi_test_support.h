#pragma once
// Shared pieces of the MIDI tests: a recording output sink, feeding a driver
// as its port would, and a board of MIDI device modules run cycle by cycle.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "devices/midi_device.h"
#include "devices/midi_driver.h"
#include "tests/engine/engine_test_support.h"

namespace korvane::testing {

using Bytes = std::vector<uint8_t>;

struct Sent {
  std::vector<Bytes> messages;
  std::function<void(const uint8_t*, size_t)> sink() {
    return [this](const uint8_t* b, size_t n) { messages.emplace_back(b, b + n); };
  }
};

inline void deliver(MIDIDriver& d, Bytes bytes, uint64_t time = 1) {
  d.receive(bytes.data(), bytes.size(), time);
}

// Sends what the cycle queued on an output driver, as the generic worker
// would: removal waits for a run of the worker in progress, after it nothing
// else runs the unit, so the run here never overlaps the worker's.
inline void flushOutput(MIDIDriver* d) {
  DSPWorkerThreadPool::instance()->removeWorkUnit(d);
  d->run();
}

// One cycle of the instance, as its driver runs it.
inline void oneCycle(ZimbleInstance& instance) {
  ASSERT_TRUE(instance.tryLockGraph());
  DeviceManager::instance()->beginCycle(&instance);
  DeviceManager::instance()->endCycle(&instance);
  instance.unlockGraph();
}

// A module with one real parameter 0..1 (id 0) for links to and from controllers.
class Fader : public TestModule {
 public:
  Fader() : TestModule(Ports{}) {
    level = insertParameter(
        new Parameter(this, 0, "Level", 0.0, 1, true, "", 2, 0.0, 1.0, 0.01, 0, ""));
  }
  // A change made in the module's editor: set, then announced.
  void move(double v) {
    setParameterDouble(level, v);
    fireParameterUpdate(level, true);
  }
  double value() const {
    double v = 0.0;
    level->getValue(v);
    return v;
  }
  Parameter* level;
};

class MIDIDeviceTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    start(64);
    root = &add<TestRoot>();
    instance->setRootModule(root);
  }
  MIDIDevice& make(std::unique_ptr<MIDIDriver> driver, int isOutput) {
    auto m = std::make_unique<MIDIDevice>(isOutput ? "MIDIOutput_t" : "MIDIInput_t",
                                          std::move(driver), isOutput);
    MIDIDevice& d = *m;
    EXPECT_TRUE(d.init(instance.get(), instance->getDSPInfo()));
    board.push_back(std::move(m));
    root->members.push_back(&d);
    return d;
  }
  void cycle() { oneCycle(*instance); }
};

}  // namespace korvane::testing
