// Envelope follower, Smoother and Smoother (basic): 99 % times in samples, absolute following,
// the flush of tiny levels, and the basic smoother's time input (0, negative and not-a-number
// times pass the input through).

#include "modules/envelopes/follower_smoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/modules/envelopes/envelope_test_support.h"

namespace korvane::testing {
namespace {

// Feeds constant, pulse and sine signals through an envelope follower and two smoothers and
// compares the outputs with the closed form of an exponential glide. A glide with a time of N
// samples uses the coefficient c = exp(-ln(100) / N), so a constant input is reached to 99 % after
// N samples from zero. The follower tracks the absolute input with separate attack and release
// times, and the basic smoother reads N from its second input. A rig keeps its module's level from
// one render call to the next, which the stop test depends on.
TEST(FollowerSmoother, PortsFlagsAndEditors) {
  EnvelopeRig rig;
  auto& follower = rig.make<EnvelopeFollower>();
  auto& smoother = rig.make<Smoother>();
  auto& basic = rig.make<BasicSmoother>();
  for (Zimble* m : {static_cast<Zimble*>(&follower), static_cast<Zimble*>(&smoother),
                    static_cast<Zimble*>(&basic)})
    EXPECT_EQ(m->getFlags(), 124u | kFlagCombined);
  EXPECT_EQ(follower.getPorts(kSideOutput)[1].name, "Activity gate");
  EXPECT_EQ(basic.getPorts(kSideInput)[1].name, "Smooth time in samples");
  EXPECT_EQ(basic.getEditorKind(), 2);
  EXPECT_EQ(smoother.getEditorKind(), 0);
  // The default times behind these values are 22050 and 441 samples: exp(-4.60517 / 22050) =
  // 0.99979117 and exp(-4.60517 / 441) = 0.98961177.
  EXPECT_NEAR(follower.attackCoefficient(), 0.99979117, 1e-8);
  EXPECT_NEAR(smoother.coefficient(), 0.98961177, 1e-8);
}

TEST(FollowerSmoother, StepsAreCoveredTo99PercentInTheirTime) {
  struct Case {
    const char* kind;
    double input;
    size_t samples;  // the 99 % time
  };
  for (const Case& c : {Case{"follower", 1.0, 22050}, Case{"follower", -0.5, 22050},
                        Case{"smoother", 1.0, 441}, Case{"basic", 1.0, 441},
                        Case{"basic", -2.0, 441}}) {
    SCOPED_TRACE(::testing::Message() << c.kind << " " << c.input);
    EnvelopeRig rig;
    const std::string kind = c.kind;
    if (kind == "follower") {
      rig.make<EnvelopeFollower>();
    } else if (kind == "smoother") {
      rig.make<Smoother>();
    } else {
      rig.make<BasicSmoother>();
      rig.feed(1, constantSignal(441.0));
    }
    rig.feed(0, constantSignal(c.input));
    const auto out = rig.render(c.samples + 1);
    const double target = kind == "follower" ? std::fabs(c.input) : c.input;
    // The output at index n has already taken in n + 1 inputs, so the 99 % point of a 441-sample
    // time is index 440, and index 439 must still be below it.
    const double reached = out[0][c.samples - 1];
    EXPECT_NEAR(reached / target, 0.99, 1e-9);
    EXPECT_LT(out[0][c.samples - 2] / target, 0.99);
    // Even the first output is past the threshold: 1 - 0.99979117 is about 0.00021 for input 1.0
    // and about 0.000104 for input -0.5.
    if (kind == "follower") {
      // Activity from the first sample above 0.0001.
      for (size_t n = 0; n < 4; ++n) EXPECT_EQ(out[1][n], out[0][n] > 0.0001 ? 1.0 : 0.0);
    }
  }
}

TEST(FollowerSmoother, FollowerReleasesWithItsOwnTime) {
  EnvelopeRig rig;
  auto& follower = rig.make<EnvelopeFollower>();
  // Attack 1 ms is 44.1 samples, so the 1000-sample pulse is long enough to settle at 1. Release
  // 10 ms is 441 samples, so index 999 + 441 must have fallen to 1 % of that.
  rig.set(0, 1.0);
  rig.set(1, 10.0);
  rig.feed(0, pulseSignal(0, 1000));
  const auto out = rig.render(1441);
  EXPECT_NEAR(out[0][999], 1.0, 1e-12);
  EXPECT_NEAR(out[0][999 + 441], 0.01, 1e-9);
  EXPECT_NEAR(follower.releaseCoefficient(), 0.98961177, 1e-8);
}

TEST(FollowerSmoother, BasicSmootherTimesOfZeroNegativeOrNaNPassTheInputThrough) {
  // A tiny negative time is the sharpest case: exp(-4.6 / -1e-9) would overflow to infinity. The
  // comparison with the input is exact, so not even a rounding error is allowed.
  for (double time : {0.0, -441.0, -1e-9, std::numeric_limits<double>::quiet_NaN(),
                      -std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(time);
    EnvelopeRig rig;
    rig.make<BasicSmoother>();
    rig.feed(0, [](int64_t n) { return std::sin(0.1 * double(n)); });
    rig.feed(1, constantSignal(time));
    const auto out = rig.render(256);
    for (size_t n = 0; n < 256; ++n) ASSERT_EQ(out[0][n], std::sin(0.1 * double(n))) << n;
  }
  // Unconnected time input: pass-through too.
  EnvelopeRig rig;
  rig.make<BasicSmoother>();
  rig.feed(0, constantSignal(0.3));
  EXPECT_EQ(rig.render(1)[0][0], 0.3);
}

TEST(FollowerSmoother, BasicSmootherFollowsItsTimeSampleBySample) {
  EnvelopeRig rig;
  auto& basic = rig.make<BasicSmoother>();
  rig.feed(0, constantSignal(1.0));
  rig.feed(1, [](int64_t n) { return n < 10 ? 441.0 : 0.0; });
  const auto out = rig.render(12);
  // 4.605170185988091 is ln(100). Ten samples at this coefficient leave the output near 0.099, so
  // the exact 1.0 at index 10 shows that a time change acts on its own sample.
  const double c = std::exp(-4.605170185988091 / 441.0);
  EXPECT_NEAR(out[0][9], 1.0 - std::pow(c, 10), 1e-12);
  EXPECT_EQ(out[0][10], 1.0);  // from this sample on the time is 0
  EXPECT_EQ(basic.coefficient(), 0.0);
}

TEST(FollowerSmoother, TinyLevelsAreFlushedAtTheEndOfEachBlock) {
  // A smoother gliding from 1 toward 0 with a 1 ms time: its level passes below 1e-10 within a
  // block and is 0 at the start of the next one; the follower likewise.
  for (bool follower : {false, true}) {
    SCOPED_TRACE(follower);
    EnvelopeRig rig;
    if (follower) {
      rig.make<EnvelopeFollower>();
      rig.set(0, 1.0);
      rig.set(1, 1.0);
    } else {
      rig.make<Smoother>();
      rig.set(0, 1.0);
    }
    rig.feed(0, pulseSignal(0, 64));
    const auto out = rig.render(64 * 6);
    size_t lastTiny = 0;
    // The search starts after the pulse, so small levels of the rise are not counted. With 44.1
    // samples per 99 % the level drops below 1e-10 about 220 samples later, near index 284.
    for (size_t n = 64; n < out[0].size(); ++n)
      if (out[0][n] > 0.0 && out[0][n] < 1e-10) lastTiny = n;
    ASSERT_GT(lastTiny, 0u);
    // First index of the block after the tiny level: 319 / 64 + 1 = 5, so index 320, which lies
    // inside the 384 rendered samples.
    const size_t nextBlock = (lastTiny / 64 + 1) * 64;
    ASSERT_LT(nextBlock, out[0].size());
    EXPECT_EQ(out[0][nextBlock], 0.0);
  }
}

TEST(FollowerSmoother, StopAndNewSettingsRestartAtZeroExceptTheBasicSmoother) {
  EnvelopeRig rig;
  auto& smoother = rig.make<Smoother>();
  rig.feed(0, constantSignal(1.0));
  rig.render(128);
  smoother.stop();
  // One step from level 0 toward 1 gives 1 - c, so any level left over from the 128 samples before
  // stop() would make this larger.
  EXPECT_DOUBLE_EQ(rig.render(1)[0][0], 1.0 - smoother.coefficient());
  EnvelopeRig other;
  auto& basic = other.make<BasicSmoother>();
  other.feed(0, constantSignal(1.0));
  other.feed(1, constantSignal(441.0));
  const double before = other.render(128)[0][127];
  basic.stop();
  // After 128 samples the level is about 0.74. A restart from zero would give about 0.01 here, so
  // a larger value than before proves that stop() kept the level.
  EXPECT_GT(other.render(1)[0][0], before);
}

}  // namespace
}  // namespace korvane::testing
