// Modules with state: accumulator, change detector, shift register, counter, random source,
// sample and hold, gate divider and sequencer, on a pulled board in both paths.

#include <cmath>
#include <limits>

#include "modules/control/accum_change.h"
#include "modules/control/counter.h"
#include "modules/control/gate_trigger.h"
#include "modules/control/lfsr.h"
#include "modules/control/random_hold.h"
#include "tests/modules/control/control_test_support.h"

namespace korvane::testing {
namespace {


template <class T, class... A>
std::function<std::unique_ptr<T>()> maker(A... args) {
  return [=] { return std::make_unique<T>(args...); };
}

// ---- accumulator ----

TEST(AccumTest, TableOfCases) {
  const Column zeros(8, 0.0);
  const std::vector<AudioCase> cases{
      // Start value 5, += 1: the first block starts from the start value. One sample at a time
      // there is no first block, so it starts from 0.
      {"start",
       {},
       {Column(8, 1), Column(8, 5)},
       {{6, 7, 8, 9, 10, 11, 12, 13}},
       {{1, 2, 3, 4, 5, 6, 7, 8}}},
      // Reset at exactly 1 replaces the value by the start value in that very sample.
      {"reset",
       {},
       {Column(8, 1), Column(8, 5), {0, 0, 0.999, 1, 0, 0, 0, 0}},
       {{6, 7, 8, 6, 7, 8, 9, 10}},
       {{1, 2, 3, 6, 7, 8, 9, 10}}},
      // "/=" keeps the value for |v| <= 5e-10 and divides otherwise.
      {"divide",
       [](Zimble& m) { setParam(m, 0, 3); },
       {{2, 0, 1e-10, -1e-9, 2}, Column(5, 8)},
       {{4, 4, 4, -4e9, -2e9}},
       {{0, 0, 0, -0.0, -0.0}}},
      // Loop between 0 and 1 with += 0.3: wraps to 0.2 with the wrap flag.
      {"loop",
       [](Zimble& m) { setParam(m, 1, 1); },
       {Column(5, 0.3), zeros, zeros, zeros, Column(5, 1.0)},
       {{0.3, 0.6, 0.9, 0.3 + 0.3 + 0.3 + 0.3 - 1.0, 0.3 + 0.3 + 0.3 + 0.3 - 1.0 + 0.3},
        {0, 0, 0, 1, 0}},
       {}},
      // Swapped bounds behave the same; equal bounds pin the value without a wrap.
      {"swapped",
       [](Zimble& m) { setParam(m, 1, 1); },
       {Column(4, 0.5), zeros, zeros, Column(4, 1.0), zeros},
       {{0.5, 0.0, 0.5, 0.0}, {0, 1, 0, 1}},
       {}},
      {"pinned",
       [](Zimble& m) { setParam(m, 1, 1); },
       {Column(3, 0.5), zeros, zeros, Column(3, 2.0), Column(3, 2.0)},
       {{2, 2, 2}, {0, 0, 0}},
       {}},
  };
  for (const AudioCase& c : cases) checkAudioCase<Accum>(c, maker<Accum>());
}

TEST(AccumTest, WrapEndsForHugeInfiniteAndNaNValues) {
  double v = 1e300;
  EXPECT_TRUE(wrapIntoRange(v, 0.0, 1.0));
  EXPECT_GE(v, 0.0);
  EXPECT_LT(v, 1.0);
  v = -7.25;
  EXPECT_TRUE(wrapIntoRange(v, 0.0, 2.0));
  EXPECT_DOUBLE_EQ(v, 0.75);
  for (double bad : {kInf, -kInf, kNaN}) {
    v = bad;
    EXPECT_TRUE(wrapIntoRange(v, -1.0, 3.0));
    EXPECT_EQ(v, -1.0);
  }
  v = 0.5;
  EXPECT_FALSE(wrapIntoRange(v, 0.0, 1.0));
  // On the board: an accumulator driven to infinity stays usable with the loop on.
  checkAudioCase<Accum>({"infinite",
                         [](Zimble& m) { setParam(m, 1, 1); },
                         {{kInf, 0.5}, {0, 0}, {0, 0}, {0, 0}, {4, 4}},
                         {{0, 0.5}, {1, 0}},
                         {}},
                        maker<Accum>());
}

// ---- change detector ----

TEST(ChangeTest, AudioRateAndOneSamplePaths) {
  checkAudioCase<Change>({"constant", {}, {Column(6, 3.0)}, {{1, 0, 0, 0, 0, 0}}, {}},
                         maker<Change>());
  checkAudioCase<Change>({"below", {}, {Column(3, -2.0)}, {{-1, 0, 0}}, {}}, maker<Change>());
  // A NaN input: 0 in blocks, -1 one sample at a time.
  checkAudioCase<Change>(
      {"steps", {}, {{1, 3, 3, 2, kNaN, 4}}, {{1, 1, 0, -1, 0, 0}}, {{1, 1, 0, -1, -1, -1}}},
      maker<Change>());
  ControlBoard board;
  Change& change = board.make<Change>();
  EXPECT_FALSE(change.hasFlags(kFlagRandomize));
  EXPECT_FALSE(change.hasFlags(kFlagPresets));
  EXPECT_EQ(change.getEditorKind(), 2);
}

TEST(ChangeTest, DiscreteSkipsTheFirstAndEqualValues) {
  ControlBoard board(16);
  board.make<Change>(1);
  board.source->cycles = {{{0, 0, 1}, {0, 2, 3}, {0, 3, 5, 7}, {0, 5, 3}},
                          {{0, 1, 2}, {0, 4, kNaN}, {0, 6, kNaN}}};
  board.run(2);
  EXPECT_EQ(board.events(),
            (std::vector<Received>{{0, 2, 1.0}, {1, 1, -1.0}, {1, 4, -1.0}, {1, 6, -1.0}}));
}

// ---- shift register ----

TEST(LFSRTest, DefaultsShiftOneBitRightWithoutFeedback) {
  ControlBoard board(8);
  LFSR& lfsr = board.make<LFSR>();
  EXPECT_EQ(lfsr.getPorts(kSideOutput)[31].name, "Current LFSR bit 31");
  EXPECT_EQ(lfsr.getParameter(3)->getName(), "Tap Active  3");
  EXPECT_EQ(lfsr.getParameter(12)->getName(), "Tap Active 12");
  board.source->columns = {Column{1}, Column{0}};
  board.run(5);
  // Bit 31 starts the register (not shown); bit k shows 1 at sample 31 - k.
  for (uint32_t k = 0; k < 32; ++k) {
    for (size_t i = 0; i < 40; ++i)
      EXPECT_EQ(board.out(k)[i], i == 31 - k && k != 31 ? 1.0 : 0.0) << k << " " << i;
  }
}

TEST(LFSRTest, TapsPeriodAndReset) {
  auto taps = [](Zimble& m) {
    setParam(m, 0, 1);
    setParam(m, 2, 1);
    setParam(m, LFSR::kParamLength, 4);
  };
  // Register 8: shifts right and inserts bit0 ^ bit2 at bit 3.
  // 1000 -> 0100 (fb 0) -> 0010 (fb 0) -> 0001 then fb(0010)=0... computed below.
  auto expected = [](uint32_t reg, int steps, uint32_t bit) {
    Column out;
    std::vector<double> bits(4, 0.0);
    for (int s = 0; s < steps; ++s) {
      out.push_back(bits[bit]);
      const uint32_t fb = (reg & 1u) ^ ((reg >> 2) & 1u);
      reg >>= 1;
      for (uint32_t k = 0; k < 4; ++k) bits[k] = (reg >> k) & 1u ? 1.0 : 0.0;
      if (fb) reg |= 8u;
    }
    return out;
  };
  for (uint32_t bit = 0; bit < 4; ++bit)
    checkAudioCase<LFSR>({"taps bit " + std::to_string(bit),
                          taps,
                          {Column{1}, Column{0}},
                          [&] {
                            std::vector<Column> want(bit + 1);
                            want[bit] = expected(8, 12, bit);
                            for (uint32_t k = 0; k < bit; ++k) want[k].clear();
                            return want;
                          }(),
                          {}},
                         maker<LFSR>());
  // Ports from the length up stay 0 even with high taps feeding back.
  ControlBoard board(8);
  LFSR& lfsr = board.make<LFSR>();
  taps(lfsr);
  setParam(lfsr, 20, 1);
  board.source->columns = {Column{1}, Column{0}};
  board.run(4);
  for (uint32_t k = 4; k < 32; ++k)
    for (double v : board.out(k)) EXPECT_EQ(v, 0.0);
  // Period 2.9 steps every second sample; -1 never; 0 after another value every sample.
  checkAudioCase<LFSR>({"period",
                        {},
                        {{2.9, 2.9, 2.9, 2.9, 2.9}, Column{0}},
                        [] {
                          std::vector<Column> want(31);
                          want[30] = {0, 0, 1, 1, 0};
                          return want;
                        }(),
                        {}},
                       maker<LFSR>());
  checkAudioCase<LFSR>({"never",
                        {},
                        {{-1, -1, -1, -1}, Column{0}},
                        [] {
                          std::vector<Column> want(31);
                          want[30] = {0, 0, 0, 0};
                          return want;
                        }(),
                        {}},
                       maker<LFSR>());
  checkAudioCase<LFSR>({"zero from start",
                        {},
                        {{0, 0, 0, 0}, Column{0}},
                        [] {
                          std::vector<Column> want(31);
                          want[30] = {0, 0, 0, 0};
                          return want;
                        }(),
                        {}},
                       maker<LFSR>());
  checkAudioCase<LFSR>({"zero after",
                        {},
                        {{5, 0, 0, 0}, Column{0}},
                        [] {
                          std::vector<Column> want(31);
                          want[30] = {0, 0, 1, 0};
                          want[29] = {0, 0, 0, 1};
                          return want;
                        }(),
                        {}},
                       maker<LFSR>());
  // A held reset reloads every sample and still steps once: the start value shifted once.
  checkAudioCase<LFSR>({"reset held",
                        {},
                        {{1}, {1}},
                        [] {
                          std::vector<Column> want(31);
                          want[30] = {0, 1, 1, 1, 1};
                          return want;
                        }(),
                        {}},
                       maker<LFSR>());
}

TEST(LFSRTest, NotANumberAndHugePeriodsAreSafe) {
  // NaN reads as 0 (after another value: every sample); a huge period clamps and never steps.
  checkAudioCase<LFSR>({"nan period",
                        {},
                        {{3, kNaN, kNaN, kNaN}, Column{0}},
                        [] {
                          std::vector<Column> want(31);
                          want[30] = {0, 0, 1, 0};
                          return want;
                        }(),
                        {}},
                       maker<LFSR>());
  checkAudioCase<LFSR>({"huge period",
                        {},
                        {{1e300, 1e300, 1e300}, Column{0}},
                        [] {
                          std::vector<Column> want(31);
                          want[30] = {0, 0, 0};
                          return want;
                        }(),
                        {}},
                       maker<LFSR>());
}

TEST(LFSRTest, DirectionLoadsTheRoundedLeftResetValue) {
  ControlBoard board;
  LFSR& lfsr = board.make<LFSR>();
  setParam(lfsr, LFSR::kParamLeftReset, 6);
  setParam(lfsr, LFSR::kParamDirection, 1);
  EXPECT_EQ(lfsr.registerValue(), 6u);
  setParam(lfsr, LFSR::kParamDirection, 0);
  EXPECT_EQ(lfsr.registerValue(), 1u << 31);
  setParam(lfsr, LFSR::kParamLength, 8);
  EXPECT_EQ(lfsr.registerValue(), 1u << 7);
}

// ---- counter ----

TEST(CounterTest, AudioRateTable) {
  const std::vector<AudioCase> cases{
      {"unconnected period",
       {},
       {Column(18, 0), Column(18, 0)},
       {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2}},
       {}},
      {"period 4", {}, {Column(12, 4), Column(12, 0)}, {{0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3}}, {}},
      // Reset at 1.9 (truncates to 1), not at 2.0 or 0.99.
      {"reset",
       {},
       {Column(8, 0), {0, 0, 1.9, 0, 2.0, 0.99, 1, 0}},
       {{1, 2, 1, 2, 3, 4, 1, 2}},
       {}},
      // Minimum 5, maximum 3: stays at 5 once there.
      {"inverted",
       [](Zimble& m) {
         setParam(m, 0, 5);
         setParam(m, 1, 3);
       },
       {Column(5, 0), Column(5, 0)},
       {{5, 5, 5, 5, 5}},
       {}},
      // A NaN or huge period does not stop the counter or reach an undefined conversion.
      {"bad period",
       {},
       {{kNaN, kNaN, 1e300, 1e300}, Column(4, 0)},
       {{1, 2, 3, 4}},
       {{1, 2, 2, 2}}},
  };
  for (const AudioCase& c : cases) checkAudioCase<Counter>(c, maker<Counter>());
}

TEST(CounterTest, BoundsClampTheCountAndOSCSetsThem) {
  ControlBoard board;
  Counter& counter = board.make<Counter>();
  board.source->columns = {Column{0}, Column{0}};
  board.run(3);
  EXPECT_EQ(counter.count(), 12);
  setParam(counter, 1, 10);
  EXPECT_EQ(counter.count(), 10);
  setParam(counter, 0, 11);
  EXPECT_EQ(counter.count(), 11);
  OSCCommandArgument f;
  f.kind = OSCCommandArgument::kFloat;
  f.floatValue = 3.0f;
  counter.executeOSCCommand("/zimble/Counter_0/min_set", {f});
  EXPECT_EQ(paramReal(counter, 0), 11.0);
  OSCCommandArgument i;
  i.intValue = 3;
  counter.executeOSCCommand("/zimble/Counter_0/min_set", {i});
  EXPECT_EQ(paramReal(counter, 0), 3.0);
  counter.executeOSCCommand("/zimble/Counter_0/max_set", {i});
  EXPECT_EQ(paramReal(counter, 1), 3.0);
  EXPECT_EQ(counter.count(), 3);
}

TEST(CounterTest, DiscreteCountsTicksBetweenSlots) {
  ControlBoard board(8);
  Counter& counter = board.make<Counter>(1);
  EXPECT_EQ(counter.getTypeId(), "com.korvane.discrete.Counter");
  board.source->cycles = {
      // A reset before any period event is ignored; nothing is emitted without a period.
      {{1, 2, 1}},
      // Period 2 at offset 3: ticks 1..3 before it (counter 2..4, no period yet), then 3..7.
      {{0, 3, 2}},
      // A reset at 5 emits the minimum there.
      {{1, 5, 1}},
      // Period 0: every tick steps.
      {{0, 0, 0}},
  };
  board.run(4);
  // Cycle 0 ticks 1, 2, 2..7 and cycle 1 ticks 1..3 without a period: the sample counter is
  // far above 2 when the period arrives, so the first tick after it steps at once.
  const std::vector<Received> want{
      {1, 3, 1},
      {1, 5, 2},
      {1, 7, 3},
      {2, 2, 4},
      {2, 4, 5},
      {2, 5, 1},
      {2, 6, 2},  // the reset at
                  // 5 emits the
                  // minimum
      {3, 0, 3},
      {3, 1, 4},
      {3, 2, 5},
      {3, 3, 6},
      {3, 4, 7},
      {3, 5, 8},
      {3, 6, 9},
      {3, 7, 10},
  };
  EXPECT_EQ(board.events(), want);
}

// ---- random ----

TEST(RandomTest, HeldValuesAtTheRateAfterStop) {
  ControlBoard board(8);
  ZimbleRandom& random = board.make<ZimbleRandom>();
  EXPECT_EQ(random.getPorts(kSideInput)[0].name, "Frequency Input (Hz) [0, 44100.000000]");
  random.stop();
  board.source->columns = {Column{11025}, Column{1}};
  board.run(2);
  const Column& out = board.out();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[size_t(i)], 0.0);
  for (int i = 4; i < 16; ++i) {
    if (i % 4 != 0) {
      EXPECT_EQ(out[size_t(i)], out[size_t(i - 1)]) << i;
    } else {
      EXPECT_NE(out[size_t(i)], out[size_t(i - 1)]) << i;
    }
    EXPECT_GE(out[size_t(i)], -1.0);
    EXPECT_LE(out[size_t(i)], 1.0);
  }
}

TEST(RandomTest, NoiseSilenceAndLines) {
  for (double rate : {0.0, 44100.0, 50000.0, kNaN}) {
    ControlBoard board(8);
    board.make<ZimbleRandom>();
    board.source->columns = {Column{rate, 5, 5, 5, 5, 5, 5, 5}, Column{1}};
    board.run(1);
    int changes = 0;
    for (size_t i = 1; i < 8; ++i) changes += board.out()[i] != board.out()[i - 1];
    EXPECT_GE(changes, 6) << rate;  // white noise whatever the later rate samples say
  }
  for (bool oneSample : {false, true}) {
    ControlBoard board(8);
    ZimbleRandom& random = board.make<ZimbleRandom>();
    setParam(random, 0, 1);
    board.source->columns = {Column{-4410}, Column{1}};  // a negative rate in blocks: its size
    if (oneSample) {
      board.source->columns[0] = Column{4410};
      board.runOneSample(40);
    } else {
      board.run(5);
    }
    EXPECT_EQ(random.period(), 10);
    const Column& out = board.out();
    // Between two draws the line climbs by a constant step.
    for (size_t i = 11; i < 19; ++i)
      EXPECT_NEAR(out[i + 1] - out[i], out[i] - out[i - 1], 1e-12) << i;
  }
  ControlBoard board(8);
  board.make<ZimbleRandom>();
  board.source->columns = {Column{100}, Column{0}};
  board.run(2);
  for (double v : board.out()) EXPECT_EQ(v, 0.0);
  // A rate so low that the period passes the integer range holds for the longest period.
  ControlBoard slow(8);
  ZimbleRandom& r = slow.make<ZimbleRandom>();
  slow.source->columns = {Column{1e-6}, Column{1}};
  slow.run(2);
  EXPECT_EQ(r.period(), std::numeric_limits<int32_t>::max());
  for (double v : slow.out()) EXPECT_EQ(v, 0.0);
}

// ---- sample and hold ----

TEST(SampleAndHoldTest, EdgesTable) {
  auto type = [](int t) { return [t](Zimble& m) { setParam(m, 0, t); }; };
  const std::vector<AudioCase> cases{
      {"rising", {}, {{10, 20, 30, 40, 50, 60}, {0, 0, 1, 1, 0, 1}}, {{0, 0, 30, 30, 30, 60}}, {}},
      {"falling idle", type(1), {{1, 2, 3}, {0, 0, 0}}, {{0, 0, 0}}, {}},
      {"falling", type(1), {{1, 2, 3, 4}, {0, -1, -1, 1}}, {{0, 2, 2, 2}}, {}},
      {"either", type(2), {{1, 2, 3, 4}, {1, -1, -1, 1}}, {{1, 2, 2, 4}}, {}},
      {"either touch", type(2), {{1, 2, 3, 4}, {1, 0, 1, 1}}, {{1, 1, 1, 1}}, {}},
      {"rising nan", {}, {{1, 2, 3, 4}, {0, kNaN, 1, 1}}, {{0, 0, 3, 3}}, {}},
      // Armed from the start: a trigger already high samples at once.
      {"rising high", {}, {{7, 8}, {1, 1}}, {{7, 7}}, {}},
  };
  for (const AudioCase& c : cases) checkAudioCase<SampleAndHold>(c, maker<SampleAndHold>());
}

// ---- divider and sequencer ----

TEST(GateTriggerTest, DividerTable) {
  auto divide = [](int n) { return [n](Zimble& m) { setParam(m, 0, n); }; };
  const std::vector<AudioCase> cases{
      {"by 3",
       divide(3),
       {{0.5, 0, 0.6, 0, 0.7, 0, 0.8, 0, 0.9, 0, 1.0, 0}, Column{0}},
       {{0, 0, 0, 0, 0.7, 0, 0, 0, 0, 0, 1.0, 0}},
       {}},
      // A reset at a gate counts that gate as the first; with 1 it passes.
      {"reset", divide(1), {{2, 2, 0}, {1, 0, 0}}, {{2, 2, 0}}, {}},
      {"reset counts",
       divide(2),
       {{1, 0, 1, 0, 1, 0}, {0, 0, 1, 0, 0, 0}},
       {{0, 0, 0, 0, 1, 0}},
       {}},
      // A long gate holds its first value.
      {"hold", divide(1), {{0.3, 0.9, 0.9, 0}, Column{0.999}}, {{0.3, 0.3, 0.3, 0}}, {}},
  };
  for (const AudioCase& c : cases)
    checkAudioCase<GateTriggerDivider>(c, maker<GateTriggerDivider>());
}

TEST(GateTriggerTest, SequencerTable) {
  auto steps = [](int start, int end, std::vector<int> on) {
    return [=](Zimble& m) {
      for (int k : on) setParam(m, k, 1);
      setParam(m, 32, start);
      setParam(m, 33, end);
    };
  };
  Column gates, reset{1, 0};
  for (int i = 0; i < 8; ++i) {
    gates.push_back(1);
    gates.push_back(0);
  }
  checkAudioCase<GateTriggerSequencer>({"forward",
                                        steps(1, 4, {0, 2}),
                                        {gates, reset},
                                        {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
                                        {}},
                                       maker<GateTriggerSequencer>(32));
  checkAudioCase<GateTriggerSequencer>({"backward",
                                        steps(4, 2, {3, 1}),
                                        {gates, reset},
                                        {{1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0}},
                                        {}},
                                       maker<GateTriggerSequencer>(32));
  // Without a reset the first gate plays the second step.
  checkAudioCase<GateTriggerSequencer>(
      {"no reset", steps(1, 32, {1}), {{1, 0, 1}, Column{0}}, {{1, 0, 0}}, {}},
      maker<GateTriggerSequencer>(32));
  ControlBoard board;
  GateTriggerSequencer& seq = board.make<GateTriggerSequencer>(32);
  EXPECT_EQ(seq.getTypeId(), "com.korvane.GateTriggerSequencer_32");
  EXPECT_EQ(seq.getParameter(0)->getName(), "Step Active  0");
  EXPECT_EQ(seq.getParameter(31)->getName(), "Step Active 31");
  EXPECT_EQ(seq.getNumSteps(), 32);
  board.source->columns = {{1, 0, 1, 0, 1, 0}, Column{0}};
  board.run(1);
  EXPECT_EQ(seq.getCurrentStep(), 2);
  // Moving the start above the position leaves it; the next gates continue upward.
  setParam(seq, 32, 10);
  board.run(1);
  EXPECT_EQ(seq.getCurrentStep(), 3);
  // A point typed past the row is held to the row.
  setParam(seq, 33, 500);
  board.source->columns = {Column{1, 0}, Column{1}};
  board.run(1);
  EXPECT_EQ(seq.getCurrentStep(), 9);
}

}  // namespace
}  // namespace korvane::testing
