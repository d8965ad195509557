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
  void cycle() {
    ASSERT_TRUE(instance->tryLockGraph());
    dm().beginCycle(instance.get());
    dm().endCycle(instance.get());
    instance->unlockGraph();
  }
};

}  // namespace korvane::testing
