// The value, MIDI and discrete stacks on a running board, made by the catalogue and fed by a
// test source whose outputs each block are set by the test.

#include "modules/utility/stacks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "modules/utility/bind_utility.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"
#include "tests/modules/utility/feed_board_test_support.h"

namespace korvane::filetest {
namespace {

class StackBoardTest : public FeedBoardTest {
 protected:
  void SetUp() override {
    FeedBoardTest::SetUp();
    bindStackKinds();
  }
  template <class Stack>
  Stack& makeStack(int32_t type, std::vector<std::pair<int, int>> cables) {
    Stack& m = make<Stack>(cables);
    setAndAnnounce(m, 0, double(type));
    return m;
  }
};

TEST_F(StackBoardTest, ValueStackPopsInTypeOrderAndMarksTheEmptyingPop) {
  struct Case {
    int32_t type;
    std::vector<double> popped;
  };
  for (const Case& c : {Case{0, {1, 2, 3}}, Case{1, {3, 2, 1}}}) {
    SCOPED_TRACE(c.type);
    block = 0;
    for (auto& s : samples) s.clear();
    for (int64_t i = 0; i < 3; ++i) {
      samples[0][i] = double(i + 1);
      samples[2][i] = 1.0;
      samples[1][3 + i] = 1.0;
    }
    samples[1][6] = 0.999;  // no trigger
    samples[1][10] = 1.0;   // pop and push at once on the empty store
    samples[2][10] = 1.0;
    samples[0][10] = 7.0;
    samples[1][70] = 1.0;  // the next block pops it
    SampleStack& m = makeStack<SampleStack>(c.type, {{0, 0}, {1, 1}, {2, 2}});
    const Block first = run(m);
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(first.samples[0][3 + k], c.popped[k]) << k;
      EXPECT_EQ(first.samples[1][3 + k], k == 2 ? 1.0 : 0.0) << k;
    }
    EXPECT_EQ(first.samples[0][10], 0.0);
    EXPECT_EQ(first.samples[1][10], 0.0);
    const Block second = run(m);
    EXPECT_EQ(second.samples[0][6], 7.0);
    EXPECT_EQ(second.samples[1][6], 1.0);
    EXPECT_TRUE(m.store().empty());
  }
}

TEST_F(StackBoardTest, MIDIStackStoresTheEventsOfPushSamplesAndSendsThemAtThePop) {
  for (const int32_t type : {0, 1}) {
    SCOPED_TRACE(type);
    for (auto& s : samples) s.clear();
    midi.clear();
    block = 0;
    midi[0] = {MIDIEvent::make(0x90, 60, 100, 5), MIDIEvent::make(0x90, 64, 90, 5),
               MIDIEvent::make(0x90, 67, 80, 6)};  // at a sample without a push
    samples[1][5] = 1.0;                           // push input
    samples[0][20] = 1.0;                          // pops
    samples[0][30] = 1.0;
    samples[0][40] = 1.0;
    MIDIStack& m = makeStack<MIDIStack>(type, {{0, 0}, {1, 1}, {3, 2}});
    const Block b = run(m);
    ASSERT_EQ(b.midi.size(), 2u);
    EXPECT_EQ(b.midi[0].data1, type == 0 ? 60 : 64);
    EXPECT_EQ(b.midi[1].data1, type == 0 ? 64 : 60);
    EXPECT_EQ(b.midi[0].offset, 20);
    EXPECT_EQ(b.midi[1].offset, 30);
    EXPECT_EQ(b.samples[0][20], 0.0);
    EXPECT_EQ(b.samples[0][30], 1.0);
    EXPECT_EQ(b.samples[0][40], 0.0);  // nothing left to pop
  }
}

TEST_F(StackBoardTest, DiscreteStackPopsOnlyOnOneAndSendsTheEmptyTriggerBesideTheLastItem) {
  DiscreteEvent item = DiscreteEvent::makeReal(2, 42.0);
  item.data[0] = 9;
  discrete[0][0] = {item};
  discrete[2][0] = {DiscreteEvent::makeReal(2, 1.0)};
  discrete[1][0] = {DiscreteEvent::makeReal(8, 0.5), DiscreteEvent::makeReal(12, 1.0),
                    DiscreteEvent::makeReal(20, 1.0)};
  DiscreteStack& m = makeStack<DiscreteStack>(0, {{4, 0}, {5, 1}, {6, 2}});
  const Block b = run(m);
  ASSERT_EQ(b.discrete[0].size(), 1u);
  EXPECT_EQ(b.discrete[0][0].offset, 12);
  EXPECT_EQ(b.discrete[0][0].value, 42.0);
  EXPECT_EQ(b.discrete[0][0].data[0], 9);
  ASSERT_EQ(b.discrete[1].size(), 1u);
  EXPECT_EQ(b.discrete[1][0].offset, 12);
  EXPECT_EQ(b.discrete[1][0].value, 1.0);
}

// Pushing every sample outgrows the first nodes; the idle tick's top-ups keep up, and without
// memory the drops are counted and reported, the stored items kept.
TEST_F(StackBoardTest, ValueStackGrowsFromTheIdleTickAndReportsWhatItCouldNotStore) {
  const int64_t total = 40000;
  for (int64_t i = 0; i < total; ++i) {
    samples[0][i] = double(i);
    samples[2][i] = 1.0;
  }
  SampleStack& m = makeStack<SampleStack>(0, {{0, 0}, {1, 1}, {2, 2}});
  const size_t blocks = size_t(total) / kGroupBlockSize;
  for (size_t b = 0; b < blocks; ++b) {
    run(m);
    if (b % 50 == 0) instance->onNonGuiIdle();  // 100 ms of 64-sample blocks at 32 kHz
  }
  EXPECT_EQ(m.store().size(), size_t(blocks * kGroupBlockSize));
  EXPECT_EQ(m.store().pool().dropped(), 0u);

  for (int64_t i = total; i < total + 300 * kGroupBlockSize; ++i) samples[2][i] = 1.0;
  m.store().pool().failAllocations(true);
  ::testing::internal::CaptureStdout();
  for (size_t b = 0; b < 300; ++b) {
    run(m);
    if (b % 50 == 0) instance->onNonGuiIdle();
  }
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_GT(m.store().pool().dropped(), 0u);
  EXPECT_NE(log.find("Stack: no memory for stored items"), std::string::npos) << log;
  double front = -1.0;
  ASSERT_TRUE(m.store().pop(front));
  EXPECT_EQ(front, 0.0);
}

TEST(BindStacksTest, EveryRowOfTheClassesIsBoundToItsKind) {
  korvane::testing::useTemporarySettings();
  bindStackKinds();
  korvane::testing::expectEveryKindMadeAsItself(korvane::testing::rowsOfClasses(
      {"korvane::SampleStack", "korvane::MIDIStack", "korvane::DiscreteStack"}));
}

class StacksRoundTripTest : public ModuleRoundTrip {};

TEST_F(StacksRoundTripTest, EveryBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindStackKinds);
  EXPECT_EQ(ids.size(), 3u);
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane::filetest
