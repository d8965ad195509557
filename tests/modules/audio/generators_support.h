/*
 * Time is counted in samples: Board::stamp is the absolute index of the next block's first sample,
 * and a cycle ticks the pre-clock listeners, pulls one output, ticks the post-clock listeners and
 * then moves the stamp on by one block. Modules are added first, which initialises them against
 * the board's context and DSP settings; listeners registered with that context run only when a
 * tick is asked for. Idle ticks are not part of a cycle, so a test calls tickIdle itself.
 */
#pragma once
// A small running board for the generator tests: a context that keeps its
// clock and idle lists so that tests can tick them, a DSP configuration, and
// helpers to connect modules and render blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "model/clock_listener.h"
#include "model/dsp_info.h"
#include "model/gui_timer.h"
#include "model/sync.h"
#include "model/zimble.h"
#include "tests/model/zimble_test_support.h"

namespace korvane::testing {

class ClockContext : public NullZimbleContext {
 public:
  void pushEvent(int32_t kind, const ContextEvent*) override { events.push_back(kind); }
  void addNonGuiIdleListener(NonGuiIdleListener* l) override { idle.push_back(l); }
  void removeNonGuiIdleListener(NonGuiIdleListener* l) override { erase(idle, l); }
  void addPreClockListener(ClockListener* l) override { pre.push_back(l); }
  void removePreClockListener(ClockListener* l) override { erase(pre, l); }
  void addPostClockListener(ClockListener* l) override { post.push_back(l); }
  void removePostClockListener(ClockListener* l) override { erase(post, l); }
  SyncSourceManager* getSyncSourceManager() override { return &sources; }

  void tickPre(uint64_t stamp) {
    // Walks a copy, because a listener that registers or removes one during its tick would
    // invalidate iterators into the live list. Changes made during the pass take effect from the
    // next one.
    for (ClockListener* l : std::vector<ClockListener*>(pre)) l->tick(stamp, true);
  }
  void tickPost(uint64_t stamp) {
    for (ClockListener* l : std::vector<ClockListener*>(post)) l->tick(stamp, false);
  }
  void tickIdle() {
    for (NonGuiIdleListener* l : std::vector<NonGuiIdleListener*>(idle)) l->onNonGuiIdle();
  }

  template <typename T>
  static void erase(std::vector<T*>& list, T* item) {
    // Removes the first match only, so an item registered twice stays registered once; an unknown
    // item is ignored.
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
  }

  std::vector<ClockListener*> pre, post;
  std::vector<NonGuiIdleListener*> idle;
  std::vector<int32_t> events;
  SyncSourceManager sources;
};

// A source module whose block is given by a function of the absolute sample index.
class SignalSource : public Zimble {
 public:
  explicit SignalSource(std::function<double(int64_t)> f, uint32_t outputs = 1)
      : signal(std::move(f)) {
    setPortCounts(PortKind::Sample, 0, outputs);
  }
  void process() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    // The function is called afresh for each output, so with two outputs it sees the block's
    // indices twice and should depend on the index alone.
    for (uint32_t c = 0; c < portCount(kSideOutput, PortKind::Sample); ++c)
      for (uint32_t i = 0; i < n; ++i) sampleOutput(c)[i] = signal(position + i);
    // Counts the samples this source has made, independent of the board's stamp: blocks in which
    // it is not processed do not advance it.
    position += n;
  }
  void processOneValue() override {
    for (uint32_t c = 0; c < portCount(kSideOutput, PortKind::Sample); ++c)
      outputValue(c) = signal(position);
    ++position;
  }
  std::function<double(int64_t)> signal;
  int64_t position = 0;
};

class Board {
 public:
  Board(int sr, uint32_t block, int fft = 1024, uint32_t overlap = 4, bool ownClock = false)
      : dsp(sr, block, fft, overlap, 0, ownClock) {
    useTemporarySettings();
  }

  template <typename T, typename... A>
  T& add(A&&... args) {
    auto m = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *m;
    // A failed init marks the test as failed but still returns the module, since the ASSERT macros
    // need a function returning void.
    EXPECT_TRUE(ref.init(&context, &dsp));
    modules.push_back(std::move(m));
    return ref;
  }
  SignalSource& source(std::function<double(int64_t)> f) { return add<SignalSource>(std::move(f)); }

  // The module tests' cable helpers.
  struct Cables : ModuleFixture {
    using ModuleFixture::connect;
    using ModuleFixture::disconnect;
  };
  static void connect(Zimble& source, int output, Zimble& target, int input) {
    Cables::connect(source, output, target, input);
  }
  static void disconnect(Zimble& source, int output, Zimble& target, int input) {
    Cables::disconnect(source, output, target, input);
  }

  // One cycle: pre-clock ticks, a pull of output `output` of m, post-clock ticks.
  const double* cycle(Zimble& m, int output = 0) {
    context.tickPre(uint64_t(stamp));
    double* block = nullptr;
    m.pull(&m.getPorts(kSideOutput)[output], stamp, &block, nullptr, nullptr, nullptr);
    context.tickPost(uint64_t(stamp));
    stamp += dsp.bufferSize;
    return block;
  }
  // A cycle without pulls (terminal modules pull themselves).
  void idleCycle() {
    context.tickPre(uint64_t(stamp));
    context.tickPost(uint64_t(stamp));
    stamp += dsp.bufferSize;
  }
  // Renders `count` samples of output `output` of m.
  std::vector<double> render(Zimble& m, size_t count, int output = 0) {
    // Whole blocks are run and the surplus is cut off: 100 samples at block size 64 take two
    // cycles, drop 28 samples and leave the stamp 128 further on.
    std::vector<double> out;
    while (out.size() < count) {
      const double* b = cycle(m, output);
      out.insert(out.end(), b, b + dsp.bufferSize);
    }
    out.resize(count);
    return out;
  }

  // Declared before the modules so that it and the context outlive them: members are destroyed in
  // reverse order, and the modules were given both addresses in init.
  DSPInfo dsp;
  ClockContext context;
  std::vector<std::unique_ptr<Zimble>> modules;
  int64_t stamp = 0;
};

inline void setReal(Zimble& m, int32_t id, double v) {
  m.setParameterDouble(m.getParameter(id), v);
  m.parameterChanged(id, m.getParameter(id));
}
inline void setBool(Zimble& m, int32_t id, bool v) {
  m.setParameterBool(m.getParameter(id), v);
  m.parameterChanged(id, m.getParameter(id));
}

// A step onto exactly zero counts, leaving zero does not: -1, 0, 1 gives one crossing.
inline int countUpwardZeroCrossings(const std::vector<double>& x) {
  int n = 0;
  for (size_t i = 1; i < x.size(); ++i)
    if (x[i - 1] < 0.0 && x[i] >= 0.0) ++n;
  return n;
}

// Skips the samples before `from`, which must be below x.size(). For {9, 3, 4} from 1 the result
// is sqrt(25 / 2), about 3.54.
inline double rms(const std::vector<double>& x, size_t from = 0) {
  double s = 0;
  for (size_t i = from; i < x.size(); ++i) s += x[i] * x[i];
  return std::sqrt(s / double(x.size() - from));
}

}  // namespace korvane::testing
