// The sync creator and the two sync extractors on a running board at 48 kHz, block 512: the
// creator reads seven control signals from a scripted source through board cables after every
// cycle and publishes the transport at the start of the next; the extractors follow it and show
// the transport as signals or discrete events.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/modules/utility/sync_tools_test_support.h"

namespace korvane {
namespace {

using testing::kBlock;
using testing::kRate;
using testing::SyncToolsTest;

TEST_F(SyncToolsTest, EveryBoundKindReloadsAsSaved) {
  EXPECT_EQ(ids.size(), 3u);
  roundTripAll(ids);
}

// The block's average tempo; anything not above 0.05 (unconnected too) counts as 120.
TEST_F(SyncToolsTest, TempoIsTheBlockAverageWithAFloorAt120) {
  struct Case {
    const char* what;
    std::function<double(int64_t)> tempo;
    double expected;
  };
  const Case cases[] = {
      {"unconnected", nullptr, 120.0},
      {"zero", [](int64_t) { return 0.0; }, 120.0},
      {"exactly 0.05", [](int64_t) { return 0.05; }, 120.0},
      {"90", [](int64_t) { return 90.0; }, 90.0},
      {"alternating 80 and 100", [](int64_t at) { return at % 2 ? 100.0 : 80.0; }, 90.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    constant(SyncCreator::kPlayingGate, 1.0);
    inputs[SyncCreator::kTempoInput] = c.tempo;
    cycles(2);
    const TransportInfo& t = published();
    EXPECT_DOUBLE_EQ(t.tempo, c.expected);
    EXPECT_TRUE(t.playing);
    EXPECT_DOUBLE_EQ(samples[SyncExtractor::kBPM][0], c.expected);
  }
}

TEST_F(SyncToolsTest, PlayingGateCountsOnlyWhenItIsOneOnEverySample) {
  play(120.0);
  inputs[SyncCreator::kPlayingGate] = [](int64_t at) { return at == 3 * 512 + 100 ? 0.999 : 1.0; };
  cycles(3);
  const double before = published().ppqPos;  // blocks 0..2 ticked, block 3 not playing
  EXPECT_FALSE(published().playing);         // block 4 plays again
  EXPECT_DOUBLE_EQ(published().ppqPos, before + kBlock / kRate * 2.0);
}

// A reset at sample k: sample position n - k, the offset as position, bar 1; with the looping
// gate the bar start is the bar holding the loop start.
TEST_F(SyncToolsTest, ResetAtSampleKRestartsFromTheOffset) {
  for (bool looping : {false, true}) {
    SCOPED_TRACE(looping ? "looping" : "not looping");
    fresh();
    play(120.0);
    if (looping) {
      // Stopped, so that the record keeps a bar start after its position.
      constant(SyncCreator::kPlayingGate, 0.0);
      constant(SyncCreator::kLoopingGate, 1.0);
      constant(SyncCreator::kLoopStartInput, 9.0);
      constant(SyncCreator::kLoopEndInput, 16.0);
    }
    constant(SyncCreator::kOffsetInput, 0.5);
    cycles(10);
    inputs[SyncCreator::kResetTrigger] = [](int64_t at) {
      return at == 10 * 512 + 200 ? 1.0 : 0.0;
    };
    cycle();  // block 10 ticked with the reset
    const TransportInfo& t = *audio->getTransport();
    cycle();
    EXPECT_DOUBLE_EQ(t.samplePos, double(kBlock - 200));
    EXPECT_DOUBLE_EQ(t.ppqPos, 0.5);
    EXPECT_DOUBLE_EQ(t.barStartPpq, looping ? 8.0 : 0.0);
    EXPECT_DOUBLE_EQ(samples[SyncExtractor::kSamplePos][0], double(kBlock - 200));
  }
}

// A loop from 4 to 8: the position passing 8 wraps to 4 plus the overshoot, bar start 4.
TEST_F(SyncToolsTest, LoopWrapsToTheStartPlusTheOvershoot) {
  play(120.0);
  constant(SyncCreator::kLoopingGate, 1.0);
  constant(SyncCreator::kLoopStartInput, 4.0);
  constant(SyncCreator::kLoopEndInput, 8.0);
  const double perBlock = kBlock / kRate * 2.0;
  const int blocksTo8 = int(std::ceil(8.0 / perBlock));  // the first tick past 8
  cycles(blocksTo8 - 1);
  const TransportInfo& t = published();  // tick blocksTo8 - 1: still before 8
  EXPECT_LT(t.ppqPos, 8.0);
  cycle();
  EXPECT_NEAR(t.ppqPos, 4.0 + (blocksTo8 * perBlock - 8.0), 1e-9);
  EXPECT_DOUBLE_EQ(t.barStartPpq, 4.0);
  EXPECT_TRUE(t.looping);
  EXPECT_DOUBLE_EQ(t.loopStartPpq, 4.0);
  EXPECT_DOUBLE_EQ(t.loopEndPpq, 8.0);
}

// The audio extractor at 120 bpm, 48 kHz: 24000 samples per quarter note, one trigger sample
// per bar (every 96000 samples), the sample position counting through the block; the discrete
// one sends one trigger event per bar at the same offset.
TEST_F(SyncToolsTest, ExtractorsTriggerOncePerBar) {
  play(120.0);
  std::vector<int64_t> audioBars, discreteBars;
  for (int b = 0; b < 400; ++b) {  // 204800 samples: bars at 0 (not seen: the first tick), 96000,
                                   // 192000 of the creator's time
    const int64_t start = int64_t(dm().getCycleStamp(instance.get()));
    cycle();
    for (uint32_t i = 0; i < kBlock; ++i) {
      const double v = samples[SyncExtractor::kBarTrigger][i];
      EXPECT_TRUE(v == 0.0 || v == 1.0);
      if (v == 1.0) audioBars.push_back(start + i);
    }
    for (const DiscreteEvent& e : events[SyncExtractor::kBarTrigger]) {
      EXPECT_DOUBLE_EQ(e.value, 1.0);
      discreteBars.push_back(start + e.offset);
    }
    if (audio->getTransport() != nullptr && audio->getTransport()->playing) {
      EXPECT_DOUBLE_EQ(samples[SyncExtractor::kSamplesPerPpq][0], 24000.0);
      EXPECT_DOUBLE_EQ(samples[SyncExtractor::kSamplePos][5],
                       samples[SyncExtractor::kSamplePos][0] + 5.0);
    }
  }
  ASSERT_EQ(audioBars.size(), 2u);
  EXPECT_EQ(discreteBars, audioBars);
  EXPECT_NEAR(double(audioBars[1] - audioBars[0]), 96000.0, 1.0);
}

// A numerator change in the middle of a bar keeps the old bar length: the new signature comes
// with the first tick past the 4/4 bar end.
TEST_F(SyncToolsTest, NumeratorChangeWaitsForTheNextBar) {
  play(120.0);
  cycles(100);        // about 2.1 quarter notes into bar 1
  setChoice(0, 2.0);  // 3/4
  EXPECT_EQ(published().timeSigNumerator, 4);
  while (published().ppqPos < 4.0) EXPECT_EQ(audio->getTransport()->timeSigNumerator, 4);
  EXPECT_EQ(audio->getTransport()->timeSigNumerator, 3);
  EXPECT_LT(audio->getTransport()->ppqPos, 4.0 + kBlock / kRate * 2.0);
}

// The discrete extractor sends every value output in its first block, then only what changed.
TEST_F(SyncToolsTest, DiscreteExtractorSendsValuesOnlyOnChange) {
  cycle();  // the creator publishes its first record (stopped, 120 bpm, 4/4) before any tick
  for (uint32_t o = 0; o < SyncExtractor::kValueCount; ++o) {
    SCOPED_TRACE(o);
    EXPECT_EQ(events[o].size(), o == SyncExtractor::kBarTrigger ? 0u : 1u);
    for (const DiscreteEvent& e : events[o]) {
      EXPECT_EQ(e.kind, DiscreteEvent::kReal);
      EXPECT_EQ(e.offset, 0);
    }
  }
  EXPECT_DOUBLE_EQ(events[SyncExtractor::kBPM][0].value, 120.0);
  EXPECT_DOUBLE_EQ(events[SyncExtractor::kNumeratorOut][0].value, 4.0);
  cycle();  // stopped at 120: nothing changes
  for (uint32_t o = 0; o < SyncExtractor::kValueCount; ++o) EXPECT_TRUE(events[o].empty()) << o;
  play(90.0);
  cycles(2);
  ASSERT_EQ(events[SyncExtractor::kBPM].size(), 1u);
  EXPECT_DOUBLE_EQ(events[SyncExtractor::kBPM][0].value, 90.0);
  EXPECT_EQ(events[SyncExtractor::kNumeratorOut].size(), 0u);
  EXPECT_EQ(events[SyncExtractor::kPpqPos].size(), 1u);
}

TEST_F(SyncToolsTest, ExtractorWithoutSourceShowsDefaults) {
  follow(*audio, nullptr);
  follow(*discrete, nullptr);
  cycle();
  const double expected[] = {0, 120, 4, 4, kRate * 0.5, 0, 0, 0, 0, 0, 0, 0};
  for (uint32_t o = 0; o <= SyncExtractor::kSamplePos; ++o) {
    SCOPED_TRACE(o);
    for (double v : samples[o]) EXPECT_EQ(v, expected[o]);
  }
  for (uint32_t o = 0; o < SyncExtractor::kValueCount; ++o) EXPECT_TRUE(events[o].empty()) << o;
}

}  // namespace
}  // namespace korvane
