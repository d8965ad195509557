// The discrete converters, time delta, activity and basic delay on a running board, made by the
// catalogue and fed by a test source.

#include "modules/utility/discrete_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/utility/bind_utility.h"
#include "modules/utility/discrete_matrix.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"
#include "tests/modules/utility/feed_board_test_support.h"

namespace korvane::filetest {
namespace {

// Feed outputs as the cable lists of make name them, a pair being {feed output, module input}:
// output 0 carries samples[0], outputs 4 and 5 carry discrete[0] and discrete[1].
constexpr int kFeedSample = 0;
constexpr int kFeedDiscrete0 = 4;
constexpr int kFeedDiscrete1 = 5;

// Each test fills the feed by position, discrete[feed][block] with offsets inside that block and
// samples[0] by the running sample index, then makes a module and calls run once per block. A
// block's input therefore has to be in place before the run that reaches it.
class DiscreteToolsTest : public FeedBoardTest {
 protected:
  void SetUp() override {
    FeedBoardTest::SetUp();
    bindDiscreteToolKinds();
  }
  static DiscreteEvent real(int32_t offset, double value) {
    return DiscreteEvent::makeReal(offset, value);
  }
  // Keeps only offset and value, so an empty event can't be told from a real one here; tests that
  // pass empty events also look at the size or the kind.
  static std::vector<std::pair<int32_t, double>> pairs(const std::vector<DiscreteEvent>& events) {
    std::vector<std::pair<int32_t, double>> out;
    for (const DiscreteEvent& e : events) out.emplace_back(e.offset, e.value);
    return out;
  }
  using Pairs = std::vector<std::pair<int32_t, double>>;
};

TEST_F(DiscreteToolsTest, DiscreteToAudioHoldsTheLastEventOfAnOffsetAcrossBlocks) {
  // Both events fall on offset 10 of block 1, so the output must jump from 0 straight to 2.0
  // there; the 1.0 is never heard.
  discrete[0][1] = {real(10, 1.0), real(10, 2.0)};
  DiscreteToAudio& m = make<DiscreteToAudio>({{kFeedDiscrete0, 0}});
  const Block first = run(m);  // no events: the value after creation
  for (double v : first.samples[0]) ASSERT_EQ(v, 0.0);
  const Block second = run(m);
  for (uint32_t i = 0; i < kGroupBlockSize; ++i)
    ASSERT_EQ(second.samples[0][i], i < 10 ? 0.0 : 2.0) << i;
  // Block 2 has no events, so its first sample shows that the value is carried over the block
  // border.
  const Block third = run(m);
  EXPECT_EQ(third.samples[0][0], 2.0);
}

TEST_F(DiscreteToolsTest, AudioToDiscreteSendsPerSamplingType) {
  // Block 0: -3, 2, -2 then zeros; block 1: -3, 2, 3 then zeros; block 2 as block 1.
  const double block0[] = {-3.0, 2.0, -2.0};
  const double block1[] = {-3.0, 2.0, 3.0};
  struct Case {
    int32_t type;
    std::vector<Pairs> perBlock;
  };
  const double avg0 = (-3.0 + 2.0 - 2.0) / double(kGroupBlockSize);
  const double avg1 = 2.0 / double(kGroupBlockSize);
  // Minimum and maximum go by magnitude and keep the sign: block 0 gives 0 and -3. In block 1, -3
  // and 3 tie and the earlier -3 stays, so the "if different" maximum has nothing new to send. The
  // average moves from -3/64 to 2/64 and then repeats, which silences its "if different" form in
  // block 2 only.
  const Case cases[] = {
      {AudioToDiscrete::kMinimum, {{{0, 0.0}}, {{0, 0.0}}, {{0, 0.0}}}},
      {AudioToDiscrete::kMaximum, {{{0, -3.0}}, {{0, -3.0}}, {{0, -3.0}}}},
      {AudioToDiscrete::kMaximumIfDifferent, {{{0, -3.0}}, {}, {}}},
      {AudioToDiscrete::kAverage, {{{0, avg0}}, {{0, avg1}}, {{0, avg1}}}},
      {AudioToDiscrete::kAverageIfDifferent, {{{0, avg0}}, {{0, avg1}}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Rewinds the feed so that every sampling type reads the same three blocks from sample 0.
    block = 0;
    samples[0].clear();
    const int64_t base = 0;
    for (int k = 0; k < 3; ++k) {
      samples[0][base + k] = block0[k];
      samples[0][base + kGroupBlockSize + k] = block1[k];
      samples[0][base + 2 * kGroupBlockSize + k] = block1[k];
    }
    AudioToDiscrete& m = make<AudioToDiscrete>({{kFeedSample, 0}});
    setAndAnnounce(m, 0, double(c.type));
    m.start();
    for (const Pairs& expected : c.perBlock) EXPECT_EQ(pairs(run(m).discrete[0]), expected);
  }
}

TEST_F(DiscreteToolsTest, AudioToDiscreteOfEveryChangeStartsAgainAtStartAndNeedsACable) {
  for (int64_t i = 0; i < 4 * int64_t(kGroupBlockSize); ++i) samples[0][i] = 0.5;
  // Index 70 is sample 6 of block 1, the block expected to send nothing.
  samples[0][70] = std::nan("");  // a NaN sample is no change
  AudioToDiscrete& m = make<AudioToDiscrete>({{kFeedSample, 0}});
  m.start();
  EXPECT_EQ(pairs(run(m).discrete[0]), (Pairs{{0, 0.5}}));
  EXPECT_EQ(pairs(run(m).discrete[0]), Pairs{});
  m.stop();
  // Starting again forgets the last value sent, so the unchanged 0.5 goes out once more at offset
  // 0.
  m.start();
  EXPECT_EQ(pairs(run(m).discrete[0]), (Pairs{{0, 0.5}}));

  AudioToDiscrete& loose = make<AudioToDiscrete>({});
  loose.start();
  EXPECT_EQ(pairs(run(loose).discrete[0]), Pairs{});
}

TEST_F(DiscreteToolsTest, TimeDeltaCountsFromTheFirstEventAndPassesEmptyEventsWithoutCounting) {
  DiscreteEvent empty;
  empty.offset = 20;
  discrete[0][0] = {real(10, 1.0), empty};
  discrete[0][1] = {real(5, 1.0), real(5, 1.0)};
  DiscreteTimeDelta& m = make<DiscreteTimeDelta>({{kFeedDiscrete0, 0}});
  m.start();
  const Block first = run(m);
  EXPECT_EQ(first.discrete[0].size(), 2u);  // both passed, the empty one included
  EXPECT_TRUE(first.discrete[1].empty());
  const Block second = run(m);
  // Blocks are 64 samples: from offset 10 of block 0 to offset 5 of block 1 is 64 + 5 - 10 = 59.
  // Had the empty event at 20 counted, it would be 49. The second event at offset 5 gives 0.
  EXPECT_EQ(pairs(second.discrete[1]), (Pairs{{5, 59.0}, {5, 0.0}}));
}

TEST_F(DiscreteToolsTest, ActivityTriggersForEveryEvent) {
  DiscreteEvent empty;
  empty.offset = 7;
  discrete[0][0] = {real(1, 4.0), real(3, 5.0), empty};
  DiscreteActivity& m = make<DiscreteActivity>({{kFeedDiscrete0, 0}});
  const Block b = run(m);
  // Output 1 carries 1.0 at each event's offset whatever the event holds, while output 0 passes
  // the events themselves, the empty one still empty.
  EXPECT_EQ(pairs(b.discrete[1]), (Pairs{{1, 1.0}, {3, 1.0}, {7, 1.0}}));
  ASSERT_EQ(b.discrete[0].size(), 3u);
  EXPECT_EQ(b.discrete[0][1].value, 5.0);
  EXPECT_EQ(b.discrete[0][2].kind, DiscreteEvent::kEmpty);
}

TEST_F(DiscreteToolsTest, BasicDelayHoldsEventsForTheLatestDelayTime) {
  // Block 0: delay 100 with an event at 10; block 1: delay 2.9 at 20, events at 20 and 30;
  // block 2: an event at 0 still delayed by 2; a negative delay counts as none.
  discrete[1][0] = {real(10, 100.0)};
  discrete[0][0] = {real(10, 1.0)};
  discrete[1][1] = {real(20, 2.9)};
  discrete[0][1] = {real(20, 2.0), real(30, 3.0)};
  discrete[0][2] = {real(0, 4.0)};
  discrete[1][3] = {real(0, -50.0)};
  discrete[0][3] = {real(6, 5.0)};
  DiscreteBasicDelay& m = make<DiscreteBasicDelay>({{kFeedDiscrete0, 0}, {kFeedDiscrete1, 1}});
  EXPECT_EQ(pairs(run(m).discrete[0]), Pairs{});
  // The event from block 0 is due at 10 + 100 = 110, offset 46 here; the later, shorter delay
  // doesn't move it, and it comes out last although it went in first. The delay 2.9 is cut to 2
  // and already applies to the event at its own offset: 20 + 2 = 22.
  EXPECT_EQ(pairs(run(m).discrete[0]), (Pairs{{22, 2.0}, {32, 3.0}, {46, 1.0}}));
  EXPECT_EQ(pairs(run(m).discrete[0]), (Pairs{{2, 4.0}}));
  EXPECT_EQ(pairs(run(m).discrete[0]), (Pairs{{6, 5.0}}));
}

TEST_F(DiscreteToolsTest, BasicDelayDropsPendingEventsAtStartAndKeepsTheDelayTime) {
  discrete[1][0] = {real(0, 100.0)};
  discrete[0][0] = {real(0, 1.0)};
  discrete[0][1] = {real(0, 2.0)};
  DiscreteBasicDelay& m = make<DiscreteBasicDelay>({{kFeedDiscrete0, 0}, {kFeedDiscrete1, 1}});
  run(m);
  m.start();
  EXPECT_TRUE(m.pending().empty());
  // The dropped event would have been due in this block, at offset 100 - 64 = 36. Were the delay
  // time lost at start as well, 2.0 would show up here at offset 0.
  EXPECT_EQ(pairs(run(m).discrete[0]), Pairs{});  // the new event waits for 100 samples
  EXPECT_EQ(pairs(run(m).discrete[0]), (Pairs{{100 - int32_t(kGroupBlockSize), 2.0}}));
}

TEST_F(DiscreteToolsTest, DiscreteMatrixCopiesEachInputToItsOnCellsInputByInput) {
  discrete[0][0] = {real(20, 1.0)};
  discrete[1][0] = {real(5, 2.0)};
  discrete[0][1] = {real(3, 3.0)};
  discrete[1][1] = {real(4, 4.0)};
  auto& m = make<DiscreteMatrix>({{kFeedDiscrete0, 0}, {kFeedDiscrete1, 1}},
                                 "com.korvane.DiscreteMatrix_8");
  setAndAnnounce(m, m.cellId(0, 3), 1.0);
  setAndAnnounce(m, m.cellId(0, 0), 1.0);
  setAndAnnounce(m, m.cellId(1, 0), 1.0);
  const Block first = run(m);
  // Events are grouped by input, not sorted by offset: input 0's event at 20 stands before input
  // 1's at 5.
  EXPECT_EQ(pairs(first.discrete[0]), (Pairs{{20, 1.0}, {5, 2.0}}));
  EXPECT_EQ(pairs(first.discrete[3]), (Pairs{{20, 1.0}}));
  for (uint32_t j : {1u, 2u, 4u, 5u, 6u, 7u}) EXPECT_TRUE(first.discrete[j].empty()) << j;
  // Input 2, output 5 as the user counts them.
  setAndAnnounce(m, 8 + 4, 1.0);
  // Cell ids run row by row, input * 8 + output on this size, so 8 + 4 = 12 joins input 1 to
  // output 4, counted from 0.
  const Block second = run(m);
  EXPECT_EQ(pairs(second.discrete[4]), (Pairs{{4, 4.0}}));
}

TEST(BindDiscreteToolsTest, EveryRowOfTheClassesIsBoundToItsKind) {
  korvane::testing::useTemporarySettings();
  bindDiscreteToolKinds();
  korvane::testing::expectEveryKindMadeAsItself(korvane::testing::rowsOfClasses(
      {"korvane::DiscreteToAudio", "korvane::AudioToDiscrete", "korvane::DiscreteTimeDelta",
       "korvane::DiscreteActivity", "korvane::DiscreteBasicDelay", "korvane::DiscreteMatrix"}));
}

class DiscreteToolsRoundTripTest : public ModuleRoundTrip {};

TEST_F(DiscreteToolsRoundTripTest, EveryBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindDiscreteToolKinds);
  // Pins the number of kinds, so a list that came back short can't pass unnoticed; it has to
  // change together with the binding.
  EXPECT_EQ(ids.size(), 9u);
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane::filetest
