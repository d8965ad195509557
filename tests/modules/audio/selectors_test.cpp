// Audio and MIDI selectors: the weight table, the one-value step, values that select nothing,
// and MIDI routing at each event's own offset.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "modules/audio/selectors.h"
#include "tests/modules/audio/switchers_test_support.h"

namespace korvane {
namespace {

using testing::SwitchRig;

constexpr double kSelPi = 3.141592653589793;

// A selector with its interpolation (0 pan, 1 linear), fed by a source whose output i is cabled
// to its input i; blocks of 4 samples at 44100 Hz.
struct SelectorRig {
  // The selector is taken by reference and stays the caller's. It is initialised and given its
  // interpolation before any cable is made, so no test pulls it half set up.
  SelectorRig(Zimble& selector, int32_t interpolation, uint32_t inputs)
      : dsp(44100, 4, 1024, 4, 0, false, CpuFeatureFlags{}), src(sourcePorts(inputs)) {
    EXPECT_TRUE(selector.init(&context, &dsp));
    selector.setParameterInt(selector.getParameter(0), interpolation);
    // parameterChanged is called by hand after the value is stored, because the handler has to
    // find the new interpolation in the parameter.
    selector.parameterChanged(0, selector.getParameter(0));
    EXPECT_TRUE(src.init(&context, &dsp));
    for (uint32_t i = 0; i < inputs; ++i) {
      ConnectionInfo info(src.getUID(), int(i), selector.getUID(), int(i));
      selector.addInputConnection(&src, info);
      selector.channelConnectionOperation(kSideInput, i, 0);
      src.channelConnectionOperation(kSideOutput, i, 0);
    }
  }
  // Static because it runs in the constructor's initialiser list, before src exists.
  static testing::TestModule::Ports sourcePorts(uint32_t outputs) {
    testing::TestModule::Ports ports;
    ports.sampleOut = outputs;
    return ports;
  }
  // Declared ahead of src because members are destroyed in reverse order: src, which was given the
  // addresses of dsp and context in init, goes first.
  DSPInfo dsp;
  testing::EventContext context;
  testing::TestModule src;
};

// An 8-input selector whose input k carries the constant k (k = 1 .. 8); the output for value v.
double inputSelected(double v, int32_t interpolation, bool oneValue) {
  // Each call builds a new selector and rig, so no row of a table inherits the state of the row
  // before it.
  InputSelector m(8, false);
  SelectorRig rig(m, interpolation, 9);
  testing::TestModule& src = rig.src;
  src.body = [v](testing::TestModule& s) {
    for (uint32_t o = 0; o < 8; ++o) s.fill(o, double(o + 1));
    // The selecting value arrives on the input after the eight audio inputs, index 8, which is why
    // the rig has nine cables.
    s.fill(8, v);
  };
  // The one-value path sets the source's output values directly and reads the result from the
  // selector's own output value; the local passed to pullEvents is not looked at.
  if (oneValue) {
    for (uint32_t o = 0; o < 8; ++o) src.outputValue(o) = double(o + 1);
    src.outputValue(8) = v;
    double value = 0.0;
    m.pullEvents(&m.getPorts(kSideOutput)[0], 1ll << 40, &value, nullptr, nullptr);
    return m.outputValue(0);
  }
  double* data = nullptr;
  m.pull(&m.getPorts(kSideOutput)[0], 0, &data, nullptr, nullptr, nullptr);
  // The last of the block's 4 samples; the inputs are constant, so it stands for the settled
  // block.
  return data[3];
}

TEST(InputSelectorTest, WeightTableBlockAndOneValueAgree) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double v;
    double linear, pan;
  };
  // A value between two inputs weighs both by its fraction. For 3.25 linear gives 0.75 * 3 + 0.25
  // * 4 = 3.25, and pan gives cos(pi/8) * 3 + sin(pi/8) * 4, about 4.302. At the ends just one
  // neighbour exists: 0.5 takes half of input 1, 8.5 half of input 8. The fraction keeps its sign,
  // so -0.5 gives input 1 inverted, while -1 and below are silent. NaN, the infinities and 1e20
  // must be caught before a conversion to an integer, which C++ leaves undefined for them.
  const Row rows[] = {
      {3.0, 3.0, 3.0},
      {3.25, 0.75 * 3 + 0.25 * 4, std::cos(kSelPi / 8) * 3 + std::sin(kSelPi / 8) * 4},
      {0.5, 0.5 * 1, std::sin(kSelPi / 4) * 1},
      {0.0, 0.0, 0.0},
      {-1.0, 0.0, 0.0},
      {-3.5, 0.0, 0.0},
      {-0.5, -0.5 * 1, std::sin(-kSelPi / 4) * 1},
      {8.5, 0.5 * 8, std::cos(kSelPi / 4) * 8},
      {9.0, 0.0, 0.0},
      {nan, 0.0, 0.0},
      {inf, 0.0, 0.0},
      {-inf, 0.0, 0.0},
      {1e20, 0.0, 0.0},
      {-1e20, 0.0, 0.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.v);
    for (bool oneValue : {false, true}) {
      EXPECT_NEAR(inputSelected(r.v, 1, oneValue), r.linear, 1e-12) << "linear " << oneValue;
      EXPECT_NEAR(inputSelected(r.v, 0, oneValue), r.pan, 1e-12) << "pan " << oneValue;
    }
  }
}

TEST(OutputSelectorTest, SplitsClearsAndIgnoresBadValues) {
  SwitchRig rig(64);
  OutputSelector& m = rig.add<OutputSelector>(8u, false);
  SwitchRig::claimOutputs(m);
  rig.connect(rig.source(), 0, m, 0);
  rig.connect(rig.source(), 2, m, 1);
  m.setParameterInt(m.getParameter(0), 1);
  m.parameterChanged(0, m.getParameter(0));
  // Captured by reference in the signal, so assigning to it changes what the next run feeds the
  // same selector.
  double selector = 2.5;
  rig.signal = [&selector](uint32_t o, int64_t) { return o == 0 ? 1.0 : selector; };
  rig.run(m);
  EXPECT_DOUBLE_EQ(rig.audio[1].back(), 0.5);
  EXPECT_DOUBLE_EQ(rig.audio[2].back(), 0.5);
  // The first of these runs follows one in which outputs 2 and 3 sounded, so exact zeros show that
  // old samples are cleared. Unlike the input selector, which fades input 1 in from 0, this one
  // selects nothing at 0.5.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(), 1e20, -1e20, 0.5}) {
    selector = bad;
    rig.run(m);
    for (uint32_t o = 0; o < 8; ++o) EXPECT_EQ(rig.audio[o].back(), 0.0) << bad << " " << o;
  }
  // Output 8 gets its half; the other half belongs to a ninth output that does not exist and is
  // dropped.
  selector = 8.5;
  rig.run(m);
  EXPECT_DOUBLE_EQ(rig.audio[7].back(), 0.5);
  EXPECT_EQ(m.getTypeId(), "com.korvane.OutputSelector");
  EXPECT_EQ(OutputSelector(16, true).getTypeId(), "com.korvane.OutputSelectorS_16");
}

// An 8-output selector fed 0.8 and the value v; its eight outputs, by the block path (sample 3)
// or by the one-value step.
std::vector<double> outputsSelected(double v, int32_t interpolation, bool oneValue) {
  OutputSelector m(8, false);
  SelectorRig rig(m, interpolation, 2);
  testing::TestModule& src = rig.src;
  src.body = [v](testing::TestModule& s) {
    s.fill(0, 0.8);
    s.fill(1, v);
  };
  // The rig sets up only the selector's input side, so the outputs are claimed here before they
  // are pulled.
  for (uint32_t o = 0; o < 8; ++o) m.channelConnectionOperation(kSideOutput, o, 0);
  std::vector<double> got(8, -99.0);
  if (oneValue) {
    src.outputValue(0) = 0.8;
    src.outputValue(1) = v;
    double value = 0.0;
    // One call, made through output 0, has to compute all eight output values read below.
    m.pullEvents(&m.getPorts(kSideOutput)[0], 1ll << 40, &value, nullptr, nullptr);
    for (uint32_t o = 0; o < 8; ++o) got[o] = m.outputValue(o);
    return got;
  }
  for (uint32_t o = 0; o < 8; ++o) {
    double* data = nullptr;
    // The eight pulls share stamp 0, so they ask for the same block.
    m.pull(&m.getPorts(kSideOutput)[o], 0, &data, nullptr, nullptr, nullptr);
    got[o] = data[3];
  }
  return got;
}

TEST(OutputSelectorTest, OneValueStepGivesTheOutputsOfTheBlockPath) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {3.0, 3.25, 0.5, 0.0, -0.5, -1.0, 8.5, 9.0, nan, inf, -inf, 1e20}) {
    for (int32_t interpolation : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "value " << v << ", interpolation " << interpolation);
      const std::vector<double> block = outputsSelected(v, interpolation, false);
      const std::vector<double> one = outputsSelected(v, interpolation, true);
      for (uint32_t o = 0; o < 8; ++o) EXPECT_DOUBLE_EQ(one[o], block[o]) << "output " << o;
    }
  }
  // A value between two outputs reaches both: the comparison above is not of silence alone.
  const std::vector<double> split = outputsSelected(3.25, 1, true);
  // With 0.8 fed in, output 3 gets 0.6 and output 4 gets 0.2.
  EXPECT_NEAR(split[2], 0.75 * 0.8, 1e-12);
  EXPECT_NEAR(split[3], 0.25 * 0.8, 1e-12);
}

// MIDI is not split between outputs: the value at the event's offset is cut to a whole number, so
// 2.9 routes to output 2. The events at 15, 25 and 35 meet 0.7, NaN and 1e20 and are dropped. In
// the MIDI kinds the selecting value is input 0, ahead of the MIDI inputs.
TEST(MIDISelectorTest, EventsFollowTheValueAtTheirOffset) {
  SwitchRig rig(64);
  MIDIOutputSelector& out = rig.add<MIDIOutputSelector>(8u);
  rig.connect(rig.source(), 2, out, 0);
  rig.connect(rig.source(), 3, out, 1);
  rig.signal = [](uint32_t o, int64_t s) {
    if (o != 2) return 0.0;
    const int64_t t = s % 64;
    return t < 10 ? 2.9 : t < 20 ? 0.7 : t < 30 ? std::numeric_limits<double>::quiet_NaN()
                                     : t < 40 ? 1e20 : 3.0;
  };
  rig.events[0][0] = {MIDIEvent::make(0x90, 60, 100, 5), MIDIEvent::make(0x90, 61, 100, 15),
                      MIDIEvent::make(0x90, 62, 100, 25), MIDIEvent::make(0x90, 63, 100, 35),
                      MIDIEvent::make(0x80, 60, 0, 45)};
  rig.run(out);
  ASSERT_EQ(rig.midi[1].size(), 1u);
  EXPECT_EQ(rig.midi[1][0].offset, 5);
  ASSERT_EQ(rig.midi[2].size(), 1u);  // the note-off took another route
  EXPECT_EQ(rig.midi[2][0].offset, 45);
  for (uint32_t p : {0u, 3u, 4u, 5u, 6u, 7u}) EXPECT_TRUE(rig.midi[p].empty()) << p;
}

TEST(MIDISelectorTest, InputSelectorWritesInputAfterInput) {
  SwitchRig rig(64);
  MIDIInputSelector& in = rig.add<MIDIInputSelector>(8u);
  rig.connect(rig.source(), 2, in, 0);
  rig.connect(rig.source(), 3, in, 1);
  rig.connect(rig.source(), 4, in, 2);
  // The value is 1 up to sample 31 and 2 from sample 32. Input 1 therefore passes its event at 3
  // and loses the one at 40; input 2 loses the one at 1 and passes the one at 50.
  rig.signal = [](uint32_t o, int64_t s) { return o == 2 ? (s % 64 < 32 ? 1.0 : 2.0) : 0.0; };
  rig.events[0][0] = {MIDIEvent::make(0x90, 60, 1, 3), MIDIEvent::make(0x90, 61, 1, 40)};
  rig.events[1][0] = {MIDIEvent::make(0x90, 70, 1, 1), MIDIEvent::make(0x90, 71, 1, 50)};
  rig.run(in);
  std::vector<MIDIEvent>& got = in.midiOutput(0);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].data1, 60);  // input 1's events first, whatever the offsets
  EXPECT_EQ(got[1].data1, 71);
  EXPECT_EQ(in.getPorts(kSideInput)[0].name, "Input to use [1, 8]");
}

}  // namespace
}  // namespace korvane
