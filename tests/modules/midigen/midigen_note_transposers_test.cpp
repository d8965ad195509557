// The note transposers, driven through a pulled board: input streams against the output
// (bytes, offsets, detune), with amounts changed between a note-on and its note-off.

#include "modules/midigen/midigen_note_transposers.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/modules/midigen/note_tools_test_support.h"

namespace korvane::testing {
namespace {

// Checks that a note-off leaves with the same note and detune as its note-on, even when the
// amounts have changed since. For the parameter-driven transposer, a table gives settings, a first
// block of input, changed settings and a second block, and the collected output is compared as a
// whole. The second test feeds the amounts as per-sample columns, so each event takes the value at
// its own offset. Boards use 16-sample blocks by default, and event times count on across blocks,
// so offset 20 lies in the second one.
struct TransposeCase {
  const char* what;
  std::vector<std::pair<int32_t, double>> before;  // parameters set before the note-on
  std::vector<Timed> on;
  std::vector<std::pair<int32_t, double>> between;  // changed before the note-off
  std::vector<Timed> off;
  std::vector<Note> out;
};

TEST(MIDITransposeTest, NoteOffsFollowTheirNoteOnsWhateverTheAmountsBecome) {
  // Parameter 0 is semitones, 1 detune in cents, 2 note wrap, 3 the velocity amount and 4 velocity
  // wrap. Wrapping takes off 128: 120 + 12 = 132 gives note 4, and velocity 200 gives 72. Detune
  // 30 + 30 = 60 becomes one semitone up and -40. A velocity that wraps onto 0 would turn the
  // note-on into a note-off, so the incoming one is kept. With a repeated note-on, the first
  // note-off uses up the record (60 + 1), and the second finds none and takes the current amount
  // (60 + 2).
  const std::vector<TransposeCase> cases = {
      {"note 60 + 12, its note-off after the amount changed to 7",
       {{0, 12}},
       {timed(0, 0x90, 60, 100)},
       {{0, 7}},
       {timed(20, 0x80, 60, 0)},
       {{0, 0x90, 72, 100, 0}, {20, 0x80, 72, 0, 0}}},
      {"note 120 + 12 without wrap: note and note-off dropped",
       {{0, 12}, {2, 0}},
       {timed(0, 0x90, 120, 100)},
       {{0, 0}},
       {timed(20, 0x90, 120, 0)},
       {}},
      {"note 120 + 12 wraps to 4",
       {{0, 12}},
       {timed(0, 0x90, 120, 100)},
       {},
       {timed(20, 0x80, 120, 0)},
       {{0, 0x90, 4, 100, 0}, {20, 0x80, 4, 0, 0}}},
      {"detune 30 + 30 carries a semitone up",
       {{1, 30}},
       {timed(0, 0x91, 60, 100, 30.0f)},
       {{1, 0}},
       {timed(20, 0x81, 60, 64, 30.0f)},
       {{0, 0x91, 61, 100, -40.0f}, {20, 0x81, 61, 64, -40.0f}}},
      {"detune -30 - 30 carries a semitone down",
       {{1, -30}},
       {timed(0, 0x90, 60, 100, -30.0f)},
       {},
       {timed(20, 0x80, 60, 0, -30.0f)},
       {{0, 0x90, 59, 100, 40.0f}, {20, 0x80, 59, 0, 40.0f}}},
      {"one note number, two detunes: two keys",
       {{0, 1}},
       {timed(0, 0x90, 60, 100, 10.0f), timed(1, 0x90, 60, 100, 0.0f)},
       {{0, 5}},
       {timed(20, 0x80, 60, 0, 0.0f), timed(21, 0x80, 60, 0, 10.0f)},
       {{0, 0x90, 61, 100, 10.0f},
        {1, 0x90, 61, 100, 0.0f},
        {20, 0x80, 61, 0, 0.0f},
        {21, 0x80, 61, 0, 10.0f}}},
      {"detunes -0 and +0 name one note",
       {{0, 3}},
       {timed(0, 0x90, 60, 100, -0.0f)},
       {{0, 9}},
       {timed(20, 0x80, 60, 0, 0.0f)},
       {{0, 0x90, 63, 100, 0}, {20, 0x80, 63, 0, 0}}},
      {"velocity 100 + 100 clamps to 127",
       {{3, 100}},
       {timed(0, 0x90, 60, 100)},
       {},
       {},
       {{0, 0x90, 60, 127, 0}}},
      {"velocity 100 + 100 wraps to 72",
       {{3, 100}, {4, 1}},
       {timed(0, 0x90, 60, 100)},
       {},
       {},
       {{0, 0x90, 60, 72, 0}}},
      {"velocity 100 - 127 stops at 1",
       {{3, -127}},
       {timed(0, 0x90, 60, 100)},
       {},
       {},
       {{0, 0x90, 60, 1, 0}}},
      {"velocity 28 + 100 wraps onto 0: the incoming 28 is sent",
       {{3, 100}, {4, 1}},
       {timed(0, 0x90, 60, 28)},
       {},
       {},
       {{0, 0x90, 60, 28, 0}}},
      {"a note-off never seen as a note-on moves by the current amounts",
       {{0, -2}},
       {},
       {},
       {timed(19, 0x80, 64, 0)},
       {{19, 0x80, 62, 0, 0}}},
      {"a repeated note-on keeps the first shift; the second note-off moves by the new one",
       {{0, 1}},
       {timed(0, 0x90, 60, 100), timed(1, 0x90, 60, 90)},
       {{0, 2}},
       {timed(20, 0x80, 60, 0), timed(21, 0x80, 60, 0)},
       {{0, 0x90, 61, 100, 0}, {1, 0x90, 61, 90, 0}, {20, 0x80, 61, 0, 0}, {21, 0x80, 62, 0, 0}}},
      {"program change, controller and pitch bend pass unchanged",
       {{0, 12}, {3, 5}},
       {timed(0, 0xC0, 60, 0), timed(1, 0xB0, 60, 100), timed(2, 0xE0, 60, 100)},
       {},
       {},
       {{0, 0xC0, 60, 0, 0}, {1, 0xB0, 60, 100, 0}, {2, 0xE0, 60, 100, 0}}},
  };
  for (const TransposeCase& c : cases) {
    SCOPED_TRACE(c.what);
    NoteToolBoard board;
    MIDITranspose& m = board.make<MIDITranspose>();
    for (const auto& [id, v] : c.before) setAsEditor(m, id, v);
    board.play(c.on);
    board.run(1);
    // Changed between the two runs, so the note-on has been processed with the old amounts and the
    // note-off meets the new ones.
    for (const auto& [id, v] : c.between) setAsEditor(m, id, v);
    std::vector<Timed> later = c.off;
    board.play(later);
    board.run(1);
    EXPECT_EQ(notes(board.midi()), c.out);
    // A case without note-offs may leave its note sounding, so the counts are checked only where
    // the note-offs were played.
    if (!c.off.empty()) {  // every note ended: nothing stays recorded
      EXPECT_EQ(m.soundingCount(), 0u);
      // Suppressed notes are the ones dropped at their note-on, such as 120 + 12 without wrap;
      // their note-off must be dropped too and clear the record.
      EXPECT_EQ(m.suppressedCount(), 0u);
    }
  }
}

TEST(BasicMIDINoteTransposeTest, AmountsAreReadAtEachEventsOffset) {
  NoteToolBoard board;
  BasicMIDINoteTranspose& m = board.make<BasicMIDINoteTranspose>();
  // Semitones 3.9 (taken as 3) up to sample 4, then 500 (127); detune 60 cents (50) from 8;
  // velocity -200 (-127) from 12.
  board.values->columns[0] = {3.9, 3.9, 3.9, 3.9, 500.0};
  board.values->columns[1] = {0, 0, 0, 0, 0, 0, 0, 0, 60.0};
  board.values->columns[2] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -200.0};
  board.play({timed(1, 0x90, 60, 100), timed(4, 0x90, 62, 100), timed(9, 0x90, 10, 100, 10.0f),
              timed(12, 0x90, 20, 100), timed(20, 0x80, 60, 0), timed(21, 0x80, 70, 0)});
  // Two blocks, because the note-offs at 20 and 21 lie past the first 16 samples.
  board.run(2);
  // The note-off for 60 returns to the recorded 63, although the current 127 semitones would give
  // 59. Note 20 gives 20 + 127 - 128 = 19 and velocity 100 - 127 stops at 1. A detune of exactly
  // 50 stays as it is, while 60 carries. The unknown note 70 gives 70 + 127 - 128 = 69.
  EXPECT_EQ(notes(board.midi()),
            (std::vector<Note>{{1, 0x90, 63, 100, 0},
                               {4, 0x90, 61, 100, 0},       // 62 + 127 = 189 wraps to 61
                               {9, 0x90, 10, 100, -40.0f},  // 50 + 10 carries: 10 + 1 + 127 - 128
                               {12, 0x90, 19, 1, 50.0f},
                               {20, 0x80, 63, 0, 0},
                               {21, 0x80, 69, 0, 50.0f}}));  // never seen: current amounts
  (void)m;
}

}  // namespace
}  // namespace korvane::testing
