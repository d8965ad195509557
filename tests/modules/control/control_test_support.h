#pragma once
// A small pulled board for the control-value tests: a table source feeding the module under
// test, a sink recording what reaches it, and runners for the block, one-sample and discrete
// paths.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "model/dsp_info.h"
#include "model/zimble.h"
#include "tests/model/zimble_test_support.h"

namespace korvane::testing {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

using Column = std::vector<double>;

// Records every pushed event with its texts (renames carry the new name as text).
class NamingContext : public RecordingContext {
 public:
  void pushEvent(int32_t kind, const ContextEvent* event) override {
    kinds.push_back(kind);
    if (kind == 9 && event != nullptr) renames.emplace_back(event->text);
  }
  std::vector<std::string> renames;
};

// One discrete event a source sends in a cycle.
struct SentEvent {
  uint32_t output = 0;
  int32_t offset = 0;
  double value = 0.0;
  int32_t kind = DiscreteEvent::kReal;
  uint8_t tag = 0;  // the first payload byte
};

// Sample outputs from columns (indexed by the absolute sample number; past the end the last
// value repeats), discrete outputs from a list of events per cycle.
class TableSource : public Zimble {
 public:
  TableSource(uint32_t sampleOutputs, uint32_t discreteOutputs) {
    setPortCounts(PortKind::Sample, 0, sampleOutputs);
    setPortCounts(PortKind::Discrete, 0, discreteOutputs);
    columns.resize(sampleOutputs);
  }
  double at(uint32_t c, int64_t i) const {
    const Column& col = columns[c];
    if (col.empty()) return 0.0;
    return i < int64_t(col.size()) ? col[size_t(i)] : col.back();
  }
  void process() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    for (uint32_t c = 0; c < columns.size(); ++c)
      for (uint32_t i = 0; i < n; ++i) sampleOutput(c)[i] = at(c, position + i);
    if (cycle < cycles.size())
      for (const SentEvent& e : cycles[cycle]) {
        DiscreteEvent d = DiscreteEvent::makeReal(e.offset, e.value);
        d.kind = e.kind;
        d.data[0] = e.tag;
        discreteOutput(e.output).push_back(d);
      }
    position += n;
    ++cycle;
  }
  void processOneValue() override {
    for (uint32_t c = 0; c < columns.size(); ++c) outputValue(c) = at(c, position);
    ++position;
  }
  std::vector<Column> columns;
  std::vector<std::vector<SentEvent>> cycles;
  int64_t position = 0;
  size_t cycle = 0;
};

// A received discrete event: the cycle it came in, its offset and value.
struct Received {
  size_t cycle;
  int32_t offset;
  double value;
  bool operator==(const Received& o) const {
    return cycle == o.cycle && offset == o.offset &&
           (value == o.value || (std::isnan(value) && std::isnan(o.value)));
  }
};

inline std::ostream& operator<<(std::ostream& os, const Received& r) {
  return os << "{cycle " << r.cycle << ", offset " << r.offset << ", " << r.value << "}";
}

// Records its inputs; its one sample output is what the board pulls.
class TableSink : public Zimble {
 public:
  TableSink(uint32_t sampleInputs, uint32_t discreteInputs) {
    setPortCounts(PortKind::Sample, sampleInputs, 1);
    setPortCounts(PortKind::Discrete, discreteInputs, 0);
    samples.resize(sampleInputs);
    events.resize(discreteInputs);
  }
  void process() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    for (uint32_t c = 0; c < samples.size(); ++c)
      samples[c].insert(samples[c].end(), sampleInput(c), sampleInput(c) + n);
    for (uint32_t c = 0; c < events.size(); ++c) {
      for (const DiscreteEvent& e : discreteInput(c)) {
        events[c].push_back({cycle, e.offset, e.value});
        raw.push_back(e);
      }
    }
    ++cycle;
  }
  void processOneValue() override {
    for (uint32_t c = 0; c < samples.size(); ++c) samples[c].push_back(inputValue(c));
  }
  std::vector<Column> samples;
  std::vector<std::vector<Received>> events;
  std::vector<DiscreteEvent> raw;
  size_t cycle = 0;
};

// source -> module -> sink, all on one DSP configuration.
class ControlBoard {
 public:
  explicit ControlBoard(uint32_t block = 4, int rate = 44100, int fft = 1024, uint32_t overlap = 4)
      : dsp(std::make_unique<DSPInfo>(rate, block, fft, overlap, 0, false)) {
    useTemporarySettings();
  }

  // Takes the module, initialises it and wires every input from the source and every output
  // to the sink.
  template <class T>
  T& attach(std::unique_ptr<T> owned) {
    T& m = *owned;
    module = std::move(owned);
    EXPECT_TRUE(m.init(&context, dsp.get()));
    const uint32_t sIn = m.portCount(kSideInput, PortKind::Sample);
    const uint32_t dIn = m.portCount(kSideInput, PortKind::Discrete);
    const uint32_t sOut = m.portCount(kSideOutput, PortKind::Sample);
    const uint32_t dOut = m.portCount(kSideOutput, PortKind::Discrete);
    source = std::make_unique<TableSource>(sIn, dIn);
    sink = std::make_unique<TableSink>(sOut, dOut);
    EXPECT_TRUE(source->init(&context, dsp.get()));
    EXPECT_TRUE(sink->init(&context, dsp.get()));
    for (uint32_t k = 0; k < sIn + dIn; ++k) connect(*source, int(k), m, int(k));
    for (uint32_t k = 0; k < sOut + dOut; ++k) connect(m, int(k), *sink, int(k));
    return m;
  }
  template <class T, class... A>
  T& make(A&&... args) {
    return attach(std::make_unique<T>(std::forward<A>(args)...));
  }

  static void connect(Zimble& from, int output, Zimble& to, int input) {
    ConnectionInfo info(from.getUID(), output, to.getUID(), input);
    to.addInputConnection(&from, info);
    to.channelConnectionOperation(kSideInput, input, 0);
    from.channelConnectionOperation(kSideOutput, output, 0);
  }

  // Runs the sink's cycle (which gets every input, discrete ones included) for `cycles` blocks.
  void run(size_t cycles) {
    for (size_t c = 0; c < cycles; ++c) {
      sink->processCycle(stamp);
      stamp += dsp->bufferSize;
    }
  }
  // Pulls the sink one sample at a time, in runs of one block each framed by the module's
  // cycle lock.
  void runOneSample(size_t samples) {
    for (size_t i = 0; i < samples; ++i) {
      if (i % dsp->bufferSize == 0) module->lockForCycle();
      double v = 0.0;
      sink->pullEvents(&sink->getPorts(kSideOutput)[0], stamp, &v, nullptr, nullptr);
      ++stamp;
      if ((i + 1) % dsp->bufferSize == 0 || i + 1 == samples) module->unlockAfterCycle();
    }
  }
  // The recorded output columns of the module.
  const Column& out(uint32_t k = 0) const { return sink->samples[k]; }
  const std::vector<Received>& events(uint32_t k = 0) const { return sink->events[k]; }

  std::unique_ptr<DSPInfo> dsp;
  NamingContext context;
  std::unique_ptr<Zimble> module;
  std::unique_ptr<TableSource> source;
  std::unique_ptr<TableSink> sink;
  int64_t stamp = 0;
};

// Equality where two not-a-number values count as equal.
inline bool sameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Equal up to rounding in the last digits (the tables write decimal values).
inline bool closeValue(double a, double b) {
  if (sameValue(a, b)) return true;
  return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b));
}

// Checks a column sample by sample.
inline void expectColumn(const Column& got, const Column& want, const std::string& what) {
  ASSERT_GE(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(closeValue(got[i], want[i]))
        << what << " sample " << i << ": got " << got[i] << ", want " << want[i];
}

// Store and announce one parameter, as an editor does.
inline void setParam(Zimble& m, int32_t id, double value) {
  Parameter* p = m.getParameter(id);
  ASSERT_NE(p, nullptr) << id;
  m.setParameterDouble(p, value);
  m.fireParameterUpdate(p, true);
}
inline void setParamText(Zimble& m, int32_t id, const std::string& text) {
  Parameter* p = m.getParameter(id);
  ASSERT_NE(p, nullptr) << id;
  m.setParameterText(p, text);
  m.fireParameterUpdate(p, true);
}
inline std::string paramText(Zimble& m, int32_t id) {
  std::string text;
  m.getParameter(id)->getValue(text);
  return text;
}
inline double paramReal(Zimble& m, int32_t id) {
  double v = 0.0;
  m.getParameter(id)->getValue(v);
  return v;
}

// The module made by `make`, fed the columns, run in blocks and one sample at a time; each
// path's output columns are checked against `want` (one-sample: `wantOne` when given).
struct AudioCase {
  std::string name;
  std::function<void(Zimble&)> setup;
  std::vector<Column> inputs;
  std::vector<Column> want;
  std::vector<Column> wantOne;  // empty: the same as want
};

template <class T>
void checkAudioCase(const AudioCase& c, std::function<std::unique_ptr<T>()> make,
                    uint32_t block = 4) {
  for (bool oneSample : {false, true}) {
    SCOPED_TRACE(c.name + (oneSample ? " (one sample)" : " (blocks)"));
    ControlBoard board(block);
    T& m = board.attach(make());
    if (c.setup) c.setup(m);
    board.source->columns = c.inputs;
    size_t length = 0;
    for (const Column& w : c.want) length = std::max(length, w.size());
    if (oneSample) {
      board.runOneSample(length);
    } else {
      board.run((length + block - 1) / block);
    }
    const std::vector<Column>& want = oneSample && !c.wantOne.empty() ? c.wantOne : c.want;
    for (uint32_t k = 0; k < want.size(); ++k)
      expectColumn(board.out(k), want[k], "output " + std::to_string(k));
  }
}

}  // namespace korvane::testing
