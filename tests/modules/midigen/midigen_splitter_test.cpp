// The MIDI splitter in its three modes, driven through a pulled board: input streams against
// the sixteen outputs (bytes, offsets, order).

#include "modules/midigen/midigen_splitter.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/modules/midigen/note_tools_test_support.h"

namespace korvane::testing {
namespace {

using Outputs = std::vector<std::vector<Msg>>;

// Expected outputs: everything empty but the listed ones.
Outputs only(std::initializer_list<std::pair<int, std::vector<Msg>>> listed) {
  // Sixteen empty streams stand for the outputs, so comparing the whole set also proves that
  // nothing strayed to an output a test doesn't list.
  Outputs out(16);
  for (const auto& [k, msgs] : listed) out[size_t(k)] = msgs;
  return out;
}

// No parameter is set, so this is the mode the module starts in. The low four bits of the status
// choose the output: 0x92 goes to 2 and 0xBF to 15. That holds for system messages too, so the
// clock 0xF8, which carries no channel, lands on output 8.
TEST(MIDISplitterTest, ChannelModeSendsEachEventToItsChannelsOutput) {
  NoteToolBoard board;
  board.make<MIDISplitter>();
  board.play({timed(1, 0x92, 60, 100), timed(2, 0xF8, 0, 0), timed(3, 0xBF, 7, 99),
              timed(4, 0x82, 60, 0)});
  board.run(1);
  EXPECT_EQ(board.allOutputs(), only({{2, {{1, 0x92, 60, 100}, {4, 0x82, 60, 0}}},
                                      {8, {{2, 0xF8, 0, 0}}},
                                      {15, {{3, 0xBF, 7, 99}}}}));
}

// In this mode the program number picks the output and the channel plays no part, so the note on
// 0x91 leaves on output 0 beside the one on 0x90. The block is 256 frames long so that one run
// reaches the last event at 130.
TEST(MIDISplitterTest, ProgramChangeClosesNotesAndPedalsOnTheOutputItLeaves) {
  NoteToolBoard board(256);
  MIDISplitter& m = board.make<MIDISplitter>();
  setAsEditor(m, 0, 1);
  setAsEditor(m, 2, 1);  // close sustain too
  // Program 5 moves the stream to output 5 and is itself swallowed. Program 20 names none of the
  // outputs 0 to 15, so it is passed on as an ordinary message and the current output stays 5.
  board.play({timed(10, 0x90, 60, 100), timed(11, 0x91, 62, 90), timed(12, 0xB0, 64, 127),
              timed(100, 0xC0, 5, 0), timed(120, 0x90, 64, 80), timed(130, 0xC0, 20, 0)});
  board.run(1);
  // The closing burst belongs to the output being left and carries the program change's own
  // offset, 100. Its order is fixed: controllers 123 and 120, a velocity-0 note-on for each held
  // note on that note's channel, then the pedal's release.
  EXPECT_EQ(board.allOutputs(), only({{0,
                                       {{10, 0x90, 60, 100},
                                        {11, 0x91, 62, 90},
                                        {12, 0xB0, 64, 127},
                                        {100, 0xB0, 123, 0},
                                        {100, 0xB0, 120, 0},
                                        {100, 0x90, 60, 0},
                                        {100, 0x91, 62, 0},
                                        {100, 0xB0, 64, 0}}},
                                      {5, {{120, 0x90, 64, 80}, {130, 0xC0, 20, 0}}}}));
  EXPECT_EQ(m.currentOutput(), 5u);
  // The closing burst released the pedal of channel 0, so its bit must be gone; a bit left set
  // would have the next change release the pedal again.
  EXPECT_EQ(m.sustainMask(), 0u);
}

// The mask has one bit per channel, and the first half reads it directly; the second half shows a
// program change with closing turned off.
TEST(MIDISplitterTest, SustainMaskFollowsPedalValuesAndOptionsOffOnlySwitch) {
  NoteToolBoard board;
  MIDISplitter& m = board.make<MIDISplitter>();
  setAsEditor(m, 0, 1);
  setAsEditor(m, 2, 1);
  // Channel 3 presses with exactly 64 and lets go with 63, while channel 4 stays down, so bit 4
  // alone remains and the mask is 16.
  board.play({timed(0, 0xB3, 64, 64), timed(1, 0xB4, 64, 100), timed(2, 0xB3, 64, 63)});
  board.run(1);
  EXPECT_EQ(m.sustainMask(), 1u << 4);  // 64 sets the bit, 63 releases it

  NoteToolBoard quiet;
  MIDISplitter& q = quiet.make<MIDISplitter>();
  setAsEditor(q, 0, 1);
  // With parameter 1 at 0 the change to output 3 sends nothing on output 0. The note-off at 3 then
  // follows the new output, and note 60 gets no note-off where it began.
  setAsEditor(q, 1, 0);
  quiet.play({timed(0, 0x90, 60, 100), timed(1, 0xB0, 64, 127), timed(2, 0xC0, 3, 0),
              timed(3, 0x80, 60, 0)});
  quiet.run(1);
  EXPECT_EQ(quiet.allOutputs(),
            only({{0, {{0, 0x90, 60, 100}, {1, 0xB0, 64, 127}}}, {3, {{3, 0x80, 60, 0}}}}));
}

// The program change at 40 is handled in the third run, after the mode has gone to 0 and back.
// Controllers 123 and 120 still go out, but there is no velocity-0 note-on for 60, because leaving
// the mode cleared the list of held notes.
TEST(MIDISplitterTest, LeavingProgramChangeModeForgetsHeldNotesSilently) {
  NoteToolBoard board;
  MIDISplitter& m = board.make<MIDISplitter>();
  setAsEditor(m, 0, 1);
  board.play({timed(0, 0x90, 60, 100), timed(40, 0xC0, 2, 0)});
  board.run(1);
  setAsEditor(m, 0, 0);
  board.run(1);
  setAsEditor(m, 0, 1);
  board.run(1);
  EXPECT_EQ(board.allOutputs(),
            only({{0, {{0, 0x90, 60, 100}, {40, 0xB0, 123, 0}, {40, 0xB0, 120, 0}}}}));
}

// A note takes the lowest free voice, and that voice gives both its output and its channel. Note
// 64 frees voice 1 at offset 3, so note 72, which arrives on channel 3, leaves on output 1 as
// 0x91.
TEST(MIDISplitterTest, NoteModeGivesEachSoundingNoteAVoiceOfItsOwn) {
  NoteToolBoard board(64);
  MIDISplitter& m = board.make<MIDISplitter>();
  setAsEditor(m, 0, 2);
  board.play({timed(0, 0x90, 60, 100), timed(1, 0x90, 64, 100), timed(2, 0x90, 67, 100),
              timed(3, 0x80, 64, 0), timed(4, 0x93, 72, 90), timed(5, 0x90, 60, 0),
              timed(6, 0xE5, 0, 64), timed(7, 0xF8, 0, 0), timed(8, 0x80, 50, 0)});
  board.run(1);
  Outputs expected(16);
  expected[0] = {{0, 0x90, 60, 100}, {5, 0x90, 60, 0}};
  expected[1] = {{1, 0x91, 64, 100}, {3, 0x81, 64, 0}, {4, 0x91, 72, 90}};
  expected[2] = {{2, 0x92, 67, 100}};
  // Pitch bend from any channel is copied to every output with the channel rewritten to match. It
  // can be appended last because it comes after all the expected notes. The clock at 7 and the
  // note-off for 50, which holds no voice, appear nowhere.
  for (int i = 0; i < 16; ++i) expected[size_t(i)].push_back({6, 0xE0 | i, 0, 64});
  EXPECT_EQ(board.allOutputs(), expected);
  EXPECT_TRUE(m.isBusy(1) && m.isBusy(2));
  EXPECT_FALSE(m.isBusy(0));
}

TEST(MIDISplitterTest, NoteModeDropsASeventeenthNoteAndNoteOffsAfterAllNotesOff) {
  NoteToolBoard board(64);
  MIDISplitter& m = board.make<MIDISplitter>();
  setAsEditor(m, 0, 2);
  std::vector<Timed> script;
  // Notes 40 to 55 fill voices 0 to 15, and note 56 finds none free. It must not steal a voice, or
  // one output would carry an extra note-on at 16.
  for (int k = 0; k < 17; ++k) script.push_back(timed(k, 0x90, uint8_t(40 + k), 100));
  script.push_back(timed(20, 0x80, 56, 0));  // the refused one's note-off
  script.push_back(timed(21, 0xB0, 123, 0));
  script.push_back(timed(22, 0x80, 40, 0));  // its voice was emptied
  script.push_back(timed(23, 0x90, 41, 100));
  board.play(script);
  board.run(1);
  const Outputs got = board.allOutputs();
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    std::vector<Msg> want = {{i, 0x90 | i, 40 + i, 100}, {21, 0xB0 | i, 123, 0}};
    // All voices are free after controller 123, so note 41 takes voice 0, not the voice 1 it had
    // before.
    if (i == 0) want.push_back({23, 0x90, 41, 100});
    EXPECT_EQ(got[size_t(i)], want);
  }
  EXPECT_TRUE(m.isBusy(0));
  EXPECT_FALSE(m.isBusy(1));
}

// Blocks are 64 frames, so the second one begins at 64. The voices still busy are closed there
// with real note-offs before that block's events are read, which is why note 67 at 70 can take
// voice 0 again.
TEST(MIDISplitterTest, StartClosesBusyVoicesThenTheBlocksInputIsProcessed) {
  NoteToolBoard board(64);
  MIDISplitter& m = board.make<MIDISplitter>();
  setAsEditor(m, 0, 2);
  board.play({timed(0, 0x90, 60, 100), timed(1, 0x90, 64, 100), timed(70, 0x90, 67, 90),
              timed(80, 0x80, 67, 0)});
  board.run(1);
  // Drops the first block's two note-ons, so the expectation covers just what follows the start.
  board.clearRecorded();
  m.start();
  board.run(1);
  EXPECT_EQ(board.allOutputs(),
            only({{0, {{64, 0x80, 60, 0}, {70, 0x90, 67, 90}, {80, 0x80, 67, 0}}},
                  {1, {{64, 0x81, 64, 0}}}}));
  EXPECT_FALSE(m.isBusy(0) || m.isBusy(1));
}

}  // namespace
}  // namespace korvane::testing
