// Delay Line and Delay Line 2: delay times exact in samples, interpolations, clearing,
// growth and the bounds on bad delay values.

#include "modules/audio/delay_line.h"

#include <cmath>

#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {
namespace {

// An impulse train with distinct values: sample i is i + 1.
double ramp(int64_t i) { return double(i + 1); }

struct DelayBoard : Board {
  explicit DelayBoard(int kind, std::function<double(int64_t)> delay = {},
                      std::function<double(int64_t)> trigger = {}, uint32_t block = 64)
      : Board(44100, block) {
    line = &add<DelayLine>(kind);
    connect(source(ramp), 0, *line, 0);
    if (kind == 0 && delay) connect(source(std::move(delay)), 0, *line, 1);
    if (trigger) connect(source(std::move(trigger)), 0, *line, kind == 0 ? 2 : 1);
  }
  DelayLine* line;
};

TEST(DelayLine, KindsPortsAndParameters) {
  DelayBoard a(0), b(1);
  EXPECT_EQ(a.line->getTypeId(), "com.korvane.DelayLine");
  EXPECT_EQ(b.line->getTypeId(), "com.korvane.DelayLine2");
  EXPECT_EQ(a.line->getPorts(kSideInput)[1].name, "Delay Length (in samples) [0, 4194304]");
  EXPECT_EQ(b.line->getPorts(kSideInput)[1].name, "Clear Contents Trigger");
  EXPECT_EQ(a.line->getParameter(1), nullptr);
  EXPECT_EQ(b.line->getParameter(0)->getChoices()[5], "6-point spline");
  EXPECT_EQ(a.line->bufferSize(), 131072u);
  EXPECT_EQ(a.context.idle.size(), 1u);
}

TEST(DelayLine, DelayTimesAndInterpolations) {
  struct Case {
    int interpolation;
    double delay;
    double expectedLag;  // output at sample n equals ramp(n - lag) (ramp is linear)
  };
  const Case cases[] = {
      {DelayLine::kTruncation, 0, 0},
      {DelayLine::kTruncation, 1, 1},
      {DelayLine::kTruncation, 7.9, 7},
      {DelayLine::kRounding, 7.9, 7},
      {DelayLine::kLinear, 2.5, 2.5},
      {DelayLine::kSpline4, 3.25, 3.25},
      {DelayLine::kHermite4, 3.25, 3.25},
      {DelayLine::kSpline6, 4.75, 4.75},
      {DelayLine::kHermite4, 0.5, 1},  // raised to the 4-point minimum
      {DelayLine::kSpline6, 0.5, 2},
      {DelayLine::kTruncation, -3, 0},
      {DelayLine::kTruncation, std::nan(""), 0},
  };
  for (const Case& c : cases) {
    DelayBoard board(0, [&](int64_t) { return c.delay; });
    setReal(*board.line, 0, c.interpolation);
    const auto y = board.render(*board.line, 256);
    for (size_t n = 16; n < y.size(); n += 17)
      // 1e-7: the 6-point spline's 1/24 is single precision.
      EXPECT_NEAR(y[n], ramp(int64_t(n)) - c.expectedLag, 1e-7)
          << "interpolation " << c.interpolation << " delay " << c.delay << " n " << n;
  }
}

TEST(DelayLine, SecondKindDelaysByMillisecondsWithoutMinimums) {
  DelayBoard board(1);
  EXPECT_NEAR(board.line->delaySamples(), 441.0, 1e-9);  // 10 ms at 44100 Hz
  auto y = board.render(*board.line, 1024);
  EXPECT_EQ(y[440], 0.0);
  EXPECT_EQ(y[441], ramp(0));
  EXPECT_EQ(y[1000], ramp(1000 - 441));
  // 0.5 ms with the 4-point hermite stays 22.05 samples (no minimum applies).
  DelayBoard fine(1);
  setReal(*fine.line, 0, DelayLine::kHermite4);
  setReal(*fine.line, 1, 0.5);
  EXPECT_NEAR(fine.line->delaySamples(), 22.05, 1e-9);
  y = fine.render(*fine.line, 256);
  EXPECT_NEAR(y[200], ramp(200) - 22.05, 1e-9);
}

TEST(DelayLine, LongDelaysGrowTheRingOffTheProcessingThreadAndStayBounded) {
  DelayBoard board(
      0, [](int64_t) { return 131072.0; }, {}, 256);
  board.render(*board.line, 512);
  EXPECT_EQ(board.line->bufferSize(), 131072u);  // asked for, not grown in the block
  board.context.tickIdle();                      // prepares the larger ring
  board.render(*board.line, 256);                // the next block takes it
  EXPECT_EQ(board.line->bufferSize(), 262144u);

  // Huge and infinite delays are held at 4194304 samples: growth stays finite.
  DelayBoard huge(
      0, [](int64_t) { return std::numeric_limits<double>::infinity(); }, {}, 256);
  huge.render(*huge.line, 256);
  huge.context.tickIdle();
  const auto y = huge.render(*huge.line, 256);
  EXPECT_LE(huge.line->bufferSize(), DelayBuffer::kMaxSize);
  EXPECT_GT(huge.line->bufferSize(), DelayLine::kMaxDelay);
  for (double v : y) EXPECT_EQ(v, 0.0);
}

TEST(DelayLine, ClearTriggerWaitsForTheIdleTickUnlessImmediate) {
  int64_t triggerAt = 100;
  DelayBoard board(
      0, [](int64_t) { return 10.0; }, [&](int64_t i) { return i == triggerAt ? 1.0 : 0.0; });
  auto y = board.render(*board.line, 192);
  EXPECT_EQ(y[99], ramp(89));
  for (size_t n = 100; n < 192; ++n) EXPECT_EQ(y[n], 0.0) << n;
  EXPECT_TRUE(board.line->clearPending());
  board.context.tickIdle();
  EXPECT_FALSE(board.line->clearPending());
  y = board.render(*board.line, 64);  // samples 192..255 restart from an empty ring
  for (int n = 0; n < 10; ++n) EXPECT_EQ(y[size_t(n)], 0.0);
  EXPECT_EQ(y[10], ramp(192));

  // Immediate clearing empties the ring in the sample and goes on.
  DelayBoard now(
      0, [](int64_t) { return 10.0; }, [](int64_t i) { return i == 100 ? 1.0 : 0.0; });
  setBool(*now.line, 2, true);
  y = now.render(*now.line, 192);
  for (size_t n = 100; n < 110; ++n) EXPECT_EQ(y[n], 0.0);
  EXPECT_EQ(y[110], ramp(100));
  EXPECT_FALSE(now.line->clearPending());
}

TEST(DelayLine, StopStartEmptiesTheDelayAndKeepsARing) {
  DelayBoard board(0, [](int64_t) { return 5.0; });
  board.render(*board.line, 64);
  board.line->stop();
  EXPECT_EQ(board.line->bufferSize(), 131072u);  // a fresh ring, never none
  board.line->start();
  const auto y = board.render(*board.line, 64);
  for (int n = 0; n < 5; ++n) EXPECT_EQ(y[size_t(n)], 0.0);
  EXPECT_EQ(y[5], ramp(64));
}

TEST(DelayLine, OneValuePathClearsAtOnceAndAppliesTheMinimums) {
  Board board(44100, 64);
  DelayLine& line = board.add<DelayLine>(1);
  Board::connect(board.source(ramp), 0, line, 0);
  setReal(line, 0, DelayLine::kSpline6);
  setReal(line, 1, 0.0);
  std::vector<double> y;
  for (int i = 0; i < 20; ++i) {
    double v = 0;
    line.pullEvents(&line.getPorts(kSideOutput)[0], i, &v, nullptr, nullptr);
    y.push_back(v);
  }
  EXPECT_NEAR(y[10], ramp(8), 1e-9);  // 0 raised to 2 samples for the 6-point spline
}

}  // namespace
}  // namespace korvane::testing
