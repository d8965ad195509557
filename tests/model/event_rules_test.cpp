// The event rule: offsets inside the block, valid MIDI bytes; the helpers that make events keep
// it and the module base brings every input back under it before a module reads it.

#include "model/event_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>

#include "tests/model/zimble_test_support.h"

namespace korvane::testing {
namespace {

// The last valid offset is block - 1. An empty block has none: clamping still returns 0, but
// isValidOffset rejects it.
TEST(EventRules, OffsetsAreClampedIntoTheBlock) {
  struct Case {
    int64_t offset, block;
    int32_t want;
  };
  // The 64-bit extremes show that the clamp comes before the narrowing to int32_t.
  for (const Case& c : {Case{-1, 512, 0}, Case{0, 512, 0}, Case{511, 512, 511}, Case{512, 512, 511},
                        Case{INT64_MAX, 512, 511}, Case{INT64_MIN, 512, 0}, Case{1, 1, 0},
                        Case{-5, 1, 0}, Case{3, 0, 0}}) {
    EXPECT_EQ(clampOffset(c.offset, c.block), c.want) << c.offset << " in " << c.block;
    EXPECT_EQ(isValidOffset(clampOffset(c.offset, c.block), c.block), c.block > 0);
  }
  EXPECT_FALSE(isValidOffset(-1, 4));
  EXPECT_FALSE(isValidOffset(4, 4));
}

TEST(EventRules, DataAndStatusBytes) {
  EXPECT_EQ(dataByte(-3), 0);
  EXPECT_EQ(dataByte(64), 64);
  // dataByte limits to 127, while dataIndex below drops the top bit: 0xC5 becomes 0x45.
  EXPECT_EQ(dataByte(128), 127);
  EXPECT_EQ(dataByte(300), 127);
  EXPECT_EQ(dataByteRounded(63.5), 64);
  EXPECT_EQ(dataByteRounded(1e9), 127);
  EXPECT_EQ(dataByteRounded(-0.4), 0);
  // Not a number fails every ordered comparison, so it needs a result of its own: 0.
  EXPECT_EQ(dataByteRounded(0.0 / 0.0), 0);
  EXPECT_EQ(dataIndex(0xC5), 0x45);
  EXPECT_TRUE(isStatusByte(0x80));
  EXPECT_FALSE(isStatusByte(0x7F));
  EXPECT_TRUE(isChannelStatus(0xEF));
  EXPECT_FALSE(isChannelStatus(0xF8));
  EXPECT_EQ(channelStatus(0x93, 9), 0x99);
  // A status may be given as the bare upper nibble, so 0xB means 0xB0; channel 17 wraps to 17 & 15
  // = 1.
  EXPECT_EQ(channelStatus(0xB, 17), 0xB1);
  EXPECT_EQ(dataByteCount(0xC3), 1);
  EXPECT_EQ(dataByteCount(0xE0), 2);
  EXPECT_EQ(dataByteCount(0xF8), 0);
  EXPECT_EQ(dataByteCount(0xF2), 2);

  // 0x10 gains the top bit and becomes 0x90, the data values are limited to 127 and 0, and 900
  // moves to the last sample, 255.
  const MIDIEvent e = makeMIDI(0x10, 200, -4, 900, 256);
  EXPECT_EQ(e.status, 0x90);
  EXPECT_EQ(e.data1, 127);
  EXPECT_EQ(e.data2, 0);
  EXPECT_EQ(e.offset, 255);
  EXPECT_TRUE(keepsEventRule(e, 256));
  EXPECT_EQ(makeDiscrete(-7, 2.5, 64).offset, 0);
}

TEST(EventRules, EnforcingRepairsAndDropsInPlaceKeepingOrder) {
  std::vector<MIDIEvent> v = {
      MIDIEvent::make(0x90, 60, 100, 3), MIDIEvent::make(0x40, 1, 2, 4),  // no status byte: dropped
      MIDIEvent::make(0xB0, 0x87, 0xFF, -2), MIDIEvent::make(0x80, 60, 0, 999)};
  const MIDIEvent* data = v.data();
  // Counts each event changed or dropped: the first is valid, the second goes, the other two are
  // altered. Stray data bytes lose their top bit here, 0x87 giving 0x07, where makeMIDI would
  // limit them to 127.
  EXPECT_EQ(enforceEventRule(v, 16), 3);
  ASSERT_EQ(v.size(), 3u);
  // The same storage means the repair did not reallocate.
  EXPECT_EQ(v.data(), data);
  EXPECT_EQ(v[0].offset, 3);
  EXPECT_EQ(v[1].status, 0xB0);
  EXPECT_EQ(v[1].data1, 0x07);
  EXPECT_EQ(v[1].data2, 0x7F);
  EXPECT_EQ(v[1].offset, 0);
  EXPECT_EQ(v[2].offset, 15);
  EXPECT_EQ(enforceEventRule(v, 16), 0);

  std::vector<DiscreteEvent> d = {DiscreteEvent::makeReal(-1, 1.0), DiscreteEvent::makeReal(5, 2.0),
                                  DiscreteEvent::makeReal(16, 3.0)};
  EXPECT_EQ(enforceEventRule(d, 16), 2);
  EXPECT_EQ(d[0].offset, 0);
  EXPECT_EQ(d[1].offset, 5);
  EXPECT_EQ(d[2].offset, 15);
}

// Against std::stable_sort, for sorted, reversed and shuffled blocks around the insertion-sort
// run length and far above it (the sizes a busy block reaches).
TEST(EventRules, SortIsStableByOffset) {
  std::mt19937 random(7);
  for (size_t count : {size_t(0), size_t(5), size_t(32), size_t(33), size_t(40), size_t(65),
                       size_t(300), size_t(1000)}) {
    for (int shape = 0; shape < 3; ++shape) {
      SCOPED_TRACE(std::to_string(count) + " events, shape " + std::to_string(shape));
      std::vector<MIDIEvent> v;
      for (size_t i = 0; i < count; ++i) {
        // Each shape yields equal offsets once the block is long enough, without which stability
        // could not show: runs of three, a falling cycle of seven values, and random ones below
        // 64.
        const int32_t offset = shape == 0   ? int32_t(i / 3)
                               : shape == 1 ? int32_t((count - i) % 7)
                                            : int32_t(random() % 64);
        // The two data bytes carry the original index, so 300 is stored as 44 and 2, and events
        // with equal offsets stay distinguishable.
        MIDIEvent e = MIDIEvent::make(0x90, uint8_t(i % 128), uint8_t(i / 128), offset);
        v.push_back(e);
      }
      std::vector<MIDIEvent> want = v;
      std::stable_sort(want.begin(), want.end(),
                       [](const MIDIEvent& a, const MIDIEvent& b) { return a.offset < b.offset; });
      sortEventsByOffset(v);
      for (size_t i = 0; i < v.size(); ++i) {
        ASSERT_EQ(v[i].offset, want[i].offset) << i;
        ASSERT_EQ(v[i].data1, want[i].data1) << i;
        ASSERT_EQ(v[i].data2, want[i].data2) << i;
      }
    }
  }
}

class EventRuleModel : public ModuleFixture {};

// A producer that breaks the rule cannot make a downstream module see events outside its block
// or with invalid bytes.
TEST_F(EventRuleModel, InputsReachProcessingUnderTheRule) {
  TestModule& producer = make({.sampleOut = 1, .midiOut = 1, .discreteOut = 1}, [](TestModule& m) {
    m.midiOutput(0).push_back(MIDIEvent::make(0x90, 200, 100, 256));
    m.midiOutput(0).push_back(MIDIEvent::make(0x90, 60, 100, -1));
    m.midiOutput(0).push_back(MIDIEvent::make(0x12, 60, 100, 10));
    m.discreteOutput(0).push_back(DiscreteEvent::makeReal(300, 1.0));
  });
  std::vector<MIDIEvent> seen;
  std::vector<DiscreteEvent> seenDiscrete;
  TestModule& reader = make({.sampleOut = 1, .midiIn = 1, .discreteIn = 1}, [&](TestModule& m) {
    seen = m.midiInput(0);
    seenDiscrete = m.discreteInput(0);
  });
  // Ports are numbered across kinds: the producer's MIDI output comes after its sample output as
  // 1, its discrete output is 2, and the reader's MIDI and discrete inputs are 0 and 1.
  connect(producer, 1, reader, 0);
  connect(producer, 2, reader, 1);
  // Only the reader is run; the producer's cycle follows from the connections.
  reader.processCycle(0);
  // Three MIDI events were sent; 0x12 is no status byte, so that one is dropped.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].offset, 0);  // sorted: the clamped -1 comes first
  EXPECT_EQ(seen[0].data1, 60);
  EXPECT_EQ(seen[1].offset, 255);
  EXPECT_EQ(seen[1].data1, 200 & 0x7F);
  ASSERT_EQ(seenDiscrete.size(), 1u);
  EXPECT_EQ(seenDiscrete[0].offset, 255);
  for (const MIDIEvent& e : seen) EXPECT_TRUE(keepsEventRule(e, 256));
}

}  // namespace
}  // namespace korvane::testing
