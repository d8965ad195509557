// Moog VCF against the transfer function of its difference equations, the
// ladder's tuning and resonance, and the bad-control mends.

#include "modules/envelopes/resonant_low_pass.h"

#include <limits>

#include "tests/modules/envelopes/delay_resonant_test_support.h"

namespace korvane::testing {
namespace {

// H(z) of the four stages (1 + 0.3 z^-1) / (1 - (1 - f) z^-1) inside the loop
// u = g4 (x - fb z^-1 o4).
std::complex<double> moogTransfer(double f, double r, double hz, double fs) {
  const double fb = (1.0 - 0.15 * f * f) * r;
  const double g4 = 0.35013 * f * f * f * f;
  const auto z1 = std::polar(1.0, -2.0 * M_PI * hz / fs);
  const auto stage = (1.0 + 0.3 * z1) / (1.0 - (1.0 - f) * z1);
  const auto s4 = stage * stage * stage * stage;
  return g4 * s4 / (1.0 + fb * g4 * z1 * s4);
}

TEST(ResonantLowPassKinds, FormsPortsAndFlags) {
  FilterRig<MoogVCF> parameters(48000, 64, whiteNoiseAt, {});
  EXPECT_EQ(parameters.filter->getTypeId(), "com.korvane.MoogVCF");
  EXPECT_EQ(parameters.filter->portCount(kSideInput, PortKind::Sample), 1u);
  EXPECT_EQ(parameters.filter->getParameter(0)->getName(), "Cutoff Frequency");
  EXPECT_TRUE(parameters.filter->hasFlags(kFlagCombined | kFlagPresets));
  FilterRig<MoogVCF> inputs(48000, 64, whiteNoiseAt, {}, true);
  EXPECT_EQ(inputs.filter->getTypeId(), "com.korvane.BasicMoogVCF");
  EXPECT_EQ(inputs.filter->getPorts(kSideInput)[1].name,
            "Cutoff Frequency Input (Hz) [0, 24000.000000]");
  EXPECT_EQ(inputs.filter->getPorts(kSideInput)[2].name, "Resonance [0, 1.0]");
  EXPECT_EQ(inputs.filter->getEditorKind(), 2);
  EXPECT_FALSE(inputs.filter->hasFlags(kFlagPresets));
  FilterRig<LadderFilter> ladder(44100, 64, whiteNoiseAt, {});
  EXPECT_EQ(ladder.filter->getPorts(kSideInput)[1].name,
            "Cutoff Frequency Input (Hz) [0, 22050.000000]");
  EXPECT_TRUE(ladder.filter->hasFlags(kFlagCombined));
}

TEST(MoogVCFResponse, EqualsTheTransferFunctionOfItsDifferenceEquations) {
  struct Case {
    bool inputDriven;
    double cutoff;     // stage coefficient, or Hz for the input form
    double resonance;  // 0..4, or 0..1 for the input form
    double f, r;       // as the filter uses them
  };
  const double fs = 48000;
  const Case cases[] = {
      {false, 0.3, 1.0, 0.3, 1.0},
      {false, 0.58, 2.0, 0.58, 2.0},
      {false, 1.0, 3.0, 1.0, 3.0},
      {false, 0.01, 0.5, 0.05, 0.5},  // below 0.05 acts as 0.05
      {true, 2000.0, 0.5, 1.16 * 2000.0 / 24000.0, 2.0},
      {true, 9000.0, 0.25, 1.16 * 9000.0 / 24000.0, 1.0},
      {true, 0.0, 0.0, 0.05, 0.0},             // unconnected: the lowest coefficient
      {true, 30000.0, 3.0, 1.16 * 0.99, 4.0 * 1.0},  // limited to 0.99 x Nyquist and 1
  };
  for (const Case& c : cases) {
    std::vector<double> h;
    if (c.inputDriven) {
      FilterRig<MoogVCF> rig(48000, 64, unitImpulse,
                             {constantSignal(c.cutoff), constantSignal(c.resonance)}, true);
      h = rig.renderOutputs(65536);
    } else {
      FilterRig<MoogVCF> rig(48000, 64, unitImpulse, {});
      setReal(*rig.filter, 0, c.cutoff);
      setReal(*rig.filter, 1, c.resonance);
      EXPECT_DOUBLE_EQ(rig.filter->stageCoefficient(), c.f);
      h = rig.renderOutputs(65536);
    }
    for (int k = 0; k < 20; ++k) {
      const double hz = 20.0 * std::pow(1.42, k);
      const auto expected = moogTransfer(c.f, c.r, hz, fs);
      EXPECT_NEAR(std::abs(responseAt(h, hz, fs) - expected), 0.0, 1e-6 * std::max(1.0, std::abs(expected)))
          << c.inputDriven << " " << c.cutoff << " " << c.resonance << " at " << hz;
    }
  }
}

TEST(MoogVCFResponse, ControlsThatAreNotNumbersReadAsZero) {
  const double nan = std::nan("");
  FilterRig<MoogVCF> bad(48000, 64, whiteNoiseAt, {constantSignal(nan), constantSignal(nan)},
                         true);
  FilterRig<MoogVCF> open(48000, 64, whiteNoiseAt, {}, true);
  const auto a = bad.renderOutputs(1024), b = open.renderOutputs(1024);
  for (size_t n = 0; n < a.size(); ++n) ASSERT_EQ(a[n], b[n]) << n;
  EXPECT_EQ(bad.filter->stageCoefficient(), 0.05);
  EXPECT_EQ(bad.filter->resonance(), 0.0);
  FilterRig<MoogVCF> parameters(48000, 64, whiteNoiseAt, {});
  setReal(*parameters.filter, 1, nan);
  EXPECT_EQ(parameters.filter->resonance(), 0.0);
}

// At ordinary levels (far below the saturation scale) and without resonance the
// ladder is linear: four one-poles g / (1 - (1 - g) z^-1) at twice the rate with
// the tuned g, the input held for both half-steps and the two half-step outputs
// averaged. Against that model within 0.001 dB; against four analog poles at the
// cutoff (-12.04 dB at fc, -27.96 dB at 2 fc) within 0.5 dB up to 1 kHz. The
// tuning polynomial lowers the cutoff by up to 3 % towards 2 kHz, so there the
// analog figures hold within 0.9 dB only.
double ladderLinearModelDecibels(double fc, double hz, double fs) {
  const double w = fc / fs;
  const double poly = ((0.9365 * w + 0.24775) * w - 0.3245) * w + 0.4994;
  const double g = 1.0 - std::exp(-2.0 * M_PI * w * poly);
  const auto z = std::polar(1.0, -2.0 * M_PI * hz / (2.0 * fs));
  const auto stage = g / (1.0 - (1.0 - g) * z);
  const auto hold = (1.0 + z) / 2.0;
  return decibels(std::abs(stage * stage * stage * stage * hold * hold));
}

TEST(LadderFilterResponse, FourStagesAtTheCutoffWithoutResonance) {
  const double fs = 48000;
  for (double fc : {100.0, 250.0, 500.0, 1000.0, 1500.0, 2000.0}) {
    FilterRig<LadderFilter> rig(48000, 64, unitImpulse, {constantSignal(fc)});
    const auto h = rig.renderOutputs(65536);
    const double atCutoff = decibels(std::abs(responseAt(h, fc, fs)));
    const double atTwice = decibels(std::abs(responseAt(h, 2.0 * fc, fs)));
    EXPECT_NEAR(atCutoff, ladderLinearModelDecibels(fc, fc, fs), 1e-3) << fc;
    EXPECT_NEAR(atTwice, ladderLinearModelDecibels(fc, 2.0 * fc, fs), 1e-3) << fc;
    const double tolerance = fc <= 1000.0 ? 0.5 : 0.9;
    EXPECT_NEAR(atCutoff, -12.04, tolerance) << fc;
    EXPECT_NEAR(atTwice, -27.96, tolerance) << fc;
    EXPECT_NEAR(std::abs(responseAt(h, 0.0, fs)), 1.0, 1e-3) << fc;
  }
}

TEST(LadderFilterResponse, TopResonanceRingsAtTheCutoff) {
  const double fs = 48000;
  for (double fc : {200.0, 500.0, 1000.0, 2000.0, 5000.0}) {
    FilterRig<LadderFilter> rig(48000, 64, unitImpulse,
                                {constantSignal(fc), constantSignal(1.0)});
    const auto y = rig.renderOutputs(48000);
    // Period from the upward zero crossings of the tail.
    int first = -1, last = -1, crossings = 0;
    for (size_t n = 2000; n < y.size(); ++n)
      if (y[n - 1] < 0.0 && y[n] >= 0.0) {
        if (first < 0) first = int(n);
        last = int(n);
        ++crossings;
      }
    ASSERT_GT(crossings, 10) << fc;
    const double ringing = fs * (crossings - 1) / double(last - first);
    EXPECT_NEAR(ringing / fc, 1.0, 0.02) << fc << " rings at " << ringing;
  }
}

// The ladder never clears its state: controls that are not numbers read as 0 so that
// one bad sample passes like a 0 Hz sample.
TEST(LadderFilterResponse, BadControlSampleLeavesNoTrace) {
  const double nan = std::nan("");
  const auto cutoff = [](double at100) {
    return [at100](int64_t i) { return i == 100 ? at100 : 1500.0; };
  };
  const auto resonance = [](double at100) {
    return [at100](int64_t i) { return i == 300 ? at100 : 0.5; };
  };
  FilterRig<LadderFilter> bad(48000, 64, whiteNoiseAt, {cutoff(nan), resonance(nan)});
  FilterRig<LadderFilter> zero(48000, 64, whiteNoiseAt, {cutoff(0.0), resonance(0.0)});
  const auto a = bad.renderOutputs(2048), b = zero.renderOutputs(2048);
  for (size_t n = 0; n < a.size(); ++n) {
    ASSERT_EQ(a[n], b[n]) << n;
    ASSERT_TRUE(std::isfinite(a[n])) << n;
  }
  FilterRig<LadderFilter> high(48000, 64, whiteNoiseAt,
                               {constantSignal(std::numeric_limits<double>::infinity()),
                                constantSignal(5.0)});
  for (double v : high.renderOutputs(4096)) ASSERT_TRUE(std::isfinite(v));
}

TEST(LadderFilterResponse, StateContinuesAcrossStopAndStart) {
  FilterRig<LadderFilter> rig(48000, 64, [](int64_t) { return 1.0; }, {constantSignal(100.0)});
  rig.renderOutputs(256);
  rig.filter->stop();
  rig.filter->start();
  EXPECT_GT(rig.renderOutputs(64)[0], 0.1);  // continues from the stored stages
}

TEST(ResonantLowPassOneValue, OneValueStepEqualsBlockPath) {
  expectOneValueMatchesBlocks<MoogVCF>("parameter form", {}, [](MoogVCF& m) {
    setReal(m, 0, 0.7);
    setReal(m, 1, 3.2);
  });
  expectOneValueMatchesBlocks<MoogVCF>("input form", {3000.0, 0.6}, {}, true);
  expectOneValueMatchesBlocks<LadderFilter>("ladder", {1200.0, 0.9}, {});
}

}  // namespace
}  // namespace korvane::testing
