// The program-change tools, driven through a pulled board: transposers and their wrap rule,
// the filter's two outputs, the remapper's table, and the creator and extractor in both forms.

#include "modules/midigen/midigen_program_change.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/modules/midigen/note_tools_test_support.h"

namespace korvane::testing {
namespace {

// Runs scripted messages and value columns through the program-change tools and compares
// everything they send. The two transposers share one table of wrap cases, one taking the amount
// as a parameter and the other as an input. The filter and remapper tests look at routing and
// table lookup, and the creator and extractor are each made in an audio-rate form (0) and a
// discrete form (1). Output collects over successive runs, and event times count from the board's
// start in blocks of 16 samples unless a size is given.
struct WrapCase {
  const char* what;
  double amount;
  bool wrap;
  int program;
  std::vector<Msg> out;
};

// Wrapping adds or takes off 128: 125 + 5 = 130 gives 2, and 3 - 5 = -2 gives 126. Without wrap a
// result outside 0 to 127 sends nothing, which the empty lists stand for.
const std::vector<WrapCase> kWrapCases = {
    {"125 + 5 wraps to 2", 5, true, 125, {{0, 0xC3, 2, 0}}},
    {"3 - 5 wraps to 126", -5, true, 3, {{0, 0xC3, 126, 0}}},
    {"125 + 5 without wrap is dropped", 5, false, 125, {}},
    {"3 - 5 without wrap is dropped", -5, false, 3, {}},
    {"10 + 5 is 15", 5, false, 10, {{0, 0xC3, 15, 0}}},
};

TEST(MIDIPCTransposerTest, OffsetsWrapBy128OrDrop) {
  for (const WrapCase& c : kWrapCases) {
    SCOPED_TRACE(c.what);
    NoteToolBoard board;
    MIDIPCTransposer& m = board.make<MIDIPCTransposer>();
    setAsEditor(m, 0, c.amount);
    setAsEditor(m, 1, c.wrap ? 1 : 0);
    // The note and the controller reuse the numbers 125 and 3 as data, so a transposer that
    // touched more than program changes would be noticed.
    board.play(
        {timed(0, 0xC3, uint8_t(c.program), 0), timed(1, 0x90, 125, 100), timed(2, 0xB0, 3, 9)});
    board.run(1);
    std::vector<Msg> want = c.out;
    // These two are expected in every case, also when the program change itself is dropped.
    want.push_back({1, 0x90, 125, 100});
    want.push_back({2, 0xB0, 3, 9});
    EXPECT_EQ(messages(board.midi()), want);
  }
}

TEST(MIDIBasicPCTransposerTest, TheAmountInputIsTruncatedLimitedAndReadPerEvent) {
  for (const WrapCase& c : kWrapCases) {
    SCOPED_TRACE(c.what);
    NoteToolBoard board;
    MIDIBasicPCTransposer& m = board.make<MIDIBasicPCTransposer>();
    // Parameter 0 is the wrap switch here, since the amount comes from the value input.
    setAsEditor(m, 0, c.wrap ? 1 : 0);
    board.values->columns[0] = {c.amount};
    board.play({timed(0, 0xC3, uint8_t(c.program), 0)});
    board.run(1);
    EXPECT_EQ(messages(board.midi()), c.out);
  }
  NoteToolBoard board;
  MIDIBasicPCTransposer& m = board.make<MIDIBasicPCTransposer>();
  // 200 is limited to 127, so program 0 goes to 127 and program 1 wraps to 0. Truncation is toward
  // zero: -3.7 counts as -3 and program 10 becomes 7, where rounding down would give 6.
  board.values->columns[0] = {200, 200, 200, 200, -3.7};
  board.play({timed(0, 0xC0, 0, 0), timed(1, 0xC0, 1, 0), timed(4, 0xC1, 10, 0)});
  board.run(1);
  EXPECT_EQ(messages(board.midi()),
            (std::vector<Msg>{{0, 0xC0, 127, 0}, {1, 0xC0, 0, 0}, {4, 0xC1, 7, 0}}));
  setAsEditor(m, 0, 0);
  // Offset 16 is the start of the second block, which runs with wrap already off.
  board.play({timed(16, 0xC0, 1, 0)});
  board.values->columns[0] = {200};
  board.run(1);
  EXPECT_EQ(board.midi().size(), 3u);  // 1 + 127 is dropped without wrap
}

TEST(MIDIPCFilterTest, ProgramChangesGoBySwitchOthersByTheOption) {
  NoteToolBoard board;
  MIDIPCFilter& m = board.make<MIDIPCFilter>();
  const std::vector<Timed> script = {timed(0, 0xC0, 5, 0), timed(1, 0xC7, 6, 0),
                                     timed(2, 0x90, 60, 100)};
  board.play(script);
  board.run(1);
  // With no switch set, each program change goes to output 1 and the other messages go to output
  // 0.
  EXPECT_EQ(messages(board.midi(0)), (std::vector<Msg>{{2, 0x90, 60, 100}}));
  EXPECT_EQ(messages(board.midi(1)), (std::vector<Msg>{{0, 0xC0, 5, 0}, {1, 0xC7, 6, 0}}));

  NoteToolBoard chosen;
  MIDIPCFilter& f = chosen.make<MIDIPCFilter>();
  setAsEditor(f, 5, 1);
  // Parameters 0 to 127 are the switches for single programs, and 128 decides where the other
  // messages go. Here program 5 passes to output 0, while program 6 and the note go to output 1.
  setAsEditor(f, 128, 1);
  chosen.play(script);
  chosen.run(1);
  EXPECT_EQ(messages(chosen.midi(0)), (std::vector<Msg>{{0, 0xC0, 5, 0}}));
  EXPECT_EQ(messages(chosen.midi(1)), (std::vector<Msg>{{1, 0xC7, 6, 0}, {2, 0x90, 60, 100}}));
  (void)m;
}

TEST(MIDIPCRemapperMultiTest, ProgramsFollowTheTableOnEveryChannel) {
  NoteToolBoard board;
  MIDIPCRemapperMulti& m = board.make<MIDIPCRemapperMulti>();
  // An untouched table maps each program to itself, so 3 and 100 come out as they went in.
  board.play({timed(0, 0xC0, 3, 0), timed(1, 0xC9, 100, 0), timed(2, 0xB0, 3, 3)});
  board.run(1);
  // Set between blocks, so the program 3 already sent stays 3 and later ones become 40. One table
  // serves all channels, as 0xC0 and 0xCF show, and a controller or note with data 3 is left
  // alone.
  setAsEditor(m, 3, 40);
  board.play(
      {timed(16, 0xC0, 3, 0), timed(17, 0xCF, 3, 0), timed(18, 0xC2, 4, 0), timed(19, 0x90, 3, 3)});
  board.run(1);
  EXPECT_EQ(messages(board.midi()), (std::vector<Msg>{{0, 0xC0, 3, 0},
                                                      {1, 0xC9, 100, 0},
                                                      {2, 0xB0, 3, 3},
                                                      {16, 0xC0, 40, 0},
                                                      {17, 0xCF, 40, 0},
                                                      {18, 0xC2, 4, 0},
                                                      {19, 0x90, 3, 3}}));
}

TEST(MIDIProgramChangeCreatorTest, AudioRateSendsOnChangeAndOnTriggersOfOne) {
  struct Case {
    const char* what;
    bool autoDetect;
    // One value per sample, the last one holding afterwards. A trigger column therefore ends in 0
    // here, because a final 1 would go on sending at every later sample.
    Column program, trigger;
    std::vector<Msg> out;
  };
  // Change is judged on the limited whole number: 200 and 200 both give 127 and send once, then -4
  // sends 0 and 127 sends again. A trigger sends the program at its own sample, so the one at
  // sample 4 takes the held 6.
  const std::vector<Case> cases = {
      {"constant 5: once at the first sample; triggers 1.0 and 1.5 send again, 0.99 not",
       true,
       {5.0},
       {0, 0, 0, 1.0, 0, 0.99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.5, 0},
       {{0, 0xC0, 5, 0}, {3, 0xC0, 5, 0}, {20, 0xC0, 5, 0}}},
      {"auto-detect off: triggers only",
       false,
       {5.0, 5.0, 6.0},
       {0, 1, 0, 0, 1, 0},
       {{1, 0xC0, 5, 0}, {4, 0xC0, 6, 0}}},
      {"7.9 is program 7", true, {7.9}, {0}, {{0, 0xC0, 7, 0}}},
      {"values outside 0..127 are limited",
       true,
       {200.0, 200.0, -4.0, 127.0},
       {0},
       {{0, 0xC0, 127, 0}, {2, 0xC0, 0, 0}, {3, 0xC0, 127, 0}}},
      {"a held trigger sends at every sample",
       false,
       {2.0},
       {0, 1, 1, 1, 0},
       {{1, 0xC0, 2, 0}, {2, 0xC0, 2, 0}, {3, 0xC0, 2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NoteToolBoard board;
    MIDIProgramChangeCreator& m = board.make<MIDIProgramChangeCreator>(0);
    setAsEditor(m, 0, c.autoDetect ? 1 : 0);
    board.values->columns[0] = c.program;
    board.values->columns[1] = c.trigger;
    // Four blocks are 64 samples, enough to reach the trigger at 20 and to show that a held
    // program is not sent again when a new block starts.
    board.run(4);
    EXPECT_EQ(messages(board.midi()), c.out);
  }
}

TEST(MIDIProgramChangeCreatorTest, SwitchingAutoDetectOnSendsTheValueAgain) {
  NoteToolBoard board;
  MIDIProgramChangeCreator& m = board.make<MIDIProgramChangeCreator>(0);
  board.values->columns[0] = {9.0};
  board.values->columns[1] = {0.0};
  board.run(2);
  // Off for the third block, samples 32 to 47. Switching on again forgets the last program sent,
  // so the unchanged 9 goes out at 48, the first sample of the fourth block.
  setAsEditor(m, 0, 0);
  board.run(1);
  setAsEditor(m, 0, 1);
  board.run(1);
  EXPECT_EQ(messages(board.midi()), (std::vector<Msg>{{0, 0xC0, 9, 0}, {48, 0xC0, 9, 0}}));
}

TEST(MIDIProgramChangeCreatorTest, DiscreteFormWaitsForAProgramNumber) {
  NoteToolBoard board;
  board.make<MIDIProgramChangeCreator>(1);
  // Each inner list is one block of events, given as input, offset in the block and value. Input 0
  // carries the program and input 1 the trigger, so offsets 5 and 9 of the second block come out
  // at 21 and 25.
  board.values->cycles = {
      {{1, 2, 1.0}},                // a trigger before any program number: nothing
      {{0, 5, 12.0}, {1, 9, 1.0}},  // 12 arrives (auto-detect sends it), then a trigger
      {{1, 3, 0.5}, {0, 7, 12.0}},  // not a trigger; an unchanged number
  };
  board.run(3);
  EXPECT_EQ(messages(board.midi()), (std::vector<Msg>{{21, 0xC0, 12, 0}, {25, 0xC0, 12, 0}}));
}

TEST(MIDIProgramChangeExtractorTest, AudioRateHoldsTheProgramAcrossBlocks) {
  NoteToolBoard board(256);
  board.make<MIDIProgramChangeExtractor>(0);
  // Only the program change may move the output; the controller and the note after it must leave
  // the 9 standing.
  board.play({timed(100, 0xC4, 9, 0), timed(120, 0xB0, 5, 5), timed(130, 0x90, 60, 100)});
  board.run(2);
  const Column& out = board.out();
  ASSERT_EQ(out.size(), 512u);
  // The output is 0 until the first program change, steps to 9 exactly at its sample and keeps
  // that value through the second block of 256.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i < 100 ? 0.0 : 9.0) << i;
}

TEST(MIDIProgramChangeExtractorTest, DiscreteFormSendsOneEventPerProgramChange) {
  NoteToolBoard board;
  board.make<MIDIProgramChangeExtractor>(1);
  board.play(
      {timed(3, 0xC0, 4, 0), timed(5, 0xB0, 1, 1), timed(7, 0xC1, 6, 0), timed(8, 0x90, 1, 1)});
  board.run(1);
  // Both channels are heard, each event keeps the offset of its program change, and the controller
  // and note give none.
  EXPECT_EQ(board.events(), (std::vector<Received>{{0, 3, 4.0}, {0, 7, 6.0}}));
}

}  // namespace
}  // namespace korvane::testing
