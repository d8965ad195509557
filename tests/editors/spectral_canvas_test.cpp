// The arithmetic of the spectral curve canvas and the spectrum text: the bin of each axis
// position and the axis ticks at every FFT size the preferences offer, "Inverse" twice, the
// pieces of a dropped spectrum text, and a drop onto a Spectral Graph that holds fewer bins than
// the text has values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "editors/spectral_canvas.h"
#include "model/dsp_info.h"
#include "model/zimble_context.h"
#include "modules/spectral/spectral_graph.h"

namespace {

using korvane::spectralAxisFrequencies;
using korvane::spectralPositionToBin;

constexpr int kFFTSizes[] = {32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384};

TEST(SpectralAxis, EveryPositionShowsABinInsideTheCurveAtEveryOfferedFFTSize) {
  for (int fft : kFFTSizes) {
    SCOPED_TRACE(fft);
    const int bins = fft / 2;
    const double nyquist = 22050.0;
    EXPECT_EQ(spectralPositionToBin(0, bins, nyquist), 0);
    EXPECT_EQ(spectralPositionToBin(1, bins, nyquist), 0);
    int previous = 0;
    for (int p = 0; p < bins; ++p) {
      const int b = spectralPositionToBin(p, bins, nyquist);
      ASSERT_GE(b, 0) << p;
      ASSERT_LT(b, bins) << p;
      ASSERT_GE(b, previous) << p;  // the axis only rises
      previous = b;
    }
    if (bins <= 64) {
      // One position per bin.
      for (int p = 2; p < bins; ++p) EXPECT_EQ(spectralPositionToBin(p, bins, nyquist), p);
    } else {
      // The log axis: position 64 (the first segment boundary) shows 2 bin widths, the right
      // end reaches the top bins.
      EXPECT_EQ(spectralPositionToBin(64, bins, nyquist), 2);
      EXPECT_GE(spectralPositionToBin(bins - 1, bins, nyquist), bins * 9 / 10);
    }
  }
}

TEST(SpectralAxis, TicksPerSegmentWithOnlyTheZeroOrTheNyquistForSmallSizes) {
  struct Case {
    int bins;
    size_t ticks;
  };
  for (const Case& c : {Case{16, 0}, Case{32, 0}, Case{63, 0}, Case{64, 1}, Case{128, 2},
                        Case{512, 8}, Case{8192, 128}}) {
    SCOPED_TRACE(c.bins);
    const std::vector<double> ticks = spectralAxisFrequencies(c.bins, 22050.0);
    ASSERT_EQ(ticks.size(), c.ticks);
    if (ticks.empty()) continue;
    EXPECT_NEAR(ticks.back(), 22050.0, 1e-6);
    for (double f : ticks) EXPECT_TRUE(std::isfinite(f));
    if (ticks.size() > 1) { EXPECT_NEAR(ticks.front(), 2 * 22050.0 / c.bins, 1e-9); }
  }
}

TEST(SpectralInverse, TwiceRestoresValuesAboveTheFloorAndSendsTheFloorToTheTop) {
  for (double v : {1.0, 0.5, 0.1, 0.001}) {
    SCOPED_TRACE(v);
    const double once = korvane::inverseDecibelValue(v);
    EXPECT_LE(once, 1.0);
    EXPECT_NEAR(20 * std::log10(once), -100.0 - 20 * std::log10(v), 1e-9);
    EXPECT_NEAR(korvane::inverseDecibelValue(once), v, v * 1e-9);
  }
  // At or below -100 dB: 0 dB after one inversion, -100 dB after the second.
  EXPECT_DOUBLE_EQ(korvane::inverseDecibelValue(0.0), 1.0);
  EXPECT_DOUBLE_EQ(korvane::inverseDecibelValue(1e-7), 1.0);
  EXPECT_NEAR(korvane::inverseDecibelValue(1.0), 1e-5, 1e-15);
  EXPECT_DOUBLE_EQ(korvane::inverseLinearValue(1000.0, 5000.0), 4000.0);
  EXPECT_DOUBLE_EQ(korvane::inverseLinearValue(6000.0, 5000.0), 0.0);
}

TEST(SpectrumText, EveryPieceEndingInASemicolonIsOneValue) {
  struct Case {
    const char* text;
    std::vector<double> values;
    size_t bad;
  };
  const Case cases[] = {
      {"0.5;0.25;", {0.5, 0.25}, 0},
      {"0.5;0.25", {0.5}, 0},  // the tail after the last ";" is ignored
      {";;1;", {0, 0, 1}, 2},
      {"1,5;", {1.5}, 0},  // decimal comma
      {"1;x;3", {1, 0}, 1},
      {"12abc;", {12}, 1},  // the leading number of a damaged piece
      {"no separator", {}, 0},
      {"", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    size_t bad = 99;
    EXPECT_EQ(korvane::parseSpectrumText(c.text, &bad), c.values);
    EXPECT_EQ(bad, c.bad);
  }
}

// A Spectral Graph at a given FFT size, outside any board.
struct SmallGraph {
  explicit SmallGraph(int fft) : dsp(44100, 32, fft, 2, 0, false) {
    EXPECT_TRUE(module.init(&context, &dsp));
  }
  korvane::DSPInfo dsp;
  korvane::NullZimbleContext context;
  korvane::SpectralGraph module;
};

TEST(SpectrumTextDrop, ValuesBeyondTheBinsAreIgnoredWithOneErrorLine) {
  SmallGraph g(64);  // 32 bins
  ASSERT_EQ(g.module.binCount(), 32);
  std::string text;
  for (int j = 0; j < 40; ++j) text += "0.5;";
  testing::internal::CaptureStdout();
  EXPECT_TRUE(korvane::applySpectrumText(&g.module, text));
  const std::string log = testing::internal::GetCapturedStdout();
  for (int j = 0; j < 32; ++j) {
    EXPECT_FLOAT_EQ(g.module.binValue(j), 0.5f) << j;
    float p = 0;
    g.module.getParameter(j)->getValue(p);
    EXPECT_FLOAT_EQ(p, 0.5f) << j;
  }
  size_t lines = 0;
  for (size_t at = log.find("E:"); at != std::string::npos; at = log.find("E:", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << log;
  EXPECT_NE(log.find("GraphCanvas::OnDropText"), std::string::npos) << log;
}

TEST(SpectrumTextDrop, DamagedPiecesAreLoggedAndAppliedAndNoSeparatorChangesNothing) {
  SmallGraph g(512);
  for (int j = 0; j < 4; ++j) g.module.setBinValue(j, 0.75f);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(korvane::applySpectrumText(&g.module, "1;x;3"));
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_FLOAT_EQ(g.module.binValue(0), 1.0f);
  EXPECT_FLOAT_EQ(g.module.binValue(1), 0.0f);
  EXPECT_FLOAT_EQ(g.module.binValue(2), 0.75f);  // "3" has no ";"
  EXPECT_NE(log.find("GraphCanvas::OnDropText"), std::string::npos) << log;
  EXPECT_FALSE(korvane::applySpectrumText(&g.module, "0.25"));
  EXPECT_FLOAT_EQ(g.module.binValue(0), 1.0f);
}

TEST(SpectrumTextDrop, TheTextOfACurveReadsBackBinForBin) {
  SmallGraph g(128);
  for (int j = 0; j < 64; ++j) g.module.setBinValue(j, j % 3 == 0 ? 0.0f : 1.0f / float(j + 1));
  const std::string text = korvane::spectrumTextOf(&g.module, 64);
  EXPECT_EQ(text.substr(0, 4), "0.0;");  // a whole value with one decimal
  const std::vector<double> values = korvane::parseSpectrumText(text);
  ASSERT_EQ(values.size(), 64u);
  for (int j = 0; j < 64; ++j) EXPECT_NEAR(values[size_t(j)], g.module.binValue(j), 1e-6) << j;
}

}  // namespace
