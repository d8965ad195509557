// Exponential, Basic Exponential and Attack Release: decay lengths and activity in samples,
// trigger pulses, gate-valued peaks, cycle mode, the end-of-stage pulses, and stage changes that
// continue from the level reached.

#include "modules/envelopes/triggered_envelopes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/modules/envelopes/envelope_test_support.h"

namespace korvane::testing {
namespace {

TEST(ExponentialEnvelopes, ZeroDecayKeepsActivityFor88SamplesAtAnyNonZeroTrigger) {
  for (double trigger : {1.0, -1.0, 0.25}) {
    for (bool basic : {false, true}) {
      SCOPED_TRACE(::testing::Message() << trigger << " basic " << basic);
      EnvelopeRig rig;
      if (basic) {
        rig.make<BasicExpEnvelope>();  // decay input unconnected: 0 ms
      } else {
        rig.make<ExpEnvelope>();
        rig.set(0, 0.0);
      }
      rig.feed(0, [trigger](int64_t n) { return n == 10 ? trigger : 0.0; });
      const auto out = rig.render(200);
      const double c = std::exp(-4.605170185988091 / 44.1);
      EXPECT_NEAR(c, 0.90084, 1e-5);
      EXPECT_EQ(out[0][10], 1.0);
      EXPECT_DOUBLE_EQ(out[0][11], c);
      for (size_t n = 0; n < 200; ++n)
        EXPECT_EQ(out[1][n], n >= 10 && n < 10 + 88 ? 1.0 : 0.0) << n;
      EXPECT_GT(out[0][98], 0.0001);  // activity looks one sample ahead
      EXPECT_NEAR(out[0][98], 0.000102, 1e-6);
    }
  }
}

TEST(ExponentialEnvelopes, DecayTimeIsOnePercentAfterTheTimePlusOneMillisecond) {
  struct Case {
    double ms;
  };
  for (const Case& c : {Case{9.0}, Case{99.0}, Case{999.0}}) {
    EnvelopeRig rig;
    rig.make<BasicExpEnvelope>();
    rig.feed(0, pulseSignal(0, 1));
    rig.feed(1, constantSignal(-c.ms));  // read as its absolute value
    const size_t n = size_t(std::lround((c.ms + 1.0) * 44.1));
    const auto out = rig.render(n + 1);
    EXPECT_NEAR(out[0][n], 0.01, 1e-9) << c.ms;
  }
  // A held trigger keeps the output and the activity at 1.0.
  EnvelopeRig rig;
  rig.make<ExpEnvelope>();
  rig.feed(0, constantSignal(0.5));
  const auto out = rig.render(300);
  for (size_t n = 0; n < 300; ++n) ASSERT_EQ(out[0][n] + out[1][n], 2.0) << n;
}

// Attack Release inputs: 0 attack samples, 1 release samples, 2 gate, 3 trigger.
struct ArRun {
  std::vector<std::vector<double>> out;
  size_t count(int output) const { return pulseIndices(out[size_t(output)]).size(); }
};

ArRun runAr(double attack, double release, EnvelopeSignal gate, EnvelopeSignal trigger,
            size_t samples, int attackCurve = 0, int releaseCurve = 0, bool cycle = false) {
  EnvelopeRig rig;
  rig.make<ZimbleAR>();
  rig.set(0, attackCurve);
  rig.set(1, releaseCurve);
  if (cycle) rig.set(2, 1.0);
  rig.feed(0, constantSignal(attack));
  rig.feed(1, constantSignal(release));
  rig.feed(2, std::move(gate));
  rig.feed(3, std::move(trigger));
  return {rig.render(samples)};
}

TEST(AttackRelease, TriggerPulsePlaysAttackAndReleaseAtPeakOne) {
  for (int curve : {0, 1, 2}) {
    SCOPED_TRACE(curve);
    const ArRun r = runAr(100, 200, constantSignal(0.0), pulseSignal(5, 6), 600, curve, curve);
    EXPECT_EQ(r.out[0][4], 0.0);
    EXPECT_EQ(r.out[0][5], 0.0);  // the trigger's own sample: no gate yet
    EXPECT_GT(r.out[0][6], 0.0);
    const auto endOfAttack = pulseIndices(r.out[2]);
    const auto endOfRelease = pulseIndices(r.out[3]);
    ASSERT_EQ(endOfAttack.size(), 1u);
    ASSERT_EQ(endOfRelease.size(), 1u);
    EXPECT_NEAR(double(endOfAttack[0]), 5.0 + 100.0, 2.0);
    EXPECT_NEAR(double(endOfRelease[0] - endOfAttack[0]), 200.0, 2.0);
    EXPECT_NEAR(*std::max_element(r.out[0].begin(), r.out[0].end()), 1.0, 1e-3);
    // End of attack and the release's first step in the same sample.
    EXPECT_LT(r.out[0][endOfAttack[0]], r.out[0][endOfAttack[0] - 1]);
    EXPECT_EQ(r.out[1][endOfRelease[0]], 0.0);
    EXPECT_EQ(r.out[1][endOfRelease[0] - 1], 1.0);
  }
}

TEST(AttackRelease, GateValueIsThePeakAndTheOutputFollowsIt) {
  // Gate 0.5 for 300 samples, then 0.8 until 400, then off.
  auto gate = [](int64_t n) { return n < 300 ? 0.5 : n < 400 ? 0.8 : 0.0; };
  const ArRun r = runAr(50, 100, gate, constantSignal(0.0), 700);
  const auto endOfAttack = pulseIndices(r.out[2]);
  ASSERT_GE(endOfAttack.size(), 1u);
  EXPECT_LE(std::fabs(r.out[0][endOfAttack[0] - 1] - 0.5), 0.0001);
  EXPECT_EQ(r.out[0][200], 0.5);
  EXPECT_EQ(r.out[0][300], 0.8);  // in hold the output follows the gate's value
  EXPECT_EQ(r.out[0][399], 0.8);
  EXPECT_NEAR(r.out[0][400], 0.8 * (1.0 - 1.0 / 100.0), 1e-12);
  EXPECT_EQ(r.count(3), 1u);
}

TEST(AttackRelease, GatesAndTriggersActAsTheirConventionsSay) {
  // The trigger acts only on exactly 1.0; the gate on any positive value.
  EXPECT_EQ(runAr(10, 10, constantSignal(0.0), pulseSignal(5, 6), 100).count(2), 1u);
  for (double trigger : {0.999, 1.001, 2.0, -1.0}) {
    SCOPED_TRACE(trigger);
    const ArRun r = runAr(10, 10, constantSignal(0.0),
                          [trigger](int64_t n) { return n == 5 ? trigger : 0.0; }, 100);
    for (double v : r.out[0]) ASSERT_EQ(v, 0.0);
  }
  // Stage lengths of 0, below 0 or not a number act as one sample.
  for (double length : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(length);
    const ArRun r = runAr(length, length, pulseSignal(0, 3), constantSignal(0.0), 10);
    EXPECT_EQ(r.out[0][0], 1.0);
    EXPECT_EQ(r.out[2][1], 1.0);
    EXPECT_EQ(r.out[3][3], 1.0);
  }
}

TEST(AttackRelease, CycleModeRepeatsWithoutAnIdleSampleAndIgnoresTheGate) {
  const ArRun r = runAr(20, 30, constantSignal(1.0), constantSignal(0.0), 1000, 0, 0, true);
  const auto endOfAttack = pulseIndices(r.out[2]);
  const auto endOfRelease = pulseIndices(r.out[3]);
  ASSERT_GE(endOfRelease.size(), 10u);
  ASSERT_GE(endOfAttack.size(), 10u);
  for (size_t i = 0; i < endOfRelease.size(); ++i) {
    const size_t end = endOfRelease[i];
    if (end + 1 >= r.out[0].size()) break;
    EXPECT_GT(r.out[0][end + 1], 0.0) << "attack right after the end of release " << i;
    if (i > 0) {
      EXPECT_EQ(end - endOfRelease[i - 1], endOfRelease[1] - endOfRelease[0]);
    }
  }
  // Switching it off stops the envelope.
  EnvelopeRig rig;
  rig.make<ZimbleAR>();
  rig.set(2, 1.0);
  rig.feed(0, constantSignal(20));
  rig.feed(1, constantSignal(30));
  rig.render(128);
  rig.set(2, 0.0);
  const auto out = rig.render(64);
  for (double v : out[0]) EXPECT_EQ(v, 0.0);
}

TEST(AttackRelease, ReleaseDuringTheAttackStartsFromTheLevelReached) {
  // Gate off at sample 50 of a 100-sample attack: the release continues from the last output
  // (about half the peak) for every curve pair instead of jumping back to the peak.
  for (int attackCurve : {0, 1, 2}) {
    for (int releaseCurve : {0, 1, 2}) {
      SCOPED_TRACE(::testing::Message() << attackCurve << " " << releaseCurve);
      const ArRun r = runAr(100, 100, pulseSignal(0, 50), constantSignal(0.0), 300, attackCurve,
                            releaseCurve);
      const double reached = r.out[0][49];
      ASSERT_GT(reached, 0.05);
      ASSERT_LT(reached, 0.95);
      EXPECT_EQ(r.out[2][50], 1.0);
      EXPECT_LT(r.out[0][50], reached);
      EXPECT_GT(r.out[0][50], reached - 0.05);
      const auto endOfRelease = pulseIndices(r.out[3]);
      ASSERT_EQ(endOfRelease.size(), 1u);
      for (size_t n = 51; n <= endOfRelease[0]; ++n)
        ASSERT_LE(r.out[0][n], r.out[0][n - 1]) << n;
    }
  }
}

TEST(AttackRelease, AttackDuringTheReleaseResumesFromTheLevelReached) {
  for (int curve : {0, 1, 2}) {
    SCOPED_TRACE(curve);
    auto gate = [](int64_t n) { return n < 60 || (n >= 90 && n < 200) ? 1.0 : 0.0; };
    const ArRun r = runAr(40, 100, gate, constantSignal(0.0), 220, curve, curve);
    const double reached = r.out[0][89];
    ASSERT_GT(reached, 0.2);
    ASSERT_LT(reached, 0.95);
    EXPECT_GT(r.out[0][90], reached);
    EXPECT_LT(r.out[0][90], reached + 0.1);
  }
}

}  // namespace
}  // namespace korvane::testing
