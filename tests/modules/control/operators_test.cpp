// Binary, logic, gate, clip and wave-folder operators on a pulled board, both forms.

#include "modules/control/operators.h"

#include <cmath>
#include <limits>

#include "tests/modules/control/control_test_support.h"

namespace korvane::testing {
namespace {


// Returns a factory rather than a module, so the callee decides when one is built. The default
// constructor gives the audio-rate form; the discrete form is made with argument 1.
template <class T>
std::function<std::unique_ptr<T>()> audioRate() {
  return [] { return std::make_unique<T>(); };
}

// Each column pair is one sample, chosen for its edge: equal values at 0 and 7, equal magnitudes
// with opposite signs at 1, a zero divisor at 2 and 5, a negative right side at 4.
TEST(BinaryOperatorTest, AudioRateTableOfOperators) {
  const Column a{3, -2, 7, 0, 5, 2, 1, 3};
  const Column b{3, 2, 0, 1, -2, 0, 0.5, 3};
  struct Row {
    int op;
    Column want;
  };
  // The first number is the value of parameter 0. For b = 0 the results differ by operator:
  // division gives 1, modulo gives NaN, and operator 10 gives 0 where std::atan2(7, 0) would be pi
  // / 2. Modulo keeps the sign of a, so 5 and -2 give 1. On the tie of -2 and 2, operator 8 takes
  // b and operator 9 takes a.
  const std::vector<Row> rows{
      {0, {6, 0, 7, 1, 3, 2, 1.5, 6}},
      {1, {0, -4, 7, -1, 7, 2, 0.5, 0}},
      {2, {9, -4, 0, 0, -10, 0, 0.5, 9}},
      {3, {1, -1, 1.0, 0, -2.5, 1.0, 2, 1}},  // b = 0 gives 1
      {4, {0, -0.0, kNaN, 0, 1, kNaN, 0, 0}},
      {5, {27, 4, 1, 0, 0.04, 1, 1, 27}},
      {6, {3, -2, 0, 0, -2, 0, 0.5, 3}},  // MIN 3,3 gives a
      {7, {3, 2, 7, 1, 5, 2, 1, 3}},
      {8, {3, 2, 7, 1, 5, 2, 1, 3}},  // LOUDEST -2,2 gives b
      {9, {3, -2, 0, 0, -2, 0, 0.5, 3}},
      {10,
       {std::atan2(3, 3), std::atan2(-2, 2), 0, 0, std::atan2(5, -2), 0, std::atan2(1, 0.5),
        std::atan2(3, 3)}},
  };
  for (const Row& r : rows) {
    AudioCase c{"operator " + std::to_string(r.op),
                [op = r.op](Zimble& m) { setParam(m, 0, op); },
                {a, b},
                {r.want},
                {}};
    checkAudioCase<BinaryOperator>(c, audioRate<BinaryOperator>());
  }
  // "ATAN2" with a = 0 and b = 1 is 0, not atan2(0, 1); the clip switch limits to [-1, 1].
  checkAudioCase<BinaryOperator>(
      {"atan2 zero", [](Zimble& m) { setParam(m, 0, 10); }, {{0, 1}, {1, 0}}, {{0, 0}}, {}},
      audioRate<BinaryOperator>());
  // The quotients 2.5 and -2.5 are cut to 1 and -1. The two divisions by zero already yield 1, so
  // the limit leaves them alone.
  checkAudioCase<BinaryOperator>({"clip",
                                  [](Zimble& m) {
                                    setParam(m, 0, 3);
                                    setParam(m, 1, 1);
                                  },
                                  {{5, -5, 0.5, 1, 0}, {2, 2, 1, 0, 0}},
                                  {{1, -1, 0.5, 1, 1}},
                                  {}},
                                 audioRate<BinaryOperator>());
  // 1 modulo 0 is NaN, and the clip switch turns it into the lower bound instead of letting it
  // through.
  checkAudioCase<BinaryOperator>({"clip nan",
                                  [](Zimble& m) {
                                    setParam(m, 0, 4);
                                    setParam(m, 1, 1);
                                  },
                                  {{1}, {0}},
                                  {{-1}},
                                  {}},
                                 audioRate<BinaryOperator>());
}

TEST(BinaryOperatorTest, DiscreteWaitsForBothInputsAndSkipsDivisionByZero) {
  ControlBoard board(16);
  BinaryOperator& op = board.make<BinaryOperator>(1);
  EXPECT_FALSE(op.hasFlags(kFlagCombined));
  EXPECT_EQ(op.getTypeId(), "com.korvane.discrete.BinaryOperator");
  EXPECT_EQ(op.getParameter(1), nullptr);  // no clip switch in the discrete form
  setParam(op, 0, 3);
  // Each entry is input, offset, value. A zero divisor sends no event here, unlike the 1 of the
  // audio form, but it is still stored: b = 0 at 9 also silences a = 4 at 11, and b = 4 at 12 then
  // gives 4 / 4 = 1. That b lasts into the next cycle, giving 8 / 4 = 2 and 12 / 4 = 3.
  board.source->cycles = {
      // Input 1 alone: nothing, however many events.
      {{0, 0, 6}, {0, 3, 8}},
      // b arrives at 2: the slot at 2 combines with the stored a (8).
      {{1, 2, 2}, {0, 5, 10}, {1, 9, 0}, {0, 11, 4}, {1, 12, 4}},
      // Two events of input 0 at one offset give two slots, each with the stored b.
      {{0, 1, 8}, {0, 1, 12}},
  };
  board.run(3);
  const std::vector<Received> want{{1, 2, 4}, {1, 5, 5}, {1, 12, 1}, {2, 1, 2}, {2, 1, 3}};
  EXPECT_EQ(board.events(), want);
  // A result belongs to two inputs, so it is a plain event with kind 0 and an all-zero payload.
  for (const DiscreteEvent& e : board.sink->raw) {
    EXPECT_EQ(e.kind, 0);
    for (uint8_t byte : e.data) EXPECT_EQ(byte, 0);
  }
}

// Only a change of the operator parameter itself may rename the module. The closing kParamAll call
// must add nothing, so the list stays at two names.
TEST(BinaryOperatorTest, RenamesOnlyWhenTheOperatorChangesAlone) {
  ControlBoard board;
  BinaryOperator& op = board.make<BinaryOperator>();
  EXPECT_TRUE(op.hasFlags(kFlagCombined));
  EXPECT_TRUE(board.context.renames.empty());  // the all-parameters notification of init
  setParam(op, 0, 4);
  setParam(op, 0, 10);
  op.parameterChanged(kParamAll, nullptr);
  EXPECT_EQ(board.context.renames, (std::vector<std::string>{"Mod", "Atan2"}));
}

TEST(LogicOperatorTest, AudioRateAndDiscreteTables) {
  // NaN stands on the left at index 3 and on the right at index 6. Every ordered comparison with
  // it is false and != is true. XOR equals != except at these two samples, where it gives 0; XNOR
  // is its exact complement and gives 1 there.
  const Column a{1, 1, 0, kNaN, 2, -1, 1, 0};
  const Column b{2, 1, 0, 1, 1, -1, kNaN, 3};
  const std::vector<Column> want{
      {1, 0, 0, 0, 0, 0, 0, 1},  // <
      {1, 1, 1, 0, 0, 1, 0, 1},  // <=
      {0, 0, 0, 0, 1, 0, 0, 0},  // >
      {0, 1, 1, 0, 1, 1, 0, 0},  // >=
      {0, 1, 1, 0, 0, 1, 0, 0},  // ==
      {1, 0, 0, 1, 1, 0, 1, 1},  // !=
      {1, 1, 0, 0, 1, 1, 0, 0},  // And (NaN is not non-zero)
      {1, 1, 0, 1, 1, 1, 1, 1},  // Or
      {1, 0, 0, 0, 1, 0, 0, 1},  // XOR compares the values
      {0, 0, 1, 1, 0, 0, 1, 1},  // NAND
      {0, 0, 1, 0, 0, 0, 0, 0},  // NOR
      {0, 1, 1, 1, 0, 1, 1, 0},  // XNOR
  };
  // The row index in the table is also the value of parameter 0, so the rows must keep the
  // operator order.
  for (int op = 0; op < 12; ++op) {
    checkAudioCase<BinaryLogicOperator>({"logic " + std::to_string(op),
                                         [op](Zimble& m) { setParam(m, 0, op); },
                                         {a, b},
                                         {want[size_t(op)]},
                                         {}},
                                        audioRate<BinaryLogicOperator>());
    // The discrete form: one event per slot once both inputs hold a value, equal results too.
    ControlBoard board(16);
    BinaryLogicOperator& m = board.make<BinaryLogicOperator>(1);
    setParam(m, 0, op);
    std::vector<SentEvent> events;
    // Both events of a pair share offset i and fall into one slot, so 16 events give 8 results,
    // the first already at offset 0.
    for (int i = 0; i < 8; ++i) {
      events.push_back({0, i, a[size_t(i)]});
      events.push_back({1, i, b[size_t(i)]});
    }
    board.source->cycles = {events};
    board.run(1);
    std::vector<Received> expected;
    for (int i = 0; i < 8; ++i) expected.push_back({0, i, want[size_t(op)][size_t(i)]});
    EXPECT_EQ(board.events(), expected) << "discrete logic " << op;
  }
  ControlBoard board;
  BinaryLogicOperator& m = board.make<BinaryLogicOperator>();
  EXPECT_EQ(m.getPorts(kSideInput)[1].name, "Right-Side Argument Input");
  setParam(m, 0, 9);
  EXPECT_EQ(board.context.renames, std::vector<std::string>{"NAND"});
}

// Gate operators use the numbering of the logic table above. Operator 8 compares values, so 1 and
// 2 pick the true input though both are non-zero.
TEST(LogicGateTest, PicksTheTrueOrFalseInput) {
  struct Row {
    int op;
    Column a, b, want;
  };
  // Inputs 2 and 3 are constant and differ in sign, so the output shows directly which one was
  // picked.
  const Column t(4, 10.0), f(4, -10.0);
  const std::vector<Row> rows{
      {0, {1, 1, 0, kNaN}, {1, 2, 0, 1}, {-10, 10, -10, -10}},
      {6, {0.5, kNaN, 0, 1}, {-2, 1, 1, 1}, {10, -10, -10, 10}},
      {8, {1, 1, 0, kNaN}, {1, 2, 0, 1}, {-10, 10, -10, -10}},
      {5, {kNaN, 1, 1, 2}, {1, kNaN, 1, 1}, {10, 10, -10, 10}},
  };
  for (const Row& r : rows)
    checkAudioCase<LogicGate>({"gate " + std::to_string(r.op),
                               [op = r.op](Zimble& m) { setParam(m, 0, op); },
                               {r.a, r.b, t, f},
                               {r.want},
                               {}},
                              audioRate<LogicGate>());
  ControlBoard board;
  LogicGate& gate = board.make<LogicGate>();
  EXPECT_EQ(gate.getPorts(kSideInput)[3].name, "Value for False Input");
  setParam(gate, 0, 3);
  EXPECT_EQ(board.context.renames, std::vector<std::string>{">="});
}

// NaN comes out as the lower bound. With the bounds inverted, 2 below and 1 above, they are not
// swapped: the lower one is tested first, so 1.5 gives 2, while 2 is not below it and drops to 1.
TEST(ClipTest, BothFormsAndInvertedBounds) {
  checkAudioCase<Clip>({"default", {}, {{-3, -1, 0.5, 1, 2, kNaN}}, {{-1, -1, 0.5, 1, 1, -1}}, {}},
                       audioRate<Clip>());
  checkAudioCase<Clip>({"inverted",
                        [](Zimble& m) {
                          setParam(m, 0, 2);
                          setParam(m, 1, 1);
                        },
                        {{5, 0, 2, 1.5}},
                        {{1, 2, 1, 2}},
                        {}},
                       audioRate<Clip>());
  ControlBoard board(8);
  Clip& clip = board.make<Clip>(1);
  // Entries are input, offset, value, kind and first payload byte. The event at 2 lies inside the
  // bounds, so only its kind 3 can be what removes it.
  EXPECT_FALSE(clip.hasFlags(kFlagRandomize));
  // Events of another kind are dropped; the payload travels with the clipped event.
  board.source->cycles = {{{0, 1, 5.0, 0, 42}, {0, 2, 0.25, 3}, {0, 4, -7.0}}};
  board.run(1);
  EXPECT_EQ(board.events(), (std::vector<Received>{{0, 1, 1.0}, {0, 4, -1.0}}));
  // Stops the test here if an event is missing, since the next line reads the first entry.
  ASSERT_EQ(board.sink->raw.size(), 2u);
  EXPECT_EQ(board.sink->raw[0].data[0], 42);
}

// Inputs are the signal, the lower and the upper bound. A value outside is mirrored at the bound
// it passed until it fits: 7.5 goes to -5.5, 3.5, -1.5 and then -0.5. With both bounds at 0 the
// result is 0.
TEST(WaveFolderTest, FoldsAndRescales) {
  checkAudioCase<WaveFolder>({"unit",
                              {},
                              {{1.5, -1.5, 0.5, 7.5, 3}, {-1, -1, -1, -1, 0}, {1, 1, 1, 1, 0}},
                              {{0.5, -0.5, 0.5, -0.5, 0}},
                              {}},
                             audioRate<WaveFolder>());
  // -0.25 rescales by 1 / 0.5 to -0.5; 0.5 by 1 / 1.
  checkAudioCase<WaveFolder>(
      {"asymmetric", {}, {{-0.25, 0.5}, {-0.5, -0.5}, {1, 1}}, {{-0.5, 0.5}}, {}},
      audioRate<WaveFolder>());
  // Parameter 0 turns off the rescaling that is on by default, so -0.25 stays as it is instead of
  // becoming -0.5. Folding still applies: 1.5 mirrors at 1 to 0.5.
  checkAudioCase<WaveFolder>({"no rescale",
                              [](Zimble& m) { setParam(m, 0, 0); },
                              {{1.5, -0.25}, {-0.5, -0.5}, {1, 1}},
                              {{0.5, -0.25}},
                              {}},
                             audioRate<WaveFolder>());
  // Each mirroring takes just 2 off the magnitude (100, -98, 96), so eight passes cannot bring 100
  // into the range.
  EXPECT_EQ(foldValue(100.0, -1.0, 1.0, false), -1.0);  // forced to lo on the eighth pass
  // NaN cannot be folded into a range, so it also ends at the lower bound.
  EXPECT_EQ(foldValue(kNaN, -1.0, 1.0, false), -1.0);
}

}  // namespace
}  // namespace korvane::testing
