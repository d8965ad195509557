// MIDI utility modules: voice counter, time delta, activity, note closer, channel remapper and
// pitch-bend value filter.

#include "modules/control/midi_utilities.h"

#include <gtest/gtest.h>

#include "tests/modules/control/midi_test_support.h"

namespace korvane::testing {
namespace {

// A voice is one combination of channel, note and tag. Sending note 60 again at 4 leaves the count
// at 3, while the same note with tag 25 at 5 makes it 4. The note-off at 6 has tag 0 and ends just
// the voice with that tag; all-notes-off at 7 ends the voice on channel 1 alone, so 2 remain.
TEST(MIDIUtilities, VoiceCounterCountsNoteAndTagPerChannel) {
  const std::vector<Timed> script = {
      timed(1, 0x90, 60, 100),       timed(2, 0x90, 64, 100),
      timed(3, 0x91, 60, 100),       timed(4, 0x90, 60, 90),  // again
      timed(5, 0x90, 60, 90, 25.0f),                          // another tag
      timed(6, 0x80, 60, 0),         timed(7, 0xB1, 123, 0),
      timed(8, 0x80, 30, 0),         timed(9, 0xE0, 0, 0)};
  // The count carries over from sample to sample, so each path gets a board of its own. run(1) and
  // runOneSample(16) cover the same 16 samples.
  for (bool oneSample : {false, true}) {
    SCOPED_TRACE(oneSample ? "one value" : "blocks");
    MIDIBoard board(16);
    board.make<MIDIVoiceCounter>(0);
    board.play(script);
    oneSample ? board.runOneSample(16) : board.run(1);
    const Column want = {0, 1, 2, 3, 3, 4, 3, 2, 2, 2, 2};
    expectColumn(board.out(0), want, "voices");
    EXPECT_EQ(board.midi().size(), script.size());  // passed through
  }
  MIDIBoard board(16);
  board.make<MIDIVoiceCounter>(1);
  // The pitch bend at 9 is the one message that sends no event, hence eight entries for nine
  // messages.
  board.play(script);
  board.run(1);
  // Every note message and all-notes-off reports, also when the count did not change.
  EXPECT_EQ(
      board.events(0),
      (std::vector<Received>{
          {0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {0, 4, 3}, {0, 5, 4}, {0, 6, 3}, {0, 7, 2}, {0, 8, 2}}));
}

// The clock byte at 60 is passed on but is no reference point, so the message at 110 reports 110 -
// 10 = 100. The first message has nothing to measure from and leaves the output at 0. Positions
// run on across the block border: 532 - 500 = 32.
TEST(MIDIUtilities, TimeDeltaAcrossBlocks) {
  MIDIBoard board(512);
  board.make<MIDITimeDelta>(0);
  board.play({timed(10, 0x90, 1, 1), timed(60, 0xF8, 0, 0), timed(110, 0x80, 1, 0),
              timed(500, 0xB0, 1, 1), timed(512 + 20, 0xB0, 1, 2)});
  board.run(2);
  EXPECT_EQ(board.out(0)[109], 0.0);
  EXPECT_EQ(board.out(0)[110], 100.0);
  EXPECT_EQ(board.out(0)[500], 390.0);
  EXPECT_EQ(board.out(0)[512 + 20], 32.0);
  EXPECT_EQ(board.midi().size(), 5u);

  // In the discrete form the first message sends nothing, so three messages give two events. The
  // second is 532 - 110 = 422, at offset 20 of cycle 1.
  MIDIBoard discrete(512);
  discrete.make<MIDITimeDelta>(1);
  discrete.play({timed(10, 0x90, 1, 1), timed(110, 0x80, 1, 0), timed(512 + 20, 0xB0, 1, 2)});
  discrete.run(2);
  EXPECT_EQ(discrete.events(0), (std::vector<Received>{{0, 110, 100}, {1, 20, 422}}));
}

// Two messages on one sample give a single 1, not 2. A clock byte counts as activity too, as the
// discrete event at 5 shows.
TEST(MIDIUtilities, ActivityMarksEachMessage) {
  MIDIBoard board(8);
  board.make<MIDIActivity>(0);
  board.play({timed(3, 0x90, 1, 1), timed(3, 0xF8, 0, 0)});
  board.run(1);
  expectColumn(board.out(0), {0, 0, 0, 1, 0, 0, 0, 0}, "activity");
  EXPECT_EQ(board.midi().size(), 2u);
  MIDIBoard discrete(8);
  discrete.make<MIDIActivity>(1);
  discrete.play({timed(3, 0x90, 1, 1), timed(5, 0xF8, 0, 0)});
  discrete.run(1);
  EXPECT_EQ(discrete.events(0), (std::vector<Received>{{0, 3, 1}, {0, 5, 1}}));
}

TEST(MIDIUtilities, NoteCloserClosesNotesHeldAtTheBlockEnd) {
  MIDIBoard board(32);
  board.make<MIDINoteCloser>(0);
  // The column ends up with 22 values, and the trigger, 1.5, stands at index 20 alone.
  board.values->columns = {Column(21, 0.0)};
  board.values->columns[0][20] = 1.5;
  board.values->columns[0].push_back(0.0);
  board.play({timed(5, 0x90, 60, 100, 12.5f), timed(25, 0x92, 64, 100)});
  board.run(1);
  ASSERT_EQ(board.midi().size(), 4u);
  // Closing messages are note-ons with velocity 0 on the note's own channel. The held notes are
  // those of the whole block: 64 starts at 25 yet is closed at 20, and its note-on still follows.
  EXPECT_EQ(messages(board.midi()),
            (std::vector<Msg>{
                {5, 0x90, 60, 100}, {20, 0x90, 60, 0}, {20, 0x92, 64, 0}, {25, 0x92, 64, 100}}));
  EXPECT_EQ(board.midi()[1].event.tag, 12.5f);

  MIDIBoard discrete(32);
  discrete.make<MIDINoteCloser>(1);
  EXPECT_EQ(discrete.module->getPorts(kSideInput)[1].name, "Send Notes Off Trigger");
  // A value of 0.5 does not fire the trigger and 1.0 does, so the note closes at 9, not at 7.
  discrete.values->cycles = {{{0, 7, 0.5}, {0, 9, 1.0}}};
  discrete.play({timed(2, 0x91, 61, 1)});
  discrete.run(1);
  EXPECT_EQ(messages(discrete.midi()), (std::vector<Msg>{{2, 0x91, 61, 1}, {9, 0x91, 61, 0}}));
}

TEST(MIDIUtilities, ChannelRemapperLeavesSystemMessages) {
  for (bool oneSample : {false, true}) {
    SCOPED_TRACE(oneSample ? "one value" : "blocks");
    MIDIBoard board(8);
    board.make<MIDIBasicChannelRemapper>();
    // Channels count from 0 and are limited, not wrapped: 40 turns 0x80 into 0x8F (a four-bit mask
    // would give 8), and -2 turns 0xE4 into 0xE0.
    board.values->columns = {{9, 9, 9, 9, 9, 40, -2, 9}};
    board.play({timed(0, 0x90, 60, 1), timed(1, 0xB3, 7, 1), timed(2, 0xF8, 0, 0),
                timed(3, 0xF0, 0, 0), timed(5, 0x80, 60, 0), timed(6, 0xE4, 0, 64)});
    oneSample ? board.runOneSample(8) : board.run(1);
    EXPECT_EQ(messages(board.midi()), (std::vector<Msg>{{0, 0x99, 60, 1},
                                                        {1, 0xB9, 7, 1},
                                                        {2, 0xF8, 0, 0},
                                                        {3, 0xF0, 0, 0},
                                                        {5, 0x8F, 60, 0},
                                                        {6, 0xE0, 0, 64}}));
  }
}

TEST(MIDIUtilities, PitchbendValueFilterSwapsReversedBounds) {
  MIDIBoard board(16);
  Zimble& m = board.make<MIDIPitchbendValueFilter>();
  setParam(m, 0, 9000);
  setParam(m, 1, 7000);
  // Splits a 14-bit bend into seven-bit halves, low half first: 7000 becomes 88 and 54, as 54 *
  // 128 + 88 = 7000.
  auto bend = [](int64_t at, int v) { return timed(at, 0xE0, uint8_t(v & 127), uint8_t(v >> 7)); };
  board.play({bend(0, 6999), bend(1, 7000), bend(2, 9000), bend(3, 9001), timed(4, 0x90, 1, 1)});
  board.run(1);
  EXPECT_EQ(messages(board.midi(0)),
            (std::vector<Msg>{{1, 0xE0, 7000 & 127, 7000 >> 7}, {2, 0xE0, 9000 & 127, 9000 >> 7}}));
  // Both bounds are inside the range, so 6999 and 9001 miss it by one; with the note-on they make
  // up the three messages here.
  EXPECT_EQ(board.midi(1).size(), 3u);
  EXPECT_TRUE(m.hasFlags(kFlagPresets));
  EXPECT_EQ(m.getEditorKind(), 0);
}

}  // namespace
}  // namespace korvane::testing
