// The shared gain ramp and the Gain module built on it.

#include "modules/audio/gain_ramp.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mixers_test_support.h"
#include "model/dsp_buffers.h"
#include "modules/audio/gain.h"

namespace korvane {
namespace {

using testing::AudioBoard;
using testing::setParam;

TEST(GainRampTest, LengthFollowsSampleRate) {
  const struct {
    double rate;
    uint32_t length;
  } cases[] = {{44100, 256}, {48000, 279}, {22050, 128}, {96000, 558}, {8000, 47}, {0, 1}};
  for (const auto& c : cases) EXPECT_EQ(gainRampLength(c.rate), c.length) << c.rate;
}

// Shows the calling order a ramp needs: set the targets, request a restart, then for each block
// call beginBlock, step once per ramped sample and call endBlock. The 100 samples split over
// blocks of 64 as 64, 36 and 0.
TEST(GainRampTest, RampsLinearlyAndEndsExactlyOnTarget) {
  GainRamp ramp(2);
  ramp.setLength(100);
  ramp.setTarget(0, 1.0);
  ramp.setTarget(1, -0.3);
  ramp.requestRestart();
  std::vector<double> seen;
  // Blocks of 64: the ramp spans two blocks and ends inside the second.
  for (int block = 0; block < 3; ++block) {
    const uint32_t n = ramp.beginBlock(64);
    for (uint32_t s = 0; s < n; ++s) {
      // The value is read before the step, so sample 0 is still the starting value 0, sample 99 is
      // about 0.99 and sample 100 is the target.
      seen.push_back(ramp.current(0));
      ramp.step();
    }
    ramp.endBlock();
    // The rest of the block uses the settled value, with no further steps.
    for (uint32_t s = n; s < 64; ++s) seen.push_back(ramp.current(0));
    EXPECT_EQ(n, block == 0 ? 64u : block == 1 ? 36u : 0u);
  }
  EXPECT_EQ(seen[0], 0.0);
  for (size_t s = 1; s < 100; ++s) EXPECT_NEAR(seen[s] - seen[s - 1], 0.01, 1e-12) << s;
  for (size_t s = 100; s < seen.size(); ++s) EXPECT_EQ(seen[s], 1.0) << s;
  // −0.3 / 100 has no exact binary form, so adding it up a hundred times may miss −0.3 slightly.
  // Exact equality requires the ramp to set the target itself at its end.
  EXPECT_EQ(ramp.current(1), -0.3);
  EXPECT_FALSE(ramp.running());
}

// A new target halfway through a ramp must start from the gain reached, about 0.5, and take the
// full length again. The step is then about −0.5 / 100 = −0.005.
TEST(GainRampTest, ChangeDuringRampRestartsFromValueReached) {
  GainRamp ramp(1);
  ramp.setLength(100);
  ramp.setTarget(0, 1.0);
  ramp.requestRestart();
  uint32_t n = ramp.beginBlock(50);
  for (uint32_t s = 0; s < n; ++s) ramp.step();
  ramp.endBlock();
  const double reached = ramp.current(0);
  EXPECT_NEAR(reached, 0.5, 1e-12);
  ramp.setTarget(0, 0.0);
  ramp.requestRestart();
  n = ramp.beginBlock(50);
  EXPECT_EQ(n, 50u);
  EXPECT_EQ(ramp.current(0), reached);  // no jump
  // beginBlock has already counted the 50 samples of this block, although none has been stepped
  // yet: 100 − 50 leaves 50.
  EXPECT_EQ(ramp.remaining(), 50u);     // a full-length ramp
  EXPECT_NEAR(ramp.increment(0), -reached / 100, 1e-15);
}

// The ramp stops after 10 of 100 samples, at about 0.2. Changing the length gives up the remaining
// way, so the next block has nothing to ramp and starts on 2.0.
TEST(GainRampTest, CutShortRampEndsOnTargetAtNextBlock) {
  GainRamp ramp(1);
  ramp.setLength(100);
  ramp.setTarget(0, 2.0);
  ramp.requestRestart();
  const uint32_t n = ramp.beginBlock(10);
  for (uint32_t s = 0; s < n; ++s) ramp.step();
  ramp.endBlock();
  ramp.setLength(50);  // a DSP change
  EXPECT_EQ(ramp.beginBlock(10), 0u);
  EXPECT_EQ(ramp.current(0), 2.0);
  EXPECT_FALSE(ramp.running());
}

TEST(GainRampTest, KernelsGiveTheSameBitsBothWays) {
  // Passing true as the last argument of the kernels selects the vector path, which a processor
  // without AVX cannot run.
  if (!__builtin_cpu_supports("avx")) GTEST_SKIP() << "no AVX";
  constexpr uint32_t n = 64;
  auto* in = static_cast<double*>(alignedAlloc(n * sizeof(double)));
  auto* a = static_cast<double*>(alignedAlloc(n * sizeof(double)));
  auto* b = static_cast<double*>(alignedAlloc(n * sizeof(double)));
  for (uint32_t s = 0; s < n; ++s) in[s] = testing::testSignal(1, s) * 1.37;
  for (bool accumulate : {false, true}) {
    // Both buffers start with the same non-zero content, so a difference in how the two paths add
    // to or overwrite old values shows up.
    for (uint32_t s = 0; s < n; ++s) a[s] = b[s] = 0.25 * s;
    panAccumulate(in, a, 0.7071067811865476, 1.234, n, accumulate, false);
    panAccumulate(in, b, 0.7071067811865476, 1.234, n, accumulate, true);
    for (uint32_t s = 0; s < n; ++s) ASSERT_EQ(a[s], b[s]) << s;
    // These kernels work on the results of the previous one, so a and b must already match here.
    accumulateScaled(in, a, 0.3, n, false);
    accumulateScaled(in, b, 0.3, n, true);
    scaleInPlace(a, 1.1, n, false);
    scaleInPlace(b, 1.1, n, true);
    for (uint32_t s = 0; s < n; ++s) ASSERT_EQ(a[s], b[s]) << s;
    scaleBlock(in, a, 0.9, n, false);
    scaleBlock(in, b, 0.9, n, true);
    for (uint32_t s = 0; s < n; ++s) ASSERT_EQ(a[s], b[s]) << s;
  }
  alignedFree(in);
  alignedFree(a);
  alignedFree(b);
}

// Switches off one condition at a time: the AVX flag in the DSP info, the global switch, the block
// length and the buffer alignment. The vector path is allowed when all of them hold.
TEST(GainRampTest, VectorPathNeedsFlagBlockAndAlignment) {
  AudioBoard plain(44100, 256, false);
  AudioBoard avx(44100, 256, true);
  alignas(32) double buffer[12];
  EXPECT_FALSE(vectorPathAllowed(&plain.dsp(), 8, {buffer}));
  if (__builtin_cpu_supports("avx")) {
    EXPECT_TRUE(vectorPathAllowed(&avx.dsp(), 8, {buffer}));
    testing::VectorSwitch off(false);
    EXPECT_FALSE(vectorPathAllowed(&avx.dsp(), 8, {buffer}));
  }
  // An AVX register holds four doubles, and 6 is not a multiple of four.
  EXPECT_FALSE(vectorPathAllowed(&avx.dsp(), 6, {buffer}));
  // One double further is 8 bytes off the 32-byte boundary.
  EXPECT_FALSE(vectorPathAllowed(&avx.dsp(), 8, {buffer + 1}));
}

// ---- Gain ----

TEST(GainModuleTest, IdentityAndParameter) {
  AudioBoard board;
  Gain& gain = board.add<Gain>();
  Gain& unlimited = board.add<Gain>(true);
  EXPECT_EQ(gain.getTypeId(), "com.korvane.Gain");
  EXPECT_EQ(gain.getTypeName(), "Gain");
  EXPECT_EQ(unlimited.getTypeId(), "com.korvane.GainUnlimited");
  EXPECT_EQ(unlimited.getTypeName(), "Gain Unltd");
  EXPECT_TRUE(gain.hasFlags(kFlagCombined));
  Parameter* a = gain.getParameter(0);
  Parameter* u = unlimited.getParameter(0);
  EXPECT_EQ(a->getName(), "Amplitude");
  EXPECT_EQ(a->getMax(), 3.1622776601683795);
  EXPECT_EQ(a->getScaling(), 4);
  EXPECT_EQ(u->getMax(), 100000.0);
  EXPECT_EQ(u->getScaling(), 5);
  // The unlimited kind has two upper bounds: the range shown to the user ends near 5.62, while the
  // parameter itself accepts values up to 100000.
  EXPECT_EQ(u->getRangeMax(), 5.623413251903491);
  EXPECT_EQ(u->getDefaultMax(), 5.623413251903491);
  // The unlimited kind takes values past its user range.
  unlimited.setParameterDouble(u, 100000.0);
  double v = 0;
  u->getValue(v);
  EXPECT_EQ(v, 100000.0);
}

// A new module starts at gain 0 and ramps to its default gain of 1, so sample s of the ramp has
// gain s / 256: 0 at the start, 0.5 at sample 128 and exactly 1 from sample 256 on.
TEST(GainModuleTest, FreshModuleFadesInOverTheRampThenPasses) {
  AudioBoard board(44100, 64);
  Gain& gain = board.add<Gain>();
  auto& src = board.source(2, [](uint32_t o, int64_t) { return o == 0 ? 1.0 : -2.0; });
  board.feed(gain, src);
  auto out = board.render(gain, 6);
  for (size_t s = 0; s < 256; ++s) {
    EXPECT_DOUBLE_EQ(out[0][s], s / 256.0) << s;
    EXPECT_DOUBLE_EQ(out[1][s], -2.0 * s / 256.0) << s;
  }
  for (size_t s = 256; s < out[0].size(); ++s) {
    ASSERT_EQ(out[0][s], 1.0) << s;
    ASSERT_EQ(out[1][s], -2.0) << s;
  }
}

// Three blocks of 32 bring the gain to 96 / 256 = 0.375. Two blocks towards 0 then lower it to
// about 0.28, and from there it climbs to the maximum. Each turn must go on from the value
// reached, without a jump.
TEST(GainModuleTest, TwoChangesWithinARampNeverStep) {
  AudioBoard board(44100, 32);
  Gain& gain = board.add<Gain>();
  auto& src = board.source(2, [](uint32_t, int64_t) { return 1.0; });
  board.feed(gain, src);
  std::vector<double> all;
  auto take = [&](uint32_t blocks) {
    auto out = board.render(gain, blocks);
    all.insert(all.end(), out[0].begin(), out[0].end());
  };
  take(3);
  setParam(gain, 0, 0.0);
  take(2);
  setParam(gain, 0, 3.1622776601683795);
  // Twelve blocks are 384 samples, so the last ramp finishes and the final value can be compared
  // exactly.
  take(12);
  // Largest possible step: the biggest gain distance over one ramp length.
  for (size_t s = 1; s < all.size(); ++s) {
    ASSERT_LE(std::fabs(all[s] - all[s - 1]), 3.1622776601683795 / 256 + 1e-12) << s;
  }
  EXPECT_EQ(all.back(), 3.1622776601683795);
}

TEST(GainModuleTest, DspChangeEndsRampOnTarget) {
  AudioBoard board(44100, 64);
  Gain& gain = board.add<Gain>();
  auto& src = board.source(2, [](uint32_t, int64_t) { return 1.0; });
  board.feed(gain, src);
  board.render(gain, 1);
  DSPInfo other(48000, 64, 1024, 4, 0, false, testing::cpuWithAVX(false));
  ASSERT_TRUE(gain.resetDSPInfo(&other));
  EXPECT_EQ(gain.ramp().length(), 279u);
  double* data = nullptr;
  gain.pull(&gain.getPorts(kSideOutput)[0], 1 << 20, &data, nullptr, nullptr, nullptr);
  // One block had brought the gain to 0.25; after the DSP change the first sample must already be
  // at the target.
  EXPECT_EQ(data[0], 1.0);
  ASSERT_TRUE(gain.resetDSPInfo(&board.dsp()));
}

TEST(GainModuleTest, VectorAndPlainPathsAgree) {
  // Blocks of 256 can use the vector path, while blocks of 2 are shorter than one AVX register.
  for (uint32_t block : {256u, 2u}) {
    AudioBoard plain(44100, block, false);
    AudioBoard avx(44100, block, true);
    Gain& g1 = plain.add<Gain>();
    Gain& g2 = avx.add<Gain>();
    plain.feed(g1, plain.source(2));
    avx.feed(g2, avx.source(2));
    setParam(g1, 0, 0.37);
    setParam(g2, 0, 0.37);
    // Covers at least 2048 samples with either block size, 9 blocks of 256 or 1025 blocks of 2, so
    // the ramp and a long settled part are compared.
    auto a = plain.render(g1, 2048 / block + 1);
    auto b = avx.render(g2, 2048 / block + 1);
    for (int c = 0; c < 2; ++c) {
      for (size_t s = 0; s < a[c].size(); ++s) ASSERT_EQ(a[c][s], b[c][s]) << block << " " << s;
    }
  }
}

TEST(GainModuleTest, OneValuePathMatchesBlocks) {
  AudioBoard board(44100, 64);
  Gain& blockGain = board.add<Gain>();
  Gain& oneGain = board.add<Gain>();
  board.feed(blockGain, board.source(2));
  auto& values = board.source(2);
  board.feed(oneGain, values);
  setParam(blockGain, 0, 2.0);
  setParam(oneGain, 0, 2.0);
  auto out = board.render(blockGain, 6);
  // The one-value run takes as many samples as the block run, 384, which includes the whole ramp
  // up to the gain of 2.
  auto one = testing::renderOneValue(oneGain, values, out[0].size());
  for (int c = 0; c < 2; ++c) {
    for (size_t s = 0; s < out[c].size(); ++s) ASSERT_EQ(out[c][s], one[c][s]) << s;
  }
}

}  // namespace
}  // namespace korvane
