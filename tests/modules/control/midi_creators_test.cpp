// MIDI message creators: control values in, messages out, on the block path, the one-value path
// and the discrete form.

#include <gtest/gtest.h>

#include "modules/control/midi_message_creators.h"
#include "tests/modules/control/midi_test_support.h"

namespace korvane::testing {
namespace {

// A creator fed sample columns; the MIDI it writes over `length` samples, on both paths.
struct CreatorCase {
  std::string name;
  std::function<std::unique_ptr<Zimble>()> make;
  // One column per input, in port order. A column shorter than the run stays at its last value, so
  // {0.5} is a constant.
  std::vector<Column> inputs;
  size_t length;
  // Each entry is the absolute sample position, the status byte and the two data bytes.
  std::vector<Msg> want;
  std::function<void(Zimble&)> setup = {};
  std::vector<Msg> wantOne = {};  // the one-value path, where it differs
  // A separate flag, because an empty wantOne could also mean that no message is expected.
  bool oneValueDiffers = false;
};

void checkCreator(const CreatorCase& c) {
  for (bool oneSample : {false, true}) {
    SCOPED_TRACE(c.name + (oneSample ? " (one value)" : " (blocks)"));
    // Each pass gets a new board and module, so values remembered on the block path cannot hide a
    // message on the one-value path.
    MIDIBoard board(256);  // room for 7 messages a block
    Zimble& m = board.attach(c.make());
    if (c.setup) c.setup(m);
    board.values->columns = c.inputs;
    if (oneSample) {
      board.runOneSample(c.length);
    } else {
      // Rounds up to whole blocks: a length of 32 still runs 256 samples. The inputs then hold
      // their last values, and those extra samples must add no message.
      board.run((c.length + 255) / 256);
    }
    // The whole list is compared, so an extra, missing or reordered message fails as well as a
    // wrong byte.
    EXPECT_EQ(messages(board.midi()), oneSample && c.oneValueDiffers ? c.wantOne : c.want);
  }
}

void set(Zimble& m, int32_t id, double v) { setParam(m, id, v); }

TEST(MIDICreators, AudioRateTables) {
  const Column none(1, 0.0);
  Column triggers(256, 0.0);
  // The two triggers try both placements of a 14-bit pair. From 10 the halves go to 10 and 11; at
  // 255 no later sample is left in the block, so they go to 254 and 255.
  triggers[10] = triggers[255] = 1.0;
  // Values are scaled and rounded: 0.5 * 127 = 63.5 is written as 64 and 0.25 * 127 = 31.75 as 32.
  // With 14 bits, 0.5 * 16383 rounds to 8192, which splits into 64 and 0, and the low half uses
  // the controller number plus 32. A trigger counts by its integer part, so 1.5 fires and 0.99
  // does not.
  const std::vector<CreatorCase> cases = {
      {"cc 7 = 0.5 written once",
       audio<MIDICCCreator>(),
       {{7}, {0.5}, none},
       32,
       {{0, 0xB0, 7, 64}}},
      {"cc 1.01 and -0.1 give 127",
       audio<MIDICCCreator>(),
       {{7}, {1.01, 1.01, -0.1}, none},
       3,
       {{0, 0xB0, 7, 127}}},
      {"cc numbers outside 0..127 are 127",
       audio<MIDICCCreator>(),
       {{200, -3}, {0.5, 0.25}, none},
       2,
       {{0, 0xB0, 127, 64}, {1, 0xB0, 127, 32}}},
      {"cc trigger integer part 1",
       audio<MIDICCCreator>(),
       {{5}, {0.0}, {0, 1.5, 0.99, 1.0, 0}},
       5,
       {{1, 0xB0, 5, 0}, {3, 0xB0, 5, 0}},
       [](Zimble& m) { set(m, 1, 0.0); }},
      {"cc no auto-detect, no trigger",
       audio<MIDICCCreator>(),
       {{5}, {0.3, 0.6}, none},
       2,
       {},
       [](Zimble& m) { set(m, 1, 0.0); }},
      {"14-bit pair inside the block",
       audio<MIDICCCreator>(),
       {{1}, {0.5}, triggers},
       256,
       {{10, 0xB0, 1, 64}, {11, 0xB0, 33, 0}, {254, 0xB0, 1, 64}, {255, 0xB0, 33, 0}},
       [](Zimble& m) {
         set(m, 0, 1.0);
         set(m, 1, 0.0);
       },
       // Each sample is a block of its own: both halves at the trigger's sample, MSB first.
       {{10, 0xB0, 1, 64}, {10, 0xB0, 33, 0}, {255, 0xB0, 1, 64}, {255, 0xB0, 33, 0}},
       true},
      {"14-bit number 40 writes nothing",
       audio<MIDICCCreator>(),
       {{40}, {0.5}, {1}},
       4,
       {},
       [](Zimble& m) { set(m, 0, 1.0); }},
      {"aftertouch",
       audio<MIDIAftertouchCreator>(),
       {{60}, {0.5, 0.5, 1.0}, none},
       3,
       {{0, 0xA0, 60, 64}, {2, 0xA0, 60, 127}}},
      {"aftertouch note outside 0..127 is 127",
       audio<MIDIAftertouchCreator>(),
       {{300, -1}, {0.5, 0.25}, none},
       2,
       {{0, 0xA0, 127, 64}, {1, 0xA0, 127, 32}}},
      {"aftertouch value byte above 127 writes nothing",
       audio<MIDIAftertouchCreator>(),
       {{60}, {1.01}, {1}},
       2,
       {}},
      {"channel pressure first 0 is not written",
       audio<MIDIChannelPressureCreator>(),
       {{0.0, 0.5}, none},
       2,
       {{1, 0xD0, 64, 0}}},
      {"pitch bend",
       audio<MIDIPitchbendCreator>(),
       {{-1.0, 0.0, 1.0}, none},
       3,
       {{0, 0xE0, 0, 0}, {1, 0xE0, 0, 64}, {2, 0xE0, 127, 127}}},
      {"message creator once while constant",
       audio<MIDIMessageCreator>(),
       {{144}, {60}, {100}, none},
       20,
       {{0, 0x90, 60, 100}}},
      {"message creator first byte 300 is 255",
       audio<MIDIMessageCreator>(),
       {{300}, {1}, {2}, none},
       2,
       {{0, 0xFF, 1, 2}}},
      {"message creator without a status byte sends nothing",
       audio<MIDIMessageCreator>(),
       {{60, 61}, {1}, {2}, {1}},
       2,
       {}},
  };
  for (const CreatorCase& c : cases) checkCreator(c);
}

// In a block of one sample the 14-bit pair keeps its order at offset 0.
TEST(MIDICreators, FourteenBitPairInASingleSampleBlock) {
  MIDIBoard board(1);
  Zimble& m = board.make<MIDICCCreator>(0);
  set(m, 0, 1.0);
  // Full scale is 16383, so both halves are 127; controller 2 has its low half on 34.
  board.values->columns = {{2}, {1.0}, {0.0}};
  // The second block repeats the same inputs and must add nothing.
  board.run(2);
  EXPECT_EQ(messages(board.midi()), (std::vector<Msg>{{0, 0xB0, 2, 127}, {0, 0xB0, 34, 127}}));
}

TEST(MIDICreators, AudioRateCapPerBlock) {
  Column ramp;
  // Neighbouring samples differ by at least 0.01, more than one 7-bit step, so every sample has a
  // new value to send and the count is set by the cap alone.
  for (int i = 0; i < 512; ++i) ramp.push_back((i % 100) / 100.0);
  {
    MIDIBoard board(512);
    board.make<MIDICCCreator>(0);
    board.values->columns = {{3}, ramp, {0}};
    board.run(1);
    EXPECT_EQ(board.midi().size(), 13u);
  }
  {
    MIDIBoard board(512);
    board.make<MIDIPitchbendCreator>(0);
    Column bend;
    for (int i = 0; i < 512; ++i) bend.push_back(i / 512.0);
    board.values->columns = {bend, {0}};
    board.run(1);
    EXPECT_EQ(board.midi().size(), 14u);  // this creator passes the cap by one
  }
  {
    MIDIBoard board(512);
    board.make<MIDICCCreatorMulti>(0);
    // All 128 controllers change on every sample and compete for the same block.
    board.values->columns.assign(128, ramp);
    board.run(1);
    EXPECT_EQ(board.midi().size(), 52u);
    // Positions may repeat, since several controllers can write at one sample, but they must never
    // go backwards.
    for (size_t i = 1; i < board.midi().size(); ++i)
      EXPECT_LE(board.midi()[i - 1].at, board.midi()[i].at);
  }
}

TEST(MIDICreators, MultiWritesConnectedControllersInTimeOrder) {
  MIDIBoard board(8);
  board.make<MIDICCCreatorMulti>(0);
  // Leaves only inputs 3 and 9 connected; the other controllers must stay silent even though their
  // columns hold values.
  for (uint32_t k = 0; k < 128; ++k)
    if (k != 3 && k != 9) board.disconnectInput(k, *board.values, k);
  board.values->columns.assign(128, Column{0.0});
  // The leading zeros write nothing, so the first message of controller 3 is at sample 2.
  // Controller 9 comes first in the output despite its higher number, and its step from 1.0 to 2.0
  // stays at 127 and is not sent again.
  board.values->columns[3] = {0.0, 0.0, 0.5};
  board.values->columns[9] = {1.0, 2.0};  // above 1: clamped to 127
  board.run(1);
  EXPECT_EQ(messages(board.midi()), (std::vector<Msg>{{0, 0xB0, 9, 127}, {2, 0xB0, 3, 64}}));
}

TEST(MIDICreators, DiscreteCCWaitsForValuesAndRetriggers) {
  MIDIBoard board(16);
  board.make<MIDICCCreator>(1);
  // One inner list per block, each entry being input, offset and value. Positions are block * 16 +
  // offset: offset 5 in the third block is 2 * 16 + 5 = 37. In the last block the 0.5 on the
  // trigger input does not fire, so only the value change writes at 52.
  board.values->cycles = {
      {{2, 3, 1.0}},                            // trigger alone: nothing
      {{0, 1, 7.0}, {1, 1, 0.0}},               // first value 0 is written (table starts at -1)
      {{2, 5, 1.0}},                            // trigger: written again although unchanged
      {{1, 4, 0.5}, {2, 4, 0.5}, {2, 6, 1.9}},  // a value change, and a trigger of 1.9
  };
  board.run(4);
  EXPECT_EQ(
      messages(board.midi()),
      (std::vector<Msg>{{17, 0xB0, 7, 0}, {37, 0xB0, 7, 0}, {52, 0xB0, 7, 64}, {54, 0xB0, 7, 64}}));
}

TEST(MIDICreators, DiscreteMessageCreatorKeepsBytesValid) {
  MIDIBoard board(16);
  board.make<MIDIMessageCreator>(1);
  // Low eight bits: 300 is 44, -5 is 251, clamped to 127.
  board.values->cycles = {{{0, 0, 0x91}, {1, 0, 300}, {2, 0, -5}},
                          {{0, 2, 0x40}},                          // no status byte: nothing
                          {{0, 3, 0x1B0}, {1, 3, 7}, {2, 3, 9}}};  // low eight bits: 0xB0
  // The three bytes arriving at one offset make one message; offset 3 of the third block is 2 * 16
  // + 3 = 35.
  board.run(3);
  EXPECT_EQ(messages(board.midi()), (std::vector<Msg>{{0, 0x91, 44, 127}, {35, 0xB0, 7, 9}}));
}

TEST(MIDICreators, SysExRecordsFollowConnections) {
  MIDIBoard board(4);
  auto& m = board.make<MIDISysExMessageCreator>(8);
  EXPECT_EQ(m.getTypeId(), "com.korvane.MIDISysExMessageCreator_8");
  // Byte inputs 0, 2 and 4 stay connected; input 8 is the trigger, after the eight bytes.
  for (uint32_t k : {1u, 3u, 5u, 6u, 7u}) board.disconnectInput(k, *board.values, k);
  board.values->columns.assign(9, Column{0.0});
  board.values->columns[0] = {1};
  board.values->columns[2] = {2};
  board.values->columns[4] = {300};  // clamped to 127
  // The first block of four sees only zeros. The second sees 1.0, 0.5, 1.5 and 1.5 again, of which
  // just the first is an exact 1.0.
  board.values->columns[8] = {0, 0, 0, 0, 1.0, 0.5, 1.5};
  setParam(m, 0, 0.0);  // auto-detect off: only the exact trigger 1.0 sends
  board.run(1);
  EXPECT_TRUE(m.getSysExOutput().empty());
  board.run(1);
  ASSERT_EQ(m.getSysExOutput().size(), 1u);
  const auto& r = m.getSysExOutput()[0];
  // Connected bytes are packed without gaps between 0xF0 and 0xF7; unconnected inputs take no
  // place.
  EXPECT_EQ(std::vector<int>(r.begin(), r.begin() + 5), (std::vector<int>{0xF0, 1, 2, 127, 0xF7}));
  // Slot 63 carries the record's length: start, three bytes and end make 5.
  EXPECT_EQ(r[63], 5);
  board.disconnectInput(2, *board.values, 2);
  board.values->columns[8] = {1.0};
  board.run(1);
  // The trigger now stays at 1.0, so each of the four samples sends a record. The earlier record
  // is gone, as the list holds one block's records only.
  ASSERT_EQ(m.getSysExOutput().size(), 4u);
  EXPECT_EQ(m.getSysExOutput()[0][63], 4);
  EXPECT_EQ(m.getSysExOutput()[0][2], 127);
  EXPECT_TRUE(board.midi().empty());
}

TEST(MIDICreators, ParameterChangeRefillsTheTableAtTheNextBlock) {
  MIDIBoard board(4);
  Zimble& m = board.make<MIDICCCreator>(0);
  board.values->columns = {{9}, {0.5}, {0}};
  board.run(2);
  // Two blocks of constant input give one message; this is the baseline that the refill below has
  // to break.
  ASSERT_EQ(board.midi().size(), 1u);
  set(m, 1, 1.0);  // the same value: the table is refilled, so the value is new again
  board.run(1);
  EXPECT_EQ(messages(board.midi()), (std::vector<Msg>{{0, 0xB0, 9, 64}, {8, 0xB0, 9, 64}}));
}

TEST(MIDICreators, PortsFlagsAndIdentifiers) {
  MIDICCCreatorMulti multi(1);
  EXPECT_EQ(multi.getTypeId(), "com.korvane.discrete.MIDICCCreatorMulti");
  EXPECT_EQ(multi.getEditorKind(), 2);
  MIDICCCreator cc;
  EXPECT_EQ(cc.getTypeId(), "com.korvane.MIDICCCreator");
  EXPECT_FALSE(cc.hasFlags(kFlagRandomize));
  EXPECT_TRUE(cc.hasFlags(kFlagPresets));
  MIDIBoard board(4);
  board.make<MIDICCCreatorMulti>(0);
  // The controller number is padded to three places, which is why there are extra spaces before
  // the 5.
  EXPECT_EQ(board.module->getPorts(kSideInput)[5].name, "CC   5 Normalized Value [0, 1]");
}

}  // namespace
}  // namespace korvane::testing
