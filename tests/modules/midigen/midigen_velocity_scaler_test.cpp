// The velocity scaler, driven through a pulled board: the single-precision curve, the ranges,
// the attenuation and the note-offs of removed notes.

#include "modules/midigen/midigen_velocity_scaler.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/modules/midigen/note_tools_test_support.h"

namespace korvane::testing {
namespace {

// The velocity each of 1..127 leaves with (0: removed).
std::vector<int> scaledVelocities(double lowest, double highest, double attenuation) {
  // Velocity v is sent as key v at offset v. The key survives scaling and tells which input a
  // result came from, and 128 frames hold all 127 offsets.
  NoteToolBoard board(128);
  MIDIVelocityScaler& m = board.make<MIDIVelocityScaler>();
  setAsEditor(m, 0, lowest);
  setAsEditor(m, 1, highest);
  setAsEditor(m, 2, attenuation);
  std::vector<Timed> script;
  for (int v = 1; v < 128; ++v) script.push_back(timed(v, 0x90, uint8_t(v), uint8_t(v)));
  board.play(script);
  board.run(1);
  // Entries start at 0, so a note that never arrives reads as removed.
  std::vector<int> out(128, 0);
  for (const Msg& msg : messages(board.midi())) out[size_t(msg.data1)] = msg.data2;
  return out;
}

// The result is cut to an integer, so a product rounded just below a whole number loses one: 9
// leaves as 8. The list is two chains of doublings, 9 to 72 and 13 to 104, since doubling a binary
// float keeps its relative rounding error.
TEST(MIDIVelocityScalerTest, DefaultsPassAllButEightVelocitiesThatComeOutOneLower) {
  const std::set<int> lower = {9, 13, 18, 26, 36, 52, 72, 104};
  const std::vector<int> got = scaledVelocities(0, 127, 1.0);
  for (int v = 1; v < 128; ++v) {
    EXPECT_EQ(got[size_t(v)], lower.count(v) != 0 ? v - 1 : v) << v;
  }
}

TEST(MIDIVelocityScalerTest, RangesAndAttenuationMapVelocities) {
  struct Case {
    const char* what;
    double lowest, highest, attenuation;
    int in, out;
  };
  // The figures agree with a straight line between the bounds, cut to an integer: 64 into 20..100
  // is 20 + 80 * 64 / 127 = 60.3, so 60, and 12 into 0..10 is 0.94, so 0. A result of 0 removes
  // the note, because a note-on of velocity 0 would act as a note-off.
  const std::vector<Case> cases = {
      {"1 into 64..127", 64, 127, 1.0, 1, 64},
      {"127 into 64..127", 64, 127, 1.0, 127, 127},
      {"64 doubled clamps to 127", 0, 127, 2.0, 64, 127},
      {"bounds swapped map as sorted", 100, 20, 1.0, 64, 60},
      {"bounds sorted", 20, 100, 1.0, 64, 60},
      {"12 into 0..10 truncates to 0: removed", 0, 10, 1.0, 12, 0},
      {"attenuation 0 removes every note", 0, 127, 0.0, 127, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(scaledVelocities(c.lowest, c.highest, c.attenuation)[size_t(c.in)], c.out);
  }
}

TEST(MIDIVelocityScalerTest, RemovedNotesLoseTheirNoteOffsAndOthersPass) {
  NoteToolBoard board;
  MIDIVelocityScaler& m = board.make<MIDIVelocityScaler>();
  // With 10 as the highest velocity, 12 scales to 0 and its notes are removed, while 127 becomes
  // 10. The data byte 12 in the controller, program change and pitch bend must come through
  // unscaled.
  setAsEditor(m, 1, 10);
  // The third note-on is detuned by 5, which gives it an entry apart from the two plain ones. Its
  // note-off at 10 is therefore swallowed, although the plain entry for key 60 was used up at 8.
  board.play({timed(0, 0x90, 60, 12), timed(1, 0x90, 60, 12), timed(2, 0x90, 60, 12, 5.0f),
              timed(3, 0x90, 61, 127), timed(4, 0xB0, 7, 12), timed(5, 0xC0, 12, 0),
              timed(6, 0xE0, 1, 12), timed(8, 0x80, 60, 0), timed(9, 0x90, 60, 0),
              timed(10, 0x80, 60, 0, 5.0f), timed(11, 0x80, 61, 0)});
  board.run(1);
  // Two removed note-ons of one key share an entry: the first note-off goes, the second passes.
  EXPECT_EQ(notes(board.midi()), (std::vector<Note>{{3, 0x90, 61, 10, 0},
                                                    {4, 0xB0, 7, 12, 0},
                                                    {5, 0xC0, 12, 0, 0},
                                                    {6, 0xE0, 1, 12, 0},
                                                    {9, 0x90, 60, 0, 0},
                                                    {11, 0x80, 61, 0, 0}}));
  // Three note-ons and two note-offs were withheld on purpose, and none of them may count as
  // dropped.
  EXPECT_EQ(m.droppedCount(), 0u);
}

}  // namespace
}  // namespace korvane::testing
