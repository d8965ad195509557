// Crossfaders and fader-crosses: the curve table, the ramp and the input-driven kinds.

#include "modules/audio/cross_fader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mixers_test_support.h"

namespace korvane {
namespace {

using testing::AudioBoard;
using testing::kHalfPi;
using testing::kPi;
using testing::kQuarterPi;
using testing::setParam;
using testing::settled;
using testing::testSignal;

const double kRootHalf = std::sqrt(0.5);

// Checks both gains of the nine curves at the left end, centre and right end of the fader, with
// the position given as an angle from 0 to π/2. The two halves of a curve differ where its name
// does: "Linear/Pow" at the centre gives 0.5 for A and √0.5 for B.
TEST(CrossfadeCurveTest, Table) {
  const double c45 = std::cos(kQuarterPi), s45 = std::sin(kQuarterPi);
  // The double nearest to π/2 falls slightly short of it, so its cosine is a tiny positive number
  // and not zero.
  const double eps = std::cos(kHalfPi);  // about 6.1e-17
  const struct {
    int curve;
    double x;  // "Fader" angle
    double a, b;
  } cases[] = {
      // Left end: A only.
      {0, 0, 1, 0},
      {1, 0, 1, 0},
      {2, 0, 1, 0},
      {3, 0, 1, 0},
      {4, 0, 1, 0},
      {5, 0, 1, 0},
      {6, 0, 1, 0},
      {7, 0, 1, 0},
      {8, 0, 1, 0},
      // Centre.
      {0, kQuarterPi, c45, s45},
      {1, kQuarterPi, 0.5, 0.5},
      {2, kQuarterPi, c45, 0.5},
      {3, kQuarterPi, 0.5, s45},
      {4, kQuarterPi, kRootHalf, kRootHalf},
      {5, kQuarterPi, kRootHalf, 0.5},
      {6, kQuarterPi, kRootHalf, s45},
      {7, kQuarterPi, c45, kRootHalf},
      {8, kQuarterPi, 0.5, kRootHalf},
      // Right end: B only; "Cos/Sin" ends on exactly 0, the other cosines keep cos(π/2).
      {0, kHalfPi, 0, 1},
      {1, kHalfPi, 0, 1},
      {2, kHalfPi, eps, 1},
      {3, kHalfPi, 0, 1},
      {4, kHalfPi, 0, 1},
      {5, kHalfPi, 0, 1},
      {6, kHalfPi, 0, 1},
      {7, kHalfPi, eps, 1},
      {8, kHalfPi, 0, 1},
  };
  for (const auto& c : cases) {
    const CrossfadeGains g = faderGains(c.curve, c.x);
    EXPECT_NEAR(g.a, c.a, 1e-15) << kCrossfadeCurveNames[c.curve] << " at " << c.x;
    EXPECT_NEAR(g.b, c.b, 1e-15) << kCrossfadeCurveNames[c.curve] << " at " << c.x;
  }
  // The 1e-15 tolerance above cannot tell 6.1e-17 from 0, so these two exact comparisons pin the
  // difference: curve 0 ends on a true zero, curve 2 keeps the cosine's remainder.
  EXPECT_EQ(faderGains(0, kHalfPi).a, 0.0);
  EXPECT_GT(faderGains(2, kHalfPi).a, 0.0);
}

// Feeds positions outside 0 to 1 straight to the gain function. The square roots need a guard
// there: at t = 1.5, 1 − t is −0.5 and A must be 0, not NaN. The linear curve has no such limit,
// so t = 2 gives A = −1 and B = 2.
TEST(CrossfadeCurveTest, UnclampedPositionsOfTheBasicKinds) {
  const struct {
    int curve;
    double t;
    bool exactEnd;
    double a, b;
  } cases[] = {
      {4, 1.5, false, 0.0, std::sqrt(1.5)},   // "Pow/Pow" past the end
      {6, 0.0, false, 1.0, 0.0},              // "Pow/Sin" at 0
      {8, 0.25, false, 0.75, 0.5},            // "Linear/Pow"
      {4, -0.5, false, std::sqrt(1.5), 0.0},  // negative position: the √t guard
      {1, 2.0, false, -1.0, 2.0},             // linear applied as written
      {0, 1.0, true, 0.0, 1.0},               // fader-cross: exact end
  };
  for (const auto& c : cases) {
    // The position goes in twice, as t for the linear and root curves and as the angle t · π/2 for
    // sine and cosine, and the two must agree.
    const CrossfadeGains g = crossfadeGains(c.curve, c.t, c.t * kHalfPi, c.exactEnd);
    // EXPECT_DOUBLE_EQ allows a few units in the last place, which near zero is almost nothing.
    // The exact-end row would therefore fail if A were left at cos(π/2).
    EXPECT_DOUBLE_EQ(g.a, c.a) << c.curve << " " << c.t;
    EXPECT_DOUBLE_EQ(g.b, c.b) << c.curve << " " << c.t;
  }
}

TEST(CrossFaderTest, IdentityPortsParameters) {
  AudioBoard board;
  auto& xf = board.add<CrossFader>();
  auto& fx = board.add<FrossCader>();
  auto& bxf = board.add<BasicCrossFader>();
  auto& bfx = board.add<BasicFrossCader>();
  EXPECT_EQ(xf.getTypeId(), "com.korvane.CrossFader");
  EXPECT_EQ(xf.getTypeName(), "CrossFader");
  EXPECT_EQ(fx.getTypeId(), "com.korvane.FaderCross");
  EXPECT_EQ(fx.getTypeName(), "FaderCross");
  EXPECT_EQ(bxf.getTypeId(), "com.korvane.BasicCrossFader");
  EXPECT_EQ(bfx.getTypeId(), "com.korvane.BasicFaderCross");
  EXPECT_EQ(xf.portCount(kSideInput, PortKind::Sample), 4u);
  EXPECT_EQ(fx.portCount(kSideOutput, PortKind::Sample), 4u);
  EXPECT_EQ(bxf.getPorts(kSideInput)[0].name, "Left Signal L");
  EXPECT_EQ(bxf.getPorts(kSideInput)[3].name, "Right Signal R");
  EXPECT_EQ(bxf.getPorts(kSideInput)[4].name, "Fade value [0,1]");
  // The fader-cross takes one stereo signal, so its fade value follows at index 2; the crossfader
  // takes two and has it at index 4.
  EXPECT_EQ(bfx.getPorts(kSideInput)[2].name, "Fade value [0,1]");
  EXPECT_EQ(bfx.getPorts(kSideInput)[0].name, "Sample Input Channel 1");
  Parameter* type = xf.getParameter(1);
  EXPECT_EQ(type->getName(), "Crossfade Type");
  // The parameter's value is the index into the choices, so nine curves need a maximum of 8.
  EXPECT_EQ(type->getMax(), 8.0);
  ASSERT_EQ(type->getChoices().size(), 9u);
  EXPECT_EQ(type->getChoices()[4], "Pow/Pow");
  EXPECT_EQ(bxf.getParameter(0)->getName(), "Crossfade Type");
  // The basic kinds take their position from an input port, which leaves the curve as their single
  // parameter, at index 0 instead of 1.
  EXPECT_EQ(bxf.getParameter(1), nullptr);
  for (Zimble* m : {static_cast<Zimble*>(&xf), static_cast<Zimble*>(&fx),
                    static_cast<Zimble*>(&bxf), static_cast<Zimble*>(&bfx)}) {
    EXPECT_TRUE(m->hasFlags(kFlagCombined));
  }
}

// The two ends and the centre are shown as words, other positions as a number that matches 2t − 1:
// the angle 3π/8 is t = 0.75, shown as 0.5.
TEST(CrossFaderTest, FaderTexts) {
  AudioBoard board;
  auto& xf = board.add<CrossFader>();
  auto& fx = board.add<FrossCader>();
  const struct {
    double x;
    const char* text;
  } cases[] = {{0.0, "Left Signal"},
               {kQuarterPi, "Both Signals"},
               {kHalfPi, "Right Signal"},
               {3 * kHalfPi / 4, "0.500000"}};
  for (const auto& c : cases) {
    setParam(xf, 0, c.x);
    setParam(fx, 0, c.x);
    EXPECT_EQ(testing::formatted(xf, 0), c.text);
    EXPECT_EQ(testing::formatted(fx, 0), c.text);
  }
}

TEST(CrossFaderTest, FadesInThenBlendsAandB) {
  AudioBoard board(44100, 64);
  auto& xf = board.add<CrossFader>();
  // A = 1 / 2 (left / right), B = 10 / 20.
  const double in[4] = {1, 2, 10, 20};
  board.feed(xf, board.source(4, [&](uint32_t o, int64_t) { return in[o]; }));
  // Six blocks of 64 are 384 samples, enough for the 256-sample ramp at 44100 Hz and a settled
  // stretch after it.
  auto out = board.render(xf, 6);
  const double ga = std::cos(kQuarterPi), gb = std::sin(kQuarterPi);
  EXPECT_EQ(out[0][0], 0.0);
  // Both gains climb from zero and both inputs are positive, so the sum must rise with every
  // sample of the ramp.
  for (size_t s = 1; s < 256; ++s) ASSERT_GT(out[0][s], out[0][s - 1]) << s;
  // Sample 300 lies past the ramp, where the gains must equal their targets bit for bit, hence no
  // tolerance.
  EXPECT_EQ(out[0][300], ga * 1 + gb * 10);
  EXPECT_EQ(out[1][300], ga * 2 + gb * 20);

  // Every curve at both ends, after the ramp.
  for (int curve = 0; curve < 9; ++curve) {
    setParam(xf, 1, curve);
    setParam(xf, 0, 0.0);
    // Five blocks are 320 samples, so the last one is past the ramp started by the two parameter
    // changes.
    auto left = board.render(xf, 5);
    EXPECT_NEAR(left[0].back(), 1.0, 1e-15) << curve;
    EXPECT_NEAR(left[1].back(), 2.0, 1e-15) << curve;
    setParam(xf, 0, kHalfPi);
    auto right = board.render(xf, 5);
    // Neighbouring doubles near 10 are about 1.8e-15 apart, so this tolerance in effect asks for
    // exactly 10. The 6.1e-17 of A that curves 2 and 7 keep is lost in rounding.
    EXPECT_NEAR(right[0].back(), 10.0, 1e-15) << curve;
    EXPECT_NEAR(right[1].back(), 20.0, 1e-15) << curve;
  }
}

// With a constant input of 1 the outputs are the gains themselves. The fader turns round after 96
// samples of a 256-sample ramp, and the new ramp must start from the value reached. No gain
// travels further than 1, so no step may exceed 1/256.
TEST(CrossFaderTest, MovingTheFaderMidRampNeverJumps) {
  AudioBoard board(44100, 32);
  auto& fx = board.add<FrossCader>();
  board.feed(fx, board.source(2, [](uint32_t, int64_t) { return 1.0; }));
  std::vector<double> a, b;
  auto take = [&](uint32_t blocks) {
    auto out = board.render(fx, blocks);
    a.insert(a.end(), out[0].begin(), out[0].end());
    // Output 0 is the left channel of side A and output 2 the left channel of side B.
    b.insert(b.end(), out[2].begin(), out[2].end());
  };
  take(10);
  setParam(fx, 0, 0.0);
  take(3);
  setParam(fx, 0, kHalfPi);
  take(12);
  for (size_t s = 1; s < a.size(); ++s) {
    ASSERT_LE(std::fabs(a[s] - a[s - 1]), 1.0 / 256 + 1e-12) << s;
    ASSERT_LE(std::fabs(b[s] - b[s - 1]), 1.0 / 256 + 1e-12) << s;
  }
  EXPECT_EQ(a.back(), 0.0);
  EXPECT_EQ(b.back(), 1.0);
}

TEST(CrossFaderTest, FaderCrossDspChangeLandsOnTheFaderPosition) {
  AudioBoard board(44100, 64);
  auto& fx = board.add<FrossCader>();
  board.feed(fx, board.source(2, [](uint32_t, int64_t) { return 1.0; }));
  board.render(fx, 1);  // a quarter of the way up
  DSPInfo other(48000, 64, 1024, 4, 0, false, testing::cpuWithAVX(false));
  ASSERT_TRUE(fx.resetDSPInfo(&other));
  EXPECT_EQ(fx.ramp().length(), 279u);
  double* data = nullptr;
  fx.pull(&fx.getPorts(kSideOutput)[0], 1 << 20, &data, nullptr, nullptr, nullptr);
  // The fade-in had covered 64 of 256 samples. The DSP change must drop the rest of it, so the
  // first sample already has the full centre gain.
  EXPECT_EQ(data[0], std::cos(kQuarterPi));
  // The module is handed back to the board's settings because the local DSPInfo is destroyed
  // before the board.
  ASSERT_TRUE(fx.resetDSPInfo(&board.dsp()));
}

// Computing one value at a time must give the same bits as computing blocks, for both module
// kinds. The 384 samples equal six blocks of 64, so the ramp and the settled part are both
// compared.
TEST(CrossFaderTest, OneValuePathMatchesBlocks) {
  AudioBoard blocks(44100, 64);
  AudioBoard blocks2(44100, 64);
  AudioBoard one(44100, 64);
  auto& a = blocks.add<CrossFader>();
  auto& b = one.add<CrossFader>();
  auto& c = blocks2.add<FrossCader>();
  auto& d = one.add<FrossCader>();
  blocks.feed(a, blocks.source(4));
  blocks2.feed(c, blocks2.source(4));
  auto& values = one.source(4);
  one.feed(b, values);
  one.feed(d, values);
  for (Zimble* m : {static_cast<Zimble*>(&a), static_cast<Zimble*>(&b), static_cast<Zimble*>(&c),
                    static_cast<Zimble*>(&d)}) {
    setParam(*m, 1, 6);
    setParam(*m, 0, 0.4);
  }
  auto x = blocks.render(a, 6);
  auto y = testing::renderOneValue(b, values, 384);
  auto z = blocks2.render(c, 6);
  auto w = testing::renderOneValue(d, values, 384);
  for (size_t o = 0; o < x.size(); ++o) {
    for (size_t s = 0; s < x[o].size(); ++s) ASSERT_EQ(x[o][s], y[o][s]) << o << " " << s;
  }
  for (size_t o = 0; o < z.size(); ++o) {
    for (size_t s = 0; s < z[o].size(); ++s) ASSERT_EQ(z[o][s], w[o][s]) << o << " " << s;
  }
}

// The basic kinds follow their fade input sample by sample with no ramp of their own, so the very
// first block can be compared exactly.
TEST(BasicCrossFaderTest, PositionFromTheFadeInput) {
  AudioBoard board(44100, 64);
  auto& bxf = board.add<BasicCrossFader>();
  auto& bfx = board.add<BasicFrossCader>();
  // A = 1, B = 10, fade value ramps 0 .. 1 over the block (input 4).
  auto fade = [](int64_t s) { return static_cast<double>(s % 64) / 63.0; };
  auto& src = board.source(5, [&](uint32_t o, int64_t s) {
    return o == 4 ? fade(s) : o < 2 ? 1.0 : 10.0;
  });
  board.feed(bxf, src);
  setParam(bxf, 0, 4);  // "Pow/Pow"
  auto out = board.render(bxf, 1);
  for (size_t s = 0; s < 64; ++s) {
    const double t = fade(s);
    // Written with the same guard and order of operations as the gains, since the comparison is
    // exact: t = 0 gives 1 and t = 1 gives 10.
    ASSERT_EQ(out[0][s], std::sqrt(1 - t) * 1 + (t > 0 ? std::sqrt(t) : 0.0) * 10) << s;
  }
  // The fader-cross reads its position from input 2; "Linear/Pow" at 0.25.
  auto& src2 = board.source(3, [](uint32_t o, int64_t) { return o == 2 ? 0.25 : 2.0; });
  board.feed(bfx, src2);
  setParam(bfx, 0, 8);
  auto out2 = board.render(bfx, 1);
  EXPECT_EQ(out2[0][5], 0.75 * 2.0);
  EXPECT_EQ(out2[2][5], 0.5 * 2.0);
}

TEST(CrossFaderTest, ParametersSurvivePresetRecall) {
  AudioBoard board;
  auto& xf = board.add<CrossFader>();
  setParam(xf, 0, 0.3);
  setParam(xf, 1, 7);
  xf.addPreset(false, false);
  xf.addPreset(false, false);
  // With preset 1 current, the edits that follow must not reach preset 0, which has to bring back
  // 0.3 and curve 7.
  xf.currentPreset = 1;
  setParam(xf, 0, 1.0);
  setParam(xf, 1, 2);
  xf.recallPreset(0);
  double v = 0;
  xf.getParameter(0)->getValue(v);
  EXPECT_EQ(v, 0.3);
  int32_t curve = 0;
  xf.getParameter(1)->getValue(curve);
  EXPECT_EQ(curve, 7);
}

}  // namespace
}  // namespace korvane
