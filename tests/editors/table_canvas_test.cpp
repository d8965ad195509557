// The arithmetic of the table editors: the lookup canvas's point scale per table size, the
// points a fast or slow stroke fills, the "Graph Settings" ramps and the reading of its
// fields, the clipboard text both ways, and files dropped on a table (the first newly loaded
// audio file becomes the module's "Audio File"; MIDI, missing and already loaded files are
// not chosen).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "editors/graph_settings_dialog.h"
#include "editors/table_canvas.h"
#include "media/audio_backend.h"
#include "media/media_pool.h"
#include "media/sndfile_library.h"
#include "model/parameter.h"
#include "modules/control/lookup_table.h"
#include "modules/utility/fir_table.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"

namespace korvane {
namespace {

TEST(TableScale, TicksEverySixtyFourthOfTheTableAndOnlyTheZeroBelowSixtyFourPoints) {
  struct Case {
    int32_t size;
    std::vector<int32_t> ticks;
  };
  const Case cases[] = {
      {32, {}},
      {63, {}},
      {64, {64}},
      {512, {64, 128, 192, 256, 320, 384, 448, 512}},
  };
  for (const Case& c : cases) EXPECT_EQ(tableScaleTicks(c.size), c.ticks) << c.size;
  const std::vector<int32_t> big = tableScaleTicks(4096);
  ASSERT_EQ(big.size(), 64u);
  EXPECT_EQ(big.front(), 64);
  EXPECT_EQ(big.back(), 4096);
}

TEST(TableGapFill, SkippedPointsLieOnAWholePixelSlopeBetweenTheTwoPositions) {
  struct Case {
    const char* what;
    int lastX, lastY, x, y, lo, hi;
    std::vector<TableFill> fills;
  };
  auto run = [](int from, int to, int first, int step) {
    std::vector<TableFill> out;
    for (int j = from; j <= to; ++j) out.push_back({j, first + (j - from) * step});
    return out;
  };
  const Case cases[] = {
      // margin 40: points 11 .. 19 between x 50 and 60, 5 pixels a point.
      {"fast stroke to the right", 50, 100, 60, 150, 20, 260, run(11, 19, 105, 5)},
      // 9 pixels over 10 points truncates to 0: the gap stays at the previous level.
      {"slow slope", 50, 100, 60, 109, 20, 260, run(11, 19, 100, 0)},
      {"to the left", 60, 150, 50, 100, 20, 260, run(11, 19, 105, 5)},
      {"clamped to the plot", 50, 250, 60, 350, 20, 260,
       {{11, 260}, {12, 260}, {13, 260}, {14, 260}, {15, 260}, {16, 260}, {17, 260},
        {18, 260}, {19, 260}}},
      {"one pixel sideways", 50, 100, 51, 200, 20, 260, {}},
      {"no stroke yet", -1, -1, 60, 150, 20, 260, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TableFill> fills = tableGapFill(c.lastX, c.lastY, c.x, c.y, 40, c.lo, c.hi);
    ASSERT_EQ(fills.size(), c.fills.size());
    for (size_t k = 0; k < fills.size(); ++k) {
      EXPECT_EQ(fills[k].index, c.fills[k].index) << k;
      EXPECT_EQ(fills[k].position, c.fills[k].position) << k;
    }
  }
  // The unclamped last y of the FIR canvas (above the window) starts a slope as well.
  const std::vector<TableFill> above = tableGapFill(50, -30, 60, 0, 40, 0, 400);
  ASSERT_EQ(above.size(), 9u);
  EXPECT_EQ(above.front().position, 0);  // -27 clamped
}

TEST(TableRamp, StartValueGoesToTheLowerIndexAndTheInnerPointsFollowTheFunction) {
  // Start 10 at -1, end 5 at 1, linear: point 5 -1, point 10 1, steps of 0.4 between.
  const std::vector<TableRampPoint> linear = tableRamp(10, -1.0, 5, 1.0, 0, 512);
  ASSERT_EQ(linear.size(), 6u);
  EXPECT_EQ(linear[0].index, 5);
  EXPECT_DOUBLE_EQ(linear[0].value, -1.0);
  EXPECT_EQ(linear[1].index, 10);
  EXPECT_DOUBLE_EQ(linear[1].value, 1.0);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(linear[size_t(k + 1)].index, 5 + k);
    EXPECT_NEAR(linear[size_t(k + 1)].value, -1.0 + 0.4 * k, 1e-12);
  }

  struct Case {
    const char* what;
    int function;
    double from, to;
  };
  const Case shapes[] = {{"exponential rising", 1, -1.0, 1.0},
                         {"exponential falling", 1, 1.0, -1.0},
                         {"log10 rising", 2, -1.0, 1.0},
                         {"log10 falling", 2, 0.5, -0.5}};
  for (const Case& c : shapes) {
    SCOPED_TRACE(c.what);
    const std::vector<TableRampPoint> ramp = tableRamp(0, c.from, 100, c.to, c.function, 512);
    ASSERT_EQ(ramp.size(), 101u);
    const double sign = c.to > c.from ? 1.0 : -1.0;
    double previous = c.from;
    for (size_t k = 2; k < ramp.size(); ++k) {
      const double t = double(k - 1) / 100.0, span = std::fabs(c.to - c.from);
      const double expected =
          c.function == 1
              ? c.from + sign * double(std::pow(float(span * 512.0), float(t))) / 512.0
              : c.from + sign * std::log10(t * 1000.0) / 3.0 * span;
      EXPECT_NEAR(ramp[k].value, std::clamp(expected, -1.0, 1.0), 1e-6) << k;
      EXPECT_GE(sign * (ramp[k].value - previous), 0.0) << k;  // monotonic
      previous = ramp[k].value;
    }
  }
  // Equal values: the exponential and log10 ramps write the two ends only, linear all points.
  EXPECT_EQ(tableRamp(0, 0.5, 10, 0.5, 1, 512).size(), 2u);
  EXPECT_EQ(tableRamp(0, 0.5, 10, 0.5, 2, 512).size(), 2u);
  EXPECT_EQ(tableRamp(0, 0.5, 10, 0.5, 0, 512).size(), 11u);
  // One point: it ends with the end value.
  const std::vector<TableRampPoint> one = tableRamp(7, -0.5, 7, 0.25, 0, 512);
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one.back().index, 7);
  EXPECT_DOUBLE_EQ(one.back().value, 0.25);
}

TEST(GraphSettingsFields, UnreadableTextsKeepTheirResultAndOutOfRangeEndsLikeCancel) {
  struct Case {
    const char* what;
    const char *startPoint, *startValue, *endPoint, *endValue;
    int code;
    GraphSettings results;
  };
  const Case cases[] = {
      {"the defaults of a 512-point table", "0", "-1.0", "511", "1.0", 5100, {0, -1.0, 511, 1.0, 0}},
      {"reversed ends", "10", "-1", "5", "1", 5100, {10, -1.0, 5, 1.0, 0}},
      {"letters keep the start value at 0, accepted", "0", "abc", "511", "1.0", 5100,
       {0, 0.0, 511, 1.0, 0}},
      {"a point with letters after its number keeps 0", "12abc", "-1", "20", "1", 5100,
       {0, -1.0, 20, 1.0, 0}},
      {"end point past the table", "0", "-1.0", "512", "1.0", 5101, {0, -1.0, 512, 1.0, 0}},
      {"negative start point", "-1", "-1.0", "511", "1.0", 5101, {-1, -1.0, 511, 1.0, 0}},
      {"a value of 1.5", "0", "1.5", "511", "1.0", 5101, {0, 1.5, 511, 1.0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GraphSettings results;
    EXPECT_EQ(readGraphSettings(c.startPoint, c.startValue, c.endPoint, c.endValue, 0, 512, results),
              c.code);
    EXPECT_EQ(results.startPoint, c.results.startPoint);
    EXPECT_DOUBLE_EQ(results.startValue, c.results.startValue);
    EXPECT_EQ(results.endPoint, c.results.endPoint);
    EXPECT_DOUBLE_EQ(results.endValue, c.results.endValue);
  }
  long n = 7;
  EXPECT_FALSE(parseWholeNumber("", n));
  EXPECT_FALSE(parseWholeNumber("4.5", n));
  EXPECT_EQ(n, 7);
  EXPECT_TRUE(parseWholeNumber(" 100", n));
  EXPECT_EQ(n, 100);
}

TEST(TableClipboard, ValuesAsFormattedTextsEachEndedAndReadBackUpToTheTableSize) {
  EXPECT_EQ(tableClipboardText({0.5, -1.0, 0.0, 0.125}), "0.500000;-1.0;0.0;0.125000;");
  EXPECT_TRUE(tableClipboardText({}).empty());

  const std::vector<std::optional<double>> read = parseTableClipboard("0.5;abc;0.25", 512);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0], 0.5);
  EXPECT_FALSE(read[1].has_value());
  EXPECT_EQ(read[2], 0.25);
  // Parts beyond the table are left alone; the written text reads back whole.
  EXPECT_EQ(parseTableClipboard("1;2;3;4;", 2).size(), 2u);
  EXPECT_EQ(parseTableClipboard("", 512).size(), 0u);
  const std::vector<std::optional<double>> back =
      parseTableClipboard(tableClipboardText({0.5, -1.0, 0.0}), 512);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1], -1.0);
}

class TableDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) SKIP_OR_FAIL_WITHOUT_PEER("sox");
    // Pool files are read through libsndfile, as the program loads it at start-up.
    if (!KVAF::Factory::instance()->sndfileAvailable)
      KVAF::Factory::instance()->load("", kDefaultSndfileLibrary);
    MediaPool::destroy();
    MediaPool::instance()->buildFileTypeLists();
  }
  void TearDown() override { MediaPool::destroy(); }
  // A short mono WAV made by sox.
  std::string wav(const std::string& name) {
    const std::string path = (dir.path / name).string();
    EXPECT_EQ(std::system(("sox -n -r 44100 -c 1 -b 16 '" + path + "' synth 0.01 sine 440").c_str()),
              0);
    return path;
  }
  std::string midi(const std::string& name) {
    const std::string path = (dir.path / name).string();
    const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0,    0,    1,    0,
                                   96,  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00};
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    return path;
  }
  static std::string text(Zimble& module, int32_t id) {
    std::string value;
    module.getParameter(id)->getValue(value);
    return value;
  }
  testenv::TempDir dir;
};

TEST_F(TableDropTest, TheFirstNewlyLoadedAudioFileBecomesTheTablesFile) {
  LookupTable table;
  FIRTable fir;
  const int32_t lookupFile = table.getTableSize() + 1;
  const std::string a = wav("a.wav"), b = wav("b.wav"), c = wav("c.wav");
  const std::string tune = midi("tune.mid");
  const std::string missing = (dir.path / "missing.wav").string();

  // A MIDI file and a missing one before the audio file: both are passed over.
  EXPECT_TRUE(dropAudioFilesOn(&table, lookupFile, {tune, missing, a}));
  MediaPool* pool = MediaPool::instance();
  EXPECT_EQ(text(table, lookupFile), pool->nameForPath(a));
  EXPECT_NE(pool->findFile(tune), nullptr) << "the MIDI file is loaded too";
  // Already in the pool: nothing is chosen, the module keeps its file.
  EXPECT_FALSE(dropAudioFilesOn(&fir, FIRTable::kAudioFile, {a}));
  EXPECT_EQ(text(fir, FIRTable::kAudioFile), FIRTable::kNoFile);
  // Two new audio files: the first one.
  EXPECT_TRUE(dropAudioFilesOn(&fir, FIRTable::kAudioFile, {b, c}));
  EXPECT_EQ(text(fir, FIRTable::kAudioFile), pool->nameForPath(b));
}

}  // namespace
}  // namespace korvane
