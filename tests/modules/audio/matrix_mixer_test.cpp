// The N x N matrix mixer.

#include "modules/audio/matrix_mixer.h"

#include <gtest/gtest.h>

#include "mixers_test_support.h"

namespace korvane {
namespace {

using testing::AudioBoard;
using testing::setParam;
using testing::testSignal;

// Checks the matrix mixer's identity, ramps, summing, connection handling and preset recall by
// rendering known signals through small boards. The cell from input i to output o, both from 0,
// has parameter id i * N + o, and in the stereo form i and o count pairs. A changed cell moves to
// its new gain over 256 samples, so tests either trace that ramp or render past it before they
// compare exact values.
TEST(MatrixMixerTest, IdentityAndCells) {
  AudioBoard board;
  auto& mono = board.add<MatrixMixer>(8, false);
  auto& stereo = board.add<MatrixMixer>(8, true);
  auto& small = board.add<MatrixMixer>(4, false);
  EXPECT_EQ(mono.getTypeId(), "com.korvane.MatrixMixer_8");
  EXPECT_EQ(stereo.getTypeId(), "com.korvane.MatrixMixerS_8");
  EXPECT_EQ(small.getTypeId(), "com.korvane.MatrixMixer_4");
  EXPECT_EQ(mono.getTypeName(), "Matrix Mixer");
  EXPECT_TRUE(mono.hasFlags(kFlagCombined));
  EXPECT_EQ(mono.portCount(kSideInput, PortKind::Sample), 8u);
  EXPECT_EQ(stereo.portCount(kSideOutput, PortKind::Sample), 16u);
  EXPECT_EQ(mono.rows(), 8u);
  EXPECT_EQ(mono.columns(), 8u);
  EXPECT_EQ(mono.parameterStride(), 1u);
  // Id 10 is 1 * 8 + 2, the second input and third output. The 64 cells take ids 0 to 63, so id 64
  // gives null.
  Parameter* cell = mono.getParameter(10);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->getName(), "In 2 Out 3");
  EXPECT_EQ(cell->getControlType(), 13);
  EXPECT_EQ(cell->getScaling(), 4);
  // The top gain is 10^(10/20), which is +10 dB.
  EXPECT_EQ(cell->getMax(), 3.1622776601683795);
  EXPECT_EQ(mono.getParameter(64), nullptr);
}

TEST(MatrixMixerTest, NewMatrixIsSilentAndCellsRampIn) {
  AudioBoard board;
  auto& matrix = board.add<MatrixMixer>(8, false);
  board.feed(matrix, board.source(8, [](uint32_t, int64_t) { return 1.0; }));
  auto out = board.render(matrix, 1);
  for (auto& o : out) {
    for (double v : o) ASSERT_EQ(v, 0.0);
  }
  setParam(matrix, 10, 1.0);  // input 2 -> output 3
  out = board.render(matrix, 2);
  // The first sample of the ramp still has gain 0 and sample 255 has 255/256; the target itself is
  // reached at sample 256.
  for (size_t s = 0; s < 256; ++s) EXPECT_DOUBLE_EQ(out[2][s], s / 256.0) << s;
  for (size_t s = 256; s < 512; ++s) ASSERT_EQ(out[2][s], 1.0) << s;
  for (size_t o = 0; o < 8; ++o) {
    if (o != 2) {
      EXPECT_EQ(out[o].back(), 0.0) << o;
    }
  }
}

TEST(MatrixMixerTest, SumsInputsAcrossARampEndingMidBlock) {
  AudioBoard board(44100, 64);
  auto& matrix = board.add<MatrixMixer>(4, false);
  board.feed(matrix, board.source(4));
  setParam(matrix, 0, 1.0);  // in 1 -> out 1
  board.render(matrix, 2);   // half way
  // Id 4 is 1 * 4 + 0: the second row starts after the four cells of the first.
  setParam(matrix, 4, 0.5);  // in 2 -> out 1, starts 128 samples later
  auto out = board.render(matrix, 6);
  // Cell 0 ends at sample 256 (inside the third block), cell 4 at 128 + 256.
  const int64_t base = board.stamp() - 6 * 64;
  for (size_t s = 0; s < out[0].size(); ++s) {
    const int64_t t = base + static_cast<int64_t>(s);
    if (t >= 384) {
      // Once both ramps have landed the gains are exact, so the sum must match to the last bit,
      // added in input order.
      ASSERT_EQ(out[0][s], 0.0 + 1.0 * testSignal(0, t) + 0.5 * testSignal(1, t)) << t;
    } else if (t >= 256) {
      // Cell 0 is done, cell 4 still ramping: both contribute.
      const double g = 0.5 * (t - 128) / 256.0;
      // At t = 256 the second gain is 0.5 * 128 / 256 = 0.25. During a ramp a small rounding
      // difference is allowed.
      ASSERT_NEAR(out[0][s], testSignal(0, t) + g * testSignal(1, t), 1e-12) << t;
    }
  }
}

TEST(MatrixMixerTest, StereoKeepsSidesApartAndClearsConnectedOutputs) {
  AudioBoard board;
  auto& matrix = board.add<MatrixMixer>(4, true);
  // Left inputs carry 1, right inputs 100.
  board.feed(matrix, board.source(8, [](uint32_t o, int64_t) { return o % 2 ? 100.0 : 1.0; }));
  // A stereo output without a connection stays silent, so the outputs are claimed before
  // rendering.
  AudioBoard::claimOutputs(matrix);
  setParam(matrix, 0 * 4 + 1, 1.0);  // pair 1 -> pair 2
  setParam(matrix, 2 * 4 + 1, 0.5);  // pair 3 -> pair 2
  auto out = board.render(matrix, 4);
  // 1.0 * 1 + 0.5 * 1 on the left and 1.0 * 100 + 0.5 * 100 on the right; a leak between sides
  // would mix the two magnitudes.
  EXPECT_EQ(out[2].back(), 1.5);
  EXPECT_EQ(out[3].back(), 150.0);
  EXPECT_EQ(out[0].back(), 0.0);
  // Sums never carry over from block to block.
  auto again = board.render(matrix, 3);
  EXPECT_EQ(again[2].back(), 1.5);
}

TEST(MatrixMixerTest, StereoOutputWithoutCableStaysSilent) {
  AudioBoard board;
  auto& matrix = board.add<MatrixMixer>(4, true);
  board.feed(matrix, board.source(8, [](uint32_t, int64_t) { return 1.0; }));
  setParam(matrix, 0, 1.0);
  auto out = board.render(matrix, 20);
  // Not connected: nothing is summed into it, so it cannot grow block after block.
  EXPECT_EQ(out[0].back(), 0.0);
  // Connecting the output makes the mix audible; the cell's gain was set long before.
  matrix.channelConnectionOperation(kSideOutput, 0, 0);
  out = board.render(matrix, 2);
  EXPECT_EQ(out[0].back(), 1.0);
}

TEST(MatrixMixerTest, ChangeDuringRampRestartsFromReachedGain) {
  AudioBoard board(44100, 64);
  auto& matrix = board.add<MatrixMixer>(4, false);
  board.feed(matrix, board.source(4, [](uint32_t, int64_t) { return 1.0; }));
  setParam(matrix, 5, 2.0);
  auto first = board.render(matrix, 2);
  // The last sample used 2.0 * 127 / 256, so the next gain due is 2.0 * 128 / 256 = 1.0, and the
  // new ramp has to start there.
  const double reached = first[1].back() + 2.0 / 256;
  setParam(matrix, 5, 0.0);
  auto second = board.render(matrix, 5);
  EXPECT_DOUBLE_EQ(second[1][0], reached);
  for (size_t s = 1; s < second[1].size(); ++s) {
    // The way down from 1.0 takes 256 samples, so a larger step than 1/256 would be a jump.
    ASSERT_LE(std::fabs(second[1][s] - second[1][s - 1]), reached / 256 + 1e-12) << s;
  }
  EXPECT_DOUBLE_EQ(second[1][255], reached / 256);
  EXPECT_EQ(second[1][256], 0.0);
}

TEST(MatrixMixerTest, VectorPlainAndOneValuePathsAgree) {
  AudioBoard plain(44100, 64, false);
  AudioBoard avx(44100, 64, true);
  AudioBoard one(44100, 64, false);
  auto& a = plain.add<MatrixMixer>(4, true);
  auto& b = avx.add<MatrixMixer>(4, true);
  auto& c = one.add<MatrixMixer>(4, true);
  plain.feed(a, plain.source(8));
  avx.feed(b, avx.source(8));
  auto& values = one.source(8);
  one.feed(c, values);
  for (Zimble* m : {static_cast<Zimble*>(&a), static_cast<Zimble*>(&b), static_cast<Zimble*>(&c)}) {
    AudioBoard::claimOutputs(*m);
    setParam(*m, 1, 0.7);
    setParam(*m, 6, 1.9);
    setParam(*m, 15, 0.2);
  }
  auto x = plain.render(a, 10);
  auto y = avx.render(b, 10);
  // Ten blocks of 64 are 640 samples, so the three paths are compared through the ramp and well
  // after it.
  auto z = testing::renderOneValue(c, values, 640);
  for (size_t o = 0; o < x.size(); ++o) {
    for (size_t s = 0; s < x[o].size(); ++s) {
      ASSERT_EQ(x[o][s], y[o][s]) << o << " " << s;
      ASSERT_EQ(x[o][s], z[o][s]) << o << " " << s;
    }
  }
}

TEST(MatrixMixerTest, CellsSurvivePresetRecall) {
  AudioBoard board;
  auto& matrix = board.add<MatrixMixer>(4, false);
  setParam(matrix, 3, 0.25);
  setParam(matrix, 12, 3.0);
  // Both presets are added with the same cells; preset 1 is then made current so that the edits
  // below leave preset 0 as it was.
  matrix.addPreset(false, false);
  matrix.addPreset(false, false);
  matrix.currentPreset = 1;
  setParam(matrix, 3, 0.0);
  setParam(matrix, 12, 1.0);
  matrix.recallPreset(0);
  double v = 0;
  matrix.getParameter(3)->getValue(v);
  EXPECT_EQ(v, 0.25);
  matrix.getParameter(12)->getValue(v);
  EXPECT_EQ(v, 3.0);
  board.feed(matrix, board.source(4, [](uint32_t, int64_t) { return 1.0; }));
  auto out = board.render(matrix, 4);
  // Id 3 feeds output 4 from input 1 and id 12 feeds output 1 from input 4, so the recalled gains
  // show on separate outputs.
  EXPECT_EQ(out[3].back(), 0.25);
  EXPECT_EQ(out[0].back(), 3.0);
}

}  // namespace
}  // namespace korvane
