/*
 * Checks how an audio block is cut into a timeline of sample runs and events, for MIDI and
 * discrete events, and checks two small MIDI helpers. The table tests number the input events,
 * split the block and turn the timeline into a short string, so one comparison covers order,
 * placement and run lengths. A seeded random test then checks the rules that hold for any input,
 * and another that the output vector's storage is reused.
 */
#include "model/block_split.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using korvane::DiscreteBlockSegment;
using korvane::DiscreteEvent;
using korvane::MIDIBlockSegment;
using korvane::MIDIEvent;

namespace {

// Events are told apart by data1 (MIDI) or value (discrete): their index in
// the input.
std::vector<MIDIEvent> midiAt(const std::vector<int32_t>& offsets) {
  std::vector<MIDIEvent> events;
  for (size_t i = 0; i < offsets.size(); ++i) {
    MIDIEvent e{};
    e.status = 0x90;
    // The index must fit into one byte, so up to 256 events can be told apart. The other fields
    // are the same for all events.
    e.data1 = uint8_t(i);
    e.data2 = 100;
    e.offset = offsets[i];
    e.tag = 0.25f;
    events.push_back(e);
  }
  return events;
}

// "R100" for a run, "E4#2" for input event 2 placed at offset 4.
template <class Segment, class IdOf>
std::string describe(const std::vector<Segment>& timeline, IdOf id) {
  std::string s;
  for (const Segment& seg : timeline) {
    if (!s.empty()) s += ' ';
    if (seg.kind == korvane::kSegmentRun) {
      s += "R" + std::to_string(seg.length);
    } else {
      // The offset shown is the placed one, not the one passed in: input 7 under granularity 4
      // reads E4#0.
      s += "E" + std::to_string(seg.event.offset) + "#" + std::to_string(id(seg.event));
    }
  }
  return s;
}

std::string splitMIDI(const std::vector<int32_t>& offsets, uint32_t block, uint32_t granularity,
                      uint32_t maxRun) {
  std::vector<MIDIBlockSegment> out;
  korvane::splitBlockAtMIDIEvents(midiAt(offsets), out, block, granularity, maxRun);
  return describe(out, [](const MIDIEvent& e) { return int(e.data1); });
}

}  // namespace

TEST(BlockSplit, MIDITimelines) {
  const uint32_t kNone = korvane::kNoRunLimit;
  struct Case {
    const char* name;
    std::vector<int32_t> offsets;
    uint32_t block, granularity, maxRun;
    const char* want;
  };
  // An offset is first held within 0 to block - 1, then rounded down to a multiple of the
  // granularity, and only then sorted. So 9 and 8 under granularity 4 both become 8 and keep their
  // input order. The run limit counts afresh after an event: with 150 in a block of 256 and a
  // limit of 100, the runs are 100 + 50 before it and 100 + 6 after it. R0 appears only for an
  // empty block without events.
  const std::vector<Case> cases = {
      {"no events", {}, 256, 1, kNone, "R256"},
      {"empty block", {}, 0, 1, kNone, "R0"},
      {"no events, cut runs", {}, 256, 1, 100, "R100 R100 R56"},
      {"no events, exact cut", {}, 200, 1, 100, "R100 R100"},
      {"shared offsets", {0, 0, 100}, 256, 1, kNone, "E0#0 E0#1 R100 E100#2 R156"},
      {"event on the last sample", {255}, 256, 1, kNone, "R255 E255#0 R1"},
      {"cut runs around events", {150}, 256, 1, 100, "R100 R50 E150#0 R100 R6"},
      {"granularity 4", {7}, 256, 4, kNone, "R4 E4#0 R252"},
      {"granularity 2", {7, 8}, 256, 2, kNone, "R6 E6#0 R2 E8#1 R248"},
      {"granularity 3", {7}, 256, 3, kNone, "R6 E6#0 R250"},
      {"granularity 0 counts as 1", {7}, 256, 0, kNone, "R7 E7#0 R249"},
      {"maximum run 0 counts as none", {7}, 256, 1, 0, "R7 E7#0 R249"},
      // Offsets outside the block are held inside it.
      {"event at the block end", {256}, 256, 1, kNone, "R255 E255#0 R1"},
      {"event past the block", {300}, 256, 1, kNone, "R255 E255#0 R1"},
      {"negative offset", {-20, 10}, 256, 1, kNone, "E0#0 R10 E10#1 R246"},
      {"events in an empty block", {0, 5}, 0, 1, kNone, "E0#0 E0#1"},
      // Events out of order are put in time order, equal offsets stable.
      {"reversed", {100, 50}, 256, 1, kNone, "R50 E50#1 R50 E100#0 R156"},
      {"mixed, stable",
       {30, 10, 30, 10, 0},
       64,
       1,
       kNone,
       "E0#4 R10 E10#1 E10#3 R20 E30#0 E30#2 R34"},
      {"quantised into disorder", {9, 8}, 64, 4, kNone, "R8 E8#0 E8#1 R56"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(splitMIDI(c.offsets, c.block, c.granularity, c.maxRun), c.want);
  }
}

TEST(BlockSplit, EventsKeepTheirOtherFields) {
  std::vector<MIDIEvent> in = midiAt({3});
  in[0].timeStamp = 12345;
  in[0].reserved1 = 7;
  in[0].reserved2 = -9;
  std::vector<MIDIBlockSegment> out;
  korvane::splitBlockAtMIDIEvents(in, out, 64, 2, korvane::kNoRunLimit);
  // Offset 3 rounds down to 2, so the timeline is a run of 2, the event and a run of 62. The
  // assertion stops the test before out[1] is read from a shorter vector.
  ASSERT_EQ(out.size(), 3u);
  const MIDIEvent& e = out[1].event;
  EXPECT_EQ(e.offset, 2);
  EXPECT_EQ(e.status, 0x90);
  EXPECT_EQ(e.data2, 100);
  EXPECT_EQ(e.tag, 0.25f);
  // Copies: the packed record's 64-bit fields may sit unaligned.
  const uint64_t timeStamp = e.timeStamp, reserved1 = e.reserved1;
  const int32_t reserved2 = e.reserved2;
  EXPECT_EQ(timeStamp, 12345u);
  EXPECT_EQ(reserved1, 7u);
  EXPECT_EQ(reserved2, -9);
  EXPECT_EQ(out[1].length, 0);
  EXPECT_EQ(out[0].event.status, 0) << "runs carry an empty event";
  EXPECT_EQ(in[0].offset, 3) << "the input is not touched";
}

// Both offsets of 40 are held at 31, the last sample of the block, and stay in input order behind
// the event at 8. Index 4 of the timeline is therefore input event 2. Runs carry kind 999 here,
// because 0 is the kind of the real events.
TEST(BlockSplit, DiscreteTimelineUsesTheEmptyEventForRuns) {
  std::vector<DiscreteEvent> in(3);
  const int32_t offsets[] = {40, 8, 40};
  for (int i = 0; i < 3; ++i) {
    in[i].kind = 0;
    in[i].offset = offsets[i];
    in[i].value = i;
    in[i].inputIndex = 2;
    in[i].arrival = i;
  }
  std::vector<DiscreteBlockSegment> out;
  korvane::splitBlockAtDiscreteEvents(in, out, 32, 1, korvane::kNoRunLimit);
  EXPECT_EQ(describe(out, [](const DiscreteEvent& e) { return int(e.value); }),
            "R8 E8#1 R23 E31#0 E31#2 R1");
  EXPECT_EQ(out[0].event.kind, 999);
  EXPECT_EQ(out[0].event.value, 0.0);
  EXPECT_EQ(out[4].event.kind, 0);
  EXPECT_EQ(out[4].event.inputIndex, 2);
  EXPECT_EQ(out[4].event.arrival, 2);

  // The same output vector is passed again, so this also shows that the old timeline is replaced,
  // not extended.
  in.clear();
  korvane::splitBlockAtDiscreteEvents(in, out, 32, 1, 10);
  EXPECT_EQ(describe(out, [](const DiscreteEvent& e) { return int(e.value); }), "R10 R10 R10 R2");
}

TEST(BlockSplit, AnyInputGivesAWholeOrderedBlock) {
  // Whatever offsets arrive, the runs fill exactly the block and every
  // event sits at the sample where the runs before it end.
  std::mt19937 random(1234);
  std::vector<MIDIBlockSegment> out;
  for (int round = 0; round < 2000; ++round) {
    // Blocks have at least one sample, so a run of length 0 is never right here.
    const uint32_t block = 1 + random() % 300;
    const uint32_t granularity = 1 + random() % 5;
    const uint32_t maxRun = random() % 3 == 0 ? 1 + random() % 50 : korvane::kNoRunLimit;
    std::vector<int32_t> offsets(random() % 12);
    // Offsets range from -50 to 349 and blocks from 1 to 300, so events fall before, inside and
    // past the block.
    for (int32_t& o : offsets) o = int32_t(random() % 400) - 50;
    korvane::splitBlockAtMIDIEvents(midiAt(offsets), out, block, granularity, maxRun);

    uint32_t position = 0;
    size_t events = 0;
    for (const MIDIBlockSegment& seg : out) {
      if (seg.kind == korvane::kSegmentRun) {
        ASSERT_GT(seg.length, 0);
        ASSERT_LE(uint32_t(seg.length), maxRun);
        position += uint32_t(seg.length);
      } else {
        ASSERT_EQ(uint32_t(seg.event.offset), position);
        ASSERT_LT(position, block);
        ASSERT_EQ(seg.event.offset % int32_t(granularity), 0);
        ++events;
      }
    }
    ASSERT_EQ(position, block);
    // An event lost or placed twice would leave the run total right, so events are counted apart.
    ASSERT_EQ(events, offsets.size());
  }
}

// The first split gives nine segments and the second three, which fit into the storage already
// there. An equal capacity and data pointer show that the second call did not move to new storage.
TEST(BlockSplit, ReusesTheCallersVector) {
  std::vector<MIDIBlockSegment> out;
  korvane::splitBlockAtMIDIEvents(midiAt({1, 2, 3, 4}), out, 64, 1, korvane::kNoRunLimit);
  const size_t capacity = out.capacity();
  const MIDIBlockSegment* storage = out.data();
  korvane::splitBlockAtMIDIEvents(midiAt({9}), out, 64, 1, korvane::kNoRunLimit);
  EXPECT_EQ(out.size(), 3u);
  EXPECT_EQ(out.capacity(), capacity);
  EXPECT_EQ(out.data(), storage);
}

// The low seven bits come first: (0, 64) gives 64 * 128 = 8192. Splitting holds values above 16383
// at 127 and 127 instead of dropping the upper bits; 20000 would otherwise give 32 and 28.
TEST(MIDIHelpers, FourteenBitValues) {
  EXPECT_EQ(korvane::packMIDI14Bit(0x7F, 0x7F), 16383);
  EXPECT_EQ(korvane::packMIDI14Bit(0, 64), 8192);
  EXPECT_EQ(korvane::packMIDI14Bit(5, 0), 5);
  struct Case {
    uint16_t value;
    uint8_t lsb, msb;
  } cases[] = {{8192, 0, 64}, {0, 0, 0},         {16383, 127, 127},
               {129, 1, 1},   {20000, 127, 127}, {65535, 127, 127}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // 0xFF lies outside the seven-bit range, so an output left unwritten fails the comparison.
    uint8_t lsb = 0xFF, msb = 0xFF;
    korvane::splitMIDI14Bit(c.value, lsb, msb);
    EXPECT_EQ(lsb, c.lsb);
    EXPECT_EQ(msb, c.msb);
  }
}

// The count grows with the block's duration: 32, 64 and 256 samples at 44100 give 1, 2 and 7. A
// zero or negative rate, or an empty block, still gives 1.
TEST(MIDIHelpers, EventsPerBlock) {
  struct Case {
    double rate;
    int block, want;
  } cases[] = {{44100, 256, 7},   {44100, 64, 2}, {44100, 32, 1}, {48000, 512, 12},
               {44100, 4096, 97}, {0, 256, 1},    {44100, 0, 1},  {-48000, 256, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " " + std::to_string(c.block));
    EXPECT_EQ(korvane::midiEventsPerBlock(c.rate, c.block), c.want);
  }
}
