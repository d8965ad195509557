// The FIR against sox's `fir` effect with the same taps, on the same white noise: sample for
// sample, once sox's removal of the taps' delay is allowed for.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "tests/modules/envelopes/fir_test_support.h"
#include "tests/modules/envelopes/sox_noise_peer.h"
#include "tests/support/expected_peer.h"

namespace korvane::filetest {
namespace {

// A tap as both the "Zeroes" text and sox read it (the same digits for both).
std::string firTapText(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15f", v);
  return text;
}

class FIRSoxTest : public FIRBoardTest {};

TEST_F(FIRSoxTest, TapsTypedAsZeroesFilterTheNoiseAsSoxsFirWithTheSameTaps) {
  if (!soxpeer::available()) SKIP_OR_FAIL_WITHOUT_PEER("sox");
  soxpeer::SoxNoise sox;
  const std::string failed = sox.make();
  ASSERT_TRUE(failed.empty()) << failed;
  const std::vector<double>& x = sox.samples();
  ASSERT_EQ(x.size(), 48000u);

  const struct {
    const char* what;
    int count;
  } cases[] = {{"a 31-tap windowed-sinc low pass at 4 kHz", 31}, {"a 64-tap one", 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Hann-windowed sinc, cut-off 4 kHz at 48 kHz.
    std::string zeroes, soxTaps;
    const double cut = 4000.0 / 48000.0, mid = (c.count - 1) / 2.0;
    for (int k = 0; k < c.count; ++k) {
      const double t = k - mid;
      const double sinc = t == 0 ? 2 * cut : std::sin(2 * std::numbers::pi * cut * t) / (std::numbers::pi * t);
      const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * k / (c.count - 1));
      const std::string tap = firTapText(sinc * window);
      zeroes += (k ? "," : "") + tap;
      soxTaps += " " + tap;
    }
    FIR& fir = makeFIR([&x](int64_t i) { return size_t(i) < x.size() ? x[size_t(i)] : 0.0; });
    typeZeroes(fir, zeroes);
    ASSERT_EQ(fir.taps().size(), size_t(c.count));
    source->position = 0;
    const std::vector<double> module = render(fir, x.size());

    std::string said;
    const std::vector<double> reference = sox.filtered("fir" + soxTaps, &said);
    ASSERT_EQ(reference.size(), x.size()) << said;
    // sox takes out the taps' delay of (count - 1) / 2 samples; the module keeps it and
    // reports it on its latency output.
    const size_t delay = size_t(c.count - 1) / 2;
    double worst = 0.0;
    for (size_t i = 0; i + delay < x.size(); ++i)
      worst = std::max(worst, std::abs(module[i + delay] - reference[i]));
    EXPECT_LE(worst, 1e-6);
  }
}

}  // namespace
}  // namespace korvane::filetest
