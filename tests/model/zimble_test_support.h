#pragma once
// Small modules and a recording context for the module base tests.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/zimble.h"
#include "platform/settings_store.h"

namespace korvane::testing {

// Settings read by the first module come from a private temporary folder.
inline void useTemporarySettings() {
  static bool done = [] {
    char dir[] = "/tmp/zimble-module-XXXXXX";
    if (mkdtemp(dir) != nullptr) platform::setSettingsFolder(dir);
    return true;
  }();
  (void)done;
}

class RecordingContext : public NullZimbleContext {
 public:
  void pushEvent(int32_t kind, const ContextEvent*) override { kinds.push_back(kind); }

  std::vector<int32_t> kinds;
};

// Keeps every event posted (a null record as empty texts) and the GUI-idle listeners.
class EventContext : public RecordingContext {
 public:
  struct Posted {
    int32_t kind;
    std::string uid, text, name, value;
  };
  void pushEvent(int32_t kind, const ContextEvent* event) override {
    RecordingContext::pushEvent(kind, event);
    if (event != nullptr) {
      events.push_back(*event);
      posted.push_back({kind, event->uid, event->text, event->name, event->value});
    } else {
      posted.push_back({kind, "", "", "", ""});
    }
  }
  void addGuiIdleListener(GuiIdleListener* l) override { idle.push_back(l); }
  void removeGuiIdleListener(GuiIdleListener* l) override { std::erase(idle, l); }
  std::vector<Posted> ofKind(int32_t kind) const {
    std::vector<Posted> out;
    for (const Posted& p : posted)
      if (p.kind == kind) out.push_back(p);
    return out;
  }
  void clear() {
    kinds.clear();
    posted.clear();
    events.clear();
  }
  std::vector<Posted> posted;
  std::vector<ContextEvent> events;  // the non-null records
  std::vector<GuiIdleListener*> idle;
};

// A module whose processing is given by the test.
class TestModule : public Zimble {
 public:
  struct Ports {
    uint32_t sampleIn = 0, sampleOut = 0, midiIn = 0, midiOut = 0;
    uint32_t discreteIn = 0, discreteOut = 0, magnitudeIn = 0, magnitudeOut = 0;
  };
  explicit TestModule(Ports p) {
    setPortCounts(PortKind::Sample, p.sampleIn, p.sampleOut);
    setPortCounts(PortKind::MIDI, p.midiIn, p.midiOut);
    setPortCounts(PortKind::Discrete, p.discreteIn, p.discreteOut);
    setPortCounts(PortKind::Magnitude, p.magnitudeIn, p.magnitudeOut);
  }
  void process() override {
    processed.fetch_add(1, std::memory_order_relaxed);
    if (body) body(*this);
  }
  void channelConnectionChanged(int side, uint32_t port, bool disconnected) override {
    notices.push_back({side, port, disconnected});
  }
  void clearFlags(uint32_t mask) { setFlags(getFlags() & ~mask); }

  // Fills sample output i with v.
  void fill(uint32_t i, double v) {
    for (uint32_t k = 0; k < getDSPInfo()->bufferSize; ++k) sampleOutput(i)[k] = v;
  }
  // The block a sample input sums its cables into.
  double* ownInput(uint32_t i) const { return m_sampleIn[i]; }

  struct Notice {
    int side;
    uint32_t port;
    bool disconnected;
    bool operator==(const Notice&) const = default;
  };
  std::function<void(TestModule&)> body;
  std::atomic<int> processed{0};
  std::vector<Notice> notices;
};

// A board of test modules sharing one DSP configuration (44100 Hz, 256 samples).
class ModuleFixture : public ::testing::Test {
 protected:
  void SetUp() override { useTemporarySettings(); }

  TestModule& make(TestModule::Ports ports, std::function<void(TestModule&)> body = {}) {
    modules.push_back(std::make_unique<TestModule>(ports));
    TestModule& m = *modules.back();
    m.body = std::move(body);
    EXPECT_TRUE(m.init(&context, &dsp));
    return m;
  }
  static void connect(Zimble& source, int output, Zimble& target, int input) {
    ConnectionInfo info(source.getUID(), output, target.getUID(), input);
    target.addInputConnection(&source, info);
    target.channelConnectionOperation(kSideInput, input, 0);
    source.channelConnectionOperation(kSideOutput, output, 0);
  }
  static void disconnect(Zimble& source, int output, Zimble& target, int input) {
    ConnectionInfo info(source.getUID(), output, target.getUID(), input);
    target.removeInputConnection(info);
    target.channelConnectionOperation(kSideInput, input, 1);
    source.channelConnectionOperation(kSideOutput, output, 1);
  }
  // Pulls sample output `output` of m for a stamp.
  static const double* pullSample(Zimble& m, int64_t stamp, int output = 0) {
    double* block = nullptr;
    m.pull(&m.getPorts(kSideOutput)[output], stamp, &block, nullptr, nullptr, nullptr);
    return block;
  }

  DSPInfo dsp{44100, 256, 1024, 4, 0, false};
  RecordingContext context;
  std::vector<std::unique_ptr<TestModule>> modules;
};

}  // namespace korvane::testing
