// MIDI value extractors: messages in, held values (audio rate) or one event per message
// (discrete form) out.

#include <gtest/gtest.h>

#include <tuple>

#include "modules/control/midi_value_extractors.h"
#include "tests/modules/control/midi_test_support.h"

namespace korvane::testing {
namespace {

// Checks an audio-rate extractor on both paths: the outputs at the given sample positions.
struct ExtractorCase {
  std::string name;
  std::function<std::unique_ptr<Zimble>()> make;
  // Messages at absolute sample positions, counted from the start of the run and not from a block.
  std::vector<Timed> script;
  // (position, output, value)
  std::vector<std::tuple<size_t, uint32_t, double>> want;
  std::function<void(Zimble&)> setup = {};
};

// The defaults give three blocks. The division drops a remainder, so length should be a multiple
// of block, or the block path runs shorter than the one-value path.
void checkExtractor(const ExtractorCase& c, uint32_t block = 16, size_t length = 48) {
  for (bool oneSample : {false, true}) {
    SCOPED_TRACE(c.name + (oneSample ? " (one value)" : " (blocks)"));
    MIDIBoard board(block);
    Zimble& m = board.attach(c.make());
    if (c.setup) c.setup(m);
    board.play(c.script);
    if (oneSample) {
      board.runOneSample(length);
    } else {
      board.run(length / block);
    }
    for (const auto& [at, k, v] : c.want) {
      // Stops this case before the column is indexed past its end; the checks after it would read
      // the same missing samples.
      ASSERT_GT(board.out(k).size(), at);
      EXPECT_NEAR(board.out(k)[at], v, 1e-12) << "output " << k << " at " << at;
    }
  }
}

TEST(MIDIExtractors, AudioRateTables) {
  const double v64 = 64.0 / 127.0;
  // The expected numbers follow from the bytes. A 14-bit value is high * 128 + low over 16383, so
  // 64 and 0 give 8192 / 16383. For pitch bend both 8191 (low 127, high 63) and 8192 (low 0, high
  // 64) must be exactly 0, while high 96 gives 12288. The channel is the low four bits of the
  // status byte, so 0xF8 gives 8. In the first case, position 20 lies in the second block and the
  // value must last through the third.
  const std::vector<ExtractorCase> cases = {
      {"cc held from its sample on, across blocks",
       audio<MIDICCExtractor>(),
       {timed(20, 0xB3, 7, 64)},
       {{0, 0, 0.0}, {19, 1, 0.0}, {20, 0, 7.0}, {20, 1, v64}, {47, 0, 7.0}, {47, 1, v64}}},
      {"14-bit pair",
       audio<MIDICCExtractor>(),
       {timed(2, 0xB0, 1, 64), timed(5, 0xB0, 33, 0)},
       {{4, 0, 0.0}, {4, 1, 0.0}, {5, 0, 1.0}, {5, 1, 8192.0 / 16383.0}},
       [](Zimble& m) { setParam(m, 0, 1.0); }},
      {"14-bit lsb without msb changes nothing",
       audio<MIDICCExtractor>(),
       {timed(3, 0xB0, 33, 9)},
       {{10, 0, 0.0}, {10, 1, 0.0}},
       [](Zimble& m) { setParam(m, 0, 1.0); }},
      {"14-bit later msb replaces the pending one",
       audio<MIDICCExtractor>(),
       {timed(1, 0xB0, 1, 64), timed(2, 0xB0, 2, 10), timed(3, 0xB0, 33, 0), timed(4, 0xB0, 34, 5)},
       {{3, 0, 0.0}, {4, 0, 2.0}, {4, 1, (10 * 128 + 5) / 16383.0}},
       [](Zimble& m) { setParam(m, 0, 1.0); }},
      {"pitch bend",
       audio<MIDIPitchbendExtractor>(),
       {timed(0, 0xE0, 0, 0), timed(1, 0xE0, 127, 127), timed(2, 0xE0, 127, 63),
        timed(3, 0xE0, 0, 64), timed(4, 0xE0, 0, 96)},
       {{0, 0, -1.0}, {1, 0, 1.0}, {2, 0, 0.0}, {3, 0, 0.0}, {4, 0, 12288 * 2.0 / 16383 - 1}}},
      {"channel",
       audio<MIDIChannelExtractor>(),
       {timed(1, 0xF8, 0, 0), timed(2, 0x99, 1, 1)},
       {{0, 0, 0.0}, {1, 0, 8.0}, {2, 0, 9.0}}},
      {"message bytes",
       audio<MIDIMessageExtractor>(),
       {timed(6, 0x90, 60, 100)},
       {{6, 0, 144.0}, {6, 1, 60.0}, {6, 2, 100.0}, {5, 0, 0.0}}},
      {"aftertouch",
       audio<MIDIAftertouchExtractor>(),
       {timed(7, 0xA5, 64, 127)},
       {{7, 0, 64.0}, {7, 1, 1.0}}},
      {"channel pressure ignores other messages",
       audio<MIDIChannelPressureExtractor>(),
       {timed(7, 0xD2, 127, 0), timed(9, 0xB0, 1, 2)},
       {{8, 0, 1.0}, {9, 0, 1.0}}},
  };
  for (const ExtractorCase& c : cases) checkExtractor(c);
}

TEST(MIDIExtractors, DiscreteFormsSendOneEventPerOutputAndMessage) {
  {
    MIDIBoard board(16);
    board.make<MIDIAftertouchExtractor>(1);
    // The second message is a note, which the aftertouch extractor must pass over without an
    // event.
    board.play({timed(21, 0xA0, 64, 127), timed(22, 0x90, 1, 1)});
    board.run(2);
    // An event is recorded as block, offset and value: position 21 with blocks of 16 is block 1,
    // offset 5.
    EXPECT_EQ(board.events(0), (std::vector<Received>{{1, 5, 64.0}}));
    EXPECT_EQ(board.events(1), (std::vector<Received>{{1, 5, 1.0}}));
  }
  {
    MIDIBoard board(16);
    board.make<MIDICCExtractorMulti>(1);
    board.play({timed(3, 0xB0, 74, 127)});
    board.run(1);
    // Every other output must stay empty; an event there would mean that a message reaches more
    // than its own controller's output.
    for (uint32_t k = 0; k < 128; ++k) EXPECT_EQ(board.events(k).size(), k == 74 ? 1u : 0u) << k;
    EXPECT_EQ(board.events(74), (std::vector<Received>{{0, 3, 1.0}}));
  }
  {
    // A lone most-significant half sends nothing; the completed pair sends both outputs.
    MIDIBoard board(16);
    Zimble& m = board.make<MIDICCExtractor>(1);
    setParam(m, 0, 1.0);
    // Controller 35 is the low half of 3 (3 + 32). The pair is reported under number 3, at the
    // offset of the second half, with the value 1 * 128 + 2 = 130.
    board.play({timed(1, 0xB0, 3, 1), timed(9, 0xB0, 35, 2)});
    board.run(1);
    EXPECT_EQ(board.events(0), (std::vector<Received>{{0, 9, 3.0}}));
    EXPECT_EQ(board.events(1), (std::vector<Received>{{0, 9, 130.0 / 16383.0}}));
  }
}

TEST(MIDIExtractors, MultiWritesOnlyConnectedOutputs) {
  MIDIBoard board(8);
  auto& m = board.make<MIDICCExtractorMulti>(0);
  EXPECT_EQ(m.getPorts(kSideOutput)[74].name, "CC  74 Normalized Value Output [0, 1]");
  board.play({timed(2, 0xB0, 74, 127), timed(3, 0xB0, 0xC5, 0xFF)});  // masked: CC 69 = 127
  board.run(1);
  // One sample before the message the output is still 0, so the value starts exactly at its offset
  // and not at the start of the block.
  EXPECT_EQ(board.out(74)[1], 0.0);
  EXPECT_EQ(board.out(74)[2], 1.0);
  EXPECT_EQ(board.out(69)[3], 1.0);
  EXPECT_EQ(m.heldValue(69), 1.0);
}

// The module base masks the data bytes of every input event before the module reads them, on
// the block path and on the one-value path alike.
TEST(MIDIExtractors, InvalidBytesAreMaskedBeforeTheyAreRead) {
  for (bool oneSample : {false, true}) {
    SCOPED_TRACE(oneSample ? "one value" : "blocks");
    MIDIBoard board(8);
    board.make<MIDIMessageExtractor>(0);
    // Masking keeps the low seven bits: 0xC5 becomes 0x45 and 0xFF becomes 127. 0x12 has its top
    // bit clear, so it is no status byte.
    board.play({timed(2, 0x90, 0xC5, 0xFF), timed(4, 0x12, 1, 1)});  // the second: no status
    oneSample ? board.runOneSample(8) : board.run(1);
    EXPECT_EQ(board.out(0)[2], 0x90);
    EXPECT_EQ(board.out(1)[2], 0x45);
    EXPECT_EQ(board.out(2)[2], 127);
    // The message at 4 was dropped whole, so the output still holds the status from sample 2.
    EXPECT_EQ(board.out(0)[5], 0x90);
  }
}

TEST(MIDIExtractors, FlagsAndEditors) {
  MIDICCExtractor cc;
  EXPECT_TRUE(cc.hasFlags(kFlagPresets));
  EXPECT_FALSE(cc.hasFlags(kFlagRandomize));
  EXPECT_EQ(cc.getEditorKind(), 0);
  MIDICCExtractorMulti multi;
  EXPECT_TRUE(multi.hasFlags(kFlagPresets));
  EXPECT_EQ(multi.getEditorKind(), 2);
  // The argument 1 picks the discrete form, which also shows in the type id; the extractors above
  // are built in their audio-rate form.
  MIDIPitchbendExtractor bend(1);
  EXPECT_FALSE(bend.hasFlags(kFlagPresets));
  EXPECT_EQ(bend.getEditorKind(), 2);
  EXPECT_EQ(bend.getTypeId(), "com.korvane.discrete.MIDIPitchbendExtractor");
}

}  // namespace
}  // namespace korvane::testing
