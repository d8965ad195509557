// Transposers (offsets as parameters and as sample inputs), the CC value scaler, the CC latch and
// the splitters, driven through a pulled board: input streams against the outputs.

#include "modules/midi/midi_transposers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/modules/control/midi_test_support.h"

namespace korvane::testing {
namespace {

// Plays scripted MIDI messages through one module at a time on a pulled board and compares what
// leaves its outputs with messages worked out by hand. A test makes the module, sets its
// parameters through this helper, queues events with play and renders with run. The gathered
// output grows across runs of one board, and event times count samples from its start in blocks of
// 16. The helper stores the value before firing the update, so the module reacts to a value
// already in place.
void setAsEditorForTransposers(Zimble& m, int32_t id, double value) {
  Parameter* p = m.getParameter(id);
  ASSERT_NE(p, nullptr) << id;
  m.setParameterDouble(p, value);
  m.fireParameterUpdate(p, true);
}

// One row of the table: settings in the order of parameter ids 0 to 3, one message in, and the
// messages expected out, empty when it is dropped.
struct TransposeCase {
  const char* what;
  double numberOffset;
  bool numberWrap;
  double valueOffset;
  bool valueWrap;
  Msg in;
  std::vector<Msg> out;
};

// Number and value are shifted separately, and either one leaving 0..127 with its wrap off drops
// the whole message. Controller 125 + 5 = 130 is dropped, though the value 100 + 100 = 200 would
// have wrapped to 72. Bit 7 is cleared first, so 0x80 | 9 counts as 9.
TEST(MIDITransposersTest, CCTransposerWrapsOrDropsAtTheRangeEnds) {
  const std::vector<TransposeCase> cases = {
      {"number 127 + 1 wraps to 0", 1, true, 0, true, {0, 0xB3, 127, 50}, {{0, 0xB3, 0, 50}}},
      {"number 127 + 1 without wrap drops", 1, false, 0, true, {0, 0xB3, 127, 50}, {}},
      {"value 0 - 1 wraps to 127", 0, true, -1, true, {0, 0xB0, 10, 0}, {{0, 0xB0, 10, 127}}},
      {"value 0 - 1 without wrap drops", 0, true, -1, false, {0, 0xB0, 10, 0}, {}},
      {"offsets 127 wrap 1 to 0", 127, true, 127, true, {0, 0xB0, 1, 1}, {{0, 0xB0, 0, 0}}},
      {"number dropped although its value wraps", 5, false, 100, true, {0, 0xB0, 125, 100}, {}},
      {"in range, both moved", -3, false, 7, false, {0, 0xB5, 20, 30}, {{0, 0xB5, 17, 37}}},
      {"bytes masked before use", 0, true, 1, true, {0, 0xB0, 0x80 | 5, 0x80 | 9},
       {{0, 0xB0, 5, 10}}},
  };
  for (const TransposeCase& c : cases) {
    SCOPED_TRACE(c.what);
    MIDIBoard board;
    MIDICCTransposer& m = board.make<MIDICCTransposer>();
    setAsEditorForTransposers(m, 0, c.numberOffset);
    setAsEditorForTransposers(m, 1, c.numberWrap ? 1.0 : 0.0);
    setAsEditorForTransposers(m, 2, c.valueOffset);
    setAsEditorForTransposers(m, 3, c.valueWrap ? 1.0 : 0.0);
    board.play({timed(c.in.at, uint8_t(c.in.status), uint8_t(c.in.data1), uint8_t(c.in.data2))});
    board.run(1);
    EXPECT_EQ(messages(board.midi()), c.out);
  }
}

// The wrap parameters keep their defaults here, and the aftertouch result depends on value wrap
// being on: 10 - 20 = -10 leaves as 118. The channel in the status byte stays as it was.
TEST(MIDITransposersTest, OtherKindsPassUnchanged) {
  MIDIBoard cc;
  MIDICCTransposer& ccm = cc.make<MIDICCTransposer>();
  setAsEditorForTransposers(ccm, 0, 12);
  cc.play({timed(0, 0x90, 60, 100), timed(1, 0xA0, 60, 10), timed(2, 0xB0, 60, 10)});
  cc.run(1);
  EXPECT_EQ(messages(cc.midi()),
            (std::vector<Msg>{{0, 0x90, 60, 100}, {1, 0xA0, 60, 10}, {2, 0xB0, 72, 10}}));

  MIDIBoard at;
  MIDIAftertouchTransposer& atm = at.make<MIDIAftertouchTransposer>();
  setAsEditorForTransposers(atm, 0, 12);
  setAsEditorForTransposers(atm, 2, -20);
  at.play({timed(0, 0x90, 60, 100), timed(1, 0xA2, 60, 10), timed(2, 0xB0, 60, 10)});
  at.run(1);
  EXPECT_EQ(messages(at.midi()),
            (std::vector<Msg>{{0, 0x90, 60, 100}, {1, 0xA2, 72, 118}, {2, 0xB0, 60, 10}}));
}

// Samples are cut toward zero and limited to -127..127, and NaN counts as no offset. Rounding down
// would turn -0.9 into -1 and shift values that must stay put.
TEST(MIDITransposersTest, OffsetInputsAreReadAtEachEventsOwnSample) {
  EXPECT_EQ(MIDIInputTransposer::offsetFromSample(200.7), 127);
  EXPECT_EQ(MIDIInputTransposer::offsetFromSample(-0.9), 0);
  EXPECT_EQ(MIDIInputTransposer::offsetFromSample(-1.5), -1);
  EXPECT_EQ(MIDIInputTransposer::offsetFromSample(-1e300), -127);
  EXPECT_EQ(MIDIInputTransposer::offsetFromSample(std::nan("")), 0);

  MIDIBoard board;
  BasicMIDICCTransposer& m = board.make<BasicMIDICCTransposer>();
  EXPECT_EQ(m.getPorts(kSideInput)[0].name, "Number transpose [-127, 127]");
  EXPECT_EQ(m.getPorts(kSideInput)[1].name, "Value transpose [-127, 127]");
  // Number offsets: 200.7 up to sample 3, -1.5 from there; value offsets -0.9 throughout.
  board.values->columns[0] = {200.7, 200.7, 200.7, -1.5};
  board.values->columns[1] = {-0.9};
  // Both controller events reach number 0 by different routes: at sample 1, 1 + 127 = 128 wraps to
  // 0; at sample 5, 1 - 1 = 0.
  board.play({timed(1, 0xB0, 1, 5), timed(5, 0xB0, 1, 5), timed(6, 0x90, 1, 5)});
  board.run(1);
  EXPECT_EQ(messages(board.midi()),
            (std::vector<Msg>{{1, 0xB0, 0, 5}, {5, 0xB0, 0, 5}, {6, 0x90, 1, 5}}));

  // Wrap off: 200.7 (127) pushes controller 1 out of range.
  setAsEditorForTransposers(m, 0, 0.0);
  board.play({timed(16, 0xB0, 1, 5), timed(20, 0xA0, 1, 5)});
  // The column must be replaced before run, which reads it. With wrap off, 1 + 127 = 128 is
  // dropped instead of becoming 0.
  board.values->columns[0] = {127.0};
  board.run(1);
  EXPECT_EQ(messages(board.midi()).size(), 4u);  // only the key pressure was added
  EXPECT_EQ(messages(board.midi()).back(), (Msg{20, 0xA0, 1, 5}));
}

TEST(MIDITransposersTest, ScalerGivesItsSinglePrecisionCurve) {
  // The exact result over the full range is v itself, but single precision lands just under these
  // values and the cut to an integer loses one: 9 becomes 8. Rounding to nearest would fail here.
  const std::vector<int> lowered = {9, 13, 18, 26, 36, 52, 72, 104};
  for (int v = 0; v < 128; ++v) {
    const bool lower = std::find(lowered.begin(), lowered.end(), v) != lowered.end();
    EXPECT_EQ(MIDICCValueScaler::scaleValue(uint8_t(v), 0, 127.0f), lower ? v - 1 : v) << v;
  }
  struct Range {
    double lowest, highest;
    std::vector<std::pair<int, int>> map;
  };
  // Swapped limits are put in order, so 100 and 20 still map 0 to 20. Limits outside the MIDI
  // range act as 0 and 127.
  for (const Range& r : std::vector<Range>{{100, 20, {{0, 20}, {127, 100}}},
                                           {64, 127, {{0, 64}, {127, 127}}},
                                           {-40, 300, {{0, 0}, {127, 127}}}}) {
    SCOPED_TRACE(r.lowest);
    MIDIBoard board;
    MIDICCValueScaler& m = board.make<MIDICCValueScaler>();
    setAsEditorForTransposers(m, 0, r.lowest);
    setAsEditorForTransposers(m, 1, r.highest);
    std::vector<Timed> script;
    std::vector<Msg> expected;
    for (size_t i = 0; i < r.map.size(); ++i) {
      script.push_back(timed(int64_t(i), 0xB4, 7, uint8_t(r.map[i].first)));
      expected.push_back({int64_t(i), 0xB4, 7, r.map[i].second});
    }
    script.push_back(timed(9, 0x90, 60, 0));  // other messages untouched
    expected.push_back({9, 0x90, 60, 0});
    board.play(script);
    board.run(1);
    EXPECT_EQ(messages(board.midi()), expected);
  }
}

TEST(MIDITransposersTest, LatchTogglesOnPressesSharedByChannels) {
  MIDIBoard board;
  MIDICCLatch& m = board.make<MIDICCLatch>();
  EXPECT_FALSE(m.hasFlags(kFlagPresets));
  EXPECT_FALSE(m.hasFlags(kFlagRandomize));
  EXPECT_FALSE(m.getParameter(0)->isSaveable());
  // A press flips the controller's state and sends the new one, while the release at sample 1 and
  // the note at sample 2 send nothing. State belongs to the number, not the channel: 65 goes on
  // from channel 1 and off from channel 2.
  board.play({timed(0, 0xB2, 64, 127), timed(1, 0xB2, 64, 0), timed(2, 0x90, 60, 100),
              timed(3, 0xB2, 64, 127), timed(4, 0xB0, 65, 127), timed(5, 0xB1, 65, 127),
              timed(6, 0xB0, 0x80 | 66, 127)});
  board.run(1);
  EXPECT_EQ(messages(board.midi()), (std::vector<Msg>{{0, 0xB2, 64, 127},
                                                       {3, 0xB2, 64, 0},
                                                       {4, 0xB0, 65, 127},
                                                       {5, 0xB1, 65, 0},
                                                       {6, 0xB0, 66, 127}}));
  EXPECT_TRUE(m.isLatched(66));
}

TEST(MIDITransposersTest, LatchResetSendsOffsOnChannelOneBeforeTheBlock) {
  MIDIBoard board;
  MIDICCLatch& m = board.make<MIDICCLatch>();
  // Controller 65 is latched before 64, and neither on channel 1, so the reset's own order and
  // channel show.
  board.play({timed(0, 0xB3, 65, 127), timed(1, 0xB5, 64, 127), timed(40, 0xB0, 10, 127)});
  board.run(1);
  ASSERT_EQ(messages(board.midi()).size(), 2u);
  board.run(1);  // an empty block with nothing pending gives nothing
  EXPECT_EQ(messages(board.midi()).size(), 2u);
  Parameter* reset = m.getParameter(0);
  m.setParameterDouble(reset, 1.0);
  m.fireParameterUpdate(reset, true);
  board.run(1);  // block 32..47: the offs at its first sample, in controller order, then input
  const std::vector<Msg> got = messages(board.midi());
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[2], (Msg{32, 0xB0, 64, 0}));
  EXPECT_EQ(got[3], (Msg{32, 0xB0, 65, 0}));
  EXPECT_EQ(got[4], (Msg{40, 0xB0, 10, 127}));
  EXPECT_FALSE(m.isLatched(64));
  EXPECT_FALSE(m.isLatched(65));
  // The reset is applied before the block's input, so the press at sample 40 latches controller 10
  // and survives it.
  EXPECT_TRUE(m.isLatched(10));
  board.run(1);
  EXPECT_EQ(messages(board.midi()).size(), 5u);
}

TEST(MIDITransposersTest, SplittersSendEachNumberToItsOwnOutput) {
  MIDIBoard cc;
  MIDICCSplitter& ccm = cc.make<MIDICCSplitter>();
  EXPECT_EQ(ccm.getEditorKind(), 2);
  EXPECT_EQ(ccm.getPorts(kSideOutput)[7].name, " CC#  7");
  EXPECT_EQ(ccm.getPorts(kSideOutput)[127].name, " CC#127");
  // Pitch bend and the note are left out even though their first data bytes, 0 and 7, match output
  // numbers.
  cc.play({timed(0, 0xB1, 7, 99), timed(1, 0xE0, 0, 64), timed(2, 0x90, 7, 1)});
  cc.run(1);
  for (uint32_t k = 0; k < 128; ++k) {
    if (k == 7)
      EXPECT_EQ(messages(cc.midi(k)), (std::vector<Msg>{{0, 0xB1, 7, 99}}));
    else
      EXPECT_TRUE(cc.midi(k).empty()) << k;
  }

  MIDIBoard notes;
  MIDINoteSplitter& nm = notes.make<MIDINoteSplitter>();
  EXPECT_EQ(nm.getPorts(kSideOutput)[60].name, "C5 Note: 60");
  // Note ons, velocity 0 included, and note offs reach output 60 with their channel kept; key
  // pressure for the same note does not.
  notes.play({timed(0, 0x93, 60, 100), timed(1, 0xA3, 60, 5), timed(2, 0x93, 60, 0),
              timed(3, 0x80, 60, 0), timed(4, 0xB0, 60, 1)});
  notes.run(1);
  for (uint32_t k = 0; k < 128; ++k) {
    if (k == 60)
      EXPECT_EQ(messages(notes.midi(k)),
                (std::vector<Msg>{{0, 0x93, 60, 100}, {2, 0x93, 60, 0}, {3, 0x80, 60, 0}}));
    else
      EXPECT_TRUE(notes.midi(k).empty()) << k;
  }
}

TEST(MIDITransposersTest, EmptyInputGivesEmptyOutputs) {
  MIDIBoard a, b, c;
  a.make<MIDICCTransposer>();
  b.make<MIDICCValueScaler>();
  c.make<MIDINoteSplitter>();
  for (MIDIBoard* board : {&a, &b, &c}) {
    // Several blocks are run so that output appearing after the first one would be caught too.
    board->run(3);
    for (uint32_t k = 0; k < board->module->portCount(kSideOutput, PortKind::MIDI); ++k)
      EXPECT_TRUE(board->midi(k).empty());
  }
}

}  // namespace
}  // namespace korvane::testing
