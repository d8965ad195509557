// Unary operator and unit converter: every function against its table, in the block, one-sample
// and discrete paths, and the renames that follow a choice.

#include <cmath>
#include <limits>

#include "modules/control/unary_operator.h"
#include "modules/control/unit_converter.h"
#include "runtime/static_tables.h"
#include "tests/modules/control/control_test_support.h"

namespace korvane::testing {
namespace {

// lowest() is the most negative finite double, whereas min() is the smallest positive normal one.
// Conversion 5 must return it for 0 and -1, where a logarithm has no finite result.
constexpr double kLowest = std::numeric_limits<double>::lowest();

struct Row {
  int32_t op;
  Column in;
  Column want;
};

// Runs each row through the audio-rate block path, the one-sample path and the discrete path.
template <class T>
void checkRows(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    const AudioCase c{"operation " + std::to_string(r.op),
                      [op = r.op](Zimble& m) { setParam(m, 0, op); },
                      {r.in},
                      {r.want},
                      {}};
    checkAudioCase<T>(c, [] { return std::make_unique<T>(0); });

    SCOPED_TRACE("discrete operation " + std::to_string(r.op));
    ControlBoard board(8);  // one event per sample, in order
    T& m = board.make<T>(1);
    setParam(m, 0, r.op);
    std::vector<SentEvent> sent;
    // Offsets count up from 0, so a row may hold at most 8 values before an event would fall
    // outside the block. The cast is needed because braces reject a narrowing from size_t.
    for (size_t i = 0; i < r.in.size(); ++i) sent.push_back({0, int32_t(i), r.in[i]});
    board.source->cycles = {sent};
    board.run(1);
    // The fatal form matters: with fewer events than wanted values, the loop below would index
    // past the end.
    ASSERT_EQ(board.events().size(), r.want.size());
    for (size_t i = 0; i < r.want.size(); ++i)
      EXPECT_TRUE(closeValue(board.events()[i].value, r.want[i]))
          << "event " << i << ": got " << board.events()[i].value << ", want " << r.want[i];
  }
}

// The edge rows fix the rules. Operation 1 gives 0 for 5e-10 but 1 / 6e-10 just above it.
// Operation 21 rounds halves upward: -2.5 gives -2, 2.5 gives 3, -2.51 gives -3. Operation 23 does
// this at one decimal, so -1.25 gives -1.2. Operation 7 turns a negative input into 0, while 9
// lets -infinity and NaN through.
TEST(UnaryOperatorTest, EveryOperation) {
  const double e = std::exp(1.0);
  checkRows<UnaryOperator>({
      {0, {3, -2, 0}, {-3, 2, -0.0}},
      {1, {4e-10, 0, -5e-10, 6e-10, 4}, {0, 0, 0, 1 / 6e-10, 0.25}},
      {2, {-3.5, 2}, {3.5, 2}},
      {3, {-0.5, 2.7, -3}, {-1, 2, -3}},
      {4, {-0.5, 2.1}, {-0.0, 3}},
      {5, {-3, 0.5}, {9, 0.25}},
      {6, {-2, 0.5}, {-8, 0.125}},
      {7, {-4, 9, 0}, {0, 3, 0}},
      {8, {0, 1}, {1, e}},
      {9, {1, e, 0, -1}, {0, 1, -std::numeric_limits<double>::infinity(), kNaN}},
      {10, {100, 0.001}, {2, -3}},
      {11, {0, M_PI / 2}, {0, 1}},
      {12, {0, M_PI}, {1, -1}},
      {13, {0, M_PI / 4}, {0, std::tan(M_PI / 4)}},
      {14, {1, 2}, {std::asin(1.0), kNaN}},
      {15, {1, -1}, {0, M_PI}},
      {16, {1}, {std::atan(1.0)}},
      {17, {1}, {std::sinh(1.0)}},
      {18, {1}, {std::cosh(1.0)}},
      {19, {1}, {std::tanh(1.0)}},
      {20, {0, 0.99, -1, 3, -0.5}, {1, 1, 0, 0, 1}},
      {21, {-2.5, 2.5, 2.49, -2.51}, {-2, 3, 2, -3}},
      {22, {3.7, -3.7}, {3, -3}},
      {23, {2.345, -1.25, -1.26, 2.96}, {2.3, -1.2, -1.3, 3.0}},
      {24, {2.345, -1.005}, {2.35, -1.0}},
      {25, {2.3456, 0.0004}, {2.346, 0.0}},
  });
}

// Clipping acts on the result, not the input: exp(1) is about 2.718 and becomes 1, and the negated
// 3 becomes -1, while 0.5 lies between -1 and 1 and stays.
TEST(UnaryOperatorTest, ClipLimitsTheAudioOutput) {
  const std::vector<AudioCase> cases = {
      {"exp of 1",
       [](Zimble& m) {
         setParam(m, 0, 8);
         setParam(m, 1, 1);
       },
       {{1, -30}},
       {{1, 0}},
       {}},
      {"inversion of 3",
       [](Zimble& m) {
         setParam(m, 0, 0);
         setParam(m, 1, 1);
       },
       {{3, -0.5}},
       {{-1, 0.5}},
       {}},
      {"nan gives -1",
       [](Zimble& m) {
         // The logarithm of -1 is NaN, and NaN fails every ordered comparison, so the result of a
         // clamp depends on how its comparisons are written. The wanted value is the lower limit.
         setParam(m, 0, 9);
         setParam(m, 1, 1);
       },
       {{-1}},
       {{-1}},
       {}},
  };
  for (const AudioCase& c : cases)
    checkAudioCase<UnaryOperator>(c, [] { return std::make_unique<UnaryOperator>(0); });
  UnaryOperator discrete(1);
  EXPECT_EQ(discrete.getParameter(UnaryOperator::kClip), nullptr);
  EXPECT_TRUE(std::signbit(UnaryOperator::apply(4, -0.5)));  // ceil keeps the negative zero
}

TEST(UnaryOperatorTest, ChoosingAnOperationRenamesTheModule) {
  ControlBoard board;
  UnaryOperator& m = board.make<UnaryOperator>(0);
  EXPECT_TRUE(board.context.renames.empty());  // the refresh of all parameters renames nothing
  setParam(m, 0, 7);
  setParam(m, 0, 10);
  EXPECT_EQ(board.context.renames, (std::vector<std::string>{"Sqrt", "Log 10"}));
  EXPECT_EQ(m.getTypeName(), "Unary Operator");
  EXPECT_EQ(UnaryOperator::choiceText(23), std::string("1 digit float precision"));
}

// At 44100 Hz, 10 ms is 10 * 44.1 = 441 samples. Conversion 6 truncates the note, so 69.9 reads
// entry 69, and it gives 0 for 128 and -1. Conversion 7 goes the other way: 452 Hz is about note
// 69.47 and gives 69, and 20000 Hz would be about 135 and stops at 127.
TEST(UnitConverterTest, EveryConversion) {
  const double a440 = double(noteFrequencies[69]);
  checkRows<UnitConverter>({
      {0, {10, 0}, {441, 0}},
      {1, {441}, {10}},
      {2, {-50, 0, 4}, {20, 0, 250}},
      {3, {-50, 0}, {20, 0}},
      {4, {0, 20, -6}, {1, 10, std::pow(10.0, -0.3)}},
      {5, {10, 0, -1}, {20, kLowest, kLowest}},
      {6, {69, 69.9, 128, -1, 0}, {a440, a440, 0, 0, double(noteFrequencies[0])}},
      {7, {440, 0, -3, 20000, 261.63, 452}, {69, 0, 0, 127, 60, 69}},
      {8, {1200, 0}, {2, 1}},
      {9, {2}, {std::log10(2.0) * 3986.313713864835}},
      {10, {127, 0}, {1, 0}},
      {11, {1, 0.5, 2, 3, -0.1, 0}, {127, 64, 127, 127, 0, 0}},
      {12, {16383}, {16383 * 6.103888176768602e-05}},
      {13, {0, 8191.5}, {-1, 8191.5 * 0.00012207776353537203 - 1}},
      {14, {1, 0.5}, {16383, 8191.5}},
      {15, {-1, 1}, {0, 16383}},
  });
}

TEST(UnitConverterTest, SevenBitResultsAreMIDIDataBytes) {
  for (double x : {-10.0, -0.1, 0.0, 0.3, 1.0, 2.0, 3.0, 1e9, kNaN}) {
    const double v = UnitConverter::convert(11, x, {});
    // NaN fails all three checks, even the equality with itself, so a NaN result cannot pass
    // unnoticed.
    EXPECT_GE(v, 0.0) << x;
    EXPECT_LE(v, 127.0) << x;
    EXPECT_EQ(v, std::floor(v)) << x;
  }
  for (double f : {-1.0, 0.0, 1.0, 1e6, std::numeric_limits<double>::infinity(), kNaN}) {
    const double n = UnitConverter::convert(7, f, {});
    EXPECT_GE(n, 0.0) << f;
    EXPECT_LE(n, 127.0) << f;
  }
}

TEST(UnitConverterTest, FactorsFollowTheSampleRate) {
  ControlBoard board;
  UnitConverter& m = board.make<UnitConverter>(0);
  board.source->columns = {{10}};
  board.run(1);
  DSPInfo faster(48000, 4, 1024, 4, 0, false);
  m.preDSPInfoChanged();
  ASSERT_TRUE(m.resetDSPInfo(&faster));
  EXPECT_DOUBLE_EQ(m.factors().samplesPerMs, 48.0);
  EXPECT_NEAR(UnitConverter::convert(1, 48, m.factors()), 1.0, 1e-12);
  // Going back to the board's own settings must restore 44.1 samples per ms, so the second block
  // gives 441 again, not 480. The column checked below holds both blocks of 4 samples.
  ASSERT_TRUE(m.resetDSPInfo(board.dsp.get()));
  board.run(1);
  expectColumn(board.out(), {441, 441, 441, 441, 441, 441, 441, 441}, "ms to samples");
}

TEST(UnitConverterTest, RenamesAndPassesOtherEventKinds) {
  ControlBoard board;
  UnitConverter& m = board.make<UnitConverter>(1);
  setParam(m, 0, 11);
  EXPECT_EQ(board.context.renames, (std::vector<std::string>{"Normalized to MIDI"}));
  // Were this event converted like the other one, its 0.5 would come out as 64. Kind, value, data
  // and offset must arrive unchanged, behind the converted event.
  SentEvent other{0, 2, 0.5, 7, 42};
  board.source->cycles = {{{0, 1, 1.0}, other}};
  board.run(1);
  ASSERT_EQ(board.sink->raw.size(), 2u);
  EXPECT_EQ(board.sink->raw[0].value, 127);
  EXPECT_EQ(board.sink->raw[1].kind, 7);
  EXPECT_EQ(board.sink->raw[1].value, 0.5);
  EXPECT_EQ(board.sink->raw[1].data[0], 42);
  EXPECT_EQ(board.sink->raw[1].offset, 2);
}

template <class T>
void expectEventsInsideTheBlock() {
  ControlBoard board;
  board.make<T>(1);
  // One event lies before the block of 4 samples and one behind it. Both must still arrive, moved
  // to an offset from 0 to 3, so neither may be dropped.
  board.source->cycles = {{{0, -3, 1.0}, {0, 9, 2.0}}};
  board.run(1);
  ASSERT_EQ(board.events().size(), 2u);
  for (const Received& r : board.events()) {
    EXPECT_GE(r.offset, 0);
    EXPECT_LT(r.offset, 4);
  }
}

TEST(UnitConverterTest, DiscreteFormsKeepEventsInsideTheBlock) {
  expectEventsInsideTheBlock<UnaryOperator>();
  expectEventsInsideTheBlock<UnitConverter>();
}

}  // namespace
}  // namespace korvane::testing
