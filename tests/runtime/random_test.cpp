/*
 * Checks the random number generator against std::mt19937 and fixed outputs, then the helpers that
 * scale a draw to a range, a size bound and the millisecond clock. The free functions draw from
 * one shared generator, so a test that expects certain values seeds it first; a MersenneTwister
 * object keeps its own state.
 */
#include "runtime/random.h"

#include <gtest/gtest.h>

#include <random>

using korvane::randomUInt32;
using korvane::seedRandom;

TEST(Random, ReferenceSequence) {
  seedRandom(5489);
  EXPECT_EQ(randomUInt32(), 3499211612u);
  EXPECT_EQ(randomUInt32(), 581869302u);
  EXPECT_EQ(randomUInt32(), 3890346734u);
  EXPECT_EQ(randomUInt32(), 3586334585u);
  seedRandom(0);
  EXPECT_EQ(randomUInt32(), 2357136044u);
}

TEST(Random, MatchesStandardEngineAcrossRegenerations) {
  // Several state regenerations, for seeds with high and low bits set.
  for (uint32_t seed : {5489u, 0u, 1u, 0xFFFFFFFFu, 0x80000000u, 1700000000u}) {
    std::mt19937 reference(seed);
    korvane::MersenneTwister local(seed);
    seedRandom(seed);
    // The engine's state is 624 words, so these 1877 draws use up three full states and 5 outputs
    // of a fourth.
    for (int i = 0; i < 3 * 624 + 5; ++i) {
      const uint32_t want = reference();
      ASSERT_EQ(local.next(), want) << "seed " << seed << " draw " << i;
      ASSERT_EQ(randomUInt32(), want) << "seed " << seed << " draw " << i;
    }
  }
  std::mt19937 reference;  // the 10000th output is the standard's check value
  reference.discard(9999);
  EXPECT_EQ(reference(), 4123659995u);
  korvane::MersenneTwister local;
  for (int i = 0; i < 9999; ++i) local.next();
  EXPECT_EQ(local.next(), 4123659995u);
}

TEST(Random, ReseedingRestartsTheSequence) {
  seedRandom(42);
  randomUInt32();  // mid-state
  // With the draw above this makes 701, more than one state of 624 words, so reseeding has to work
  // after a regeneration too.
  for (int i = 0; i < 700; ++i) randomUInt32();
  seedRandom(42);
  std::mt19937 reference(42);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(randomUInt32(), reference());
}

TEST(Random, UniformHelpersCoverClosedRanges) {
  EXPECT_EQ(korvane::unit01(0), 0.0);
  EXPECT_EQ(korvane::unit11(0), -1.0);
  // The largest draw gives exactly 1.0, which fits a division by 4294967295 and not by 2^32; for
  // the same reason 2147483648 lands just above one half.
  EXPECT_EQ(korvane::unit01(4294967295u), 1.0);
  EXPECT_EQ(korvane::unit11(4294967295u), 1.0);
  EXPECT_DOUBLE_EQ(korvane::unit01(2147483648u), 0.5000000001164153);
  EXPECT_EQ(korvane::unit01(1), 2.3283064370807974e-10);

  // The helpers draw from the shared generator in order.
  seedRandom(5489);
  EXPECT_EQ(korvane::random01(), korvane::unit01(3499211612u));
  EXPECT_EQ(korvane::random11(), korvane::unit11(581869302u));
  EXPECT_EQ(korvane::random01f(), float(korvane::unit01(3890346734u)));
  EXPECT_EQ(korvane::random11f(), float(korvane::unit11(3586334585u)));
  for (int i = 0; i < 10000; ++i) {
    const double a = korvane::random01();
    const double b = korvane::random11();
    ASSERT_TRUE(a >= 0.0 && a <= 1.0);
    ASSERT_TRUE(b >= -1.0 && b <= 1.0);
  }
}

TEST(Random, CompressedSizeBound) {
  // The results fit n + (n >> 12) + (n >> 14) + (n >> 25) + 13. For 1000000 that is 1000000 + 244
  // + 61 + 0 + 13.
  EXPECT_EQ(korvane::compressedSizeBound(0), 13u);
  EXPECT_EQ(korvane::compressedSizeBound(4096), 4110u);
  EXPECT_EQ(korvane::compressedSizeBound(1000000), 1000318u);
}

TEST(Random, ElapsedMillisecondsAdvancesWithSleep) {
  const double start = korvane::elapsedMilliseconds();
  korvane::sleepMilliseconds(20);
  const double elapsed = korvane::elapsedMilliseconds() - start;
  // One millisecond of slack below the 20 asked for, and a wide upper limit so that a busy machine
  // does not fail the test.
  EXPECT_GE(elapsed, 19.0);
  EXPECT_LT(elapsed, 5000.0);
  korvane::sleepMilliseconds(0);
  korvane::sleepMilliseconds(-5);  // no wait, no error
}
