// XY pad, Gate, parameter modulators, dummies, Clock and Comment.

#include <cmath>

#include "modules/audio/clock_comment.h"
#include "modules/audio/dummy_modules.h"
#include "modules/audio/parameter_modulator.h"
#include "modules/audio/xy_gate.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {
namespace {

// Exercises the control modules on a small board, either pulling one output for a block with cycle
// or letting self-ticking terminals run with idleCycle. Signal sources feed values computed per
// sample, and the results are read back from output buffers or from stored parameters through
// realValue and textValue. Those two helpers dereference the parameter directly, so the id must
// exist in the module. Many checks depend on order: a cable, link or mode is changed between
// cycles, and the next cycle has to show the effect or its absence.
double realValue(Zimble& m, int32_t id) {
  double v = 0;
  m.getParameter(id)->getValue(v);
  return v;
}

std::string textValue(Zimble& m, int32_t id) {
  std::string v;
  m.getParameter(id)->getValue(v);
  return v;
}

// ---- XY and Gate ----

TEST(XYPad, OutputsFollowTheParametersOnBothPaths) {
  Board board(44100, 64);
  XY& xy = board.add<XY>();
  EXPECT_FALSE(xy.hasFlags(kFlagPresets));
  EXPECT_EQ(xy.getPorts(kSideOutput)[1].name, "Y [0,1]");
  const double* x = board.cycle(xy, 0);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(x[i], 0.5);
  EXPECT_EQ(xy.sampleOutput(1)[63], 0.5);
  setReal(xy, 0, 0.25);
  x = board.cycle(xy, 0);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(x[i], 0.25);
  // The Y output is the Y parameter whatever "Origin at bottom left" says, and whichever
  // parameter changed last; the block and one-value paths agree.
  for (bool flag : {false, true}) {
    setBool(xy, 2, flag);
    setReal(xy, 1, 0.2);
    board.cycle(xy, 0);
    EXPECT_EQ(xy.sampleOutput(1)[10], 0.2);
    // Now the flag is the parameter changed last, where before it was Y; both orders must leave
    // the output at 0.2.
    setBool(xy, 2, !flag);
    xy.parameterChanged(kParamAll, nullptr);
    board.cycle(xy, 0);
    EXPECT_EQ(xy.sampleOutput(1)[10], 0.2);
    double one = 0;
    // The one-value path writes into a variable that starts at 0, so reading 0.2 proves that it
    // was filled.
    xy.pullEvents(&xy.getPorts(kSideOutput)[1], board.stamp, &one, nullptr, nullptr);
    EXPECT_EQ(one, 0.2);
  }
}

TEST(XYPad, VectorAndScalarFillsAgree) {
  // Aligned to 32 bytes, the size of four doubles, for the vector fill. The results are compared
  // exactly because a fill copies the value and does no arithmetic on it.
  alignas(32) double a[64], b[64];
  for (double v : {0.0, 0.25, -1.5, 1e300}) {
    fillBlockScalar(a, 64, v);
    fillBlockVector(b, 64, v);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(a[i], b[i]);
  }
  // An odd block size takes the scalar loop on any processor.
  Board board(44100, 1);
  Gate& gate = board.add<Gate>();
  setBool(gate, 0, true);
  EXPECT_EQ(board.cycle(gate)[0], 1.0);
}

TEST(GateModule, OutputsExactlyOneOrZero) {
  Board board(44100, 64);
  Gate& gate = board.add<Gate>();
  EXPECT_EQ(gate.getPorts(kSideOutput)[0].name, "Gate Output");
  EXPECT_EQ(board.cycle(gate)[0], 0.0);
  setBool(gate, 0, true);
  const double* out = board.cycle(gate);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], 1.0);
  setBool(gate, 0, false);
  // Reads the last sample, so a fill that stopped short of the block's end after the gate closed
  // would show.
  EXPECT_EQ(board.cycle(gate)[63], 0.0);
}

// ---- parameter modulators ----

struct ModulatorBoard : Board {
  // The target is owned by the board like any other module; the pointer only gives tests access to
  // the parameters they link to.
  ModulatorBoard() : Board(44100, 64) { target = &add<XY>(); }
  XY* target;
};

TEST(ParameterModulator, AbsoluteSetsOnceAndClampsToTheUserRange) {
  ModulatorBoard board;
  double input = 0.5;
  // The arguments pick the variant: the number of passthrough outputs, whether there is a trigger
  // input, and 1 in place of 0 for discrete events. With no outputs nothing downstream can pull
  // it, so it registers for the post-clock tick.
  ParameterModulator& mod = board.add<ParameterModulator>(0u, false, 0);
  EXPECT_EQ(mod.getTypeId(), "com.korvane.ParameterModulator");
  EXPECT_EQ(board.context.post.size(), 1u);  // terminal: ticks itself
  // The source captures input by reference, so assigning to it later changes what the next block
  // carries.
  Board::connect(board.source([&](int64_t) { return input; }), 0, mod, 0);
  mod.addLink(0, board.target->getParameter(1));
  board.idleCycle();
  EXPECT_EQ(realValue(mod, 0), 0.5);
  EXPECT_NEAR(board.target->y(), 0.75, 1e-12);  // 0.5 of [-1, 1] is 0.75 of [0, 1]
  // Unchanged input: nothing is fired again.
  setReal(*board.target, 1, 0.1);
  board.idleCycle();
  EXPECT_NEAR(board.target->y(), 0.1, 1e-12);
  input = 3.0;
  board.idleCycle();
  // The 3.0 is held at 1.0, the top of the modulator's [-1, 1] range.
  EXPECT_EQ(realValue(mod, 0), 1.0);
  // Mute stops the terminal tick.
  mod.setMode(kModeMute, false);
  input = -0.5;
  board.idleCycle();
  // Still the clamped value from before the mute; a running tick would have stored -0.5.
  EXPECT_EQ(realValue(mod, 0), 1.0);
}

TEST(ParameterModulator, TriggerVariantTakesTheValueAtTheLastTrigger) {
  struct Case {
    double trigger;
    bool fires;
  };
  // A trigger counts from 1.0 up to but not including 2.0, so the cases sit on and just beside
  // both edges.
  for (Case c : {Case{1.7, true}, Case{1.0, true}, Case{0.999, false}, Case{2.0, false}}) {
    ModulatorBoard board;
    ParameterModulator& mod = board.add<ParameterModulator>(1u, true, 0);
    EXPECT_EQ(mod.getTypeId(), "com.korvane.ParameterModulator1Trigger");
    EXPECT_EQ(mod.getPorts(kSideInput)[1].name, "Trigger Input");
    Board::connect(board.source([](int64_t i) { return 0.01 * double(i); }), 0, mod, 0);
    // One sample, number 20, carries the trigger. The value ramp is 0.01 * 20 = 0.20 there, which
    // tells the value at the trigger apart from the block's first or last sample.
    Board::connect(board.source([&](int64_t i) { return i == 20 ? c.trigger : 0.0; }), 0, mod, 1);
    const double* out = board.cycle(mod);
    EXPECT_EQ(out[30], 0.30);  // passthrough of the value input
    // Without a valid trigger the parameter keeps its initial 0.0.
    EXPECT_EQ(realValue(mod, 0), c.fires ? 0.20 : 0.0) << c.trigger;
  }
}

TEST(ParameterModulator, DiscreteRemembersTheLastValueForNewLinks) {
  ModulatorBoard board;
  TestModule& events = board.add<TestModule>(TestModule::Ports{.discreteOut = 1});
  std::vector<double> values{0.25};
  events.body = [&](TestModule& m) {
    for (double v : values) m.discreteOutput(0).push_back(DiscreteEvent::makeReal(3, v));
  };
  ParameterModulator& mod = board.add<ParameterModulator>(0u, false, 1);
  EXPECT_EQ(mod.getTypeId(), "com.korvane.discrete.ParameterModulator");
  EXPECT_EQ(mod.lastDiscreteValue(), ParameterModulator::kNone);
  board.idleCycle();  // no cable: the terminal does not run
  EXPECT_EQ(mod.lastDiscreteValue(), ParameterModulator::kNone);
  Board::connect(events, 0, mod, 0);
  board.idleCycle();
  EXPECT_EQ(mod.lastDiscreteValue(), 0.25);
  // No cycle runs between adding the link and reading the target, so the value has to come from
  // the remembered 0.25: (0.25 + 1) / 2 = 0.625 on the target's [0, 1].
  mod.addLink(0, board.target->getParameter(0));  // the new target takes the value at once
  EXPECT_NEAR(board.target->x(), 0.625, 1e-12);
}

TEST(ParameterModulator, RelativeStepsLinkedTargetsByTheTruncatedPeak) {
  struct Case {
    std::vector<double> block;
    double expectedX;  // from 0.5 in steps of 0.01
  };
  // The sample of largest magnitude is cut toward zero and gives the number of steps, sign
  // included. In the first row -2.6 beats 1.0 and becomes -2, so 0.5 - 2 * 0.01 = 0.48. Peaks of
  // 0.9 and -0.9 both become 0 and move nothing.
  const Case cases[] = {{{0.3, -2.6, 1.0}, 0.48}, {{0.9}, 0.5}, {{0.8, -0.9}, 0.5}, {{3.2}, 0.53}};
  for (const Case& c : cases) {
    ModulatorBoard board;
    ParameterModulatorRelative& mod = board.add<ParameterModulatorRelative>(0u, 0);
    EXPECT_EQ(mod.getEditorKind(), 2);
    Board::connect(board.source([&](int64_t i) {
      // Samples past the listed ones are 0.0, which can never be the largest magnitude in these
      // rows.
      return size_t(i) < c.block.size() ? c.block[size_t(i)] : 0.0;
    }),
                   0, mod, 0);
    mod.addLink(0, board.target->getParameter(0));
    board.idleCycle();
    EXPECT_NEAR(board.target->x(), c.expectedX, 1e-9);
  }
}

TEST(ParameterModulator, PassthroughWithoutCableDoesNotModulate) {
  ModulatorBoard board;
  ParameterModulator& mod = board.add<ParameterModulator>(1u, false, 0);
  Board::connect(board.source([](int64_t) { return 0.5; }), 0, mod, 0);
  // With a passthrough output the module is not on the post-clock list, so the idle cycle below
  // leaves its parameter at 0.0 even though its input is cabled. Only a pull makes it modulate.
  EXPECT_TRUE(board.context.post.empty());
  board.idleCycle();
  EXPECT_EQ(realValue(mod, 0), 0.0);
  board.cycle(mod);  // pulled from downstream
  EXPECT_EQ(realValue(mod, 0), 0.5);
}

// ---- dummies ----

TEST(Dummies, AudioDummyCopiesWhatIsConnected) {
  Board board(44100, 32);
  AudioDummy& eight = board.add<AudioDummy>(8u, false);
  EXPECT_EQ(eight.getTypeId(), "com.korvane.Dummy_8");
  for (int c = 0; c < 8; ++c)
    Board::connect(board.source([c](int64_t) { return c + 1.0; }), 0, eight, c);
  AudioDummy& sink = board.add<AudioDummy>(1u, false);
  Board::connect(eight, 2, sink, 0);
  // A marker no source produces. Output 2 is the only one with a cable, so the marker must survive
  // the cycle while output 2 receives 3.0, the value of source c = 2.
  eight.sampleOutput(0)[0] = -7.0;
  board.cycle(eight, 2);
  EXPECT_EQ(eight.sampleOutput(2)[5], 3.0);
  EXPECT_EQ(eight.sampleOutput(0)[0], -7.0);  // unconnected output left alone
  AudioDummy& two = board.add<AudioDummy>(2u, false);
  EXPECT_EQ(two.getTypeId(), "com.korvane.Dummy");
  // Only input 1 is cabled and output 0 is the one pulled, so finding 4.0 in output 1 shows that
  // it is written along with it.
  Board::connect(board.source([](int64_t) { return 4.0; }), 0, two, 1);
  board.cycle(two, 0);
  EXPECT_EQ(two.sampleOutput(1)[0], 4.0);  // two channels: both written
}

TEST(Dummies, TerminalsPullTheirSourcesOnlyWhenProcessingAndConnected) {
  Board board(44100, 32);
  MIDIDummy& terminal = board.add<MIDIDummy>(true);
  EXPECT_EQ(terminal.getTypeId(), "com.korvane.MIDIDummyTerminal");
  EXPECT_EQ(terminal.getEditorKind(), 2);
  TestModule& source = board.add<TestModule>(TestModule::Ports{.midiOut = 1});
  board.idleCycle();
  EXPECT_EQ(source.processed.load(), 0);
  Board::connect(source, 0, terminal, 0);
  board.idleCycle();
  board.idleCycle();
  EXPECT_EQ(source.processed.load(), 2);
  // A bypassed terminal stops pulling, so the source's count stays at the 2 reached by the two
  // connected cycles.
  terminal.setMode(kModeBypass, false);
  board.idleCycle();
  EXPECT_EQ(source.processed.load(), 2);

  AudioDummy& audio = board.add<AudioDummy>(8u, true);
  EXPECT_EQ(audio.getTypeId(), "com.korvane.DummyTerminal_8");
  EXPECT_TRUE(audio.getPorts(kSideOutput).empty());
  SignalSource& signal = board.source([](int64_t) { return 1.0; });
  Board::connect(signal, 0, audio, 0);
  board.idleCycle();
  // One block of 32 samples was drawn, so the terminal pulled its source once in the cycle.
  EXPECT_EQ(signal.position, 32);
  const size_t before = board.context.post.size();
  // Modules sit in the order they were added, so these two calls destroy signal and then audio.
  // Neither reference may be used afterwards. The MIDI terminal stays registered, hence a drop of
  // exactly one.
  board.modules.pop_back();  // the signal
  board.modules.pop_back();  // the terminal leaves the post-clock list
  EXPECT_EQ(board.context.post.size(), before - 1);
}

TEST(Dummies, DiscreteDummyPassesEveryEvent) {
  Board board(44100, 32);
  TestModule& source = board.add<TestModule>(TestModule::Ports{.discreteOut = 1});
  source.body = [](TestModule& m) {
    m.discreteOutput(0).push_back(DiscreteEvent::makeReal(1, 0.5));
    m.discreteOutput(0).push_back(DiscreteEvent::makeReal(9, 0.7));
  };
  DiscreteDummy& dummy = board.add<DiscreteDummy>(false);
  Board::connect(source, 0, dummy, 0);
  std::vector<DiscreteEvent> out;
  board.context.tickPre(0);
  // The pull fills the dummy's own output buffer, which the checks read. Both events must be there
  // in order, the second still holding 0.7.
  dummy.getDiscreteOutput(&dummy.getPorts(kSideOutput)[0], 0, out);
  ASSERT_EQ(dummy.discreteOutput(0).size(), 2u);
  EXPECT_EQ(dummy.discreteOutput(0)[1].value, 0.7);
}

// ---- Clock and Comment ----

TEST(ClockModule, ShowsElapsedTimeAndMusicalPosition) {
  EXPECT_EQ(ZimbleClock::formatElapsed(3600), "01:00:00");
  // Hours are padded to two digits but not cut or wrapped: 360000 / 3600 = 100.
  EXPECT_EQ(ZimbleClock::formatElapsed(360000), "100:00:00");
  EXPECT_EQ(ZimbleClock::formatElapsed(3661), "01:01:01");
  Board board(48000, 480);
  ZimbleClock& clock = board.add<ZimbleClock>();
  EXPECT_TRUE(clock.hasFlags(kFlagSyncFollower));
  EXPECT_FALSE(clock.getParameter(0)->isExposed());
  EXPECT_TRUE(clock.getParameter(0)->isSecondExposed());
  EXPECT_EQ(board.context.post.size(), 1u);
  EXPECT_EQ(board.context.idle.size(), 1u);
  // 250 blocks of 480 samples are 120000 samples, or 2.5 s at 48000 Hz. The display drops the
  // fraction and shows 2 seconds.
  for (int i = 0; i < 250; ++i) board.idleCycle();  // 2.5 s
  // The texts are read after an idle tick because that is when the clock refreshes them, not while
  // audio is processed.
  board.context.tickIdle();
  EXPECT_EQ(textValue(clock, 0), "00:00:02");
  EXPECT_EQ(textValue(clock, 1), "00.00.00");  // position 0 was never a change
  // Parameter 2 resets the count at once, while the shown time follows at the next idle tick.
  setBool(clock, 2, true);
  EXPECT_EQ(clock.sampleCount(), 0);
  board.context.tickIdle();
  EXPECT_EQ(textValue(clock, 0), "00:00:00");
}

TEST(CommentModule, OSCSetsTheTextOnlyFromAString) {
  Board board(44100, 64);
  ZimbleComment& comment = board.add<ZimbleComment>();
  EXPECT_EQ(comment.getFlags(), 224u);
  std::vector<std::string> commands;
  comment.listOSCCommands(commands);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), "comment_set");
  std::string help;
  EXPECT_TRUE(comment.getOSCCommandHelp("comment_set", help));
  EXPECT_EQ(help, "Set the comment:\n[string]");
  OSCCommandArgument number;
  number.kind = OSCCommandArgument::kInt;
  number.intValue = 5;
  // An integer argument is ignored, leaving the text empty.
  comment.executeOSCCommand("/board/Comment_1/comment_set", {number});
  EXPECT_EQ(textValue(comment, 0), "");
  // An empty argument list must be accepted without reading a first argument.
  comment.executeOSCCommand("/board/Comment_1/comment_set", {});
  OSCCommandArgument text;
  text.kind = OSCCommandArgument::kString;
  text.stringValue = "remember the bridge";
  comment.executeOSCCommand("/board/Comment_1/comment_set", {text});
  EXPECT_EQ(textValue(comment, 0), "remember the bridge");
}

}  // namespace
}  // namespace korvane::testing
