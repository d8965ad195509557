// Trigger, trigger to gate, the trigger and gate clocks, the sanitizer and the variable: input
// streams against output streams, through the block path and the one-sample path alike.

#include <cmath>
#include <limits>

#include "engine/clock.h"
#include "model/sync.h"
#include "modules/control/trigger.h"
#include "modules/control/trigger_clocks.h"
#include "modules/control/variable.h"
#include "tests/modules/control/control_test_support.h"

namespace korvane::testing {
namespace {


// A module with one bool parameter that records every value its reaction sees.
class Follower : public Zimble {
 public:
  Follower() { insertParameter(new Parameter(this, 0, "Seen", false, 2, true, kScalingLinear)); }
  void process() override {}
  void parameterChanged(int32_t id, Parameter* p) override {
    Zimble::parameterChanged(id, p);
    if (id != 0) return;
    bool on = false;
    p->getValue(on);
    // Repeats are kept too, so comparing the whole list tells one notification from two.
    seen.push_back(on);
  }
  std::vector<bool> seen;
};

// Reads the stored button state and presses nothing. The result starts as false, so a value that
// cannot be read counts as released.
bool sendTrigger(Zimble& m) {
  bool on = false;
  m.getParameter(Trigger::kSendTrigger)->getValue(on);
  return on;
}

// ---------------------------------------------------------------- trigger

TEST(TriggerTest, PressGivesOnePulseAtSampleZeroAndReleasesTheButton) {
  for (bool oneSample : {false, true}) {
    SCOPED_TRACE(oneSample ? "one sample" : "blocks");
    ControlBoard board;
    Trigger& t = board.make<Trigger>();
    // The press arrives before any block has run, so it waits at offset 0, the first sample of the
    // next block.
    setParam(t, Trigger::kSendTrigger, 1.0);
    EXPECT_EQ(t.pendingOffset(), 0);
    if (oneSample) {
      // Eight single samples cover the same stretch as two blocks of four, so one expected column
      // serves both paths.
      board.runOneSample(8);
    } else {
      board.run(2);
    }
    expectColumn(board.out(), {1, 0, 0, 0, 0, 0, 0, 0}, "pulse, then zeros");
    // Emitting the pulse also uses up the press: the button reads released and no offset is left
    // pending, otherwise the next block would pulse again.
    EXPECT_FALSE(sendTrigger(t));
    EXPECT_EQ(t.pendingOffset(), Trigger::kNone);
  }
}

TEST(TriggerTest, PressOnAnUnconnectedTriggerIsDroppedBeforeTheNextCycle) {
  useTemporarySettings();
  // Built by hand instead of on a board, so nothing is plugged into the output. The configuration
  // and the context are declared before the trigger and therefore outlive it.
  DSPInfo dsp(44100, 4, 1024, 4, 0, false);
  NamingContext context;
  Trigger t;
  ASSERT_TRUE(t.init(&context, &dsp));
  setParam(t, Trigger::kSendTrigger, 1.0);
  // Proves the press was registered; without this the checks after the tick would also pass for a
  // press that never took effect.
  ASSERT_TRUE(sendTrigger(t));
  t.tick(0, true);
  EXPECT_FALSE(sendTrigger(t));
  EXPECT_EQ(t.pendingOffset(), Trigger::kNone);
}

TEST(TriggerTest, ConnectedTriggerKeepsItsPressOverThePreClockTick) {
  ControlBoard board;
  Trigger& t = board.make<Trigger>();
  setParam(t, Trigger::kSendTrigger, 1.0);
  // The same tick that drops a press on an unplugged trigger must leave this one at offset 0,
  // because the board has its output connected.
  t.tick(0, true);
  EXPECT_EQ(t.pendingOffset(), 0);
  board.run(1);
  expectColumn(board.out(), {1, 0, 0, 0}, "pulse");
}

TEST(TriggerTest, StartAndLoadModesFireOnceAtSampleZero) {
  struct Case {
    int32_t mode;
    bool start, load;
    Column want;
  };
  // Each automatic mode is paired with its own event and with the other one, which must stay
  // silent. The manual row gets both events and ignores both.
  const Case cases[] = {
      {Trigger::kAtStart, true, false, {1, 0, 0, 0, 0, 0, 0, 0}},
      {Trigger::kAtStart, false, true, {0, 0, 0, 0, 0, 0, 0, 0}},
      {Trigger::kAtLoad, false, true, {1, 0, 0, 0, 0, 0, 0, 0}},
      {Trigger::kAtLoad, true, false, {0, 0, 0, 0, 0, 0, 0, 0}},
      {Trigger::kManual, true, true, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.start ? " start" : "") +
                 (c.load ? " load" : ""));
    ControlBoard board;
    Trigger& t = board.make<Trigger>();
    setParam(t, Trigger::kTriggerAt, c.mode);
    if (c.start) t.start();
    if (c.load) t.postLoad();
    // The second block catches a repeat: samples 4 to 7 must stay 0 even though the mode is still
    // set.
    board.run(2);
    expectColumn(board.out(), c.want, "output");
  }
}

TEST(TriggerTest, EachMeasureFiresAtTheBarStartOfAPlayingTransport) {
  struct Case {
    const char* name;
    bool follow;
    bool playing;
    int32_t toBar;
    bool press;
    Column want;
  };
  // The distance counts samples from the start of a block of four, so 2 pulses at index 2, while 4
  // is the first sample after the block and gives nothing here. A negative distance gives no pulse
  // either.
  const Case cases[] = {
      {"no sync source", false, true, 2, false, {0, 0, 0, 0}},
      {"stopped", true, false, 2, false, {0, 0, 0, 0}},
      {"bar at 2", true, true, 2, false, {0, 0, 1, 0}},
      {"bar at 0", true, true, 0, false, {1, 0, 0, 0}},
      {"bar beyond the block", true, true, 4, false, {0, 0, 0, 0}},
      {"press and bar: one trigger at the bar", true, true, 3, true, {0, 0, 0, 1}},
      {"negative distance", true, true, -1, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControlBoard board;
    Trigger& t = board.make<Trigger>();
    setParam(t, Trigger::kTriggerAt, Trigger::kEachMeasure);
    // Source and record are declared after the board, so they are destroyed before the trigger
    // that refers to them.
    SyncSource source;
    TransportInfo record;
    record.playing = c.playing ? 1 : 0;
    record.samplesToNextBar = c.toBar;
    if (c.follow) {
      t.setSyncSource(&source);
      source.addListener(&t);
    }
    // Called directly in every row, even without a sync source, so the first row shows that a
    // playing transport alone does not fire a trigger that follows nothing.
    t.syncUpdate(&record);
    // The press comes after the transport update and would by itself pulse at sample 0. With the
    // bar 3 samples away the two merge into a single pulse at index 3.
    if (c.press) setParam(t, Trigger::kSendTrigger, 1.0);
    board.run(1);
    expectColumn(board.out(), c.want, "output");
    // Both directions are undone while the source still exists; otherwise the trigger would keep a
    // pointer to a destroyed object.
    if (c.follow) {
      source.removeListener(&t);
      t.setSyncSource(nullptr);
    }
  }
}

TEST(TriggerTest, ModeTriggersShowOnLinkedParametersButPressesDoNotRefire) {
  ControlBoard board;
  Trigger& t = board.make<Trigger>();
  Follower follower;
  ASSERT_TRUE(follower.init(&board.context, board.dsp.get()));
  t.addLink(Trigger::kSendTrigger, follower.getParameter(0));
  setParam(t, Trigger::kTriggerAt, Trigger::kAtStart);
  t.start();
  board.run(1);
  // A single true means that the trigger fired by the mode shows on the linked parameter, while
  // the later release of the button is not passed on as a false.
  EXPECT_EQ(follower.seen, std::vector<bool>{true});
  EXPECT_FALSE(sendTrigger(t));

  // A press reaches the follower once, through the press itself; the pulse does not fire again.
  follower.seen.clear();
  setParam(t, Trigger::kSendTrigger, 1.0);
  board.run(1);
  EXPECT_EQ(follower.seen, std::vector<bool>{true});
  // The output collects both runs: index 0 is the pulse from the start, index 4 the one from the
  // press.
  expectColumn(board.out(), {1, 0, 0, 0, 1, 0, 0, 0}, "two pulses");
  // The follower is declared after the board and dies first, so the link has to go before its
  // parameter does.
  t.removeLink(Trigger::kSendTrigger, follower.getParameter(0));
}

TEST(TriggerTest, DiscreteTriggerSendsOneValueEvent) {
  ControlBoard board;
  Trigger& t = board.make<Trigger>(1);
  EXPECT_EQ(t.getTypeId(), "com.korvane.discrete.Trigger");
  EXPECT_FALSE(t.hasFlags(kFlagCombined));
  EXPECT_TRUE(t.hasFlags(kFlagSyncFollower));
  // Cycle 0 runs without a press and must send nothing; the event is then expected in cycle 1 at
  // offset 0, and cycle 2 must not repeat it.
  board.run(1);
  setParam(t, Trigger::kSendTrigger, 1.0);
  board.run(2);
  // Fatal on a wrong count, because the next lines index the first element.
  ASSERT_EQ(board.events().size(), 1u);
  EXPECT_EQ(board.events()[0], (Received{1, 0, 1.0}));
  EXPECT_EQ(board.sink->raw[0].kind, DiscreteEvent::kReal);
  EXPECT_FALSE(sendTrigger(t));
}

// Keeps the pre-clock list of the context.
class ClockContext : public NamingContext {
 public:
  void addPreClockListener(ClockListener* l) override { pre.push_back(l); }
  void removePreClockListener(ClockListener* l) override { std::erase(pre, l); }
  // A plain list in order of arrival, so comparing it with a one-element list also catches a
  // trigger that registers twice.
  std::vector<ClockListener*> pre;
};

TEST(TriggerTest, PreClockListMovesWithTheConfigurationClock) {
  useTemporarySettings();
  Clock::installFactory();
  ClockContext context;
  DSPInfo outer(44100, 4, 1024, 4, 0, false);
  // Differs from the outer configuration only in the last argument, which gives it a clock of its
  // own. The pointer is checked because the test uses it directly below.
  DSPInfo inner(44100, 4, 1024, 4, 0, true);
  ASSERT_NE(inner.clock, nullptr);
  {
    Trigger t;
    ASSERT_TRUE(t.init(&context, &outer));
    EXPECT_EQ(context.pre, std::vector<ClockListener*>{&t});
    // The change has two steps: the trigger is told while the old configuration is still in place,
    // then it gets the new one. Afterwards it must be listed with the inner clock and no longer
    // with the context, or it would be ticked from two places.
    t.preDSPInfoChanged();
    ASSERT_TRUE(t.resetDSPInfo(&inner));
    EXPECT_TRUE(context.pre.empty());
    EXPECT_EQ(inner.clock->preClockCount(), 1u);

    // The configuration clock ticks the trigger: an unplugged press is dropped.
    setParam(t, Trigger::kSendTrigger, 1.0);
    inner.clock->tickPre(0);
    EXPECT_FALSE(sendTrigger(t));
    EXPECT_EQ(t.pendingOffset(), Trigger::kNone);

    t.preDSPInfoChanged();
    EXPECT_EQ(inner.clock->preClockCount(), 0u);  // left while that clock still exists
    ASSERT_TRUE(t.resetDSPInfo(&outer));
    EXPECT_EQ(context.pre, std::vector<ClockListener*>{&t});
  }
  // The trigger was back on the context's list when its scope closed, so an empty list shows that
  // destroying it takes it off.
  EXPECT_TRUE(context.pre.empty());
}

// ---------------------------------------------------------------- trigger to gate

TEST(TriggerToGateTest, GateStreams) {
  // With L=2 the trigger at 0 opens samples 0 and 1. The one at 2 falls on the closing sample and
  // is lost, so the next gate opens at 4. A trigger inside an open gate restarts the count
  // instead: with L=3, triggers at 0 and 1 keep it open through sample 3. In the last row the
  // length drops to 1 at sample 2, after two open samples, and the gate closes there.
  const std::vector<AudioCase> cases = {
      {"L=3, one trigger", {}, {{1, 0, 0, 0, 0, 0, 0, 0}, {3}}, {{1, 1, 1, 0, 0, 0, 0, 0}}, {}},
      {"L=2, trigger every 2: the closing one is ignored",
       {},
       {{1, 0, 1, 0, 1, 0, 1, 0}, {2}},
       {{1, 1, 0, 0, 1, 1, 0, 0}},
       {}},
      {"retrigger while open", {}, {{1, 1, 0, 0, 0, 0, 0, 0}, {3}}, {{1, 1, 1, 1, 0, 0, 0, 0}}, {}},
      {"L=0", {}, {{1, 0, 1, 0}, {0}}, {{0, 0, 0, 0}}, {}},
      {"negative L", {}, {{1, 0, 1, 0}, {-2}}, {{0, 0, 0, 0}}, {}},
      {"0.999 is no trigger, L truncated", {}, {{0.999, 1, 0, 0, 0}, {2.9}}, {{0, 1, 1, 0, 0}}, {}},
      {"length read every sample",
       {},
       {{1, 0, 0, 0, 0, 0, 0, 0}, {5, 5, 1, 1, 1, 1, 1, 1}},
       {{1, 1, 0, 0, 0, 0, 0, 0}},
       {}},
  };
  for (const AudioCase& c : cases)
    checkAudioCase<TriggerToGate>(c, [] { return std::make_unique<TriggerToGate>(); });
}

TEST(TriggerToGateTest, HasNoEditorFrameAndRunsOneSampleAtATime) {
  TriggerToGate g;
  EXPECT_EQ(g.getEditorKind(), 2);
  EXPECT_TRUE(g.hasFlags(kFlagCombined));
  EXPECT_EQ(g.getTypeId(), "com.korvane.TriggerToGate");
}

// ---------------------------------------------------------------- clocks

auto activate = [](Zimble& m) { setParam(m, 0, 1.0); };

TEST(ClockTest, TriggerClockStreams) {
  // The activation sample counts as the first, so P=4 triggers at indexes 3, 7 and 11. A period of
  // 0 behaves like 1, and -3 like 3. A reset at 5 cancels the trigger due at 7 and moves it to 5 +
  // 4 - 1 = 8. A one-value column holds that value for the whole run.
  const std::vector<AudioCase> cases = {
      {"P=4 from activation", activate, {{4}, {0}}, {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}}, {}},
      {"inactive", {}, {{4}, {1}}, {{0, 0, 0, 0, 0, 0, 0, 0}}, {}},
      {"P=1", activate, {{1}, {0}}, {{1, 1, 1, 1}}, {}},
      {"P=0", activate, {{0}, {0}}, {{1, 1, 1, 1}}, {}},
      {"P=-3 counts |P|", activate, {{-3}, {0}}, {{0, 0, 1, 0, 0, 1, 0, 0}}, {}},
      {"reset at 5: next trigger at 5 + P - 1",
       activate,
       {{4}, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
       {{0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0}},
       {}},
  };
  for (const AudioCase& c : cases)
    checkAudioCase<TriggerClock>(c, [] { return std::make_unique<TriggerClock>(); });
}

TEST(ClockTest, GateClockStreams) {
  // Unlike the trigger clock this does not repeat: activation opens one gate of L samples, and
  // another needs a reset. With L=2 and a reset at 5, samples 0, 1, 5 and 6 are high.
  const std::vector<AudioCase> cases = {
      {"L=3 from activation", activate, {{3}, {0}}, {{1, 1, 1, 0, 0, 0, 0, 0}}, {}},
      {"reset at 5", activate, {{2}, {0, 0, 0, 0, 0, 1, 0, 0}}, {{1, 1, 0, 0, 0, 1, 1, 0}}, {}},
      {"inactive", {}, {{3}, {1}}, {{0, 0, 0, 0}}, {}},
      {"L=0", activate, {{0}, {1}}, {{0, 0, 0, 0}}, {}},
  };
  for (const AudioCase& c : cases)
    checkAudioCase<GateClock>(c, [] { return std::make_unique<GateClock>(); });
}

TEST(ClockTest, GateClockWithoutALengthCableGivesNoGate) {
  ControlBoard board;
  GateClock& g = board.make<GateClock>();
  // A last argument of 1 takes a cable away, 0 adds one. The board had connected this input, so
  // the test unplugs it and checks that it is really gone.
  g.channelConnectionOperation(kSideInput, 0, 1);
  ASSERT_FALSE(g.isPortConnected(kSideInput, 0));
  activate(g);
  // The column still offers a length of 3 and a reset arrives at sample 0, yet the output must
  // stay 0: a missing cable means no length.
  board.source->columns = {{3}, {1, 0, 0, 0}};
  board.run(1);
  expectColumn(board.out(), {0, 0, 0, 0}, "no gate");
}

TEST(ClockTest, ReactivationAndStopRestartTheCount) {
  ControlBoard board;
  TriggerClock& t = board.make<TriggerClock>();
  board.source->columns = {{3}, {0}};
  activate(t);
  board.run(1);  // triggers at 2; counter 2 left
  setParam(t, 0, 0.0);
  board.run(1);  // silent, state kept
  activate(t);
  // Carrying on from the count left at sample 3 would trigger at index 9; the fresh count gives
  // 10.
  board.run(1);  // restarts: trigger at 2 again
  t.stop();
  // Without the stop the next trigger would come three samples after index 10, at 13. The restart
  // moves it to 14.
  board.run(1);  // restarts after stop: trigger at 2
  expectColumn(board.out(), {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}, "output");
}

// ---------------------------------------------------------------- sanitizer

TEST(SanitizerTest, OnlyNormalNumbersPass) {
  // 1e-310 is below the smallest normal double, about 2.2e-308, and becomes 0, while 1e-300 is
  // still normal and passes unchanged.
  const AudioCase c{"samples",
                    {},
                    {{1e-310, -0.0, 1e-300, kInf, -kInf, kNaN, -5.0, 0.0}},
                    {{0, 0, 1e-300, 0, 0, 0, -5.0, 0}},
                    {}};
  checkAudioCase<Sanitizer>(c, [] { return std::make_unique<Sanitizer>(); });
  // Negative and positive zero compare equal, so the stream check above cannot tell them apart;
  // only the sign bit can.
  EXPECT_FALSE(std::signbit(Sanitizer::clean(-0.0)));
  EXPECT_FALSE(std::signbit(Sanitizer::clean(-1e-310)));
  Sanitizer s;
  EXPECT_FALSE(s.hasFlags(kFlagRandomize));
  EXPECT_FALSE(s.hasFlags(kFlagPresets));
  EXPECT_TRUE(s.hasFlags(kFlagCombined));
  EXPECT_EQ(s.getEditorKind(), 2);
}

// ---------------------------------------------------------------- variable

TEST(VariableTest, AudioRateOutputsTheValue) {
  // The module has no inputs, hence the empty input lists. The second row sets nothing and so pins
  // the starting value, 0.
  const std::vector<AudioCase> cases = {
      {"real", [](Zimble& m) { setParam(m, 0, 2.5); }, {}, {{2.5, 2.5, 2.5, 2.5, 2.5}}, {}},
      {"zero", {}, {}, {{0, 0, 0, 0}}, {}},
  };
  for (const AudioCase& c : cases)
    checkAudioCase<Variable>(c, [] { return std::make_unique<Variable>(false, 0); });
  const AudioCase integer{
      "integer truncates", [](Zimble& m) { setParam(m, 0, 7.0); }, {}, {{7, 7, 7, 7}}, {}};
  checkAudioCase<Variable>(integer, [] { return std::make_unique<Variable>(true, 0); });
}

TEST(VariableTest, ChangeOfValueRewritesTheBlock) {
  ControlBoard board;
  Variable& v = board.make<Variable>(false, 0);
  setParam(v, 0, 1.0);
  board.run(1);
  setParam(v, 0, -3.0);
  board.run(1);
  // The output holds both blocks, so the first four samples must keep the old value and the new
  // one must fill the second block from its first sample.
  expectColumn(board.out(), {1, 1, 1, 1, -3, -3, -3, -3}, "output");
}

TEST(VariableTest, DiscreteSendsOnChangeStartAndReconnection) {
  for (bool integer : {false, true}) {
    SCOPED_TRACE(integer ? "integer" : "real");
    ControlBoard board;
    Variable& v = board.make<Variable>(integer, 1);
    setParam(v, 0, 5.0);
    board.run(2);         // sent once
    setParam(v, 0, 5.0);  // same value: nothing
    board.run(1);
    setParam(v, 0, 6.0);
    board.run(1);  // sent
    v.stop();
    board.run(1);                                     // sent again after a stop
    v.channelConnectionOperation(kSideOutput, 0, 0);  // a second cable: nothing
    board.run(1);
    // Two cables are attached by now, so it takes two removals to leave none. The next connection
    // then goes from zero cables to one, which is what makes the unchanged value go out again.
    v.channelConnectionOperation(kSideOutput, 0, 1);
    v.channelConnectionOperation(kSideOutput, 0, 1);  // the last cable gone
    v.channelConnectionOperation(kSideOutput, 0, 0);
    board.run(1);  // the new cable gets the value
    // The entries are cycle, offset and value. Cycles 0 and 1 come from the first run, and cycles
    // 1, 2 and 5 are missing because nothing new had to be sent.
    const std::vector<Received> want = {{0, 0, 5}, {3, 0, 6}, {4, 0, 6}, {6, 0, 6}};
    EXPECT_EQ(board.events(), want);
  }
}

TEST(VariableTest, DiscreteAtTheStartingMarkSendsNothing) {
  ControlBoard board;
  Variable& v = board.make<Variable>(false, 1);
  // Sending is decided by comparison with the last value sent, which starts at an extreme mark. A
  // value equal to that mark looks already sent.
  setParam(v, 0, std::numeric_limits<double>::max());
  board.run(1);
  EXPECT_TRUE(board.events().empty());
  ControlBoard intBoard;
  Variable& i = intBoard.make<Variable>(true, 1);
  setParam(i, 0, 2147483647.0);
  intBoard.run(1);
  EXPECT_TRUE(intBoard.events().empty());
  // Any other value still goes out, here in cycle 1, so the silence before came from the mark and
  // not from a mute module.
  setParam(i, 0, -2147483647.0);
  intBoard.run(1);
  EXPECT_EQ(intBoard.events(), (std::vector<Received>{{1, 0, -2147483647.0}}));
}

TEST(VariableTest, OwnEditorPanelWhenInstalled) {
  // The lambda captures nothing, so it reports through a static, which it can name without a
  // capture. As it returns null, this pointer is the evidence that it was called.
  static Variable* asked = nullptr;
  setVariableEditorFactory([](Variable* module, void*) -> ContainedGUI* {
    asked = module;
    return nullptr;
  });
  Variable v(false, 0);
  EXPECT_EQ(v.createContainedGUI(nullptr), nullptr);
  EXPECT_EQ(asked, &v);
  // The factory is set through a free function and not on the module, so it would outlive this
  // test and be called by later ones.
  setVariableEditorFactory(nullptr);
}

TEST(VariableTest, KindsAndRanges) {
  struct Case {
    bool integer;
    int discrete;
    const char* typeId;
    const char* typeName;
    const char* name;
    double lo, hi, userLo, userHi;
  };
  // Audio-rate and discrete kinds share type name, display name and ranges; only the type id and
  // the combined flag differ. The integer bounds are symmetric, so the lower one is one above the
  // smallest 32-bit integer.
  const Case cases[] = {
      {false, 0, "com.korvane.Variable", "Variable", "Variable", -3.4028234663852886e38,
       3.4028234663852886e38, 0, 1},
      {true, 0, "com.korvane.VariableInt", "Int Variable", "Variable (Int)", -2147483647,
       2147483647, 0, 100},
      {false, 1, "com.korvane.discrete.Variable", "Variable", "Variable", -3.4028234663852886e38,
       3.4028234663852886e38, 0, 1},
      {true, 1, "com.korvane.discrete.VariableInt", "Int Variable", "Variable (Int)", -2147483647,
       2147483647, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeId);
    Variable v(c.integer, c.discrete);
    EXPECT_EQ(v.getTypeId(), c.typeId);
    EXPECT_EQ(v.getTypeName(), c.typeName);
    EXPECT_EQ(v.getName(), c.name);
    EXPECT_EQ(v.hasFlags(kFlagCombined), c.discrete == 0);
    Parameter* p = v.getParameter(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getName(), "Value");
    EXPECT_EQ(p->getMin(), c.lo);
    EXPECT_EQ(p->getMax(), c.hi);
    EXPECT_EQ(p->getRangeMin(), c.userLo);
    EXPECT_EQ(p->getRangeMax(), c.userHi);
    EXPECT_EQ(p->getValueKind(), c.integer ? kParameterInt : kParameterReal);
  }
}

}  // namespace
}  // namespace korvane::testing
