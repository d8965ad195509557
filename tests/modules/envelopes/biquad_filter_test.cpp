// The biquad filter: the eight responses measured on steady sines against the cookbook, the
// textbook points of each response, the block-wise control values, history clearing and the
// limits of its controls.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modules/envelopes/bind_envelope_filter.h"
#include "tests/modules/envelopes/first_second_order_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane::testing {
namespace {

// Drives the biquad filter through rigs that feed it generated signals, then checks either its
// output or the coefficients it designed. Gains come from steady sines or from the last sample of
// a long constant or alternating input, while the control tests compare coefficients() exactly
// with a direct designBiquad call. Successive renderOutputs calls on one rig continue the same
// signal and history, so several tests render to settle, change something and render again. The
// type is parameter 0; frequency, bandwidth and gain arrive as control signals read once per
// block. The closing test saves and reloads the bound kinds.
constexpr double kBiquadProbeHz[12] = {50,   200,  500,   800,   1000,  1250,
                                       2000, 4000, 8000, 12000, 16000, 20000};
const char* const kBiquadTypeNames[8] = {"low pass",  "high pass",  "band pass",  "notch",
                                         "peaking",   "low shelf",  "high shelf", "allpass"};

TEST(BiquadFilter, EveryTypeMeetsTheCookbookResponseAtTwelveFrequencies) {
  const struct {
    double f0, bw, dB;
  } designs[] = {{1000.0, 1.0, 6.0}, {7000.0, 0.5, -9.0}};
  // One design boosts and the other cuts, so the types that use the gain are checked with both
  // signs.
  for (const auto& d : designs) {
    for (int type = 0; type < 8; ++type) {
      const CookbookBiquad ref = cookbookBiquad(type, d.f0, d.bw, d.dB, kSteadyRate);
      for (double hz : kBiquadProbeHz) {
        // A new rig for each sine keeps the tail of one frequency out of the measurement of the
        // next.
        BiquadRig rig(type, steadySine(hz), d.f0, d.bw, d.dB);
        // The tolerance is on linear gain, not decibels, so it stays meaningful where a response
        // falls to nearly zero.
        EXPECT_NEAR(steadyGain(rig, hz), std::abs(ref.at(hz, kSteadyRate)), 1e-6)
            << kBiquadTypeNames[type] << " f0 " << d.f0 << " at " << hz << " Hz";
      }
    }
  }
}

TEST(BiquadFilter, TextbookPointsOfEachResponse) {
  // The expected gain is an amplitude ratio: 7.5 dB gives 10^(7.5/20), about 2.371.
  const double f0 = 3000.0, dB = 7.5, linear = std::pow(10.0, dB / 20.0);
  // Low pass passes DC, high pass passes Nyquist, each with unit gain.
  {
    BiquadRig rig(Filter::kLowPass, constantSignal(1.0), f0, 1.0, 0.0);
    // After 24000 samples the transient has died away, so the last sample of a constant 1.0 input
    // is the DC gain itself.
    EXPECT_NEAR(rig.renderOutputs(24000).back(), 1.0, 1e-9);
  }
  {
    // Alternating +1 and -1 is a signal at exactly Nyquist. Sample 23999 is odd and so enters as
    // -1, which is why the magnitude of the last output is compared.
    BiquadRig rig(Filter::kHighPass, [](int64_t i) { return i % 2 ? -1.0 : 1.0; }, f0, 1.0, 0.0);
    const auto y = rig.renderOutputs(24000);
    EXPECT_NEAR(std::abs(y.back()), 1.0, 1e-9);
  }
  {
    BiquadRig rig(Filter::kNotch, steadySine(f0), f0, 1.0, 0.0);
    EXPECT_NEAR(steadyGain(rig, f0), 0.0, 1e-6);
  }
  {
    BiquadRig rig(Filter::kBandPass, steadySine(f0), f0, 1.0, 0.0);
    EXPECT_NEAR(steadyGain(rig, f0), 1.0, 1e-6);
  }
  // An allpass shifts phase but not level, so the gain must be 1 at each probe, below, near and
  // above the 3000 Hz centre.
  for (double hz : kBiquadProbeHz) {
    BiquadRig rig(Filter::kAllpass, steadySine(hz), f0, 2.0, 0.0);
    EXPECT_NEAR(steadyGain(rig, hz), 1.0, 1e-6) << hz;
  }
  // The gain input is reached at the centre, at DC and at Nyquist.
  {
    BiquadRig rig(Filter::kPeaking, steadySine(f0), f0, 1.0, dB);
    EXPECT_NEAR(steadyGain(rig, f0), linear, 1e-6);
  }
  {
    BiquadRig rig(Filter::kLowShelf, constantSignal(1.0), f0, 1.0, dB);
    EXPECT_NEAR(rig.renderOutputs(24000).back(), linear, 1e-9);
  }
  {
    BiquadRig rig(Filter::kHighShelf, [](int64_t i) { return i % 2 ? -1.0 : 1.0; }, f0, 1.0, dB);
    EXPECT_NEAR(std::abs(rig.renderOutputs(24000).back()), linear, 1e-9);
  }
  // At 0 dB peaking and shelves pass the signal unchanged.
  for (int type : {Filter::kPeaking, Filter::kLowShelf, Filter::kHighShelf}) {
    // At 0 dB the numerator and denominator of these designs coincide and cancel. Comparing sample
    // by sample also catches a delay or phase shift, which a gain measurement would miss.
    BiquadRig rig(type, whiteNoiseAt, f0, 1.0, 0.0);
    const auto y = rig.renderOutputs(4096);
    for (size_t i = 0; i < y.size(); ++i)
      ASSERT_NEAR(y[i], whiteNoiseAt(int64_t(i)), 1e-12) << kBiquadTypeNames[type] << " " << i;
  }
}

TEST(BiquadFilter, UnconnectedControlsGiveALowPassAtAQuarterHertz) {
  // The empty control list leaves frequency, bandwidth and gain without cables. The port name ends
  // in 22050 because that is half of this rig's 44100 Hz rate.
  FilterRig<Filter> rig(44100, 64, whiteNoiseAt, {});
  EXPECT_EQ(rig.filter->getPorts(kSideInput)[1].name, "Frequency Input (Hz) [0, 22050.000000]");
  EXPECT_EQ(rig.filter->getPorts(kSideInput)[2].name, "Q/Bandwidth Input [0, 10]");
  EXPECT_EQ(rig.filter->getPorts(kSideInput)[3].name, "Gain Input (dB)");
  // One block has to run before the coefficients reflect the controls.
  rig.renderOutputs(64);
  const BiquadCoefficients want = designBiquad(Filter::kLowPass, 0.25, 1.0, 0.0, 1.0 / 44100.0);
  EXPECT_EQ(rig.filter->coefficients().b0, want.b0);
  EXPECT_EQ(rig.filter->coefficients().a1, want.a1);
  EXPECT_EQ(rig.filter->coefficients().a2, want.a2);
}

// Controls as the first sample of a block reads them, against the design they must give.
TEST(BiquadFilter, ControlValuesOfABlock) {
  const double nyquist = kSteadyRate / 2.0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Expected values follow these rules: frequency is held between 0.25 Hz and 0.99 of Nyquist, a
  // wired bandwidth is at least 0.001, and NaN lands on the lower limit. For example, 3.0 *
  // nyquist designs at 0.99 * nyquist.
  const struct {
    const char* label;
    int type;
    double f, bw, dB;          // first samples of the inputs
    // A missing cable is not the same as a wired zero: bandwidth 0.0 gives 0.001 when wired but
    // 1.0 when unwired.
    bool bwWired, dBWired;     // whether the inputs have cables
    double wantF, wantBw, wantDB;
  } cases[] = {
      {"negative frequency", Filter::kLowPass, -50.0, 1.0, 0.0, true, true, 0.25, 1.0, 0.0},
      {"zero frequency", Filter::kLowPass, 0.0, 1.0, 0.0, true, true, 0.25, 1.0, 0.0},
      {"NaN frequency", Filter::kLowPass, nan, 1.0, 0.0, true, true, 0.25, 1.0, 0.0},
      {"near Nyquist, wide", Filter::kBandPass, 0.998 * nyquist, 10.0, 0.0, true, true,
       0.99 * nyquist, 10.0, 0.0},
      {"above Nyquist", Filter::kHighPass, 3.0 * nyquist, 1.0, 0.0, true, true, 0.99 * nyquist,
       1.0, 0.0},
      {"zero bandwidth", Filter::kBandPass, 1000.0, 0.0, 0.0, true, true, 1000.0, 0.001, 0.0},
      {"negative bandwidth", Filter::kNotch, 1000.0, -3.0, 0.0, true, true, 1000.0, 0.001, 0.0},
      {"NaN bandwidth", Filter::kNotch, 1000.0, nan, 0.0, true, true, 1000.0, 0.001, 0.0},
      {"unwired bandwidth", Filter::kBandPass, 1000.0, 0.0, 0.0, false, true, 1000.0, 1.0, 0.0},
      {"unwired gain", Filter::kPeaking, 1000.0, 1.0, 0.0, true, false, 1000.0, 1.0, 0.0},
      {"wired gain", Filter::kLowShelf, 1000.0, 1.0, -12.0, true, true, 1000.0, 1.0, -12.0},
  };
  for (const auto& c : cases) {
    // A null entry stands for an input without a cable; the two flags below replace it with a
    // constant signal where the case asks for one.
    std::vector<SignalOf> controls = {constantSignal(c.f), nullptr, nullptr};
    if (c.bwWired) controls[1] = constantSignal(c.bw);
    if (c.dBWired) controls[2] = constantSignal(c.dB);
    FilterRig<Filter> rig(kSteadyRate, 64, whiteNoiseAt, controls);
    setReal(*rig.filter, 0, c.type);
    const auto y = rig.renderOutputs(4096);
    // The comparisons are exact, so the filter must reach its limits with the same rounding as the
    // table. A limit computed by a different expression could differ in the last bit and fail
    // here.
    const BiquadCoefficients want =
        designBiquad(c.type, c.wantF, c.wantBw, c.wantDB, 1.0 / kSteadyRate);
    const BiquadCoefficients& got = rig.filter->coefficients();
    EXPECT_EQ(got.b0, want.b0) << c.label;
    EXPECT_EQ(got.b1, want.b1) << c.label;
    EXPECT_EQ(got.b2, want.b2) << c.label;
    EXPECT_EQ(got.a1, want.a1) << c.label;
    EXPECT_EQ(got.a2, want.a2) << c.label;
    for (double v : y) ASSERT_TRUE(std::isfinite(v)) << c.label;
  }
}

TEST(BiquadFilter, OnlyTheFirstControlSampleOfABlockCounts) {
  // The frequency jumps at sample 10 of block 1; the design follows at block 2.
  FilterRig<Filter> rig(kSteadyRate, 64, whiteNoiseAt,
                        {[](int64_t i) { return i < 74 ? 500.0 : 5000.0; }});
  // Renders blocks 0 and 1. Block 1 covers samples 64 to 127 and the jump is at 64 + 10 = 74, so
  // its first sample still reads 500 Hz.
  rig.renderOutputs(128);
  EXPECT_EQ(rig.filter->coefficients().b0,
            designBiquad(0, 500.0, 1.0, 0.0, 1.0 / kSteadyRate).b0);
  // Block 2 starts at sample 128, the first block start that reads 5000 Hz.
  rig.renderOutputs(64);
  EXPECT_EQ(rig.filter->coefficients().b0,
            designBiquad(0, 5000.0, 1.0, 0.0, 1.0 / kSteadyRate).b0);
}

TEST(BiquadFilter, NonFiniteDesignKeepsThePreviousBlocksCoefficients) {
  const double inf = std::numeric_limits<double>::infinity();
  // A bandwidth of 1e6 is itself finite, but the design made from it is not, so checking the
  // inputs alone would not be enough. NaN bandwidth is absent because it is raised to 0.001 and
  // gives a usable design.
  const struct {
    const char* label;
    int type;
    double bw, dB;
  } cases[] = {{"huge bandwidth", Filter::kBandPass, 1e6, 0.0},
               {"infinite bandwidth", Filter::kLowPass, inf, 0.0},
               {"NaN gain", Filter::kPeaking, 1.0, std::numeric_limits<double>::quiet_NaN()},
               {"infinite gain", Filter::kHighShelf, 1.0, inf}};
  for (const auto& c : cases) {
    // Block 0 gets bandwidth 1.0 and gain 3.0, so there is a valid design to fall back on; the bad
    // value starts with block 1 at sample 64.
    FilterRig<Filter> rig(kSteadyRate, 64, whiteNoiseAt,
                          {constantSignal(2000.0), [&c](int64_t i) { return i < 64 ? 1.0 : c.bw; },
                           [&c](int64_t i) { return i < 64 ? 3.0 : c.dB; }});
    setReal(*rig.filter, 0, c.type);
    rig.renderOutputs(64);
    // Taken as a copy, so the blocks rendered next cannot alter the values compared.
    const BiquadCoefficients before = rig.filter->coefficients();
    const auto y = rig.renderOutputs(2048);
    EXPECT_EQ(rig.filter->coefficients().b0, before.b0) << c.label;
    EXPECT_EQ(rig.filter->coefficients().a2, before.a2) << c.label;
    // The filter feeds its outputs back, so a single NaN in the history would spread to later
    // samples; 32 blocks with the bad control must stay finite.
    for (double v : y) ASSERT_TRUE(std::isfinite(v)) << c.label;
  }
}

// Direct form I continued by hand from the last block's two inputs and outputs (DC input 1).
double continuedSample(const BiquadCoefficients& k, double y1, double y2) {
  // With the input constant at 1 the three feedforward terms reduce to b0 + b1 + b2; y1 is the
  // latest output and y2 the one before. Callers compare exactly, so reordering these sums could
  // change the rounding and break them.
  return k.b0 + k.b1 + k.b2 - k.a1 * y1 - k.a2 * y2;
}

TEST(BiquadFilter, TypeChangeStartAndStopClearTheHistoryAndTheFullRefreshKeepsIt) {
  auto settledRig = [] {
    auto rig = std::make_unique<BiquadRig>(Filter::kLowPass, constantSignal(1.0), 2000.0, 1.0, 0.0);
    // Fills the history with nonzero inputs and outputs, so that a cleared and a kept history give
    // different first samples.
    rig->renderOutputs(640);
    return rig;
  };
  {  // a new type through "Filter Type": the first sample sees no history
    auto rig = settledRig();
    setReal(*rig->filter, 0, Filter::kHighPass);
    const auto y = rig->renderOutputs(64);
    // With empty history only b0 times the input of 1 remains, so the first output equals b0
    // exactly. The later cases use the same sign of a cleared history.
    EXPECT_EQ(y[0], rig->filter->coefficients().b0);
  }
  {  // the full refresh after loading takes the type and keeps the history
    auto rig = settledRig();
    const auto last = rig->renderOutputs(64);
    // Stores the value and then announces it as a full refresh, instead of using setReal as above,
    // where the same kind of change clears the history.
    rig->filter->setParameterDouble(rig->filter->getParameter(0), Filter::kNotch);
    rig->filter->parameterChanged(kParamAll, rig->filter->getParameter(0));
    const auto y = rig->renderOutputs(64);
    EXPECT_EQ(rig->filter->type(), Filter::kNotch);
    // The new notch coefficients work on the low pass's last two outputs, which shows that the
    // design changed while the history stayed.
    EXPECT_EQ(y[0], continuedSample(rig->filter->coefficients(), last[63], last[62]));
    EXPECT_NE(y[0], rig->filter->coefficients().b0);
  }
  {  // the same type again changes nothing
    auto rig = settledRig();
    const auto last = rig->renderOutputs(64);
    setReal(*rig->filter, 0, Filter::kLowPass);
    const auto y = rig->renderOutputs(64);
    EXPECT_EQ(y[0], continuedSample(rig->filter->coefficients(), last[63], last[62]));
  }
  {  // stop and start
    auto rig = settledRig();
    // Both calls are made before rendering, so this case shows that the pair clears the history,
    // not which of the two does it.
    rig->filter->stop();
    rig->filter->start();
    const auto y = rig->renderOutputs(64);
    EXPECT_EQ(y[0], rig->filter->coefficients().b0);
  }
  {  // back to Processing from Bypass
    auto rig = settledRig();
    // Fades are turned off so that none can blend into the first sample, which is compared
    // exactly.
    rig->filter->setUseFades(false);
    rig->filter->setMode(kModeBypass, false);
    // Runs a block in Bypass, so the return to Processing follows real bypassed samples and not
    // just two mode calls in a row.
    rig->renderOutputs(64);
    rig->filter->setMode(kModeProcessing, false);
    const auto y = rig->renderOutputs(64);
    EXPECT_EQ(y[0], rig->filter->coefficients().b0);
  }
}

TEST(BiquadFilter, OneValueStepGivesTheBlockPathsSamples) {
  for (int type = 0; type < 8; ++type) {
    // The same controls, 1500 Hz, bandwidth 1.5 and 4 dB, serve the eight types; the callback
    // selects the type on the filter it is handed.
    expectOneValueMatchesBlocks<Filter>(kBiquadTypeNames[type], {1500.0, 1.5, 4.0},
                                        [type](Filter& f) { setReal(f, 0, type); });
  }
}

}  // namespace
}  // namespace korvane::testing

namespace korvane::filetest {
namespace {

TEST_F(ModuleRoundTrip, BiquadAndBasicFilterKindsReloadAsSaved) {
  // The kinds come from the bind function instead of a list written out here.
  roundTripAll(kindsBoundBy([] { return bindBiquadFilterKinds(); }));
}

}  // namespace
}  // namespace korvane::filetest
