#pragma once
// A small pulled board for the formula module tests: a context that keeps the posted events
// and applies them as the GUI thread's idle handler would (renames and module commands), sample
// and discrete sources, and helpers to run cycles.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/dsp_info.h"
#include "model/zimble.h"
#include "modules/control/formula.h"
#include "tests/model/zimble_test_support.h"

namespace korvane::testing {

class FormulaContext : public RecordingContext {
 public:
  void pushEvent(int32_t kind, const ContextEvent* event) override {
    std::lock_guard<std::mutex> lock(mutex);
    kinds.push_back(kind);
    if (event != nullptr) queued.push_back(*event);
  }
  // The GUI thread's idle tick: renames and module commands, in order.
  void idle() {
    std::vector<ContextEvent> now;
    {
      std::lock_guard<std::mutex> lock(mutex);
      now.swap(queued);
    }
    for (const ContextEvent& e : now) {
      if (e.kind == 5) popups.emplace_back(e.text);
      Zimble* m = Zimble::findByUID(e.uid);
      if (m == nullptr) continue;
      if (e.kind == 9) m->setName(e.text);
      if (e.kind == 12) m->executeCommand(e.name, e.value);
    }
  }
  std::mutex mutex;
  std::vector<ContextEvent> queued;
  std::vector<std::string> popups;
};

// Sample outputs given by a function of (output, absolute sample index).
class FormulaSource : public Zimble {
 public:
  explicit FormulaSource(std::function<double(int, int64_t)> f) : signal(std::move(f)) {
    setPortCounts(PortKind::Sample, 0, 3);
  }
  void process() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    for (int c = 0; c < 3; ++c)
      for (uint32_t i = 0; i < n; ++i) sampleOutput(c)[i] = signal(c, position + i);
    position += n;
  }
  void processOneValue() override {
    for (int c = 0; c < 3; ++c) outputValue(c) = signal(c, position);
    ++position;
  }
  std::function<double(int, int64_t)> signal;
  int64_t position = 0;
};

// Three discrete outputs that emit the events the test queues for the next cycle.
class EventSource : public Zimble {
 public:
  EventSource() { setPortCounts(PortKind::Discrete, 0, 3); }
  void process() override {
    for (int c = 0; c < 3; ++c) {
      for (const auto& [offset, value] : next[c]) {
        discreteOutput(c).push_back(DiscreteEvent::makeReal(offset, value));
      }
      next[c].clear();
    }
  }
  std::vector<std::pair<int32_t, double>> next[3];
};

class FormulaBoard {
 public:
  explicit FormulaBoard(uint32_t block) : dsp(44100, block, 1024, 4, 0, false) {
    useTemporarySettings();
  }
  template <typename T, typename... A>
  T& add(A&&... args) {
    auto m = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *m;
    EXPECT_TRUE(ref.init(&context, &dsp));
    modules.push_back(std::move(m));
    return ref;
  }
  static void connect(Zimble& source, int output, Zimble& target, int input) {
    ConnectionInfo info(source.getUID(), output, target.getUID(), input);
    target.addInputConnection(&source, info);
    target.channelConnectionOperation(kSideInput, input, 0);
    source.channelConnectionOperation(kSideOutput, output, 0);
  }
  static void connectAll(Zimble& source, Zimble& target) {
    for (int k = 0; k < 3; ++k) connect(source, k, target, k);
  }
  // One cycle pulling the module's sample output.
  const double* cycle(Zimble& m) {
    double* block = nullptr;
    m.pull(&m.getPorts(kSideOutput)[0], stamp, &block, nullptr, nullptr, nullptr);
    stamp += dsp.bufferSize;
    return block;
  }
  std::vector<double> block(Zimble& m) {
    const double* b = cycle(m);
    return std::vector<double>(b, b + dsp.bufferSize);
  }
  // One cycle pulling the module's discrete output.
  std::vector<DiscreteEvent> events(Zimble& m) {
    std::vector<DiscreteEvent> out;
    m.getDiscreteOutput(&m.getPorts(kSideOutput)[0], stamp, out);
    stamp += dsp.bufferSize;
    return out;
  }
  // One value of the one-sample path (the stamp advances by one).
  double oneValue(Zimble& m) {
    double v = 0.0;
    m.pullEvents(&m.getPorts(kSideOutput)[0], stamp, &v, nullptr, nullptr);
    stamp += 1;
    return v;
  }

  DSPInfo dsp;
  FormulaContext context;
  std::vector<std::unique_ptr<Zimble>> modules;
  int64_t stamp = 0;
};

inline void setFormula(Zimble& m, const std::string& text) {
  m.setParameterText(m.getParameter(0), text);
  m.fireParameterUpdate(m.getParameter(0), true);
}

}  // namespace korvane::testing
