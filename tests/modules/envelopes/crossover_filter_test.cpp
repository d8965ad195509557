// Crossover Filter: both types power complementary, the fifth-order low band
// against the Butterworth design, and the frequency input's limits.

#include "modules/envelopes/delay_filters.h"

#include <algorithm>
#include <limits>

#include "tests/modules/envelopes/delay_resonant_test_support.h"

namespace korvane::testing {
namespace {

// Checks a filter that splits one input into a low and a high band, with type 0 as the first-order
// split and type 1 as the fifth-order one. Most response tests go through crossoverRender, which
// returns both bands of a single run at 48000 Hz in blocks of 64, and compare them with the input,
// with a formula or with a second run. Tests that change the frequency or stop the filter midway
// keep their own rig, because its signal position and filter state must carry over between
// renders.
struct CrossoverBands {
  std::vector<double> lp, hp;
};

CrossoverBands crossoverRender(int type, SignalOf input, SignalOf frequency, size_t count) {
  FilterRig<CrossoverFilter> rig(48000, 64, std::move(input), {std::move(frequency)});
  setReal(*rig.filter, 0, type);
  CrossoverBands bands;
  // The low band is the return value and the high band is filled through the pointer, so both come
  // from the same samples and can be added or compared index by index.
  bands.lp = rig.renderOutputs(count, &bands.hp);
  return bands;
}

// |H|^2 of the fifth-order Butterworth low pass of the bilinear design.
double butterworthPower(double hz, double fc, double fs) {
  // The bilinear transform bends the frequency axis by a tangent, so the ratio is taken between
  // tangents rather than between the frequencies themselves.
  const double ratio = std::tan(M_PI * hz / fs) / std::tan(M_PI * fc / fs);
  // The exponent is twice the order, 2 * 5 = 10. At hz equal to fc the ratio is 1 and the power is
  // 1/2.
  return 1.0 / (1.0 + std::pow(ratio, 10.0));
}

TEST(CrossoverFilterKinds, PortsAndChoices) {
  FilterRig<CrossoverFilter> rig(48000, 64, whiteNoiseAt, {});
  EXPECT_EQ(rig.filter->getPorts(kSideInput)[0].name, "Sample Input");
  EXPECT_EQ(rig.filter->getPorts(kSideInput)[1].name,
            "Crossover Frequency Input (Hz) [0, 24000.000000]");
  EXPECT_EQ(rig.filter->getPorts(kSideOutput)[0].name, "LP Output");
  EXPECT_EQ(rig.filter->getPorts(kSideOutput)[1].name, "HP Output");
  // Choice 1 is the fifth-order type, matching the type numbers passed as parameter 0 in the tests
  // below.
  EXPECT_EQ(rig.filter->getParameter(0)->getChoices()[1], "5th Order");
  EXPECT_TRUE(rig.filter->hasFlags(kFlagCombined));
}

TEST(CrossoverFilterResponse, FirstOrderBandsAddUpToTheInput) {
  // Also with a frequency that moves every sample (the coefficient follows every 8).
  for (double fc : {50.0, 1000.0, 12000.0, 23000.0}) {
    // The frequency swings by half either way, so 23000 Hz climbs to 34500 Hz, beyond Nyquist. The
    // sum must hold whatever the coefficient is at that moment.
    const auto b = crossoverRender(
        0, whiteNoiseAt, [fc](int64_t i) { return fc * (1.0 + 0.5 * std::sin(0.01 * i)); }, 2048);
    // Exact but for the rounding of the two sums y + u and u - y.
    for (size_t n = 0; n < b.lp.size(); ++n) {
      // The tolerance scales with the larger band, not with the sum, because two large bands of
      // opposite sign can cancel to a small input. The 1e-300 term keeps it above zero when both
      // bands are zero.
      const double ulp = std::numeric_limits<double>::epsilon() *
                         std::max({std::abs(b.lp[n]), std::abs(b.hp[n]), 1e-300});
      ASSERT_NEAR(b.lp[n] + b.hp[n], whiteNoiseAt(int64_t(n)), 2.0 * ulp) << fc << " " << n;
    }
  }
}

TEST(CrossoverFilterResponse, BandsArePowerComplementary) {
  const double fs = 48000;
  for (int type : {0, 1}) {
    for (double fc : {200.0, 1000.0, 5000.0, 15000.0}) {
      const auto b = crossoverRender(type, unitImpulse, constantSignal(fc), 65536);
      for (int k = 0; k < 20; ++k) {
        // The probes run from 10 Hz to 10 + 19 * 1190 = 22620 Hz, staying below the 24000 Hz
        // Nyquist limit.
        const double hz = 10.0 + k * 1190.0;
        // std::norm is the squared magnitude, so this adds powers, not amplitudes; at the
        // crossover each band contributes one half.
        const double power =
            std::norm(responseAt(b.lp, hz, fs)) + std::norm(responseAt(b.hp, hz, fs));
        EXPECT_NEAR(power, 1.0, 1e-9) << "type " << type << " fc " << fc << " at " << hz;
      }
    }
  }
}

TEST(CrossoverFilterResponse, FifthOrderLowBandIsTheButterworthDesign) {
  const double fs = 48000;
  for (double fc : {300.0, 1000.0, 4000.0, 12000.0}) {
    const auto b = crossoverRender(1, unitImpulse, constantSignal(fc), 65536);
    for (int k = 0; k < 20; ++k) {
      // Spans fc * 2^-3.5 to fc * 2^3.15. With fc at 4000 Hz the top probe is about 35500 Hz, past
      // Nyquist; the comparison still holds because the sampled response and the tangent both
      // repeat every 48000 Hz.
      const double hz = fc * std::pow(2.0, (k - 10) * 0.35);
      const double gain = std::abs(responseAt(b.lp, hz, fs));
      EXPECT_NEAR(gain, std::sqrt(butterworthPower(hz, fc, fs)), 1e-6) << fc << " at " << hz;
    }
    // Half power is 10 * log10(0.5) = -3.0103 dB, and both bands must meet there.
    EXPECT_NEAR(decibels(std::abs(responseAt(b.lp, fc, fs))), -3.0103, 1e-3) << fc;
    EXPECT_NEAR(decibels(std::abs(responseAt(b.hp, fc, fs))), -3.0103, 1e-3) << fc;
  }
}

TEST(CrossoverFilterResponse, FirstOrderAtQuarterRateAveragesNeighbours) {
  const auto b = crossoverRender(0, whiteNoiseAt, constantSignal(12000.0), 256);
  // At a quarter of the rate the coefficient vanishes, and the filter reduces to half the sum and
  // half the difference of adjacent samples. Inputs 0.2 then 0.6 give 0.4 low and 0.2 high.
  EXPECT_EQ(CrossoverFilter::firstOrderCoefficient(12000.0, 48000.0), 0.0);
  // Starts at 1 because sample 0 has no earlier input to average with.
  for (size_t n = 1; n < b.lp.size(); ++n) {
    const double x0 = whiteNoiseAt(int64_t(n)), x1 = whiteNoiseAt(int64_t(n) - 1);
    EXPECT_NEAR(b.lp[n], 0.5 * (x0 + x1), 1e-15) << n;
    EXPECT_NEAR(b.hp[n], 0.5 * (x0 - x1), 1e-15) << n;
  }
}

// Frequency input of exactly 0 designs for 0.25 Hz, from the start and after a stop;
// not-a-number reads as 0 and frequencies above 0.99 x Nyquist as that limit.
TEST(CrossoverFilterResponse, FrequencyInputLimits) {
  const double nan = std::nan("");
  const double top = 0.99 * 24000.0;
  struct Case {
    int type;
    double frequency;
    double equivalent;
  };
  // Only type 1 has the 0.25 Hz floor: -40 Hz designs as 0.25 there but as 0 for type 0. The upper
  // limit of 23760 Hz applies to both.
  const Case cases[] = {{1, 0.0, 0.25},   {1, nan, 0.25},     {1, 0.1, 0.25},  {1, -40.0, 0.25},
                        {0, nan, 0.0},    {0, -40.0, 0.0},    {1, 1e9, top},   {0, 1e9, top},
                        {1, 24000.0, top}, {0, std::numeric_limits<double>::infinity(), top}};
  for (const Case& c : cases) {
    const auto a = crossoverRender(c.type, whiteNoiseAt, constantSignal(c.frequency), 4096);
    const auto e = crossoverRender(c.type, whiteNoiseAt, constantSignal(c.equivalent), 4096);
    for (size_t n = 0; n < a.lp.size(); ++n) {
      ASSERT_EQ(a.lp[n], e.lp[n]) << c.type << " " << c.frequency << " " << n;
      ASSERT_EQ(a.hp[n], e.hp[n]) << c.type << " " << c.frequency << " " << n;
      // Two equal infinities would pass the comparisons above, so finiteness is checked
      // separately.
      ASSERT_TRUE(std::isfinite(a.lp[n]));
    }
  }
  // After a stop, back at 0 Hz: the 0.25 Hz design again, from cleared state.
  double frequency = 3000.0;
  // The signal captures the variable by reference, so assigning frequency later changes what the
  // next block reads.
  FilterRig<CrossoverFilter> rig(48000, 64, whiteNoiseAt,
                                 {[&](int64_t) { return frequency; }});
  setReal(*rig.filter, 0, 1);
  rig.renderOutputs(1024);
  rig.filter->stop();
  frequency = 0.0;
  std::vector<double> hp;
  const auto lp = rig.renderOutputs(1024, &hp);
  // The first rig has already consumed 1024 noise samples, and stopping does not rewind its
  // signal. Shifting the noise by 1024 gives the fresh rig the same input from its first sample.
  FilterRig<CrossoverFilter> fresh(48000, 64, [](int64_t i) { return whiteNoiseAt(i + 1024); },
                                   {constantSignal(0.25)});
  setReal(*fresh.filter, 0, 1);
  std::vector<double> hpFresh;
  const auto lpFresh = fresh.renderOutputs(1024, &hpFresh);
  for (size_t n = 0; n < lp.size(); ++n) {
    ASSERT_EQ(lp[n], lpFresh[n]) << n;
    ASSERT_EQ(hp[n], hpFresh[n]) << n;
  }
}

TEST(CrossoverFilterResponse, FifthOrderClearsOnlyWhenTheFrequencyChanges) {
  double frequency = 1000.0;
  FilterRig<CrossoverFilter> rig(48000, 64, [](int64_t) { return 1.0; },
                                 {[&](int64_t) { return frequency; }});
  setReal(*rig.filter, 0, 1);
  auto lp = rig.renderOutputs(4096);
  // Clearing in every block would keep restarting the step and hold the output short of 1.
  EXPECT_NEAR(lp.back(), 1.0, 1e-9);  // settled at DC: a constant input never clears again
  frequency = 2000.0;
  lp = rig.renderOutputs(64);
  // Without the clear this sample would stay near the settled 1.0, since the input has not
  // changed.
  EXPECT_LT(lp[0], 0.01);  // cleared: the step starts over
}

TEST(CrossoverFilterOneValue, OneValueStepEqualsBlockPath) {
  // The 0.0 Hz entry takes type 1 through its 0.25 Hz floor in the one-value path as well.
  for (int type : {0, 1})
    for (double fc : {0.0, 700.0, 9000.0})
      expectOneValueMatchesBlocks<CrossoverFilter>(
          "type " + std::to_string(type) + " fc " + std::to_string(fc), {fc},
          [type](CrossoverFilter& m) { setReal(m, 0, type); });
}

}  // namespace
}  // namespace korvane::testing
