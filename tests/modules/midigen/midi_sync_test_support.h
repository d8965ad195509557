#pragma once
// The MIDI clock modules on a running instance at a chosen rate and block size: made through
// the catalogue, fed by a scripted MIDI source through a board cable or by a scripted transport,
// and run cycle by cycle as a driver runs them (sync sources publish at the cycle start, pulled
// modules run inside, the post-clock list ticks at the end). Every MIDI event a module gives
// keeps the event rule.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/midigen/midi_sync.h"
#include "modules/midigen/midigen_binds.h"
#include "registry/factory.h"
#include "tests/model/support/sync_modules.h"
#include "tests/modules/control/midi_test_support.h"
#include "tests/modules/midi/midi_file_test_support.h"
#include "tests/modules/midigen/midi_converters_test_support.h"
#include "tests/modules/midigen/scripted_transport.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane::testing {

class MIDISyncRig : public filetest::ModuleRoundTrip {
 protected:
  void SetUp() override {
    ModuleRoundTrip::SetUp();
    ids = kindsBoundBy(bindMIDISyncKinds);
  }
  void TearDown() override {
    if (source != nullptr) instance->getSyncSourceManager()->removeSource(source.get());
    ModuleRoundTrip::TearDown();
    source.reset();
  }
  // A fresh instance and board at the given rate and block size.
  void restart(int32_t rate, uint32_t block) {
    if (source != nullptr) instance->getSyncSourceManager()->removeSource(source.get());
    source.reset();
    instance->setRootModule(nullptr);
    delete root;
    instance = std::make_unique<ZimbleInstance>();
    instance->setShell(&shell);
    instance->init(rate, int(block));
    root = new ZimbleGroup(nullptr);
    root->setName("Root");
    root->init(instance.get(), dsp());
    instance->setMainGroup(root);
  }
  Zimble& builtin(const std::string& typeId) {
    Zimble* m = Factory::instance()->newInstance(instance.get(), typeId, "");
    EXPECT_NE(m, nullptr) << typeId;
    EXPECT_TRUE(m->init(instance.get(), root->getDSPInfo()));
    root->addZimble(m);
    return *m;
  }
  // A scripted MIDI source cabled to the module's input.
  MIDIFeed& feedInto(Zimble& target) {
    auto* feed = new MIDIFeed(1);
    EXPECT_TRUE(feed->init(instance.get(), root->getDSPInfo()));
    root->addZimble(feed);
    EXPECT_TRUE(root->linkZimbles(ZimbleLink(feed->getUID(), 1, target.getUID(), 0), true));
    return *feed;
  }
  // A scripted transport on the board's sync-source manager, followed by `follower`.
  ScriptedTransport& transportFor(Zimble& follower) {
    if (source == nullptr) {
      source = std::make_unique<ScriptedTransport>();
      source->block = block();
      source->rate = rate();
      instance->getSyncSourceManager()->addSource(source.get());
    }
    follow(follower, source.get());
    return *source;
  }
  // One cycle; `during` runs inside it (after the sources published, before the post-clock tick).
  void cycle(const std::function<void(uint64_t)>& during = {}) {
    ASSERT_TRUE(instance->tryLockGraph());
    dm().beginCycle(instance.get());
    if (during) during(dm().getCycleStamp(instance.get()));
    dm().endCycle(instance.get());
    instance->unlockGraph();
  }
  void cycles(int n) {
    for (int i = 0; i < n; ++i) cycle();
  }
  // One block of the module's MIDI output 0 in a cycle, checked against the event rule.
  std::vector<MIDIEvent> pulledBlock(Zimble& m) {
    std::vector<MIDIEvent> events;
    cycle([&](uint64_t stamp) {
      PortDescriptor* port = nullptr;
      for (PortDescriptor& p : m.getPorts(kSideOutput))
        if (p.kind == PortKind::MIDI && port == nullptr) port = &p;
      ASSERT_NE(port, nullptr);
      m.pull(port, int64_t(stamp), nullptr, &events, nullptr, nullptr);
    });
    expectEventRule(events, block());
    return events;
  }
  // One block of the module's two Sample outputs.
  void pulledSamples(Zimble& m, std::vector<double>& first, std::vector<double>& second) {
    cycle([&](uint64_t stamp) {
      std::vector<PortDescriptor*> ports;
      for (PortDescriptor& p : m.getPorts(kSideOutput))
        if (p.kind == PortKind::Sample) ports.push_back(&p);
      ASSERT_EQ(ports.size(), 2u);
      for (size_t k = 0; k < 2; ++k) {
        double* out[1] = {nullptr};
        m.pull(ports[k], int64_t(stamp), out, nullptr, nullptr, nullptr);
        ASSERT_NE(out[0], nullptr);
        std::vector<double>& into = k == 0 ? first : second;
        into.insert(into.end(), out[0], out[0] + block());
      }
    });
  }
  void set(Zimble& m, int32_t id, double v) {
    Parameter* p = m.getParameter(id);
    ASSERT_NE(p, nullptr) << id;
    m.setParameterDouble(p, v);
    m.fireParameterUpdate(p, true);
  }
  uint32_t block() const { return root->getDSPInfo()->bufferSize; }
  double rate() const { return root->getDSPInfo()->sampleRate; }

  std::vector<std::string> ids;
  std::unique_ptr<ScriptedTransport> source;
};

}  // namespace korvane::testing
