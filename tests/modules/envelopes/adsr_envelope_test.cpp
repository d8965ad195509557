// ADSR, AHDSR and their Basic forms: stage lengths in samples, exact gates, retrigger modes, the
// release options and the release of a sustain level of 0.

#include "modules/envelopes/adsr_envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/modules/envelopes/envelope_test_support.h"

namespace korvane::testing {
namespace {

std::string portName(Zimble& m, int side, uint32_t i) { return m.getPorts(side)[i].name; }

TEST(AdsrEnvelopes, PortsFlagsAndParametersOfTheFourKinds) {
  EnvelopeRig rig;
  auto& adsr = rig.make<ADSREnvelope>();
  auto& ahdsr = rig.make<AHDSREnvelope>();
  auto& basic = rig.make<BasicADSREnvelope>();
  auto& basicHold = rig.make<BasicAHDSREnvelope>();
  EXPECT_EQ(adsr.getTypeName(), "ADSR");
  EXPECT_EQ(ahdsr.getTypeName(), "AHDSR");
  EXPECT_EQ(basic.getTypeName(), "Basic ADSR");
  EXPECT_EQ(basicHold.getTypeName(), "Basic AHDSR");
  for (Zimble* m : {static_cast<Zimble*>(&adsr), static_cast<Zimble*>(&ahdsr)}) {
    EXPECT_EQ(m->getFlags(), 124u | kFlagCombined);
    EXPECT_EQ(portName(*m, kSideInput, 0), "Gate Input");
    EXPECT_EQ(portName(*m, kSideInput, 1), "Retrigger Input");
    EXPECT_EQ(portName(*m, kSideOutput, 0), "Envelope Output");
    EXPECT_EQ(portName(*m, kSideOutput, 1), "Activity gate");
  }
  for (Zimble* m : {static_cast<Zimble*>(&basic), static_cast<Zimble*>(&basicHold)})
    EXPECT_EQ(m->getFlags(), (124u & ~(kFlagRandomize | kFlagPresets)) | kFlagCombined);
  EXPECT_EQ(portName(basic, kSideInput, 2), "Sustain (%) [0,...]");
  EXPECT_EQ(portName(basic, kSideInput, 4), "Gate Input");
  EXPECT_EQ(portName(basicHold, kSideInput, 1), "Hold Time (ms) [0,...]");
  EXPECT_EQ(portName(basicHold, kSideInput, 6), "Retrigger Input");
  EXPECT_EQ(ahdsr.getParameter(1)->getName(), "Hold");
  EXPECT_EQ(ahdsr.getParameter(7)->getName(), "Release time from current value");
  EXPECT_EQ(basic.getParameter(2)->getName(), "Release time from current value");
}

TEST(AdsrEnvelopes, AttackReachesFullLevelOnItsLastSample) {
  struct Case {
    double attackMs;
    size_t sampleOfOne;  // 1-based
  };
  for (const Case& c : {Case{5.0, 221}, Case{0.2, 8}}) {
    SCOPED_TRACE(c.attackMs);
    EnvelopeRig rig;
    rig.make<ADSREnvelope>();
    rig.set(0, c.attackMs);
    rig.feed(0, constantSignal(1.0));
    const auto out = rig.render(400);
    EXPECT_EQ(firstIndexOf(out[0], 1.0) + 1, c.sampleOfOne);
    const double a = std::trunc(c.attackMs * 44.1);
    EXPECT_DOUBLE_EQ(out[0][0], 1.0 / a);
    EXPECT_EQ(out[1][0], 1.0);
    EXPECT_LT(out[0][c.sampleOfOne], 1.0);  // the decay's first step follows
  }
}

TEST(AdsrEnvelopes, HoldStaysAtFullLevelForItsSamplesBeforeTheDecay) {
  for (bool basic : {false, true}) {
    SCOPED_TRACE(basic);
    EnvelopeRig rig;
    if (basic) {
      rig.make<BasicAHDSREnvelope>();
      rig.feed(0, constantSignal(0.2));
      rig.feed(1, constantSignal(0.2));
      rig.feed(2, constantSignal(5.0));
      rig.feed(3, constantSignal(75.0));
      rig.feed(4, constantSignal(10.0));
      rig.feed(5, constantSignal(1.0));
    } else {
      rig.make<AHDSREnvelope>();
      rig.set(0, 0.2);
      rig.set(1, 0.2);
      rig.feed(0, constantSignal(1.0));
    }
    const auto out = rig.render(64);
    EXPECT_EQ(firstIndexOf(out[0], 1.0), 7u);           // the attack's last sample
    for (size_t n = 8; n < 16; ++n) EXPECT_EQ(out[0][n], 1.0) << n;  // 8 hold samples
    EXPECT_LT(out[0][16], 1.0);                          // the first decay step
    EXPECT_DOUBLE_EQ(out[0][16], 1.0 + (0.75 - 1.0) / 220.0);
  }
}

TEST(AdsrEnvelopes, GateAndRetriggerActOnlyOnExactlyOne) {
  for (double gate : {0.999, 1.001, 0.5, 2.0, -1.0}) {
    SCOPED_TRACE(gate);
    EnvelopeRig rig;
    rig.make<ADSREnvelope>();
    rig.feed(0, constantSignal(gate));
    const auto out = rig.render(256);
    for (size_t n = 0; n < out[0].size(); ++n) ASSERT_EQ(out[0][n] + out[1][n], 0.0) << n;
  }
  // A retrigger near 1.0 in the sustain stage changes nothing; exactly 1.0 restarts the attack.
  for (double retrigger : {0.999, 1.0}) {
    EnvelopeRig rig;
    rig.make<ADSREnvelope>();
    rig.set(4, 1.0);  // zero on retrigger
    rig.feed(0, constantSignal(1.0));
    rig.feed(1, [retrigger](int64_t n) { return n == 1000 ? retrigger : 0.0; });
    const auto out = rig.render(1100);
    EXPECT_EQ(out[0][999], 0.75);
    if (retrigger == 1.0) {
      EXPECT_DOUBLE_EQ(out[0][1000], 1.0 / 220.0);
    } else {
      EXPECT_EQ(out[0][1000], 0.75);
    }
  }
}

TEST(AdsrEnvelopes, ReleaseSlopesWithAndWithoutTheReleaseOption) {
  // Release 100 ms = 4410 samples, sustain 75 %. Gate off at 2000 (sustain) or at 100 (attack).
  struct Case {
    int64_t gateEnd;
    bool fromLevel;
    double samplesToZero;  // after the gate's end
  };
  for (const Case& c : {Case{2000, false, 4410}, Case{2000, true, 4410},
                        Case{100, false, 4410 * (100.0 / 220.0) / 0.75},
                        Case{100, true, 4410}}) {
    SCOPED_TRACE(::testing::Message() << c.gateEnd << " " << c.fromLevel);
    EnvelopeRig rig;
    rig.make<ADSREnvelope>();
    rig.set(3, 100.0);
    rig.set(6, c.fromLevel ? 1.0 : 0.0);
    rig.feed(0, pulseSignal(0, c.gateEnd));
    const auto out = rig.render(12000);
    size_t end = size_t(c.gateEnd);
    while (end < out[0].size() && out[0][end] > 0.0) ++end;
    EXPECT_NEAR(double(end - size_t(c.gateEnd)), c.samplesToZero, 1.5);
    EXPECT_EQ(out[1][end], 1.0);      // activity also on the sample the release ends
    EXPECT_EQ(out[1][end + 1], 0.0);  // then idle
  }
}

TEST(AdsrEnvelopes, ASustainOfZeroReleasesFromTheLevelReached) {
  // Without the release option a sustain of 0 has no release slope: the release covers the
  // release time from the level reached instead of holding that level with activity forever.
  struct Case {
    const char* kind;
    int64_t gateEnd;
  };
  for (const Case& c : {Case{"ADSR", 100}, Case{"AHDSR", 225}, Case{"Basic ADSR", 100}}) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.gateEnd));
    EnvelopeRig rig;
    const std::string kind = c.kind;
    uint32_t gateInput = 0;
    if (kind == "ADSR") {
      rig.make<ADSREnvelope>();
      rig.set(1, 1000.0);
      rig.set(2, 0.0);
      rig.set(3, 100.0);
    } else if (kind == "AHDSR") {
      rig.make<AHDSREnvelope>();
      rig.set(2, 1000.0);
      rig.set(3, 0.0);
      rig.set(4, 100.0);
    } else {
      rig.make<BasicADSREnvelope>();
      rig.feed(0, constantSignal(5.0));
      rig.feed(1, constantSignal(1000.0));
      rig.feed(3, constantSignal(100.0));
      gateInput = 4;
    }
    rig.feed(int(gateInput), pulseSignal(0, c.gateEnd));
    const auto out = rig.render(6000);
    const double reached = out[0][size_t(c.gateEnd) - 1];
    ASSERT_GT(reached, 0.0);
    EXPECT_NEAR(out[0][size_t(c.gateEnd)], reached - reached / 4410.0, 1e-12);
    EXPECT_EQ(out[0][size_t(c.gateEnd) + 4410], 0.0);
    EXPECT_EQ(out[1][size_t(c.gateEnd) + 4411], 0.0);
    EXPECT_EQ(out[1].back(), 0.0);
  }
}

TEST(AdsrEnvelopes, RetriggerModes) {
  // Gate on throughout; a retrigger pulse at 1000 (sustain 0.75).
  struct Case {
    bool zero, smooth;
  };
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(::testing::Message() << c.zero << c.smooth);
    EnvelopeRig r;
    r.make<ADSREnvelope>();
    r.set(4, c.zero);
    r.set(5, c.smooth);
    r.feed(0, constantSignal(1.0));
    r.feed(1, pulseSignal(1000, 1001));
    const auto out = r.render(2000);
    const DSPInfo& dsp = r.board.dsp;
    if (!c.zero) {
      EXPECT_DOUBLE_EQ(out[0][1000], 0.75 + 1.0 / 220.0);  // rises from where it was
      EXPECT_EQ(out[1][1000], 1.0);
    } else if (!c.smooth) {
      EXPECT_DOUBLE_EQ(out[0][1000], 1.0 / 220.0);
    } else {
      // Fades through the fade table with activity 0 until the level is below the attack
      // step, outputs one 0, then attacks from 0.
      size_t n = 1000;
      double level = 0.75;
      uint32_t k = 0;
      while (true) {
        level *= 1.0 - dsp.fadeTable[k++];
        if (!(level > 1.0 / 220.0) || k >= dsp.fadeLength) break;
        EXPECT_DOUBLE_EQ(out[0][n], level) << n;
        EXPECT_EQ(out[1][n], 0.0) << n;
        ++n;
      }
      EXPECT_EQ(out[0][n], 0.0);
      EXPECT_EQ(out[1][n], 0.0);
      EXPECT_DOUBLE_EQ(out[0][n + 1], 1.0 / 220.0);
      EXPECT_EQ(out[1][n + 1], 1.0);
      EXPECT_LT(n - 1000, size_t(dsp.fadeLength));
    }
  }
}

TEST(AdsrEnvelopes, RetriggerInReleaseRestartsTheAttackWithTheGateOff) {
  EnvelopeRig rig;
  rig.make<ADSREnvelope>();
  rig.set(3, 100.0);
  rig.feed(0, pulseSignal(0, 800));
  rig.feed(1, [](int64_t n) { return n == 600 || n == 1000 ? 1.0 : 0.0; });
  const auto out = rig.render(1100);
  EXPECT_EQ(out[0][599], 0.75);  // a retrigger in sustain with the gate on: no zeroing,
  EXPECT_DOUBLE_EQ(out[0][600], 0.75 + 1.0 / 220.0);  // rises from its level
  const double before = out[0][999];
  ASSERT_GT(before, 0.0);
  EXPECT_DOUBLE_EQ(out[0][1000], before + 1.0 / 220.0);
}

TEST(AdsrEnvelopes, BasicKindsReadTheirInputsAsAbsoluteValues) {
  {  // Unconnected time inputs: full level on the first sample, sustain (0) on the next.
    EnvelopeRig rig;
    rig.make<BasicADSREnvelope>();
    rig.feed(4, constantSignal(1.0));
    const auto out = rig.render(8);
    EXPECT_EQ(out[0][0], 1.0);
    EXPECT_EQ(out[0][1], 0.0);
    EXPECT_EQ(out[1][1], 1.0);
  }
  {  // A sustain of 150 % and negative times.
    EnvelopeRig rig;
    rig.make<BasicADSREnvelope>();
    rig.feed(0, constantSignal(-0.2));
    rig.feed(2, constantSignal(150.0));
    rig.feed(4, constantSignal(1.0));
    const auto out = rig.render(16);
    EXPECT_EQ(out[0][7], 1.0);
    EXPECT_EQ(out[0][8], 1.5);
    EXPECT_EQ(out[0][15], 1.5);
  }
  {  // Release option on with a release of 0: the gate's end gives 0 and idle at once.
    EnvelopeRig rig;
    rig.make<BasicAHDSREnvelope>();
    rig.set(2, 1.0);
    rig.feed(3, constantSignal(50.0));
    rig.feed(5, pulseSignal(0, 20));
    const auto out = rig.render(24);
    EXPECT_EQ(out[0][19], 0.5);
    EXPECT_EQ(out[0][20], 0.0);
    EXPECT_EQ(out[1][20], 1.0);
    EXPECT_EQ(out[1][21], 0.0);
  }
}

TEST(AdsrEnvelopes, NewSampleRateRestartsIdleWithNewStageLengths) {
  EnvelopeRig rig;
  auto& adsr = rig.make<ADSREnvelope>();
  rig.feed(0, constantSignal(1.0));
  rig.render(100);
  EXPECT_NE(adsr.machine().stage(), AdsrMachine::kIdle);
  DSPInfo other(48000, 64, 1024, 4, 0, false);
  ASSERT_TRUE(adsr.resetDSPInfo(&other));
  EXPECT_EQ(adsr.machine().stage(), AdsrMachine::kIdle);
  EXPECT_EQ(adsr.machine().level(), 0.0);
  ASSERT_TRUE(adsr.resetDSPInfo(&rig.board.dsp));
}

}  // namespace
}  // namespace korvane::testing
