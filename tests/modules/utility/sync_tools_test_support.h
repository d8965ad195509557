#pragma once
// The sync creator and the two sync extractors on a running board at 48 kHz, block 512: the
// creator reads seven control signals from a scripted source through board cables after every
// cycle and publishes the transport at the start of the next; an audio and a discrete extractor
// follow it. Cycles run as a driver runs them.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/utility/bind_utility.h"
#include "modules/utility/sync_tools.h"
#include "registry/factory.h"
#include "tests/model/support/sync_modules.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane::testing {

constexpr uint32_t kBlock = 512;
constexpr double kRate = 48000.0;

class SyncToolsTest : public filetest::ModuleRoundTrip {
 protected:
  void SetUp() override {
    ModuleRoundTrip::SetUp();
    ids = kindsBoundBy(bindSyncToolKinds);
    fresh();
  }
  // A new instance and board: the scripted control source cabled into a sync creator, and an
  // audio and a discrete extractor following the creator.
  void fresh() {
    instance->setRootModule(nullptr);
    delete root;
    instance = std::make_unique<ZimbleInstance>();
    instance->setShell(&shell);
    instance->init(int(kRate), int(kBlock));
    root = new ZimbleGroup(nullptr);
    root->setName("Root");
    root->init(instance.get(), dsp());
    instance->setMainGroup(root);
    for (auto& f : inputs) f = nullptr;

    TestModule::Ports ports;
    ports.sampleOut = SyncCreator::kInputCount;
    auto* feed = new TestModule(ports);
    feed->body = [this](TestModule& m) {
      const int64_t at = int64_t(dm().getCycleStamp(instance.get()));
      for (uint32_t o = 0; o < SyncCreator::kInputCount; ++o)
        for (uint32_t s = 0; s < kBlock; ++s)
          m.sampleOutput(o)[s] = inputs[o] ? inputs[o](at + s) : 0.0;
    };
    EXPECT_TRUE(feed->init(instance.get(), dsp()));
    root->addZimble(feed);
    creator = &make<SyncCreator>(SyncCreator::kTypeId);
    for (uint32_t i = 0; i < SyncCreator::kInputCount; ++i)
      EXPECT_TRUE(root->linkZimbles(ZimbleLink(feed->getUID(), i, creator->getUID(), i), true));
    audio = &make<SyncExtractor>(SyncExtractor::kTypeId);
    discrete = &make<SyncExtractor>(SyncExtractor::kDiscreteTypeId);
    follow(*audio, creator);
    follow(*discrete, creator);
  }
  template <class M>
  M& make(const std::string& typeId) {
    auto* m = dynamic_cast<M*>(Factory::instance()->newInstance(instance.get(), typeId, ""));
    EXPECT_NE(m, nullptr) << typeId;
    EXPECT_TRUE(m->init(instance.get(), dsp()));
    root->addZimble(m);
    return *m;
  }
  void constant(uint32_t input, double v) {
    inputs[input] = [v](int64_t) { return v; };
  }
  // One cycle: the sources publish, both extractors give one block, the creator ticks.
  void cycle() {
    ASSERT_TRUE(instance->tryLockGraph());
    dm().beginCycle(instance.get());
    const int64_t stamp = int64_t(dm().getCycleStamp(instance.get()));
    samples.assign(SyncExtractor::kSamplePos + 1, {});
    events.assign(SyncExtractor::kValueCount, {});
    for (PortDescriptor& port : audio->getPorts(kSideOutput)) {
      double* data = nullptr;
      audio->getSampleOutput(&port, stamp, &data);
      ASSERT_NE(data, nullptr);
      samples[port.kindIndex].assign(data, data + kBlock);
    }
    for (PortDescriptor& port : discrete->getPorts(kSideOutput))
      discrete->getDiscreteOutput(&port, stamp, events[port.kindIndex]);
    dm().endCycle(instance.get());
    instance->unlockGraph();
  }
  void cycles(int n) {
    for (int i = 0; i < n; ++i) cycle();
  }
  // The record the creator's listeners receive at the next cycle.
  const TransportInfo& published() {
    cycle();
    return *audio->getTransport();
  }
  void setChoice(int32_t id, double v) {
    Parameter* p = creator->getParameter(id);
    creator->setParameterDouble(p, v);
    creator->fireParameterUpdate(p, true);
  }
  void play(double tempo) {
    constant(SyncCreator::kPlayingGate, 1.0);
    constant(SyncCreator::kTempoInput, tempo);
  }

  std::vector<std::string> ids;
  std::function<double(int64_t)> inputs[SyncCreator::kInputCount];
  SyncCreator* creator = nullptr;
  SyncExtractor* audio = nullptr;
  SyncExtractor* discrete = nullptr;
  std::vector<std::vector<double>> samples;
  std::vector<std::vector<DiscreteEvent>> events;
};

}  // namespace korvane::testing
