// The matrix sequencers on a running board, made by the catalogue and addressed by the test
// feed's first two sample outputs (row, column).

#include "modules/utility/matrix_sequencer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/utility/bind_utility.h"
#include "runtime/static_tables.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/midi/midi_file_test_support.h"
#include "tests/modules/module_roundtrip_support.h"
#include "tests/modules/utility/feed_board_test_support.h"

namespace korvane::filetest {
namespace {

// The fixture scripts the two address inputs sample by sample and then runs a block. makeSequencer
// wires feed output 0 to the row input and output 1 to the column input, so what address writes
// into samples[0] and samples[1] is what the sequencer reads.
class MatrixSequencerTest : public FeedBoardTest {
 protected:
  void SetUp() override {
    FeedBoardTest::SetUp();
    initStaticTables();  // the note names, as start-up makes them
    bindMatrixSequencerKinds();
  }
  MatrixSequencer& makeSequencer(const std::string& typeId) {
    return make<MatrixSequencer>({{0, 0}, {1, 1}}, typeId);
  }
  // Row and column from sample `at` on (until the next call's sample).
  void address(int64_t at, double row, double column, int64_t until) {
    // The range is half-open, so calls whose `until` is the next call's `at` cover the block
    // without gap or overlap. Row and column are stored as given, which lets a test send negative,
    // fractional and out-of-range positions.
    for (int64_t i = at; i < until; ++i) {
      samples[0][i] = row;
      samples[1][i] = column;
    }
  }
  static bool lit(MatrixSequencer& m, uint32_t r, uint32_t c) {
    bool on = false;
    m.getParameter(m.cellId(r, c, MatrixSequencer::kActivePos))->getValue(on);
    return on;
  }
};

TEST_F(MatrixSequencerTest, ValuesVariantPlaysACellOnEachMove) {
  // Positions lose their sign and fraction: -2.7 gives row 2 and 3.99 gives column 3. Row 9 does
  // not exist in a grid of four, so row 2 stays and the cell reached at sample 20 is (2, 3).
  address(0, 0.0, 0.0, 10);    // the start cell: no move
  address(10, -2.7, 0.0, 20);  // row 2
  address(20, 9.0, 3.99, 30);  // the row is out of range, column 3 still moves
  address(30, 1.0, 1.0, 40);   // both at once: one move, to a disabled cell
  address(40, 1.0, 1.0, 64);
  MatrixSequencer& m = makeSequencer("com.korvane.MatrixSequencer_4");
  // Parameters 0 and 1 are the ends of the output range, here -1 and 3, so a cell value v plays as
  // -1 + 4 x v.
  setAndAnnounce(m, 0, -1.0);
  setAndAnnounce(m, 1, 3.0);
  setAndAnnounce(m, m.cellId(2, 0, MatrixSequencer::kValue), 0.25);  // -1 + 4 x 0.25 = 0
  setAndAnnounce(m, m.cellId(2, 3, MatrixSequencer::kValue), 0.75);  // 2
  setAndAnnounce(m, m.cellId(1, 1, MatrixSequencer::kEnable), 0.0);
  const Block b = run(m);
  struct Expect {
    uint32_t at;
    double value, trigger, gate;
  };
  // Each move to an enabled cell gives a trigger of one sample (1 at sample 10, 0 at 11) and a
  // gate that stays up. The disabled cell reached at sample 30 drops value, trigger and gate to 0.
  // The cell values 0.25 and 0.75 scale without rounding, so exact comparison works.
  for (const Expect& e :
       {Expect{0, 0.0, 0.0, 0.0}, Expect{9, 0.0, 0.0, 0.0}, Expect{10, 0.0, 1.0, 1.0},
        Expect{11, 0.0, 0.0, 1.0}, Expect{20, 2.0, 1.0, 1.0}, Expect{29, 2.0, 0.0, 1.0},
        Expect{30, 0.0, 0.0, 0.0}, Expect{63, 0.0, 0.0, 0.0}}) {
    EXPECT_EQ(b.samples[0][e.at], e.value) << e.at;
    EXPECT_EQ(b.samples[1][e.at], e.trigger) << e.at;
    EXPECT_EQ(b.samples[2][e.at], e.gate) << e.at;
  }
  // The light follows the position even onto a disabled cell, and the cell left before it is dark.
  EXPECT_TRUE(lit(m, 1, 1));
  EXPECT_FALSE(lit(m, 2, 3));
  EXPECT_FALSE(m.getParameter(m.cellId(1, 1, MatrixSequencer::kActivePos))->isSaveable());
}

// The range is 36 to 48, so 0.5 gives 36 + 12 x 0.5 = 42, and 0.99 gives 47.88, which is cut to
// 47, not rounded to 48.
TEST_F(MatrixSequencerTest, MIDIVariantPlaysTheTruncatedNoteAndClosesItAtTheNextMove) {
  address(0, 0.0, 0.0, 5);
  address(5, 0.0, 1.0, 15);
  address(15, 0.0, 2.0, 25);
  address(25, 0.0, 3.0, 64);
  MatrixSequencer& m = makeSequencer("com.korvane.MIDIMatrixSequencer_8");
  setAndAnnounce(m, 0, 36.0);
  setAndAnnounce(m, 1, 48.0);
  setAndAnnounce(m, m.cellId(0, 1, MatrixSequencer::kValue), 0.5);
  setAndAnnounce(m, m.cellId(0, 2, MatrixSequencer::kValue), 0.99);
  setAndAnnounce(m, m.cellId(0, 3, MatrixSequencer::kEnable), 0.0);
  const Block b = run(m);
  korvane::testing::expectEventRule(b.midi, kGroupBlockSize);
  struct Note {
    int32_t offset;
    uint8_t note, velocity;
  };
  // A note is closed by a note-on of velocity 0, hence the one status byte 0x90. At sample 15 the
  // old note's end must come before the new note's start. The move at 25 reaches a disabled cell
  // and only closes.
  const std::vector<Note> expected = {{5, 42, 127}, {15, 42, 0}, {15, 47, 127}, {25, 47, 0}};
  ASSERT_EQ(b.midi.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(b.midi[k].status, 0x90) << k;
    EXPECT_EQ(b.midi[k].offset, expected[k].offset) << k;
    EXPECT_EQ(b.midi[k].data1, expected[k].note) << k;
    EXPECT_EQ(b.midi[k].data2, expected[k].velocity) << k;
  }
}

TEST_F(MatrixSequencerTest, CellValuesShowAsScaledValuesOrNoteNames) {
  MatrixSequencer& values = makeSequencer("com.korvane.MatrixSequencer_4");
  setAndAnnounce(values, 0, -1.0);
  setAndAnnounce(values, 1, 1.0);
  std::string text;
  // No cell value is set here, so both texts show defaults. "0.0" fits a cell at 0.5 in the range
  // -1 to 1 (-1 + 2 x 0.5).
  values.formatValue(values.getParameter(values.cellId(0, 0, MatrixSequencer::kValue)), text);
  EXPECT_EQ(text, "0.0");
  MatrixSequencer& notes = makeSequencer("com.korvane.MIDIMatrixSequencer_4");
  notes.formatValue(notes.getParameter(notes.cellId(3, 3, MatrixSequencer::kValue)), text);
  EXPECT_EQ(text, "D#5");
}

TEST(BindMatrixSequencerTest, EveryRowOfTheClassIsBoundToItsKind) {
  korvane::testing::useTemporarySettings();
  bindMatrixSequencerKinds();
  korvane::testing::expectEveryKindMadeAsItself(
      korvane::testing::rowsOfClasses({"korvane::MatrixSequencer"}));
}

class MatrixSequencerRoundTripTest : public ModuleRoundTrip {};

TEST_F(MatrixSequencerRoundTripTest, EveryBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindMatrixSequencerKinds);
  // A fixed count, so a kind added to or dropped from the binding function shows up here and not
  // just as a longer or shorter round trip.
  EXPECT_EQ(ids.size(), 4u);
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane::filetest
