// The drawn-curve spectral modules: the stored curve and its remapping, the hidden bin
// parameters, the panels' queries, Bin Delay, Spectral Graph, the Analyzer and the Magnitude EQ.

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "media/media_pool.h"
#include "media/pvoc_file.h"
#include "modules/audio/fft_modules.h"
#include "modules/spectral/spectral_bin_delay.h"
#include "modules/spectral/spectral_graph.h"
#include "modules/spectral/spectral_graph_analyzer.h"
#include "spectral_curves_support.h"
#include "tests/media/support/media_test_support.h"
#include "tests/modules/bind_test_support.h"

namespace korvane::testing {
namespace {

constexpr char kEQ[] = "com.korvane.SpectralGraphEditor";
constexpr char kBinDelay[] = "com.korvane.SpectralBinDelay2";
constexpr char kOldBinDelay[] = "com.korvane.SpectralBinDelay";
constexpr char kGraph[] = "com.korvane.SpectralGraph";

std::vector<float> remapped(const std::vector<float>& stored, int rate, int size, int nowRate,
                            int nowSize, float initial = 0.0f) {
  StoredCurve curve{stored, rate, size};
  std::vector<float> out(size_t(nowSize / 2), initial);
  std::vector<uint8_t> touched(out.size(), 0);
  remapStoredCurve(curve, nowRate, nowSize, out.data(), touched.data(), int32_t(out.size()));
  return out;
}

TEST(DrawnCurveRemap, SixCasesAcrossRatesAndSizes) {
  struct Case {
    const char* what;
    std::vector<float> stored;
    int rate, size, nowRate, nowSize;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"same rate and size", {1, 3, 5, 7}, 44100, 8, 44100, 8, {1, 3, 5, 7}},
      {"fewer bins: means", {1, 3, 5, 7}, 44100, 8, 44100, 4, {2, 6}},
      {"more bins: last held flat", {1, 3}, 44100, 4, 44100, 8, {1, 2, 3, 3}},
      // Saved bins 0 .. 3 of 2756.25 Hz pairwise: means 1378 and 6891 Hz both land on bin 0,
      // the later one wins; bin 1 keeps its value.
      {"other rate, fewer bins", {1, 3, 5, 7}, 22050, 8, 44100, 4, {6, 9}},
      // Saved bin 0 (0 .. 22050 Hz) spans all four bins of 5512.5 Hz, interpolated to bin 1.
      {"other rate, more bins", {0, 4}, 88200, 4, 44100, 8, {0, 1, 2, 3}},
      {"missing values count as 0", {5}, 44100, 8, 44100, 8, {5, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(remapped(c.stored, c.rate, c.size, c.nowRate, c.nowSize, 9.0f), c.expected)
        << c.what;
  }
}

// Stored bin i lands on bin 2i, the odd bins between are interpolated, stored bins from 128 on
// are dropped.
TEST(DrawnCurveRemap, DoubleRateAtTheSameFFTSizeSpreadsOverEveryOtherBin) {
  std::vector<float> stored(256);
  for (size_t i = 0; i < stored.size(); ++i) stored[i] = float(i * i);
  const std::vector<float> now = remapped(stored, 88200, 512, 44100, 512, -1.0f);
  for (size_t i = 0; i < 128; ++i) {
    ASSERT_EQ(now[2 * i], stored[i]) << i;
    if (i + 1 < 128) {
      ASSERT_FLOAT_EQ(now[2 * i + 1], (stored[i] + stored[i + 1]) / 2) << i;
    }
  }
  EXPECT_EQ(now[255], -1.0f);  // nothing lands beyond bin 254
}

// A module at 44100 Hz, FFT 512, remapping attribute texts on load.
class BrokenAttributes : public ::testing::Test {
 protected:
  CurveBoard board{kEQ, 44100, 256, 512, 2};
};

TEST_F(BrokenAttributes, AreBoundedAndLogged) {
  struct Case {
    const char* values;
    const char* rate;  // null: absent
    const char* size;
    std::vector<float> first;  // bins 0 .. 3 after the load
    const char* logged;        // null: no error line
  };
  const Case cases[] = {
      // First: the module has no rate or size attribute yet.
      {"0.25,0.5,0.75,1.0,", nullptr, nullptr, {0.25f, 0.5f, 0.75f, 1}, nullptr},
      {"0.25,0.5,0.75,1.0,", "44100", "512", {0.25f, 0.5f, 0.75f, 1}, nullptr},
      {"0.25,0.5,", "44100", "512", {0.25f, 0.5f, 0, 0}, nullptr},
      {"0.25,x,,1.0,", "44100", "512", {0.25f, 0, 0, 1}, "SpectralUsingGraph::internalLoad1"},
      {"0.25,0.5k,", "44100", "512", {0.25f, 0.5f, 0, 0}, "SpectralUsingGraph::internalLoad1"},
      {"0.25,0.5,0.75,1.0,", "fast", "512", {0.25f, 0.5f, 0.75f, 1},
       "SpectralUsingGraph::internalLoad2"},
      {"0.25,0.5,0.75,1.0,", "0", "512", {0.25f, 0.5f, 0.75f, 1}, nullptr},
      {"0.25,0.5,0.75,1.0,", "-44100", "512", {0.25f, 0.5f, 0.75f, 1}, nullptr},
      {"0.25,0.5,0.75,1.0,", "44100", "0", {0.25f, 0.5f, 0.75f, 1}, nullptr},
      {"0.25,0.5,0.75,1.0,", "44100", "-512", {0.25f, 0.5f, 0.75f, 1}, nullptr},
      {"0.25,0.5,0.75,1.0,", "44100", "384", {0.25f, 0.5f, 0.75f, 1}, nullptr},
      {"0.25,0.5,0.75,1.0,", "44100", "lots", {0.25f, 0.5f, 0.75f, 1}, nullptr},
      {"0.25,0.5,0.75,1.0,", "44100", "99999999999", {0.25f, 0.5f, 0.75f, 1}, nullptr},
      {"0.25,0.5,0.75,1.0,", "44100", "1", {0, 0, 0, 0}, nullptr},  // no saved bins
      {"", "44100", "512", {0, 0, 0, 0}, "SpectralUsingGraph::internalLoad1"},
  };
  SpectralUsingGraph& m = *board.module;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.values) + " / " + (c.rate ? c.rate : "-") + " / " +
                 (c.size ? c.size : "-"));
    for (int i = 0; i < 256; ++i) m.setBinValue(i, 0.0f);
    m.setAttribute("valuesForBin", c.values);
    if (c.rate != nullptr) m.setAttribute("SampleRate", c.rate);
    if (c.size != nullptr) m.setAttribute("FFTSize", c.size);
    media_test::LogCapture log;
    m.postLoad();
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(m.binValue(i), c.first[size_t(i)]) << i;
    if (c.logged != nullptr) {
      EXPECT_TRUE(log.contains(c.logged));
    } else {
      EXPECT_FALSE(log.contains("E:")) << log.text();
    }
  }
}

TEST_F(BrokenAttributes, NoValueListRemapsNothingButCopiesTheParameters) {
  SpectralUsingGraph& m = *board.module;
  m.setAttribute("SampleRate", "fast");
  m.getParameter(3)->setValue(0.75);
  media_test::LogCapture log;
  m.postLoad();
  EXPECT_FLOAT_EQ(m.binValue(3), 0.75f);
  EXPECT_FALSE(log.contains("internalLoad2"));
}

// Values stored with the number texts of files, each followed by a comma.
TEST(DrawnCurveState, SavedAsAttributesOfTheSettingsInUse) {
  CurveBoard board(kBinDelay, 44100, 256, 512, 2);
  SpectralUsingGraph& m = *board.module;
  m.setBinValue(1, 0.1234567f);
  m.setBinValue(2, 3.0f);
  m.setBinValue(3, 1e-7f);
  m.preSave();
  EXPECT_EQ(m.getAttribute("SampleRate"), "44100");
  EXPECT_EQ(m.getAttribute("FFTSize"), "512");
  const std::string& text = m.getAttribute("valuesForBin");
  EXPECT_EQ(text.substr(0, 47), "0.0,0.123457,3.0,1.0000000116860974e-07,0.0,0.0");
  EXPECT_EQ(std::count(text.begin(), text.end(), ','), 256);
  EXPECT_EQ(text.back(), ',');
  m.postLoad();
  EXPECT_EQ(m.binValue(1), 0.123457f);  // comes back as stored
  // An Analyzer with two curves stores both; only the first comes back.
  CurveBoard two("com.korvane.SpectralGraphAnalyzer_2", 44100, 256, 512, 2);
  two.module->preSave();
  const std::string& both = two.module->getAttribute("valuesForBin");
  EXPECT_EQ(std::count(both.begin(), both.end(), ','), 512);
}

TEST(DrawnCurveParameters, HiddenBlockNamedForTheBinsInUse) {
  CurveBoard board(kEQ, 44100, 256, 512, 2);
  SpectralUsingGraph& m = *board.module;
  Parameter* first = m.getParameter(1);
  EXPECT_EQ(first->getName(), "Mag for  86.1328 Hz");
  EXPECT_TRUE(first->isExposed());
  std::string disabled;
  first->getAttribute("isDisabled", disabled);
  EXPECT_EQ(disabled, "0");
  Parameter* unused = m.getParameter(8191);
  ASSERT_NE(unused, nullptr);
  EXPECT_EQ(unused->getName(), "unused");
  EXPECT_FALSE(unused->isExposed());
  unused->getAttribute("isDisabled", disabled);
  EXPECT_EQ(disabled, "1");
  EXPECT_EQ(m.getParameter(8192), nullptr);
  for (int id : {0, 255, 8191}) EXPECT_FALSE(m.getParameter(id)->isSaveable()) << id;
  // The Analyzer names the parameters the base reads: bin j of channel c is c x bins + j.
  CurveBoard two("com.korvane.SpectralGraphAnalyzer_2", 44100, 256, 512, 2);
  EXPECT_EQ(two.module->getParameter(256 + 1)->getName(), "Mag for  86.1328 Hz");
  EXPECT_EQ(two.module->getParameter(8192 + 1)->getName(), "unused");
  two.module->getParameter(256 + 7)->setValue(0.5);
  two.module->parameterChanged(256 + 7, two.module->getParameter(256 + 7));
  EXPECT_EQ(two.module->binValue(256 + 7), 0.5f);
}

TEST(DrawnCurveQueries, BoundsAndClamps) {
  std::unique_ptr<Zimble> fresh = makeKind(kEQ);
  auto& before = dynamic_cast<SpectralUsingGraph&>(*fresh);
  EXPECT_EQ(before.binFrequency(1), 0.0f);
  EXPECT_EQ(before.binValue(0), 0.0f);
  // A bin parameter fired before the bins exist changes nothing.
  before.parameterChanged(5, before.getParameter(5));
  before.setBinValue(5, 0.5f);

  CurveBoard board(kEQ, 44100, 256, 512, 2);
  SpectralUsingGraph& m = *board.module;
  EXPECT_EQ(m.numCurves(), 2);
  EXPECT_FLOAT_EQ(m.binFrequency(10), 861.328125f);
  EXPECT_EQ(m.binFrequency(256), 0.0f);
  EXPECT_EQ(m.binValue(-1), 0.0f);
  EXPECT_EQ(m.binValue(2 * 256), 0.0f);
  m.setBinValue(4, -2.0f);
  EXPECT_EQ(m.binValue(4), 0.0f);
  m.setBinValue(4, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(m.binValue(4), 0.0f);
  m.setBinValue(4, 1.5f);  // no upper clamp
  EXPECT_EQ(m.binValue(4), 1.5f);
  double stored = 0.0;
  m.getParameter(4)->getValue(stored);
  EXPECT_EQ(stored, 1.5);
}

// ---- Bin Delay ----

// Frame f carries f + 1 in every bin of both frames.
FrameSource::Fill frameNumber() {
  return [](int64_t f, int32_t) { return float(f + 1); };
}

TEST(BinDelay, HistoryLengthAndDelaysInFrames) {
  // 44100 Hz, block 512, one frame per block: five seconds are 431 frames.
  CurveBoard rounded(kBinDelay, 44100, 512, 512, 1);
  CurveBoard plain(kOldBinDelay, 44100, 512, 512, 1);
  auto& delay = dynamic_cast<SpectralBinDelay&>(*rounded.module);
  EXPECT_EQ(delay.historyLength(), 512);
  EXPECT_EQ(dynamic_cast<SpectralBinDelay&>(*plain.module).historyLength(), 431);
  EXPECT_EQ(delay.getParameter(3)->getName(), "Delay for  258.398 Hz");
  EXPECT_EQ(delay.rangeHigh(), 5000.0f);
  struct Case {
    float value;
    int32_t frames;
  };
  for (const Case& c : {Case{1000, 102}, Case{0, 0}, Case{-3, 0}, Case{5000, 511},
                        Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
    delay.setBinValue(3, c.value);
    EXPECT_EQ(delay.delayOf(3), c.frames) << c.value;
  }
  // A NaN reaching the parameter from elsewhere (a link, OSC) also means no delay.
  Parameter* p = delay.getParameter(3);
  delay.setParameterFloat(p, std::numeric_limits<float>::quiet_NaN());
  delay.fireParameterUpdate(p, true);
  EXPECT_EQ(delay.delayOf(3), 0);
}

TEST(BinDelay, EachBinGivesTheFrameOfItsDelayAndSilenceBeforeIt) {
  CurveBoard board(kBinDelay, 44100, 512, 512, 1);
  board.feed(frameNumber(), frameNumber());
  SpectralUsingGraph& m = *board.module;
  m.setBinValue(3, 1000.0f);  // 102 frames
  m.setBinValue(5, 5000.0f);  // the longest delay, not none
  for (int64_t f = 0; f < 120; ++f) {
    board.cycle();
    const float now = float(f + 1);
    ASSERT_EQ(board.magnitudeOut(0, 0, 0), now) << f;
    ASSERT_EQ(board.frequencyOut(0, 0), now) << f;
    ASSERT_EQ(board.magnitudeOut(0, 0, 3), f >= 102 ? float(f - 102 + 1) : 0.0f) << f;
    ASSERT_EQ(board.frequencyOut(0, 3), f >= 102 ? float(f - 102 + 1) : 0.0f) << f;
    ASSERT_EQ(board.magnitudeOut(0, 0, 5), 0.0f) << f;
  }
}

TEST(BinDelay, SeveralFramesPerBlockAdvanceOneRowEach) {
  // Block 512, FFT 512, overlap 4: four frames a block; L = ceil(44100 / 512 * 4 * 5) = 1723.
  CurveBoard board(kBinDelay, 44100, 512, 512, 4);
  auto& delay = dynamic_cast<SpectralBinDelay&>(*board.module);
  EXPECT_EQ(delay.historyLength(), 2048);
  board.feed(frameNumber(), frameNumber());
  delay.setBinValue(2, 5000.0f * 6.0f / 2048.0f);  // 6 frames
  ASSERT_EQ(delay.delayOf(2), 6);
  for (int block = 0; block < 4; ++block) {
    board.cycle();
    for (uint32_t k = 0; k < 4; ++k) {
      const int64_t f = block * 4 + k;
      ASSERT_EQ(board.magnitudeOut(0, k, 2), f >= 6 ? float(f - 6 + 1) : 0.0f) << f;
      ASSERT_EQ(board.magnitudeOut(0, k, 1), float(f + 1)) << f;
    }
  }
}

// ---- Spectral Graph ----

// A phase-vocoder file of one channel: frames of (magnitude x frame size, frequency) pairs, one
// pair more than the bins.
void writePVOC(const std::string& path, int32_t frameSize, int32_t frames,
               const std::function<float(int32_t)>& magnitude,
               const std::function<float(int32_t)>& frequency) {
  PVOCHeader h{};
  h.magic = PVOCHeader::kCsoundMagic;
  h.headerBytes = 56;
  h.frameBytes = (frameSize / 2 + 1) * 8;
  h.dataBytes = frames * h.frameBytes;
  h.dataFormat = 36;
  h.sampleRate = 44100.0f;
  h.channels = 1;
  h.frameSize = frameSize;
  h.frameIncrement = frameSize / 4;
  h.frameFormat = 7;
  h.frequencyFormat = 1;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(&h, sizeof h, 1, f);
  for (int32_t k = 0; k < frames; ++k) {
    for (int32_t b = 0; b <= frameSize / 2; ++b) {
      const float pair[2] = {magnitude(b) * float(frameSize), frequency(b)};
      std::fwrite(pair, sizeof pair, 1, f);
    }
  }
  std::fclose(f);
}

TEST(SpectralGraph, DrawnPointsBecomeFramesWithTheirBinFrequency) {
  CurveBoard board(kGraph, 44100, 256, 512, 2);
  board.cycle();
  for (uint32_t j = 0; j < 256; ++j) {
    ASSERT_EQ(board.magnitudeOut(0, 0, j), 0.0f);
    ASSERT_EQ(board.frequencyOut(0, j), 0.0f);
  }
  board.module->setBinValue(10, 0.5f);
  board.cycle();
  for (uint32_t j = 0; j < 256; ++j) {
    ASSERT_EQ(board.magnitudeOut(0, 0, j), j == 10 ? 0.5f : 0.0f) << j;
    ASSERT_EQ(board.frequencyOut(0, j), j == 10 ? 861.328125f : 0.0f) << j;
  }
}

TEST(SpectralGraph, FirstFrameOfAPoolFileAndFilesThatAreNone) {
  media_test::TempDir dir;
  const std::string small = dir.file("small.pv"), empty = dir.file("empty.pv");
  // 128 bins against the board's 256.
  writePVOC(small, 256, 3, [](int32_t b) { return 0.001f * float(b + 1); },
            [](int32_t b) { return 100.0f + float(b); });
  writePVOC(empty, 512, 0, [](int32_t) { return 1.0f; }, [](int32_t) { return 1.0f; });
  CurveBoard board(kGraph, 44100, 256, 512, 2);
  SpectralUsingGraph& m = *board.module;
  MediaPool* pool = MediaPool::instance();
  ASSERT_EQ(pool->load(small), MediaPool::kLoaded);
  ASSERT_EQ(pool->load(empty), MediaPool::kLoaded);
  Parameter* file = m.getParameter(SpectralGraph::kFileParameter);
  const std::vector<std::string> choices = file->getChoices();
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[0], "        None");
  EXPECT_EQ(choices[1], "small.pv");

  for (int32_t j = 0; j < 256; ++j) m.setBinValue(j, 0.25f);
  m.setParameterText(file, "small.pv");
  m.fireParameterUpdate(file, true);
  board.cycle();
  for (uint32_t j = 0; j < 256; ++j) {
    const float magnitude = j < 128 ? 0.001f * float(j + 1) : 0.0f;
    ASSERT_FLOAT_EQ(board.magnitudeOut(0, 0, j), magnitude) << j;
    ASSERT_EQ(board.frequencyOut(0, j), j < 128 ? 100.0f + float(j) : 0.0f) << j;
  }
  // Bins beyond the file keep their nominal frequency.
  EXPECT_FLOAT_EQ(m.binFrequency(200), 200 * 44100.0f / 512);

  // None, and a file without frames, leave the curve as it is.
  for (const char* name : {"        None", "empty.pv"}) {
    m.setParameterText(file, name);
    m.fireParameterUpdate(file, true);
    EXPECT_FLOAT_EQ(m.binValue(5), 0.006f) << name;
    EXPECT_EQ(m.binFrequency(5), 105.0f) << name;
  }
  // Removing the chosen file selects None and keeps the curve.
  m.setParameterText(file, "small.pv");
  m.fireParameterUpdate(file, true);
  ASSERT_TRUE(pool->unload(small));
  std::string chosen;
  file->getValue(chosen);
  EXPECT_EQ(chosen, "        None");
  EXPECT_EQ(file->getChoices().size(), 2u);
  EXPECT_FLOAT_EQ(m.binValue(5), 0.006f);
  ASSERT_TRUE(pool->unload(empty));
}

// ---- Analyzer and Magnitude EQ ----

FrameSource::Fill ramp() {
  return [](int64_t f, int32_t j) { return 0.001f * float(j) + (f == 1 ? 0.5f : 0.0f); };
}

TEST(SpectralGraphAnalyzer, PassesInputsAndCollectsPeaksUnlessHolding) {
  CurveBoard board("com.korvane.SpectralGraphAnalyzer_2", 44100, 512, 512, 4);
  SpectralUsingGraph& m = *board.module;
  board.feed([](int64_t, int32_t) { return 0.0f; }, ramp(), 2);
  board.cycle();  // frames 0 .. 3; frame 1 is the loudest
  for (uint32_t c = 0; c < 2; ++c) {
    for (uint32_t k = 0; k < 4; ++k) {
      const float expected = (0.001f * 7 + (k == 1 ? 0.5f : 0.0f)) * float(c + 1);
      ASSERT_EQ(board.magnitudeOut(c, k, 7), expected) << c << " " << k;
    }
    EXPECT_EQ(m.binValue(int32_t(c) * 256 + 7), (0.001f * 7 + 0.5f) * float(c + 1)) << c;
  }
  EXPECT_FALSE(m.curvesCleared());
  m.clearCurves();
  EXPECT_TRUE(m.curvesCleared());
  EXPECT_EQ(m.binValue(256 + 7), 0.0f);
  board.cycle();  // frames 4 .. 7
  EXPECT_FALSE(m.curvesCleared());
  EXPECT_EQ(m.binValue(256 + 7), 0.001f * 7 * 2);

  m.setHold(true);
  m.clearCurves();
  EXPECT_EQ(m.binValue(256 + 7), 0.001f * 7 * 2);
  board.cycle();
  for (uint32_t k = 0; k < 4; ++k) {
    ASSERT_EQ(board.magnitudeOut(1, k, 7), 0.001f * 7 * 2);
    ASSERT_EQ(board.magnitudeOut(1, k, 8), 0.001f * 8 * 2);
  }
}

TEST(MagnitudeEQ, GainsPerBinAndPeaksForThePanel) {
  CurveBoard board(kEQ, 44100, 256, 512, 2);
  SpectralUsingGraph& m = *board.module;
  board.feed([](int64_t, int32_t) { return 0.0f; }, ramp());
  board.cycle();
  for (uint32_t j = 0; j < 256; ++j) ASSERT_EQ(board.magnitudeOut(0, 0, j), 0.0f);  // gains 0
  for (int32_t j = 0; j < 256; ++j) m.setBinValue(j, 1.0f);
  m.setBinValue(9, 2.0f);
  board.cycle();  // frame 1, the loudest
  for (uint32_t j = 0; j < 256; ++j) {
    const float in = 0.001f * float(j) + 0.5f;
    ASSERT_EQ(board.magnitudeOut(0, 0, j), j == 9 ? 2 * in : in) << j;
  }
  EXPECT_EQ(m.binValue(256 + 9), 0.001f * 9 + 0.5f);
  m.clearCurves();
  EXPECT_EQ(m.binValue(256 + 9), 0.0f);
  EXPECT_EQ(m.binValue(9), 2.0f);
  board.cycle();
  EXPECT_EQ(m.binValue(256 + 9), 0.001f * 9);
}

// The engine's order around new settings: the curve stored with the old ones, the channels
// rebuilt, the stored curve remapped onto the new bins.
TEST(MagnitudeEQ, KeepsItsGainsRemappedAcrossNewSettings) {
  CurveBoard board(kEQ, 44100, 256, 512, 2);
  SpectralUsingGraph& m = *board.module;
  for (int32_t j = 0; j < 256; ++j) m.setBinValue(j, float(j % 2));
  m.preDSPInfoChanged();
  DSPInfo larger(44100, 256, 1024, 2, 0, false);
  ASSERT_TRUE(m.resetDSPInfo(&larger));
  ASSERT_EQ(m.binCount(), 512);
  for (int32_t j = 0; j < 508; ++j) {
    // Saved bin i at bins 2i and 2i + 1, the second halfway to the next saved bin.
    const float expected = j % 2 == 0 ? float((j / 2) % 2) : 0.5f;
    ASSERT_EQ(m.binValue(j), expected) << j;
  }
  EXPECT_EQ(m.getParameter(511)->getName(), "Mag for  22006.9 Hz");
  m.preDSPInfoChanged();
  ASSERT_TRUE(m.resetDSPInfo(&board.dsp));
}

TEST(SpectralCurveKinds, EveryRowBoundAndMadeAsItself) {
  bindSpectralKindsOnce();
  korvane::testing::expectEveryKindMadeAsItself(korvane::testing::rowsOfClasses(
      {"korvane::SpectralBinDelay", "korvane::SpectralGraph", "korvane::SpectralGraphAnalyzer",
       "korvane::SpectralGraphEditor"}));
}

}  // namespace
}  // namespace korvane::testing

namespace korvane::testing {
namespace {

// Amplitude of the sine at f in y from sample `from` on (least squares).
double amplitudeAt(const std::vector<double>& y, double f, size_t from) {
  double s = 0, c = 0;
  for (size_t i = from; i < y.size(); ++i) {
    s += y[i] * std::sin(2 * M_PI * f * double(i) / 44100);
    c += y[i] * std::cos(2 * M_PI * f * double(i) / 44100);
  }
  const double n = double(y.size() - from);
  return std::hypot(2 * s / n, 2 * c / n);
}

// FFT -> Magnitude EQ -> iFFT: gains of 0 around one of two tones take that tone out and leave
// the other as it was.
TEST(MagnitudeEQ, NotchesAToneBetweenAnalysisAndResynthesis) {
  Board board(44100, 256, 1024, 4);
  SignalSource& input = board.source([](int64_t i) {
    return std::sin(2 * M_PI * 1000.0 * double(i) / 44100) +
           std::sin(2 * M_PI * 5000.0 * double(i) / 44100);
  });
  FFT& analysis = board.add<FFT>();
  std::unique_ptr<Zimble> owned = makeKind(kEQ);
  auto& eq = dynamic_cast<SpectralUsingGraph&>(*owned);
  ASSERT_TRUE(eq.init(&board.context, &board.dsp));
  iFFT& synthesis = board.add<iFFT>();
  Board::connect(input, 0, analysis, 0);
  Board::connect(analysis, 1, eq, 0);
  Board::connect(analysis, 0, synthesis, 0);
  Board::connect(eq, 0, synthesis, 1);
  const int32_t toneBin = int32_t(std::lround(1000.0 / (44100.0 / 1024)));
  for (int32_t j = 0; j < eq.binCount(); ++j)
    eq.setBinValue(j, std::abs(j - toneBin) <= 4 ? 0.0f : 1.0f);
  const std::vector<double> y = board.render(synthesis, 32768);
  EXPECT_LT(amplitudeAt(y, 1000.0, 8192), 0.01);
  EXPECT_NEAR(amplitudeAt(y, 5000.0, 8192), 1.5, 0.05);  // as FFT -> iFFT gives it alone
}

}  // namespace
}  // namespace korvane::testing
