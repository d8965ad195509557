#pragma once
// The converter modules on a running instance: made through the catalogue, fed by scripted MIDI
// and trigger sources through board cables, and run either by the instance's cycle (sinks, on
// the post-clock list) or by pulling their MIDI output (passthroughs). Every event a pulled
// module gives keeps the event rule.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "modules/midigen/midigen_binds.h"
#include "registry/factory.h"
#include "tests/modules/control/midi_test_support.h"
#include "tests/modules/midi/midi_file_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane::testing {

inline double paramValue(Zimble& m, int32_t id) {
  double v = -1.0;
  m.getParameter(id)->getValue(v);
  return v;
}

inline void setAndFire(Zimble& m, int32_t id, bool on) {
  Parameter* p = m.getParameter(id);
  m.setParameterBool(p, on);
  m.fireParameterUpdate(p, true);
}

inline void setAndFireText(Zimble& m, int32_t id, const std::string& text) {
  Parameter* p = m.getParameter(id);
  m.setParameterText(p, text);
  m.fireParameterUpdate(p, true);
}

// Sample output 0 gives 1.0 (or the given value) at the scripted absolute positions, else 0.
class TriggerFeed : public Zimble {
 public:
  TriggerFeed() { setPortCounts(PortKind::Sample, 0, 1); }
  void process() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    double* out = sampleOutput(0);
    for (uint32_t i = 0; i < n; ++i) {
      out[i] = 0.0;
      for (const auto& [at, v] : script)
        if (at == position + int64_t(i)) out[i] = v;
    }
    position += n;
  }
  std::vector<std::pair<int64_t, double>> script;
  int64_t position = 0;
};

class ConverterRig : public filetest::ModuleRoundTrip {
 protected:
  void SetUp() override {
    ModuleRoundTrip::SetUp();
    kindsBoundBy(bindMIDIConverterKinds);
  }
  Zimble& builtin(const std::string& typeId) {
    Zimble* m = Factory::instance()->newInstance(instance.get(), typeId, "");
    EXPECT_NE(m, nullptr) << typeId;
    EXPECT_TRUE(m->init(instance.get(), root->getDSPInfo()));
    root->addZimble(m);
    return *m;
  }
  // A scripted MIDI source cabled to the module's input port.
  MIDIFeed& feedInto(Zimble& target, int port = 0) {
    auto* feed = new MIDIFeed(1);
    EXPECT_TRUE(feed->init(instance.get(), root->getDSPInfo()));
    root->addZimble(feed);
    EXPECT_TRUE(root->linkZimbles(ZimbleLink(feed->getUID(), 1, target.getUID(), port), true));
    return *feed;
  }
  TriggerFeed& triggerInto(Zimble& target, int port) {
    auto* feed = new TriggerFeed;
    EXPECT_TRUE(feed->init(instance.get(), root->getDSPInfo()));
    root->addZimble(feed);
    EXPECT_TRUE(root->linkZimbles(ZimbleLink(feed->getUID(), 0, target.getUID(), port), true));
    return *feed;
  }
  // Cycles of the running instance: the post-clock list ticks the sinks.
  void driverCycles(int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(instance->tryLockGraph());
      dm().beginCycle(instance.get());
      dm().endCycle(instance.get());
      instance->unlockGraph();
    }
  }
  // One block of a passthrough: its MIDI output 0, checked against the event rule.
  std::vector<MIDIEvent> pullBlock(Zimble& m) {
    std::vector<MIDIEvent> events;
    PortDescriptor* port = nullptr;
    for (PortDescriptor& p : m.getPorts(kSideOutput))
      if (p.kind == PortKind::MIDI && port == nullptr) port = &p;
    EXPECT_NE(port, nullptr);
    if (port == nullptr) return events;
    m.pull(port, stamp, nullptr, &events, nullptr, nullptr);
    stamp += root->getDSPInfo()->bufferSize;
    expectEventRule(events, root->getDSPInfo()->bufferSize);
    return events;
  }
  uint32_t block() const { return root->getDSPInfo()->bufferSize; }

  int64_t stamp = 0;
};

}  // namespace korvane::testing
