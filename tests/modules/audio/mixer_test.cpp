// Channel-strip mixers: Mono, Stereo, Multi Gain and Mono ITU.

#include "modules/audio/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "mixers_test_support.h"
#include "model/gui_timer.h"
#include "modules/audio/gain.h"
#include "modules/audio/mixer_itu_out.h"
#include "modules/audio/mixer_stereo_out.h"
#include "modules/audio/mixer_straight_out.h"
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

constexpr double kCos45 = 0.7071067811865476;

// The index counts ports, not strips: on a stereo mixer the third strip has ports 4 and 5.
std::string inputName(Zimble& m, uint32_t i) { return m.getPorts(kSideInput)[i].name; }
std::string outputName(Zimble& m, uint32_t o) { return m.getPorts(kSideOutput)[o].name; }

TEST(MixerTest, IdentityPortsAndParameters) {
  AudioBoard board;
  auto& mono = board.add<MixerStereoOut>(8, 1);
  auto& stereo = board.add<MixerStereoOut>(16, 2);
  auto& multi = board.add<MixerStraightOut>(4);
  auto& itu = board.add<MixerITUOut>(4, 1);

  EXPECT_EQ(mono.getTypeId(), "com.korvane.MonoMixer8");
  EXPECT_EQ(mono.getTypeName(), "Mono Mixer 8");
  EXPECT_EQ(stereo.getTypeId(), "com.korvane.StereoMixer16");
  EXPECT_EQ(multi.getTypeId(), "com.korvane.MultiGain4");
  EXPECT_EQ(multi.getTypeName(), "Multi Gain 4");
  EXPECT_EQ(itu.getTypeId(), "com.korvane.MonoITUMixer4");
  EXPECT_EQ(itu.getTypeName(), "Mono ITU Mixer 4");

  // 4N + 1 parameters.
  std::vector<Parameter*> all;
  mono.collectAllParameters(all);
  int own = 0;
  // The collected list can also hold parameters with negative ids, which are left out of the
  // count; 4 * 8 + 1 = 33 remain.
  for (Parameter* p : all) own += p->getId() >= 0;
  EXPECT_EQ(own, 33);
  EXPECT_EQ(mono.mainVolumeId(), 32);
  EXPECT_EQ(mono.getParameter(32)->getName(), "Main Volume");
  // Id 11 is 4 * 2 + 3, the volume of the third strip; ids 5 and 6 are mute and solo of the
  // second.
  EXPECT_EQ(mono.getParameter(11)->getName(), "Volume Channel 3");
  EXPECT_EQ(mono.getParameter(0)->getName(), "Pan Channel 1");
  EXPECT_EQ(mono.getParameter(5)->getName(), "Mute Channel 2");
  EXPECT_EQ(mono.getParameter(6)->getName(), "Solo Channel 2");
  EXPECT_EQ(mono.getParameter(11)->getMax(), 3.1622776601683795);
  EXPECT_EQ(mono.getParameter(11)->getScaling(), 4);
  EXPECT_EQ(mono.getParameter(0)->getMax(), kHalfPi);

  // Multi Gain hides pan, solo and main volume but keeps them.
  EXPECT_FALSE(multi.getParameter(0)->isExposed());
  EXPECT_FALSE(multi.getParameter(2)->isExposed());
  EXPECT_FALSE(multi.getParameter(16)->isExposed());
  EXPECT_TRUE(multi.getParameter(1)->isExposed());
  EXPECT_TRUE(multi.getParameter(3)->isExposed());
  EXPECT_TRUE(multi.hasOutputPerStrip());
  EXPECT_FALSE(mono.hasOutputPerStrip());
  EXPECT_FALSE(multi.hasSolo());
  EXPECT_TRUE(mono.hasSolo() && mono.hasPan() && mono.hasMainVolume());

  EXPECT_EQ(mono.portCount(kSideInput, PortKind::Sample), 8u);
  EXPECT_EQ(stereo.portCount(kSideInput, PortKind::Sample), 32u);
  EXPECT_EQ(inputName(mono, 0), "Channel Strip 1");
  EXPECT_EQ(inputName(stereo, 0), "Channel Strip 1Left");
  EXPECT_EQ(inputName(stereo, 1), "Channel Strip 1Right");
  EXPECT_EQ(outputName(stereo, 0), "Mix Left");
  EXPECT_EQ(outputName(stereo, 1), "Mix Right");
  EXPECT_EQ(itu.portCount(kSideOutput, PortKind::Sample), 5u);
  // The five outputs run from left to right round the listener. The gain tables further down rely
  // on this order, and mirroring left and right is simply o to 4 - o.
  const char* surround[] = {"Mix Ls", "Mix Lf", "Mix C", "Mix Rf", "Mix Rs"};
  for (uint32_t o = 0; o < 5; ++o) EXPECT_EQ(outputName(itu, o), surround[o]);
  EXPECT_EQ(inputName(itu, 3), "Channel Strip 4");
  EXPECT_EQ(multi.portCount(kSideOutput, PortKind::Sample), 4u);
  EXPECT_EQ(inputName(multi, 0), "Sample Input Channel 1");
}

TEST(MixerTest, DefaultMonoMixIsMinus3dBOnBothSides) {
  AudioBoard board;
  auto& one = board.add<MixerStereoOut>(4, 1);
  auto& all = board.add<MixerStereoOut>(4, 1);
  auto& src = board.source(4, [](uint32_t, int64_t) { return 1.0; });
  // One strip has a cable and the other three have none, so unconnected inputs must add nothing to
  // the mix.
  AudioBoard::connect(src, 0, one, 0);
  board.feed(all, src);
  auto a = settled(board, one);
  // A new strip stands in the centre at volume 1, which gives cos 45° on both sides. Four equal
  // strips add up to 4 * 0.7071 = 2.828, with no scaling by the strip count.
  EXPECT_DOUBLE_EQ(a[0], kCos45);
  EXPECT_DOUBLE_EQ(a[1], kCos45);
  auto b = settled(board, all);
  EXPECT_DOUBLE_EQ(b[0], 4 * kCos45);
  EXPECT_DOUBLE_EQ(b[1], 4 * kCos45);
}

TEST(MixerTest, FreshMixerFadesInFromSilence) {
  AudioBoard board(44100, 64);
  auto& mixer = board.add<MixerStereoOut>(4, 1);
  board.feed(mixer, board.source(4, [](uint32_t o, int64_t) { return o == 0 ? 1.0 : 0.0; }));
  // Six blocks of 64 are 384 samples: the 256 of the ramp and 128 at the final gain.
  auto out = board.render(mixer, 6);
  EXPECT_EQ(out[0][0], 0.0);
  for (size_t s = 1; s < 256; ++s) {
    // The rise must be strict at each sample; a gain held for a whole block would fail here.
    ASSERT_GT(out[0][s], out[0][s - 1]) << s;
    ASSERT_LT(out[0][s], kCos45) << s;
  }
  for (size_t s = 256; s < out[0].size(); ++s) ASSERT_EQ(out[0][s], std::cos(kQuarterPi)) << s;
}

TEST(MixerTest, GainIntoStereoMixerChain) {
  // source -> Gain (x2) -> Stereo Mixer strip 2, the mixer pulled: the pulls run down the
  // chain and both ramps end on their targets together.
  AudioBoard board(44100, 64);
  auto& gain = board.add<Gain>();
  auto& mixer = board.add<MixerStereoOut>(4, 2);
  board.feed(gain, board.source(2));
  // Ports 2 and 3 are the left and right input of the second strip, and id 4 is that strip's pan.
  AudioBoard::connect(gain, 0, mixer, 2);
  AudioBoard::connect(gain, 1, mixer, 3);
  setParam(gain, 0, 2.0);
  setParam(mixer, 4, 0.0);  // strip 2 hard left
  auto out = board.render(mixer, 8);
  for (size_t s = 256; s < out[0].size(); ++s) {
    ASSERT_EQ(out[0][s], 1.0 * ((1.0 * (2.0 * testSignal(0, s))) * 1.0)) << s;
    // At pan 0 the right gain is sin 0, exactly 0, although the right input carries a signal.
    ASSERT_EQ(out[1][s], 0.0) << s;
  }
  EXPECT_EQ(out[0][0], 0.0);
}

TEST(MixerTest, PanLawTable) {
  // The left gain is cos(pan) and the right gain sin(pan), with pan from 0 to π/2. The far right
  // expects std::cos(kHalfPi) instead of 0, because the nearest double to π/2 does not give a
  // cosine of exactly 0.
  const struct {
    double pan;
    uint32_t channels;
    double left;   // output for 1.0 on the (left) input
    double right;  // output for 1.0 on the (right) input
  } cases[] = {
      {0.0, 1, 1.0, 0.0},
      {kQuarterPi, 1, kCos45, kCos45},
      {kHalfPi, 1, std::cos(kHalfPi), 1.0},
      {0.5, 1, std::cos(0.5), std::sin(0.5)},
      // Stereo strips: left input only to the left output, right only to the right.
      {0.0, 2, 1.0, 0.0},
      {kQuarterPi, 2, kCos45, kCos45},
      {kHalfPi, 2, std::cos(kHalfPi), 1.0},
  };
  for (const auto& c : cases) {
    AudioBoard board;
    auto& mixer = board.add<MixerStereoOut>(4, c.channels);
    // Left input 1.0, right input 10.0 (stereo), so a leak would show.
    const bool stereo = c.channels == 2;
    board.feed(mixer, board.source(8, [stereo](uint32_t o, int64_t) {
      // On a mono mixer source output 1 reaches the second strip, so it has to stay silent there;
      // on a stereo mixer it is the right side of the first strip.
      return o == 0 ? 1.0 : (o == 1 && stereo) ? 10.0 : 0.0;
    }));
    setParam(mixer, 0, c.pan);
    auto out = settled(board, mixer);
    // A mono strip sends its single input to both sides, while a stereo strip takes the right
    // output from its right input of 10.0.
    const double rightInput = c.channels == 2 ? 10.0 : 1.0;
    EXPECT_DOUBLE_EQ(out[0], c.left) << c.pan << " " << c.channels;
    EXPECT_DOUBLE_EQ(out[1], c.right * rightInput) << c.pan << " " << c.channels;
  }
  // Pan π/2 leaves about 6.1e-17 on the left, not exactly 0.
  EXPECT_GT(std::cos(kHalfPi), 6e-17);
}

// Without a solo the strips that are not muted play. With at least one solo the soloed strips play
// and mute is ignored, even on a soloed strip.
TEST(MixerTest, MuteAndSoloRule) {
  // Four mono strips carrying 1, 2, 4 and 8 so every sum tells which strips play.
  const struct {
    std::vector<int> muted;
    std::vector<int> soloed;
    double sum;
  } cases[] = {
      {{}, {}, 15},  {{1}, {}, 13},    {{0, 3}, {}, 6},       {{}, {2}, 4},
      {{2}, {2}, 4}, {{0}, {1, 2}, 6}, {{0, 1, 2, 3}, {}, 0}, {{0, 1, 2, 3}, {3}, 8},
  };
  for (const auto& c : cases) {
    AudioBoard board;
    auto& mixer = board.add<MixerStereoOut>(4, 1);
    // The inputs are powers of two, so a sum names its strips: with strips 0 and 3 muted it is 2 +
    // 4 = 6, and with all four muted but strip 3 soloed it is 8.
    board.feed(mixer, board.source(4, [](uint32_t o, int64_t) { return double(1 << o); }));
    for (int k : c.muted) setParam(mixer, 4 * k + 1, 1);
    for (int k : c.soloed) setParam(mixer, 4 * k + 2, 1);
    auto out = settled(board, mixer);
    // The factor is the centre pan of the strips, which is left at its default.
    EXPECT_DOUBLE_EQ(out[0], c.sum * kCos45) << c.sum;
  }
  // Releasing the last solo brings the mute rule back.
  AudioBoard board;
  auto& mixer = board.add<MixerStereoOut>(4, 1);
  board.feed(mixer, board.source(4, [](uint32_t o, int64_t) { return double(1 << o); }));
  setParam(mixer, 1, 1);
  setParam(mixer, 4 * 2 + 2, 1);
  // Strip 0 is muted and strip 2 soloed: 4 alone is heard. After the release the mute counts again
  // and 2 + 4 + 8 = 14 plays.
  EXPECT_DOUBLE_EQ(settled(board, mixer)[0], 4 * kCos45);
  setParam(mixer, 4 * 2 + 2, 0);
  EXPECT_DOUBLE_EQ(settled(board, mixer)[0], 14 * kCos45);
}

TEST(MixerTest, VolumesAndMainVolume) {
  AudioBoard board;
  auto& mixer = board.add<MixerStereoOut>(4, 2);
  board.feed(mixer, board.source(8, [](uint32_t o, int64_t) { return o < 2 ? 1.0 : 0.0; }));
  setParam(mixer, 3, 0.5);
  // Id 16 is 4 * 4, the main volume of a mixer with four strips. Together with the strip volume
  // the result is 2.0 * 0.7071 * 0.5 = 0.7071.
  setParam(mixer, 16, 2.0);
  auto out = settled(board, mixer);
  EXPECT_DOUBLE_EQ(out[0], 2.0 * (kCos45 * 0.5));
  EXPECT_DOUBLE_EQ(out[1], 2.0 * (kCos45 * 0.5));
}

TEST(MixerTest, VolumeChangeMidRampRestartsFromReachedGain) {
  AudioBoard board(44100, 64);
  auto& mixer = board.add<MixerStereoOut>(4, 1);
  board.feed(mixer, board.source(4, [](uint32_t o, int64_t) { return o == 0 ? 1.0 : 0.0; }));
  std::vector<double> left;
  // Appends each render to one long signal, so the step check below also covers the joins between
  // renders, where a restarted ramp would jump.
  auto take = [&](uint32_t blocks) {
    auto out = board.render(mixer, blocks);
    left.insert(left.end(), out[0].begin(), out[0].end());
  };
  take(2);  // half way up
  setParam(mixer, 3, 0.0);
  take(2);
  // The strip was half way up at sample 128 and has since come half way down from there, so this
  // ramp starts from a quarter of the centre gain, not from 0 and not from the abandoned target.
  setParam(mixer, 3, 2.0);
  take(8);
  // Strip and main gain ramp together: the product never moves by more than their summed
  // steps.
  for (size_t s = 1; s < left.size(); ++s) {
    // A strip step is at most 2.0 * cos 45° / 256 and the main volume adds at most another cos 45°
    // / 256 in its first ramp.
    ASSERT_LE(std::fabs(left[s] - left[s - 1]), 3.0 * kCos45 / 256) << s;
  }
  // The second ramp starts at sample 256 and is full length: it ends exactly on target.
  EXPECT_LT(left[256 + 254], 2.0 * kCos45);
  // The ramp begun at 256 lands 256 samples later. Exact equality shows that the end value is set
  // and not left to accumulated steps.
  EXPECT_EQ(left[256 + 256], kCos45 * 2.0);
  EXPECT_EQ(left.back(), kCos45 * 2.0);
}

TEST(MixerTest, VectorAndPlainPathsGiveTheSameMix) {
  // Two samples are fewer than the four doubles of an AVX register, so the short block also tries
  // the vector setting where a full register cannot be filled.
  for (uint32_t block : {256u, 2u}) {
    AudioBoard plain(44100, block, false);
    AudioBoard avx(44100, block, true);
    auto& m1 = plain.add<MixerStereoOut>(8, 2);
    auto& m2 = avx.add<MixerStereoOut>(8, 2);
    auto& i1 = plain.add<MixerITUOut>(4, 1);
    auto& i2 = avx.add<MixerITUOut>(4, 1);
    auto& s1 = plain.source(16);
    auto& s2 = avx.source(16);
    plain.feed(m1, s1);
    avx.feed(m2, s2);
    plain.feed(i1, s1);
    avx.feed(i2, s2);
    for (Zimble* m : {static_cast<Zimble*>(&m1), static_cast<Zimble*>(&m2)}) {
      setParam(*m, 0, 0.3);
      setParam(*m, 7, 1.7);
      // Id 32 is the main volume with eight strips; the four-strip mixers below have it at 16.
      setParam(*m, 32, 0.8);
    }
    for (Zimble* m : {static_cast<Zimble*>(&i1), static_cast<Zimble*>(&i2)}) {
      setParam(*m, 4, 0.2);
      setParam(*m, 16, 1.3);
    }
    // Gives 6 blocks of 256 or 514 blocks of 2, so both sizes run far beyond the 256 samples of a
    // ramp.
    const uint32_t blocks = 1024 / block + 2;
    auto a = plain.render(m1, blocks);
    auto b = avx.render(m2, blocks);
    auto c = plain.render(i1, blocks);
    auto d = avx.render(i2, blocks);
    for (size_t o = 0; o < a.size(); ++o) {
      // The two paths must agree to the last bit, which also fixes the order in which products are
      // formed and added.
      for (size_t s = 0; s < a[o].size(); ++s) ASSERT_EQ(a[o][s], b[o][s]) << block << " " << s;
    }
    for (size_t o = 0; o < c.size(); ++o) {
      for (size_t s = 0; s < c[o].size(); ++s) ASSERT_EQ(c[o][s], d[o][s]) << block << " " << s;
    }
  }
}

TEST(MixerTest, PanTexts) {
  AudioBoard board;
  auto& mixer = board.add<MixerStereoOut>(4, 1);
  auto& itu = board.add<MixerITUOut>(4, 1);
  const struct {
    double value;
    const char* text;
  } stereo[] = {{0.0, "Left"},        {0.7853985, "Center"}, {kQuarterPi, "Center"},
                {1.5707958, "Right"}, {kHalfPi, "Right"},    {1.2, "1.200000"},
                {1.0, "1.0"}};
  for (const auto& c : stereo) {
    setParam(mixer, 4, c.value);
    EXPECT_EQ(testing::formatted(mixer, 4), c.text) << c.value;
  }
  // Volumes keep the dB text of the module base.
  setParam(mixer, 3, 0.0);
  // A gain of 0 has no finite level in dB, so it gets a text of its own.
  EXPECT_EQ(testing::formatted(mixer, 3), "-oo dB");

  // The surround pan shows an angle of 180 - 4 * pan in degrees. π/8 is 22.5°, which gives 90.0,
  // and pan 0 gives 180.0, straight behind.
  setParam(itu, 0, kPi / 8);
  EXPECT_EQ(testing::formatted(itu, 0), "90.0");
  setParam(itu, 0, 0.0);
  EXPECT_EQ(testing::formatted(itu, 0), "180.0");
  setParam(itu, 0, 0.5);
  std::string expected;
  // For 0.5 the formula gives about 65.41; the text is built with the same formatter, so the test
  // does not depend on the number of digits.
  formatDouble(expected, -((4 * 0.5 - kPi) * 180 / kPi), false);
  EXPECT_EQ(testing::formatted(itu, 0), expected);
}

// ---- five-output law ----

TEST(SurroundPanLawTest, Table) {
  // Gains by source angle: 0° is in front, 180° behind and positive angles lie to the left. At 30°
  // the left front output is the strongest. Some gains are negative, so a check for positive
  // values would be wrong.
  const struct {
    double degrees;
    double ls, lf, c, rf, rs;
  } cases[] = {
      {0, -0.04013, 0.20084, 0.93095, 0.20084, -0.04013},
      {30, 0.00950, 0.84485, 0.49525, -0.07651, -0.01168},
      {90, 0.91902, 0.36260, -0.10030, -0.06292, -0.02578},
      {110, 0.97082, 0.20613, -0.05495, -0.12684, 0.09389},
      {180, 0.67893, -0.11404, -0.07155, -0.11404, 0.67893},
  };
  for (const auto& c : cases) {
    for (int sign : {1, -1}) {
      double g[5];
      // The function takes radians and writes five gains in the order Ls, Lf, C, Rf, Rs.
      surroundPanGains(sign * c.degrees * kPi / 180, g);
      const double want[5] = {c.ls, c.lf, c.c, c.rf, c.rs};
      for (int o = 0; o < 5; ++o) {
        // Negative angles mirror: Lf <-> Rf and Ls <-> Rs.
        const int mirrored = sign > 0 ? o : 4 - o;
        // The table has five decimals, so the tolerance is half a unit of the last one.
        EXPECT_NEAR(g[o], want[mirrored], 5e-6) << c.degrees * sign << " output " << o;
      }
    }
  }
}

TEST(SurroundPanLawTest, ItuMixerCentreAndRear) {
  // The strip's pan θ becomes the angle b = π - 4θ. The middle, π/4, gives 0° in front, while both
  // ends, 0 and π/2, give 180° and -180°, the same point behind.
  const struct {
    double pan;
    double ls, lf, c, rf, rs;
  } cases[] = {
      {kQuarterPi, -0.04013, 0.20084, 0.93095, 0.20084, -0.04013},
      {0.0, 0.67893, -0.11404, -0.07155, -0.11404, 0.67893},
      {kHalfPi, 0.67893, -0.11404, -0.07155, -0.11404, 0.67893},
      // θ = π/8 gives b = 90°: the left side.
      {kPi / 8, 0.91902, 0.36260, -0.10030, -0.06292, -0.02578},
  };
  for (const auto& c : cases) {
    AudioBoard board;
    auto& itu = board.add<MixerITUOut>(4, 1);
    // The signal enters the second strip, whose pan is id 4, so a mixer that took the pan from
    // another strip would fail.
    board.feed(itu, board.source(4, [](uint32_t o, int64_t) { return o == 1 ? 1.0 : 0.0; }));
    setParam(itu, 4, c.pan);
    auto out = settled(board, itu);
    const double want[5] = {c.ls, c.lf, c.c, c.rf, c.rs};
    for (int o = 0; o < 5; ++o) EXPECT_NEAR(out[o], want[o], 5e-6) << c.pan << " " << o;
  }
}

// ---- Multi Gain ----

TEST(MultiGainTest, ChannelsAreIndependent) {
  AudioBoard board;
  auto& multi = board.add<MixerStraightOut>(4);
  board.feed(multi, board.source(4));
  setParam(multi, 4 * 1 + 1, 1);                   // mute channel 2
  setParam(multi, 4 * 2 + 3, 3.1622776601683795);  // +10 dB on channel 3
  setParam(multi, 4 * 3 + 2, 1);                   // hidden solo: no effect
  setParam(multi, 16, 0.0);                        // hidden main volume: no effect
  auto out = board.render(multi, 4);
  // The expected gain is rounded to float because the strip's gain matches the float value; the
  // unrounded double would miss exact equality.
  const float plus10 = 3.1622776601683795f;
  for (size_t s = 256; s < out[0].size(); ++s) {
    // At default settings the output equals the input bit for bit: the hidden pan stands at the
    // centre but takes no 3 dB away here.
    ASSERT_EQ(out[0][s], testSignal(0, s)) << s;
    ASSERT_EQ(out[1][s], 0.0) << s;
    ASSERT_EQ(out[2][s], double(plus10) * testSignal(2, s)) << s;
    ASSERT_EQ(out[3][s], testSignal(3, s)) << s;
  }
}

// ---- names, commands, OSC, presets ----

TEST(MixerNamesTest, DefaultSetAndCommand) {
  AudioBoard board;
  auto& stereo = board.add<MixerStereoOut>(8, 2);
  std::string name;
  EXPECT_TRUE(stereo.getStripName(0, name));
  // A strip without a given name answers with a default that differs from its port text, which is
  // Channel Strip 1Left.
  EXPECT_EQ(name, "Strip 1");
  stereo.setStripName(0, "Vocals");
  EXPECT_TRUE(stereo.getStripName(0, name));
  EXPECT_EQ(name, "Vocals");
  EXPECT_EQ(inputName(stereo, 0), "Vocals");
  // Both ports of a stereo strip take the name as it is, without Left or Right added.
  EXPECT_EQ(inputName(stereo, 1), "Vocals");
  // An index past the last strip is ignored, and the neighbouring name stays as it was.
  stereo.setStripName(8, "out of range");
  EXPECT_TRUE(stereo.getStripName(7, name));
  EXPECT_EQ(name, "Strip 8");

  EXPECT_TRUE(stereo.executeCommand("MIXER_setStripName_2", "Bass"));
  EXPECT_TRUE(stereo.getStripName(2, name));
  EXPECT_EQ(name, "Bass");
  // The number in the command counts from 0: 2 is the third strip, whose right port has index 5.
  EXPECT_EQ(inputName(stereo, 5), "Bass");
  // A well-formed command counts as handled even when its strip does not exist, so true does not
  // mean that something was renamed. Without the number at the end the command is not recognised.
  EXPECT_TRUE(stereo.executeCommand("MIXER_setStripName_9", "nothing"));
  EXPECT_EQ(inputName(stereo, 15), "Channel Strip 8Right");
  EXPECT_FALSE(stereo.executeCommand("MIXER_setStripName", "x"));

  // Multi Gain names the output too.
  auto& multi = board.add<MixerStraightOut>(4);
  multi.setStripName(1, "Kick");
  EXPECT_EQ(inputName(multi, 1), "Kick");
  EXPECT_EQ(outputName(multi, 1), "Kick");
}

TEST(MixerNamesTest, NameGivenBeforeTheFirstLookupIsKept) {
  AudioBoard board;
  auto& mixer = board.add<MixerStereoOut>(4, 1);
  mixer.setStripName(3, "Drums");
  std::string name;
  mixer.getStripName(0, name);  // the first lookup rebuilds the names
  mixer.getStripName(3, name);
  EXPECT_EQ(name, "Drums");
  EXPECT_EQ(inputName(mixer, 3), "Drums");
}

TEST(MixerNamesTest, OscStripNameSet) {
  AudioBoard board;
  auto& mixer = board.add<MixerStereoOut>(8, 1);
  std::vector<std::string> commands;
  mixer.listOSCCommands(commands);
  EXPECT_EQ(commands.back(), "strip_name_set");
  std::string help;
  EXPECT_TRUE(mixer.getOSCCommandHelp("strip_name_set", help));
  EXPECT_EQ(help, "Set the name for an input strip:\n strip number: [int] name: [string]");

  // Builds one OSC argument. Both value fields are filled, and kind tells which one applies.
  auto arg = [](int32_t kind, int32_t i, const char* s) {
    OSCCommandArgument a;
    a.kind = kind;
    a.intValue = i;
    a.stringValue = s;
    return a;
  };
  const auto kInt = OSCCommandArgument::kInt;
  const auto kStr = OSCCommandArgument::kString;
  const auto kFlt = OSCCommandArgument::kFloat;
  // A rename needs exactly two arguments, an int from 0 to 7 and then a string. The rows break
  // this in turn: index too high, negative index, swapped order, float index, missing name and one
  // argument too many.
  const std::vector<std::vector<OSCCommandArgument>> refused = {
      {arg(kInt, 8, ""), arg(kStr, 0, "x")},
      {arg(kInt, -1, ""), arg(kStr, 0, "x")},
      {arg(kStr, 0, "x"), arg(kInt, 2, "")},
      {arg(kFlt, 2, ""), arg(kStr, 0, "x")},
      {arg(kInt, 2, "")},
      {arg(kInt, 2, ""), arg(kStr, 0, "x"), arg(kStr, 0, "y")},
  };
  for (const auto& args : refused) mixer.executeOSCCommand("/zimble/Mixer/strip_name_set", args);
  EXPECT_TRUE(board.context.events.empty());

  mixer.executeOSCCommand("/zimble/Mixer/strip_name_set", {arg(kInt, 2, ""), arg(kStr, 0, "Keys")});
  // The rename comes first and the refresh second, so the panel redraws after the name has
  // changed.
  ASSERT_EQ(board.context.events.size(), 2u);
  const ContextEvent& rename = board.context.events[0];
  EXPECT_EQ(rename.kind, 12);
  EXPECT_STREQ(rename.uid, mixer.getUID().c_str());
  EXPECT_STREQ(rename.text1, "MIXER_setStripName_2");
  EXPECT_STREQ(rename.text2, "Keys");
  EXPECT_STREQ(board.context.events[1].text1, "UI_CONTAINED_MIXERGUI_StripNames_Refresh_2");
  EXPECT_STREQ(board.context.events[1].text2, "");
  // The names are untouched until the GUI thread runs the command.
  std::string name;
  mixer.getStripName(2, name);
  EXPECT_EQ(name, "Strip 3");
  // Plays the part of the GUI thread: the event's two texts are the command and its value.
  mixer.executeCommand(rename.text1, rename.text2);
  mixer.getStripName(2, name);
  EXPECT_EQ(name, "Keys");
}

TEST(MixerPresetTest, ParametersAndNamesRoundTrip) {
  AudioBoard board;
  auto& mixer = board.add<MixerStereoOut>(4, 1);
  setParam(mixer, 0, 0.25);
  setParam(mixer, 3, 2.0);
  setParam(mixer, 5, 1);
  setParam(mixer, 16, 0.5);
  mixer.setStripName(0, "Lead");
  mixer.addPreset(false, false);
  mixer.currentPreset = 0;
  // Strip names are not parameters; this call stores them as attributes of the current preset,
  // under StripName and the strip's index.
  mixer.updateCurrentPreset();  // names go in with the named values
  EXPECT_EQ(mixer.getAttribute("StripName0"), "Lead");

  mixer.addPreset(false, false);
  // With preset 1 current the edits below do not touch what preset 0 holds.
  mixer.currentPreset = 1;
  setParam(mixer, 0, 1.0);
  setParam(mixer, 3, 0.1);
  setParam(mixer, 5, 0);
  setParam(mixer, 16, 1.0);
  mixer.setStripName(0, "Other");
  mixer.setStripName(1, "Second");

  // Drops the events of the edits, so the last event checked below has to come from the recall.
  board.context.events.clear();
  mixer.recallPreset(0);
  double v = 0;
  mixer.getParameter(0)->getValue(v);
  EXPECT_EQ(v, 0.25);
  mixer.getParameter(3)->getValue(v);
  EXPECT_EQ(v, 2.0);
  bool muted = false;
  mixer.getParameter(5)->getValue(muted);
  EXPECT_TRUE(muted);
  mixer.getParameter(16)->getValue(v);
  EXPECT_EQ(v, 0.5);
  std::string name;
  mixer.getStripName(0, name);
  EXPECT_EQ(name, "Lead");
  EXPECT_EQ(inputName(mixer, 0), "Lead");
  // Strip 1 had no name in preset 0: back to the default text and port name.
  mixer.getStripName(1, name);
  // The name set while preset 1 was current must not leak into preset 0, so the recall resets
  // names as well as loading them.
  EXPECT_EQ(name, "Strip 2");
  EXPECT_EQ(inputName(mixer, 1), "Channel Strip 2");
  ASSERT_FALSE(board.context.events.empty());
  EXPECT_STREQ(board.context.events.back().text1, "UI_CONTAINED_MIXERGUI_StripNames_Refresh_All");
  // The recalled values reach the mix.
  board.feed(mixer, board.source(4, [](uint32_t o, int64_t) { return o == 0 ? 1.0 : 0.0; }));
  auto out = settled(board, mixer);
  // Main volume 0.5, strip volume 2.0 and pan 0.25 give cos 0.25, about 0.9689, on the left.
  EXPECT_NEAR(out[0], 0.5 * 2.0 * std::cos(0.25), 1e-6);

  // Multi Gain ports keep their text when a recalled preset lacks the name.
  auto& multi = board.add<MixerStraightOut>(4);
  multi.addPreset(false, false);
  multi.currentPreset = 0;
  multi.updateCurrentPreset();
  multi.addPreset(false, false);
  multi.currentPreset = 1;
  multi.setStripName(2, "Snare");
  multi.recallPreset(0);
  multi.getStripName(2, name);
  EXPECT_EQ(name, "Strip 3");
  // This differs from the two-output mixer above, whose ports go back to their default text when
  // the preset has no name.
  EXPECT_EQ(inputName(multi, 2), "Snare");
  EXPECT_EQ(outputName(multi, 2), "Snare");
}

TEST(MixerMeterTest, ReadingsOnlyWhenMetered) {
  AudioBoard board;
  auto& mixer = board.add<MixerStereoOut>(4, 1);
  board.feed(mixer, board.source(4, [](uint32_t o, int64_t) { return o == 0 ? 2.0 : 0.0; }));
  MeterReading readings[2];
  board.render(mixer, 2);
  // Without metering a render leaves no reading, and the call reports this by returning false.
  EXPECT_FALSE(mixer.getMeterReadings(readings));
  mixer.setMetersForced(true);
  board.render(mixer, 2);
  ASSERT_TRUE(mixer.getMeterReadings(readings));
  // The input of 2.0 in the centre gives 1.414 at the output, which is above full scale and sets
  // the clip flag.
  EXPECT_NEAR(readings[0].peakSample, 2.0 * kCos45, 1e-6);
  EXPECT_EQ(readings[0].clip, 1);
  // Taking a reading uses it up; a second call without a render in between returns false.
  EXPECT_FALSE(mixer.getMeterReadings(readings));
}

// Stands for an editor panel: it notes the strip and output counts it was created with and does
// nothing on idle ticks.
struct FakePanel : GuiIdleListener {
  void onGuiIdle(double) override {}
  uint32_t strips = 0;
  uint32_t outputs = 0;
};
// A global, because the factory is a plain function that gets no test state passed in.
FakePanel gPanel;

// Returns the panel twice, as the GUI handle and through idle as the listener that the mixer
// registers with its context.
ContainedGUI* makeFakePanel(Mixer*, void*, uint32_t strips, uint32_t outputs,
                            GuiIdleListener** idle) {
  gPanel.strips = strips;
  gPanel.outputs = outputs;
  *idle = &gPanel;
  return reinterpret_cast<ContainedGUI*>(&gPanel);
}

TEST(MixerEditorTest, PanelIsAnIdleListenerUntilClosed) {
  // The factory is shared by the whole program. It is taken back after the inner scope, when the
  // board and its modules are gone.
  setMixerEditorFactory(makeFakePanel);
  {
    AudioBoard board;
    auto& itu = board.add<MixerITUOut>(8, 1);
    EXPECT_NE(itu.createContainedGUI(nullptr), nullptr);
    EXPECT_EQ(gPanel.strips, 8u);
    EXPECT_EQ(gPanel.outputs, 5u);
    // Opening the panel registers one idle listener and closeGUI removes it, which the context's
    // list shows directly.
    ASSERT_EQ(board.context.idle.size(), 1u);
    itu.closeGUI();
    EXPECT_TRUE(board.context.idle.empty());
    // A module deleted with its panel open leaves no listener behind.
    auto* mixer = new MixerStereoOut(4, 1);
    ASSERT_TRUE(mixer->init(&board.context, &board.dsp()));
    mixer->createContainedGUI(nullptr);
    EXPECT_EQ(board.context.idle.size(), 1u);
    delete mixer;
    EXPECT_TRUE(board.context.idle.empty());
  }
  setMixerEditorFactory(nullptr);
}

}  // namespace
}  // namespace korvane
