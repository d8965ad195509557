// The biquad and basic filters against sox, a filter implementation this project did not write:
// the same white noise (made by sox, 48 kHz float) through the module and through sox's own
// filter effects, sample for sample. Responses sox has no effect for go through its `biquad`
// effect with the coefficients of the first-order designs.

#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "modules/envelopes/basic_filter.h"
#include "modules/envelopes/biquad_filter.h"
#include "tests/modules/envelopes/first_second_order_test_support.h"
#include "tests/modules/envelopes/sox_noise_peer.h"
#include "tests/support/expected_peer.h"

namespace korvane::testing {
namespace {

class FilterSoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!soxpeer::available()) SKIP_OR_FAIL_WITHOUT_PEER("sox");
    const std::string failed = sox_.make();
    ASSERT_TRUE(failed.empty()) << failed;
    ASSERT_EQ(sox_.samples().size(), 48000u);
  }

  // The noise through sox's effect chain `effect`, as 64-bit samples.
  std::vector<double> soxFiltered(const std::string& effect) {
    std::string said;
    std::vector<double> out = sox_.filtered(effect, &said);
    EXPECT_EQ(said.find("clipped"), std::string::npos) << effect << ": " << said;
    return out;
  }

  // The noise through a module set up by `setUp`, its controls held constant.
  template <class T>
  std::vector<double> moduleFiltered(int type, std::vector<double> controls) {
    std::vector<SignalOf> sources;
    for (double c : controls) sources.push_back(constantSignal(c));
    const std::vector<double>& x = sox_.samples();
    FilterRig<T> rig(kSteadyRate, 64, [&x](int64_t i) { return size_t(i) < x.size() ? x[size_t(i)] : 0.0; },
                     sources);
    setReal(*rig.filter, 0, type);
    return rig.renderOutputs(x.size());
  }

  void expectSame(const std::vector<double>& module, const std::vector<double>& sox,
                  const std::string& label) {
    ASSERT_EQ(module.size(), sox.size()) << label;
    double worst = 0.0;
    for (size_t i = 0; i < sox.size(); ++i) worst = std::max(worst, std::abs(module[i] - sox[i]));
    EXPECT_LE(worst, 1e-6) << label;
  }

  soxpeer::SoxNoise sox_;
};

TEST_F(FilterSoxTest, EveryBiquadTypeMatchesSoxsFilterOfTheSameDesign) {
  const struct {
    int type;
    double f, bw, dB;
    std::string effect;
  } cases[] = {
      {Filter::kLowPass, 1000, 1.5, 0, "lowpass 1000 1.5o"},
      {Filter::kHighPass, 2500, 1, 0, "highpass 2500 1o"},
      {Filter::kBandPass, 1200, 2, 0, "bandpass 1200 2o"},
      {Filter::kNotch, 800, 1, 0, "bandreject 800 1o"},
      {Filter::kAllpass, 3000, 1, 0, "allpass 3000 1o"},
      {Filter::kPeaking, 2000, 1, -6, "equalizer 2000 1o -6"},
      {Filter::kLowShelf, 300, 1, 4, "bass 4 300 1s"},
      {Filter::kHighShelf, 5000, 1, 4, "treble 4 5000 1s"},
  };
  for (const auto& c : cases)
    expectSame(moduleFiltered<Filter>(c.type, {c.f, c.bw, c.dB}), soxFiltered(c.effect), c.effect);
}

TEST_F(FilterSoxTest, EveryBasicFilterTypeMatchesSox) {
  const double fs = kSteadyRate, pi = std::numbers::pi;
  expectSame(moduleFiltered<BasicFilter>(BasicFilter::kOnePoleLP, {2000}),
             soxFiltered("lowpass -1 2000"), "one-pole LP");
  // The rest as sox's plain biquad with each design's coefficients (b0 b1 b2 a0 a1 a2).
  auto biquad = [](double b0, double b1, double a1) {
    return "biquad " + soxpeer::number(b0) + " " + soxpeer::number(b1) + " 0 1 " + soxpeer::number(a1) + " 0";
  };
  const double c = std::exp(-2 * pi * 3000 / fs);  // one-pole HP: x - lowpass
  expectSame(moduleFiltered<BasicFilter>(BasicFilter::kOnePoleHP, {3000}), soxFiltered(biquad(c, -c, -c)),
             "one-pole HP");
  {
    const double t = 1 + 2 * std::cos(2 * pi * 4000 / fs), z = t - std::sqrt(t * t - 1), g = 1 / (1 + z);
    expectSame(moduleFiltered<BasicFilter>(BasicFilter::kOneZeroHP, {4000}),
               soxFiltered(biquad(g, -g * z, 0)), "one-zero HP");
  }
  {
    const double t = 1 - 2 * std::cos(2 * pi * 16000 / fs), z = t - std::sqrt(t * t - 1), g = 1 / (1 + z);
    expectSame(moduleFiltered<BasicFilter>(BasicFilter::kOneZeroLP, {16000}),
               soxFiltered(biquad(g, g * z, 0)), "one-zero LP");
  }
  {
    const double t = std::tan(pi * 1500 / fs), k = (1 - t) / (1 + t);
    expectSame(moduleFiltered<BasicFilter>(BasicFilter::kBilinearHP, {1500}),
               soxFiltered(biquad(0.5 * (1 + k), -0.5 * (1 + k), -k)), "bilinear HP");
    expectSame(moduleFiltered<BasicFilter>(BasicFilter::kBilinearLP, {1500}),
               soxFiltered(biquad(0.5 * (1 - k), 0.5 * (1 - k), -k)), "bilinear LP");
  }
}

}  // namespace
}  // namespace korvane::testing
