// Pan, the continuous surround panner and the stereo squeezer.

#include "modules/audio/pan.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mixers_test_support.h"
#include "runtime/text.h"

namespace korvane {
namespace {

using testing::AudioBoard;
using testing::kHalfPi;
using testing::kPi;
using testing::kQuarterPi;
using testing::setParam;
using testing::settled;
using testing::testSignal;

TEST(PanTest, Identity) {
  AudioBoard board;
  auto& pan = board.add<Pan>();
  auto& csp = board.add<CSP5>();
  auto& squeezer = board.add<StereoSqueezer>();
  EXPECT_EQ(pan.getTypeId(), "com.korvane.Pan");
  EXPECT_EQ(csp.getTypeId(), "com.korvane.CSP5");
  EXPECT_EQ(csp.getTypeName(), "Continuous Surround Panner");
  EXPECT_EQ(squeezer.getTypeId(), "com.korvane.StereoSqueezer");
  for (Zimble* m :
       {static_cast<Zimble*>(&pan), static_cast<Zimble*>(&csp), static_cast<Zimble*>(&squeezer)}) {
    EXPECT_TRUE(m->hasFlags(kFlagCombined));
  }
  EXPECT_EQ(pan.getParameter(0)->getName(), "Pan");
  EXPECT_EQ(csp.getParameter(0)->getName(), "angle");
  EXPECT_EQ(csp.getParameter(0)->getMin(), -180.0);
  EXPECT_EQ(squeezer.getParameter(0)->getName(), "Width");
  // Output order matters beyond the names: the gain table of CSP5Test reads outputs 0 to 4 in this
  // same order.
  const char* names[] = {"Ls", "Lf", "C", "Rf", "Rs"};
  for (uint32_t o = 0; o < 5; ++o) EXPECT_EQ(csp.getPorts(kSideOutput)[o].name, names[o]);
  EXPECT_EQ(pan.getPorts(kSideOutput)[1].name, "Sample Output Channel 2");
}

// A constant input of 1.0 makes each output equal to its channel's gain, so the table holds gains
// directly: cos(theta) left, sin(theta) right. The comparison is exact, with no tolerance. At
// kHalfPi the left entry is therefore std::cos(kHalfPi), a tiny rounding residue and not a plain
// 0.0.
TEST(PanTest, EqualPowerTable) {
  const struct {
    double theta;
    double left, right;
  } cases[] = {
      {kQuarterPi, 0.7071067811865476, std::sin(kQuarterPi)},
      {0.0, 1.0, 0.0},
      {kHalfPi, std::cos(kHalfPi), 1.0},
      {0.3, std::cos(0.3), std::sin(0.3)},
  };
  for (const auto& c : cases) {
    AudioBoard board;
    auto& pan = board.add<Pan>();
    board.feed(pan, board.source(1, [](uint32_t, int64_t) { return 1.0; }));
    setParam(pan, 0, c.theta);
    auto out = settled(board, pan);
    EXPECT_EQ(out[0], c.left) << c.theta;
    EXPECT_EQ(out[1], c.right) << c.theta;
  }
}

// Gains move linearly over 256 samples, four blocks of 64, and the first ramp starts from zero.
// With input 1.0, sample s of the fade-in is s * 0.70711 / 256, so sample 63 is about 0.174.
TEST(PanTest, FadesInAndRampsEveryChange) {
  AudioBoard board(44100, 64);
  auto& pan = board.add<Pan>();
  board.feed(pan, board.source(1, [](uint32_t, int64_t) { return 1.0; }));
  auto first = board.render(pan, 1);
  EXPECT_EQ(first[0][0], 0.0);
  EXPECT_NEAR(first[0][63], 63 * 0.7071067811865476 / 256, 1e-15);
  // Together with the first block this makes 320 samples, so the fade-in is over before the
  // parameter changes.
  board.render(pan, 4);
  setParam(pan, 0, 0.0);
  auto out = board.render(pan, 5);
  // A new ramp starts at the old gain: the first sample after the change still has the centre
  // value.
  EXPECT_EQ(out[1][0], std::sin(kQuarterPi));
  // The right gain falls from 0.70711 to 0 in 256 steps of about 0.00276; a larger step would be
  // an audible jump. The extra 1e-15 allows for rounding.
  for (size_t s = 1; s < out[1].size(); ++s) {
    ASSERT_LE(std::fabs(out[1][s] - out[1][s - 1]), 0.7071067811865476 / 256 + 1e-15) << s;
  }
  EXPECT_EQ(out[1].back(), 0.0);
  EXPECT_EQ(out[0].back(), 1.0);
}

// With p = value / kHalfPi, the number shown is 2p - 1, from -1 at the left to 1 at the right. For
// 1.2, p is 0.763944 and the text 0.527887.
TEST(PanTest, Texts) {
  AudioBoard board;
  auto& pan = board.add<Pan>();
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.0, "Left Signal"},
               {kQuarterPi, "Both Signals"},
               {kHalfPi, "Right Signal"},
               {0.3926990816987241, "-0.500000"},
               {1.2, "0.527887"}};
  for (const auto& c : cases) {
    setParam(pan, 0, c.value);
    EXPECT_EQ(testing::formatted(pan, 0), c.text) << c.value;
  }
  // Only exact positions get words.
  const double nearCentre = kQuarterPi + 1e-9;
  setParam(pan, 0, nearCentre);
  std::string expected;
  // The terms nearly cancel, leaving about 1.3e-9, so regrouping them could change the last bits
  // of the result.
  formatDouble(expected, ((nearCentre / kHalfPi - 0.5) + nearCentre / kHalfPi) - 0.5, false);
  EXPECT_EQ(testing::formatted(pan, 0), expected);
  EXPECT_NE(expected, "Both Signals");
}

// The table has five decimals, hence the 5e-6 tolerance. Both ends of the range, 180 and -180,
// must give the same gains, as they are one direction.
TEST(CSP5Test, AngleTable) {
  const struct {
    double angle;
    double ls, lf, c, rf, rs;
  } cases[] = {
      {0, -0.04013, 0.20084, 0.93095, 0.20084, -0.04013},
      {30, -0.01168, -0.07651, 0.49525, 0.84485, 0.00950},
      {-90, 0.91902, 0.36260, -0.10030, -0.06292, -0.02578},
      {180, 0.67893, -0.11404, -0.07155, -0.11404, 0.67893},
      {-180, 0.67893, -0.11404, -0.07155, -0.11404, 0.67893},
  };
  for (const auto& c : cases) {
    AudioBoard board;
    auto& csp = board.add<CSP5>();
    board.feed(csp, board.source(1, [](uint32_t, int64_t) { return 1.0; }));
    setParam(csp, 0, c.angle);
    auto out = settled(board, csp);
    const double want[5] = {c.ls, c.lf, c.c, c.rf, c.rs};
    for (int o = 0; o < 5; ++o) EXPECT_NEAR(out[o], want[o], 5e-6) << c.angle << " " << o;
  }
}

// Each path gets a board and module of its own, so all three start from the same state. Eight
// blocks of 64 equal the 512 single values, which takes Pan through its whole 256-sample ramp and
// on into the steady gain. Samples must be equal, not merely close.
TEST(PanTest, VectorPlainAndOneValuePathsAgree) {
  for (bool surround : {false, true}) {
    AudioBoard plain(44100, 64, false);
    AudioBoard avx(44100, 64, true);
    AudioBoard one(44100, 64, false);
    // One cast is enough: the other pointer then converts to the common base type.
    Zimble* a = surround ? static_cast<Zimble*>(&plain.add<CSP5>()) : &plain.add<Pan>();
    Zimble* b = surround ? static_cast<Zimble*>(&avx.add<CSP5>()) : &avx.add<Pan>();
    Zimble* c = surround ? static_cast<Zimble*>(&one.add<CSP5>()) : &one.add<Pan>();
    plain.feed(*a, plain.source(1));
    avx.feed(*b, avx.source(1));
    auto& values = one.source(1);
    one.feed(*c, values);
    for (Zimble* m : {a, b, c}) setParam(*m, 0, surround ? 40.0 : 0.4);
    auto x = plain.render(*a, 8);
    auto y = avx.render(*b, 8);
    auto z = testing::renderOneValue(*c, values, 512);
    for (size_t o = 0; o < x.size(); ++o) {
      for (size_t s = 0; s < x[o].size(); ++s) {
        ASSERT_EQ(x[o][s], y[o][s]) << o << " " << s;
        ASSERT_EQ(x[o][s], z[o][s]) << o << " " << s;
      }
    }
  }
}

// The coefficients are a = (1 + width) / 2 and b = (1 - width) / 2: width 0.5 gives 0.75 and 0.25,
// and width 0 gives both outputs the same mono mix. Output 1 swaps the channels' roles.
TEST(StereoSqueezerTest, WidthTable) {
  const struct {
    double width;
    double a, b;  // output 0 = a L + b R
  } cases[] = {{1.0, 1.0, 0.0}, {0.0, 0.5, 0.5}, {0.5, 0.75, 0.25}};
  for (const auto& c : cases) {
    AudioBoard board;
    auto& squeezer = board.add<StereoSqueezer>();
    board.feed(squeezer, board.source(2));
    setParam(squeezer, 0, c.width);
    // No ramp: the first block already carries the new width.
    auto out = board.render(squeezer, 1);
    for (size_t s = 0; s < out[0].size(); ++s) {
      const double l = testSignal(0, s), r = testSignal(1, s);
      ASSERT_EQ(out[0][s], c.a * l + c.b * r) << c.width;
      ASSERT_EQ(out[1][s], c.a * r + c.b * l) << c.width;
    }
  }
}

// Both presets are added while 0.2 and 0.3 are set. Preset 1 is current when 1.0 overwrites them,
// and recalling preset 0 must bring the earlier values back exactly.
TEST(PanTest, ParametersSurvivePresetRecall) {
  AudioBoard board;
  auto& pan = board.add<Pan>();
  auto& squeezer = board.add<StereoSqueezer>();
  setParam(pan, 0, 0.2);
  setParam(squeezer, 0, 0.3);
  for (Zimble* m : {static_cast<Zimble*>(&pan), static_cast<Zimble*>(&squeezer)}) {
    m->addPreset(false, false);
    m->addPreset(false, false);
    m->currentPreset = 1;
    setParam(*m, 0, 1.0);
    m->recallPreset(0);
  }
  double v = 0;
  pan.getParameter(0)->getValue(v);
  EXPECT_EQ(v, 0.2);
  squeezer.getParameter(0)->getValue(v);
  EXPECT_EQ(v, 0.3);
}

}  // namespace
}  // namespace korvane
