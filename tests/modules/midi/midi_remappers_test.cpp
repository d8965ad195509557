// The remappers (controller values and numbers, aftertouch keys, channel pressure channels,
// message channels), the CC type remapper and the message remappers on a small clocked board:
// input streams against the output, the parameter names, the Relative Octave Link, the catalogue
// bindings and a save and reload of every kind.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/event_rules.h"
#include "modules/midi/midi_binds.h"
#include "modules/midi/midi_cc_type_remapper.h"
#include "modules/midi/midi_message_remappers.h"
#include "modules/midi/midi_remappers.h"
#include "tests/modules/audio/switchers_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

using testing::SwitchRig;

constexpr int kRemapRigMIDISource = 3;  // the rig source's first MIDI output

// What one output event should carry.
struct RemapWant {
  // The four fields are the whole comparison in expectRemapOutput; an event's tag is checked apart
  // from them, in runRemapCases.
  uint8_t status, data1, data2;
  int32_t offset;
};

// Each instance has the same signature, the one RemapCase::make stores, so a table row picks its
// remapper class just by naming the instance. The result is the base type; tests that need members
// of the concrete class cast it back.
template <class M>
Zimble& addRemapperUnderTest(SwitchRig& rig) {
  Zimble& m = rig.add<M>();
  rig.connect(rig.source(), kRemapRigMIDISource, m, 0);
  return m;
}

// A parameter set as an editor sets it: stored, then announced.
void setRemapParameter(Zimble& m, int32_t id, double value) {
  Parameter* p = m.getParameter(id);
  // A failed ASSERT returns from this helper only. The calling test goes on with the parameter
  // unset, so expect follow-on failures after this one.
  ASSERT_NE(p, nullptr) << "parameter " << id;
  // The value goes in as given, without a range check here; the rows on out-of-range entries rely
  // on that to hand a remapper numbers such as 300 or -4.
  m.setParameterDouble(p, value);
  m.fireParameterUpdate(p, true);
}

// A missing parameter gives -999, which no test here expects, so the comparison at the caller
// fails instead of a null pointer being read.
int32_t remapParameterValue(Zimble& m, int32_t id) {
  int32_t v = -999;
  if (Parameter* p = m.getParameter(id)) p->getValue(v);
  return v;
}

std::vector<MIDIEvent> runRemapBlock(SwitchRig& rig, Zimble& m,
                                     const std::vector<MIDIEvent>& input) {
  // The input has to be stored under the current block index before the run, since the run reads
  // the events of the block it is about to process. An empty input clears nothing else and simply
  // runs a block without events.
  rig.events[0][rig.blockIndex()] = input;
  rig.run(m);
  // Returned by value, so what a test holds stays as it was when the next block runs.
  return rig.midi[0];
}

void expectRemapOutput(const std::vector<MIDIEvent>& got, const std::vector<RemapWant>& want,
                       uint32_t block) {
  // This must stop the function on a mismatch, because the loop indexes got by the positions of
  // want. It ends only this helper, not the test that called it.
  ASSERT_EQ(got.size(), want.size());
  // Starting at 0 makes a negative first offset fail the order check too. Equal offsets are
  // allowed, as split or paired messages may share one sample.
  int32_t last = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i));
    // The casts make a failure print plain numbers instead of characters.
    EXPECT_EQ(int(got[i].status), int(want[i].status));
    EXPECT_EQ(int(got[i].data1), int(want[i].data1));
    EXPECT_EQ(int(got[i].data2), int(want[i].data2));
    EXPECT_EQ(got[i].offset, want[i].offset);
    EXPECT_TRUE(keepsEventRule(got[i], block)) << "event rule";
    EXPECT_GE(got[i].offset, last) << "in order";
    last = got[i].offset;
  }
}

MIDIEvent remapEvent(uint8_t status, uint8_t d1, uint8_t d2, int32_t offset = 0) {
  MIDIEvent e = MIDIEvent::make(status, d1, d2, offset);
  // 0.5 is exact in binary floating point, so the tag can later be compared without a tolerance.
  e.tag = 0.5f;  // travels with a rewritten event
  return e;
}

// One table row. blocks and wants run in parallel, and wants needs at least as many entries as
// blocks: runRemapCases indexes it by block number without a check. blockSize comes last with a
// default so that rows can leave it out; only the 1-sample row sets it.
struct RemapCase {
  const char* what;
  Zimble& (*make)(SwitchRig&);
  std::vector<std::pair<int32_t, double>> settings;
  std::vector<std::vector<MIDIEvent>> blocks;  // input per block
  std::vector<std::vector<RemapWant>> wants;   // output per block
  uint32_t blockSize = 64;
};

// Each case gets a new rig and module, so a sounding note or a position can't leak from one row
// into the next. The blocks within a case share one module, which the program change to note row
// needs: each block there closes the note the block before it started.
void runRemapCases(const std::vector<RemapCase>& cases) {
  for (const RemapCase& c : cases) {
    SCOPED_TRACE(c.what);
    SwitchRig rig(c.blockSize);
    Zimble& m = c.make(rig);
    // All settings are in place before the first block, in the order of the row.
    for (const auto& [id, value] : c.settings) setRemapParameter(m, id, value);
    for (size_t b = 0; b < c.blocks.size(); ++b) {
      SCOPED_TRACE("block " + std::to_string(b));
      const std::vector<MIDIEvent> got = runRemapBlock(rig, m, c.blocks[b]);
      expectRemapOutput(got, c.wants[b], c.blockSize);
      for (const MIDIEvent& e : got) {
        // Rewritten copies keep every other field; built events carry zero there.
        if (e.tag != 0.0f) {
          // Only a tag that is neither 0 nor 0.5 fails here; 0 is accepted because an event built
          // from nothing carries it.
          EXPECT_EQ(e.tag, 0.5f);
        }
      }
    }
  }
}

// Channels are stored from 0, so {1, 9} turns 0x91 into 0x99, and {8, 0} turns 0x98 into 0x90. The
// clock 0xF8 also has 8 in its low four bits but names no channel, so it must come out as it went
// in. Data bytes are masked to seven bits before the lookup: 0xFF reads entry 127 and 0x81 entry
// 1. Results are clamped to their field: channel 40 becomes 15, giving 0x9F, while 300 becomes 127
// and -4 becomes 0.
TEST(MIDIRemappersTest, TablesAndTargetsRewriteTheirOneField) {
  // The offsets 1 to 6 all differ, so a lost or reordered event shows. Only the last event is on
  // channel 2, which makes 0xC1 to 0xC0 the one visible change in the Channel Remapper's default
  // row.
  const std::vector<MIDIEvent> mixed = {
      remapEvent(0x90, 60, 100, 1), remapEvent(0xB0, 7, 127, 2), remapEvent(0xA0, 60, 50, 3),
      remapEvent(0xD0, 100, 0, 4),  remapEvent(0xF8, 0, 0, 5),   remapEvent(0xC1, 3, 0, 6)};
  const std::vector<RemapWant> unchanged = {{0x90, 60, 100, 1}, {0xB0, 7, 127, 2},
                                            {0xA0, 60, 50, 3},  {0xD0, 100, 0, 4},
                                            {0xF8, 0, 0, 5},    {0xC1, 3, 0, 6}};
  runRemapCases({
      {"CC Value Remapper defaults pass everything",
       addRemapperUnderTest<MIDICCValueRemapper>, {}, {mixed}, {unchanged}},
      {"Multi CC Remapper defaults pass everything",
       addRemapperUnderTest<MIDICCRemapperMulti>, {}, {mixed}, {unchanged}},
      {"Multi Aftertouch Remapper defaults pass everything",
       addRemapperUnderTest<MIDIAftertouchRemapperMulti>, {}, {mixed}, {unchanged}},
      {"Multi Channel Pressure Remapper defaults pass everything",
       addRemapperUnderTest<MIDIChannelPressureRemapperMulti>, {}, {mixed}, {unchanged}},
      {"Multi Channel Remapper defaults pass everything",
       addRemapperUnderTest<MIDIChannelRemapperMulti>, {}, {mixed}, {unchanged}},
      {"CC Remapper defaults send every control change to controller 0",
       addRemapperUnderTest<MIDICCRemapper>, {}, {mixed},
       {{{0x90, 60, 100, 1}, {0xB0, 0, 127, 2}, {0xA0, 60, 50, 3}, {0xD0, 100, 0, 4},
         {0xF8, 0, 0, 5}, {0xC1, 3, 0, 6}}}},
      {"Channel Remapper defaults move channel messages to channel 1, the clock stays",
       addRemapperUnderTest<MIDIChannelRemapper>, {}, {mixed},
       {{{0x90, 60, 100, 1}, {0xB0, 7, 127, 2}, {0xA0, 60, 50, 3}, {0xD0, 100, 0, 4},
         {0xF8, 0, 0, 5}, {0xC0, 3, 0, 6}}}},
      {"Multi Channel Remapper: channel 2 to 10, channel 9 to 1 leaves the clock a clock",
       addRemapperUnderTest<MIDIChannelRemapperMulti>, {{1, 9}, {8, 0}},
       {{remapEvent(0x91, 60, 100), remapEvent(0xC1, 5, 0, 1), remapEvent(0x90, 60, 100, 2),
         remapEvent(0x98, 61, 90, 3), remapEvent(0xF8, 0, 0, 4), remapEvent(0xFF, 0, 0, 5)}},
       {{{0x99, 60, 100, 0}, {0xC9, 5, 0, 1}, {0x90, 60, 100, 2}, {0x90, 61, 90, 3},
         {0xF8, 0, 0, 4}, {0xFF, 0, 0, 5}}}},
      {"Multi Channel Pressure Remapper: channel 1 to 3",
       addRemapperUnderTest<MIDIChannelPressureRemapperMulti>, {{0, 2}},
       {{remapEvent(0xD0, 100, 0), remapEvent(0x90, 60, 100, 1), remapEvent(0xD1, 20, 0, 2)}},
       {{{0xD2, 100, 0, 0}, {0x90, 60, 100, 1}, {0xD1, 20, 0, 2}}}},
      {"CC Value Remapper: 127 to 0 on every controller, velocities untouched",
       addRemapperUnderTest<MIDICCValueRemapper>, {{127, 0}},
       {{remapEvent(0xB0, 7, 127), remapEvent(0xB5, 64, 127, 1), remapEvent(0x90, 60, 127, 2),
         remapEvent(0xB0, 7, 126, 3)}},
       {{{0xB0, 7, 0, 0}, {0xB5, 64, 0, 1}, {0x90, 60, 127, 2}, {0xB0, 7, 126, 3}}}},
      {"CC Value Remapper indexes by the masked byte (0xFF reads entry 127)",
       addRemapperUnderTest<MIDICCValueRemapper>, {{127, 5}},
       {{remapEvent(0xB0, 7, 0xFF)}}, {{{0xB0, 7, 5, 0}}}},
      {"Multi CC Remapper: controller 1 to 74, masked byte 0x81 reads entry 1",
       addRemapperUnderTest<MIDICCRemapperMulti>, {{1, 74}},
       {{remapEvent(0xB3, 1, 9), remapEvent(0xB3, 0x81, 9, 1), remapEvent(0xB3, 2, 9, 2)}},
       {{{0xB3, 74, 9, 0}, {0xB3, 74, 9, 1}, {0xB3, 2, 9, 2}}}},
      {"CC Remapper target 84",
       addRemapperUnderTest<MIDICCRemapper>, {{0, 84}},
       {{remapEvent(0xB2, 1, 9), remapEvent(0x92, 1, 9, 1)}},
       {{{0xB2, 84, 9, 0}, {0x92, 1, 9, 1}}}},
      {"Multi Aftertouch Remapper rewrites key pressure only",
       addRemapperUnderTest<MIDIAftertouchRemapperMulti>, {{60, 62}},
       {{remapEvent(0x90, 60, 100), remapEvent(0xA0, 60, 40, 1), remapEvent(0x80, 60, 0, 2)}},
       {{{0x90, 60, 100, 0}, {0xA0, 62, 40, 1}, {0x80, 60, 0, 2}}}},
      {"Out-of-range entries from a link or a board are clamped into the field",
       addRemapperUnderTest<MIDIChannelRemapper>, {{0, 40}},
       {{remapEvent(0x90, 60, 100)}}, {{{0x9F, 60, 100, 0}}}},
      {"Out-of-range table entries give data bytes",
       addRemapperUnderTest<MIDICCValueRemapper>, {{10, 300}, {11, -4}},
       {{remapEvent(0xB0, 7, 10), remapEvent(0xB0, 7, 11)}},
       {{{0xB0, 7, 127, 0}, {0xB0, 7, 0, 0}}}},
  });
}

// Turning the Channel Remapper from channel 1 to 2 while a note sounds: its note-off goes on 2.
TEST(MIDIRemappersTest, ChannelTargetChangeAppliesFromTheNextEvent) {
  SwitchRig rig(64);
  Zimble& m = addRemapperUnderTest<MIDIChannelRemapper>(rig);
  // The input channel is dropped altogether: 0x95 is channel 6 and leaves as 0x90 with the target
  // still at 0.
  expectRemapOutput(runRemapBlock(rig, m, {remapEvent(0x95, 60, 100)}), {{0x90, 60, 100, 0}}, 64);
  setRemapParameter(m, 0, 1);
  // The target is read when the event passes, not remembered from the note-on, so 0x85 leaves as
  // 0x81.
  expectRemapOutput(runRemapBlock(rig, m, {remapEvent(0x85, 60, 0, 7)}), {{0x81, 60, 0, 7}}, 64);
}

TEST(MIDIRemappersTest, ParameterNamesAndChoicesReadAsListed) {
  testing::useTemporarySettings();
  MIDICCValueRemapper value;
  // Numbers in names are padded to three columns, so 7 follows the separating space with two more.
  EXPECT_EQ(value.getParameter(7)->getName(), "Value   7");
  EXPECT_EQ(value.getParameter(7)->getChoices().at(100), "100");
  EXPECT_EQ(value.getParameter(7)->getMax(), 127.0);
  MIDICCRemapper cc;
  const std::vector<std::string> controllers = cc.getParameter(0)->getChoices();
  ASSERT_EQ(controllers.size(), 128u);
  // A controller without a text keeps the colon and the space after it.
  EXPECT_EQ(controllers[0], " CC#  0 : ");
  EXPECT_EQ(controllers[84], " CC# 84 : Portamento Control");
  EXPECT_EQ(controllers[123], " CC#123 : All notes off");
  MIDICCRemapperMulti multi;
  EXPECT_EQ(multi.getParameter(5)->getName(), " CC#  5");
  MIDIAftertouchRemapperMulti touch;
  // The octave is the key divided by 12, counted from 0: key 60 is C5 here.
  EXPECT_EQ(touch.getParameter(60)->getName(), "C5 Aftertouch:  60");
  EXPECT_EQ(touch.getParameter(60)->getDisplayName(), "C5 ( 60)");
  EXPECT_EQ(touch.getParameter(60)->getChoices().at(61), "C#5 Aftertouch:  61");
  // The link sits right after the 128 keys, so ids 0 to 127 can be used as key numbers directly.
  EXPECT_EQ(touch.getParameter(128)->getName(), "Relative Octave Link");
  EXPECT_EQ(touch.getParameter(128)->getValueKind(), kParameterBool);
  MIDIChannelPressureRemapperMulti pressure;
  // Names count channels from 1 while ids and values count from 0: id 15 reads CP:16, and the
  // highest value is 15.
  EXPECT_EQ(pressure.getParameter(0)->getName(), "Channel Pressure: 1");
  EXPECT_EQ(pressure.getParameter(15)->getDisplayName(), "CP:16");
  EXPECT_EQ(pressure.getParameter(0)->getMax(), 15.0);
  MIDIChannelRemapper channel;
  EXPECT_EQ(channel.getParameter(0)->getChoices().at(15), "16");
  MIDIChannelRemapperMulti channels;
  EXPECT_EQ(channels.getParameter(0)->getName(), "Channel: 1");
  EXPECT_EQ(channels.getParameter(9)->getDisplayName(), "Chn:10");
  // The id is spelled Midi while the class is spelled MIDI, so it can't be derived from the class
  // name.
  EXPECT_EQ(channel.getTypeId(), "com.korvane.MidiChannelRemapper");
}

TEST(MIDIRemappersTest, RelativeOctaveLinkCopiesTheTranspositionToEveryOctave) {
  SwitchRig rig(64);
  // The cast is valid because the helper has just made exactly this class; octaveLink() and
  // entry() are not reached through the base type.
  auto& m = static_cast<MIDIAftertouchRemapperMulti&>(
      addRemapperUnderTest<MIDIAftertouchRemapperMulti>(rig));
  // Link off: only the edited entry.
  setRemapParameter(m, 60, 62);
  for (int32_t k = 0; k < 128; ++k) EXPECT_EQ(remapParameterValue(m, k), k == 60 ? 62 : k) << k;
  // Entry 60 goes back to itself before the link is turned on, so that the table is the identity
  // and the next check can tell whether turning it on changed anything.
  setRemapParameter(m, 60, 60);
  setRemapParameter(m, MIDIAftertouchRemapperMulti::kOctaveLinkId, 1);
  ASSERT_TRUE(m.octaveLink());
  // Turning the link on spread nothing.
  for (int32_t k = 0; k < 128; ++k) EXPECT_EQ(remapParameterValue(m, k), k) << k;
  setRemapParameter(m, 60, 62);
  for (int32_t k = 0; k < 128; ++k) {
    // Setting 60 to 62 is a shift of +2, applied to the keys with the same remainder by 12: 0
    // becomes 2, 48 becomes 50, 120 becomes 122. Other pitches keep their own number.
    const int32_t want = k % 12 == 0 ? k + 2 : k;
    EXPECT_EQ(remapParameterValue(m, k), want) << k;
    // The parameter and the value behind entry() must change together for the copied keys too, not
    // only for the edited one.
    EXPECT_EQ(m.entry(k), want) << "cache " << k;
  }
  // Key 120 to 127: the lower octaves only (none above).
  setRemapParameter(m, 120, 127);
  // 120 to 127 is a shift of +7, so 0 becomes 7 and 108 becomes 115.
  for (int32_t k = 0; k <= 120; k += 12) EXPECT_EQ(remapParameterValue(m, k), k + 7) << k;
  // Key 0 to 127: every other C would leave the range.
  setRemapParameter(m, 0, 127);
  EXPECT_EQ(remapParameterValue(m, 0), 127);
  // A shift of +127 would take 12 to 139, so that entry is skipped, not clamped to 127: it still
  // holds the +7 from the step before.
  for (int32_t k = 12; k <= 120; k += 12) EXPECT_EQ(remapParameterValue(m, k), k + 7) << k;
  // Processing reads the spread table.
  expectRemapOutput(runRemapBlock(rig, m, {remapEvent(0xA0, 36, 10), remapEvent(0xA0, 37, 10)}),
                    {{0xA0, 43, 10, 0}, {0xA0, 37, 10, 0}}, 64);
}

// ---- CC type remapper ----

struct CCTypeCase {
  const char* what;
  // from and to are encoding numbers: 0 absolute, 1 2nd complement, 2 binary offset, 3 MSB. Up 5
  // and down 5 are 5 and 123 in 2nd complement, 69 and 59 in binary offset, 5 and 69 in MSB. start
  // is the position before the first value.
  int32_t from, to, start;
  std::vector<uint8_t> values;                  // control change values, one per block
  // The inner list has more than one byte where a move is too large for a single message.
  std::vector<std::vector<uint8_t>> sent;       // byte 2 of what leaves, per block
  std::vector<int32_t> positions;               // the current value after each block
};

// In the first row the start is 10. The byte 3 moves up 3 to 13, and 127 means down 1, to 12. 64
// means down 64, which would end at -52, so the position stays at 12 and 12 is sent again; a move
// out of 0 to 127 is not cut short at the limit. Moves over 63 are split: down 127 in 2nd
// complement is 65, 65, 127, that is -63, -63 and -1.
TEST(MIDICCTypeRemapperTest, EncodingPairsConvertMovesAndKeepBytesValid) {
  const std::vector<CCTypeCase> cases = {
      {"2nd complement to absolute", 1, 0, 10, {3, 127, 64}, {{13}, {12}, {12}}, {13, 12, 12}},
      {"absolute to binary offset", 0, 2, 0, {5, 2}, {{69}, {61}}, {5, 2}},
      {"absolute to MSB", 0, 3, 40, {35, 40}, {{69}, {5}}, {35, 40}},
      {"binary offset to 2nd complement", 2, 1, 50, {66, 62}, {{2}, {126}}, {52, 50}},
      {"MSB to binary offset", 3, 2, 50, {3, 67}, {{67}, {61}}, {53, 50}},
      {"equal encodings pass byte 2, the position follows", 2, 2, 50, {66, 60}, {{66}, {60}},
       {52, 48}},
      {"absolute equal: the position is the value", 0, 0, 0, {90}, {{90}}, {90}},
      // Steps above 63 go out as several messages at the same offset.
      {"absolute to 2nd complement, up by 100", 0, 1, 0, {100}, {{63, 37}}, {100}},
      {"absolute to 2nd complement, down by 127", 0, 1, 127, {0}, {{65, 65, 127}}, {0}},
      {"absolute to MSB, up by 64", 0, 3, 0, {64}, {{63, 1}}, {64}},
      {"absolute to binary offset, down by 64", 0, 2, 64, {0}, {{1, 63}}, {0}},
      {"2nd complement 64 (down by 64) to binary offset", 1, 2, 100, {64}, {{1, 63}}, {36}},
      {"MSB 64 (up by 64) to 2nd complement", 3, 1, 10, {64}, {{63, 1}}, {74}},
      // A repeated absolute value is a move of 0: the encoding's "no move" value.
      {"absolute repeated to 2nd complement", 0, 1, 30, {30}, {{0}}, {30}},
      {"absolute repeated to binary offset", 0, 2, 30, {30}, {{64}}, {30}},
      {"absolute repeated to MSB", 0, 3, 30, {30}, {{0}}, {30}},
      {"binary offset 64 (down by 0) to 2nd complement", 2, 1, 30, {64}, {{0}}, {30}},
  };
  for (const CCTypeCase& c : cases) {
    SCOPED_TRACE(c.what);
    SwitchRig rig(64);
    auto& m = static_cast<MIDICCTypeRemapper&>(addRemapperUnderTest<MIDICCTypeRemapper>(rig));
    setRemapParameter(m, MIDICCTypeRemapper::kFromId, c.from);
    setRemapParameter(m, MIDICCTypeRemapper::kToId, c.to);
    // The start is set last, and the empty block after it runs before any input, so this change
    // can't mix with the output of the first value.
    setRemapParameter(m, MIDICCTypeRemapper::kCurrentValueId, c.start);
    // Without a control change received the new position sends nothing.
    ASSERT_TRUE(runRemapBlock(rig, m, {}).empty());
    ASSERT_EQ(m.currentValue(), c.start);
    for (size_t b = 0; b < c.values.size(); ++b) {
      SCOPED_TRACE("value " + std::to_string(int(c.values[b])));
      std::vector<RemapWant> want;
      // Status, controller and offset are those of the input, so all parts of a split move share
      // offset 9.
      for (uint8_t v : c.sent[b]) want.push_back({0xB4, 21, v, 9});
      expectRemapOutput(runRemapBlock(rig, m, {remapEvent(0xB4, 21, c.values[b], 9)}), want, 64);
      EXPECT_EQ(m.currentValue(), c.positions[b]);
      // The module writes the position back to its parameter, so an editor or a saved board sees
      // the same number as currentValue().
      EXPECT_EQ(remapParameterValue(m, MIDICCTypeRemapper::kCurrentValueId), c.positions[b]);
      // Every message out reads back, in the output encoding, as part of the same move.
      if (c.to != kCCEncodingAbsolute && c.to != c.from) {
        int32_t total = 0;
        for (uint8_t v : c.sent[b]) {
          const CCMove move = decodeRelativeCC(c.to, v);
          total += move.up ? move.step : -move.step;
        }
        // The first block moves from the start value, the later ones from the position the
        // previous block left.
        const int32_t before = b == 0 ? c.start : c.positions[b - 1];
        if (c.from == kCCEncodingAbsolute) {
          // With an absolute input the move is the difference of two positions, so the parts must
          // add up to it: 0 to 100 gives 63 + 37.
          EXPECT_EQ(total, c.positions[b] - before);
        }
      }
    }
  }
}

// Unlike the table remappers, this one drops the clock as well as notes, bends and program
// changes. With the default encodings the byte 77 passes unchanged.
TEST(MIDICCTypeRemapperTest, OnlyControlChangesPass) {
  SwitchRig rig(64);
  Zimble& m = addRemapperUnderTest<MIDICCTypeRemapper>(rig);
  expectRemapOutput(runRemapBlock(rig, m,
                                  {remapEvent(0x90, 60, 100), remapEvent(0xE0, 0, 64, 1),
                                   remapEvent(0xC0, 3, 0, 2), remapEvent(0xB0, 1, 77, 3),
                                   remapEvent(0xF8, 0, 0, 4)}),
                    {{0xB0, 1, 77, 3}}, 64);
}

TEST(MIDICCTypeRemapperTest, SettingCurrentValueSendsTheMoveNextBlock) {
  // After 20 has been received, setting 25 is a move of +5: 5 in 2nd complement, 25 as an absolute
  // value, 64 + 5 = 69 in binary offset.
  for (const auto& [to, sent] : {std::pair{1, 5}, std::pair{0, 25}, std::pair{2, 69}}) {
    SCOPED_TRACE("to " + std::to_string(to));
    SwitchRig rig(64);
    Zimble& m = addRemapperUnderTest<MIDICCTypeRemapper>(rig);
    setRemapParameter(m, MIDICCTypeRemapper::kToId, to);
    // This message supplies the status and controller that the later moves are sent with; its own
    // output isn't compared. Its offset 30 is not reused, as the moves go out at 0.
    runRemapBlock(rig, m, {remapEvent(0xB1, 7, 20, 30)});
    setRemapParameter(m, MIDICCTypeRemapper::kCurrentValueId, 25);
    expectRemapOutput(runRemapBlock(rig, m, {}), {{0xB1, 7, uint8_t(sent), 0}}, 64);
    // Sent once.
    EXPECT_TRUE(runRemapBlock(rig, m, {}).empty());
    // Setting the same value again is a move of 0.
    setRemapParameter(m, MIDICCTypeRemapper::kCurrentValueId, 25);
    // No move is still sent, in the value that each encoding has for it: the position 25 again, 64
    // for binary offset, 0 for 2nd complement.
    expectRemapOutput(runRemapBlock(rig, m, {}),
                      {{0xB1, 7, uint8_t(to == 0 ? 25 : to == 2 ? 64 : 0), 0}}, 64);
  }
}

// ---- message remappers ----

TEST(MIDIMessageRemapperTest, KindsConvertAsTheirTargetsSay) {
  using MR = MIDIMessageRemapper;
  auto make = addRemapperUnderTest<MIDIMessageRemapper>;
  // A note-off counts as value 0 whatever its release velocity: 0x81 60 40 becomes controller 60
  // with 0. Swapping a note-off therefore gives note 0 with velocity 60. Seven bits fill both bend
  // bytes, so velocity 64 gives 64, 64. The 14-bit bend target splits the other way, the high byte
  // to controller 0 and the low byte to controller 32.
  runRemapCases({
      {"defaults pass channel messages, drop system messages", make, {},
       {{remapEvent(0x90, 60, 100), remapEvent(0xB0, 1, 2, 1), remapEvent(0xA0, 3, 4, 2),
         remapEvent(0xC0, 5, 0, 3), remapEvent(0xE0, 6, 7, 4), remapEvent(0xD0, 8, 0, 5),
         remapEvent(0xF8, 0, 0, 6), remapEvent(0xF0, 0x7E, 0, 7), remapEvent(0x80, 60, 3, 8)}},
       {{{0x90, 60, 100, 0}, {0xB0, 1, 2, 1}, {0xA0, 3, 4, 2}, {0xC0, 5, 0, 3},
         {0xE0, 6, 7, 4}, {0xD0, 8, 0, 5}, {0x80, 60, 3, 8}}}},
      {"note to CC", make, {{MR::kNote, 1}},
       {{remapEvent(0x91, 60, 100), remapEvent(0x81, 60, 40, 3)}},
       {{{0xB1, 60, 100, 0}, {0xB1, 60, 0, 3}}}},
      {"note velocity to pitchbend", make, {{MR::kNote, 6}},
       {{remapEvent(0x90, 60, 64), remapEvent(0x90, 60, 127, 1), remapEvent(0x80, 60, 50, 2)}},
       {{{0xE0, 64, 64, 0}, {0xE0, 127, 127, 1}, {0xE0, 0, 0, 2}}}},
      {"note number to program change, to channel pressure", make, {{MR::kNote, 3}},
       {{remapEvent(0x92, 61, 64)}}, {{{0xC2, 61, 0, 0}}}},
      {"swapped note: a note-off gives a note-on of note 0", make, {{MR::kNote, 9}},
       {{remapEvent(0x90, 60, 100, 10), remapEvent(0x80, 60, 0, 20)}},
       {{{0x90, 100, 0, 9}, {0x90, 100, 60, 10}, {0x90, 0, 0, 19}, {0x90, 0, 60, 20}}}},
      {"CC to note: off one sample before, at the block start 0 and 1, value 0 ends", make,
       {{MR::kCC, 0}},
       {{remapEvent(0xB0, 10, 90, 5), remapEvent(0xB0, 10, 0, 8)},
        {remapEvent(0xB0, 10, 90, 0)}},
       {{{0x90, 10, 0, 4}, {0x90, 10, 90, 5}, {0x90, 10, 0, 8}},
        {{0x90, 10, 0, 0}, {0x90, 10, 90, 1}}}},
      {"CC to note: offsets never fall behind the event before", make, {{MR::kCC, 0}},
       {{remapEvent(0xB0, 10, 90, 0), remapEvent(0xB0, 11, 80, 0), remapEvent(0xB0, 12, 70, 1)}},
       {{{0x90, 10, 0, 0}, {0x90, 10, 90, 1}, {0x90, 11, 0, 1}, {0x90, 11, 80, 1},
         {0x90, 12, 0, 1}, {0x90, 12, 70, 1}}}},
      {"CC to note in a 1-sample block: both at 0, in order", make, {{MR::kCC, 0}},
       {{remapEvent(0xB3, 10, 90, 0)}, {remapEvent(0xB3, 10, 91, 0)}},
       {{{0x93, 10, 0, 0}, {0x93, 10, 90, 0}}, {{0x93, 10, 0, 0}, {0x93, 10, 91, 0}}}, 1},
      {"CC swapped, CC to aftertouch", make, {{MR::kCC, 9}, {MR::kAftertouch, 1}},
       {{remapEvent(0xB0, 7, 99), remapEvent(0xA0, 60, 33, 1)}},
       {{{0xB0, 99, 7, 0}, {0xB0, 60, 33, 1}}}},
      {"aftertouch swapped and to note", make, {{MR::kAftertouch, 9}},
       {{remapEvent(0xA5, 60, 33)}}, {{{0xA5, 33, 60, 0}}}},
      {"aftertouch to note", make, {{MR::kAftertouch, 0}},
       {{remapEvent(0xA5, 60, 33, 2)}}, {{{0x95, 60, 0, 1}, {0x95, 60, 33, 2}}}},
      {"pitchbend to CC #0 14bit", make, {{MR::kPitchbend, 4}},
       {{remapEvent(0xE0, 0x10, 0x40, 3)}}, {{{0xB0, 0, 0x40, 3}, {0xB0, 32, 0x10, 3}}}},
      {"pitchbend to CC #0 7bit and to program change", make, {{MR::kPitchbend, 3}},
       {{remapEvent(0xE0, 0, 64), remapEvent(0xE0, 127, 127, 1), remapEvent(0xE0, 0, 0, 2)}},
       {{{0xB0, 0, 64, 0}, {0xB0, 0, 127, 1}, {0xB0, 0, 0, 2}}}},
      {"program change to note closes the last one a sample before", make,
       {{MR::kProgram, 3}},
       {{remapEvent(0xC0, 5, 0, 2)}, {remapEvent(0xC0, 9, 0, 6)}, {remapEvent(0xC0, 11, 0, 0)}},
       {{{0x90, 5, 127, 2}}, {{0x90, 5, 0, 5}, {0x90, 9, 127, 6}},
        {{0x90, 9, 0, 0}, {0x90, 11, 127, 1}}}},
      {"program change to bank select LSB and MSB", make, {{MR::kProgram, 5}},
       {{remapEvent(0xC0, 3, 0)}}, {{{0xB0, 32, 3, 0}}}},
      {"channel pressure to program change and pitchbend", make, {{MR::kPressure, 2}},
       {{remapEvent(0xD4, 64, 0, 1)}}, {{{0xE4, 64, 64, 1}}}},
      {"out-of-range targets from a board are clamped", make, {{MR::kPressure, 40}},
       {{remapEvent(0xD4, 1, 0)}}, {{{0xE4, 1, 1, 0}}}},
  });
}

TEST(MIDIMessageRemapperTest, ValueConversionsMatchTheirTables) {
  EXPECT_EQ(sevenBitsToBend(0), 0);
  // The value is repeated in both halves: 64 * 128 + 64 = 8256, a little above the bend centre
  // 8192, and 127 reaches the full 16383.
  EXPECT_EQ(sevenBitsToBend(64), 8256);
  EXPECT_EQ(sevenBitsToBend(127), 16383);
  EXPECT_EQ(bendToSevenBits(0), 0);
  EXPECT_EQ(bendToSevenBits(8192), 64);
  EXPECT_EQ(bendToSevenBits(16383), 127);
  // Going back takes the upper seven bits, and the copy in the lower seven never carries into
  // them, so all 128 values survive the round trip.
  for (int v = 0; v < 128; ++v) EXPECT_EQ(bendToSevenBits(sevenBitsToBend(uint8_t(v))), v);
}

// Parameter 0 picks the source message, and the entry for data byte v has id v + 1, so {11, 8191}
// sets entry 10. Entries are signed around the centre: 8191 + 8192 = 16383 leaves as 127, 127. By
// default 64 gives the centre (bytes 0, 64) and 127 gives 127 * 128 = 16256 (bytes 0, 127).
// Entries are clamped, so -20000 ends at 0 and 20000 at 16383. Messages of other sources are
// dropped.
TEST(MIDIMessageRemapperTest, MessageToPitchbendReadsItsTable) {
  auto make = addRemapperUnderTest<MIDIMessageRemapperToPitchbend>;
  runRemapCases({
      {"CC value with the default table", make, {{0, 3}},
       {{remapEvent(0xB2, 7, 0), remapEvent(0xB2, 7, 64, 1), remapEvent(0xB2, 7, 127, 2),
         remapEvent(0x92, 60, 100, 3), remapEvent(0xE2, 0, 0, 4)}},
       {{{0xE2, 0, 0, 0}, {0xE2, 0, 64, 1}, {0xE2, 0, 127, 2}}}},
      {"entry 10 at 8191 gives the top bend", make, {{0, 3}, {11, 8191}},
       {{remapEvent(0xB0, 7, 10)}}, {{{0xE0, 127, 127, 0}}}},
      {"note velocity takes note-offs' release velocity too", make, {{0, 1}},
       {{remapEvent(0x90, 60, 64), remapEvent(0x80, 60, 65, 1), remapEvent(0xB0, 60, 64, 2)}},
       {{{0xE0, 0, 64, 0}, {0xE0, 0, 65, 1}}}},
      {"program change, masked byte", make, {{0, 6}},
       {{remapEvent(0xC1, 0xC0, 0)}}, {{{0xE1, 0, 64, 0}}}},
      {"out-of-range entries from a board stay inside the bend range", make,
       {{0, 7}, {1, -20000}, {2, 20000}},
       {{remapEvent(0xD0, 0, 0), remapEvent(0xD0, 1, 0)}},
       {{{0xE0, 0, 0, 0}, {0xE0, 127, 127, 0}}}},
  });
}

// ---- catalogue ----

const std::initializer_list<const char*> kRemapClasses = {
    "korvane::MIDICCValueRemapper",         "korvane::MIDICCRemapper",
    "korvane::MIDICCRemapperMulti",         "korvane::MIDIAftertouchRemapperMulti",
    "korvane::MIDIChannelPressureRemapperMulti", "korvane::MIDIChannelRemapper",
    "korvane::MIDIChannelRemapperMulti",    "korvane::MIDICCTypeRemapper",
    "korvane::MIDIMessageRemapper",         "korvane::MIDIMessageRemapperToPitchbend"};

// Adds nothing of its own; it gives the shared round trip fixture a suite name for these kinds.
class MIDIRemapRoundTripTest : public filetest::ModuleRoundTrip {};

// A new remapper class has to be added to bindMIDIRemapKinds, to kRemapClasses and to the count
// below, or this test fails.
TEST_F(MIDIRemapRoundTripTest, EveryRowIsBoundAndReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindMIDIRemapKinds);
  std::vector<std::string> rows = testing::rowsOfClasses(kRemapClasses);
  // The fixed count catches a class absent from both lists, which would still compare equal.
  EXPECT_EQ(ids.size(), 10u);
  // A sorted copy is compared, because binding order and row order need not agree; ids itself
  // keeps the binding order for the calls below.
  std::vector<std::string> sortedIds = ids;
  std::sort(sortedIds.begin(), sortedIds.end());
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(sortedIds, rows);
  testing::expectEveryKindMadeAsItself(ids);
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane
