// The MIDI key switch: key-switch moves as streams of input against output (the options that
// close notes, lift the pedal and send all-notes-off on a change), a note moved between
// channels, the clean-up block after a stop, bypass and mute, and the catalogue row with its
// save and reload (an old board's user range beyond the notes included).

#include "modules/midi/midi_key_switch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "model/event_rules.h"
#include "modules/midi/midi_binds.h"
#include "tests/modules/audio/switchers_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

using testing::SwitchRig;

// The rig numbers audio and MIDI outputs in one sequence, audio first, so this index is the output
// fed from rig.events[0].
constexpr int kKeySwitchRigMidiOut = 3;  // the rig source's first MIDI output (after 3 audio)

// An expected event, reduced to the four fields that the text comparison prints. Tags and time
// stamps have a test of their own.
struct KeySwitchBytes {
  uint8_t status, data1, data2;
  int32_t offset;
};

MIDIEvent keySwitchIn(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset,
                      float tag = 0.0f) {
  MIDIEvent e = MIDIEvent::make(status, data1, data2, offset);
  e.tag = tag;
  return e;
}

// One key switch fed by the rig's source. Each test, and each case of the stream table, builds its
// own, so current channel, held notes and pedal mask never carry over from one to the next.
class MIDIKeySwitchRig {
 public:
  MIDIKeySwitchRig() : m(rig.add<MIDIKeySwitch>()) {
    rig.connect(rig.source(), kKeySwitchRigMidiOut, m, 0);
  }
  // A parameter set as an editor sets it: stored, then announced.
  void set(int32_t id, double value) {
    // A failed ASSERT leaves only this function: the calling test goes on, with the parameter not
    // set.
    Parameter* p = m.getParameter(id);
    ASSERT_NE(p, nullptr) << "parameter " << id;
    m.setParameterDouble(p, value);
    m.fireParameterUpdate(p, true);
  }
  // Runs one block and returns what the switch sent. The input has to sit in the slot of the
  // current block index before run() is called. The result is a copy, so a test can keep it while
  // later blocks run.
  std::vector<MIDIEvent> block(const std::vector<MIDIEvent>& in) {
    rig.events[0][rig.blockIndex()] = in;
    rig.run(m);
    return rig.midi[0];
  }
  // Reads the parameter, not the module's note table; tests check both because a change must leave
  // them in agreement. 128 stands for Not Used.
  int32_t note(int32_t channel) { return testing::intParameter(m, channel); }

  // Must stay declared before m: members are built in declaration order, and m is bound to the
  // module that rig.add() returns.
  SwitchRig rig;
  MIDIKeySwitch& m;
};

// Puts a whole stream on one line, status in hex and the rest in decimal: {0xB0, 123, 0, 10}
// becomes " B0 123 0 @10". An empty stream gives an empty string.
std::string keySwitchText(const std::vector<MIDIEvent>& events) {
  std::string text;
  for (const MIDIEvent& e : events) {
    char item[48];
    std::snprintf(item, sizeof item, " %02X %d %d @%d", e.status, e.data1, e.data2, e.offset);
    text += item;
  }
  return text;
}

// Both sides go through the same formatter and are compared as one string, so a missing, extra,
// reordered or shifted event fails, and the message shows both streams in full. Being an EXPECT,
// it lets the remaining blocks still run.
void expectKeySwitchOutput(const std::vector<MIDIEvent>& got,
                           const std::vector<KeySwitchBytes>& want, const std::string& what) {
  std::vector<MIDIEvent> wanted;
  for (const KeySwitchBytes& w : want) {
    wanted.push_back(MIDIEvent::make(w.status, w.data1, w.data2, w.offset));
  }
  EXPECT_EQ(keySwitchText(got), keySwitchText(wanted)) << what;
}

// blocks[b] is the input whose result must equal outputs[b]; the two lists need the same length.
// Parameter ids 0 to 15 are the channels counted from zero, each holding its key-switch note.
// channelAfter counts from zero too, and sustainAfter has bit c set for a pedal held on channel c.
struct KeySwitchCase {
  const char* name;
  std::vector<std::pair<int32_t, double>> parameters;  // set in order, as an editor does
  std::vector<std::vector<MIDIEvent>> blocks;
  std::vector<std::vector<KeySwitchBytes>> outputs;
  uint8_t channelAfter;
  uint32_t sustainAfter;
};

TEST(MIDIKeySwitchTest, StreamsOfInputAgainstOutput) {
  const int32_t kClose = MIDIKeySwitch::kCloseNotesId;
  const int32_t kPedal = MIDIKeySwitch::kCloseSustainId;
  const int32_t kAllOff = MIDIKeySwitch::kSendAllNotesOffId;
  // A passed event keeps its message type and takes the current channel as its low nibble: with
  // channel 0 current, 0x93 leaves as 0x90; after a switch to channel 1, 0x80 leaves as 0x81. A
  // release that follows a switch therefore goes to the new channel, which is why the closing
  // options exist. A case that leaves the options alone still expects controller 123 on a change,
  // so that option starts on, while closing notes starts off.
  const std::vector<KeySwitchCase> cases = {
      {"all channels Not Used: channel messages leave on channel 1, system messages dropped",
       {},
       {{keySwitchIn(0x93, 60, 100, 0), keySwitchIn(0xB5, 7, 90, 1), keySwitchIn(0xF8, 0, 0, 2),
         keySwitchIn(0xE2, 0, 64, 3), keySwitchIn(0xC7, 5, 0, 4), keySwitchIn(0xF0, 1, 2, 5),
         keySwitchIn(0xA4, 60, 30, 6), keySwitchIn(0xDF, 40, 0, 7), keySwitchIn(0x82, 60, 0, 8),
         keySwitchIn(0x91, 61, 0, 9), keySwitchIn(0x05, 1, 2, 10)}},
       {{{0x90, 60, 100, 0}, {0xB0, 7, 90, 1}, {0xE0, 0, 64, 3}, {0xC0, 5, 0, 4},
         {0xA0, 60, 30, 6}, {0xD0, 40, 0, 7}, {0x80, 60, 0, 8}, {0x90, 61, 0, 9}}},
       0, 0},
      {"channel 2 on note 36 (default options): all-notes-off on channel 1, key note swallowed",
       {{1, 36}},
       {{keySwitchIn(0x90, 60, 100, 3), keySwitchIn(0x90, 36, 100, 10),
         keySwitchIn(0x80, 36, 0, 20), keySwitchIn(0x90, 36, 0, 21)},
        {keySwitchIn(0x90, 62, 90, 0), keySwitchIn(0xB0, 1, 5, 4), keySwitchIn(0x80, 60, 0, 9)}},
       {{{0x90, 60, 100, 3}, {0xB0, 123, 0, 10}},
        {{0x91, 62, 90, 0}, {0xB1, 1, 5, 4}, {0x81, 60, 0, 9}}},
       1, 0},
      {"a key-switch note for the channel already current sends nothing",
       {{0, 40}},
       {{keySwitchIn(0x90, 40, 100, 5), keySwitchIn(0x80, 40, 0, 6), keySwitchIn(0x95, 41, 1, 7)}},
       {{{0x90, 41, 1, 7}}},
       0, 0},
      {"close sustain: the pedal held on channel 1 is lifted there and the mask cleared",
       {{1, 36}, {kPedal, 1}},
       {{keySwitchIn(0xB3, 64, 127, 0), keySwitchIn(0x90, 36, 100, 12)}},
       {{{0xB0, 64, 127, 0}, {0xB0, 64, 0, 12}, {0xB0, 123, 0, 12}}},
       1, 0},
      {"close sustain: a pedal let go before the switch sends no release",
       {{1, 36}, {kPedal, 1}},
       {{keySwitchIn(0xB0, 64, 127, 0), keySwitchIn(0xB0, 64, 63, 1),
         keySwitchIn(0x90, 36, 100, 2)}},
       {{{0xB0, 64, 127, 0}, {0xB0, 64, 63, 1}, {0xB0, 123, 0, 2}}},
       1, 0},
      {"close sustain: a pedal held on the new channel stays in the mask",
       {{1, 36}, {kPedal, 1}},
       {{keySwitchIn(0x90, 36, 100, 0), keySwitchIn(0xB0, 64, 100, 1)}},
       {{{0xB0, 123, 0, 0}, {0xB1, 64, 100, 1}}},
       1, 2},
      {"close notes: the old channel's held notes close at the key note's offset, in note order",
       {{1, 36}, {kClose, 1}},
       {{keySwitchIn(0x90, 64, 100, 0), keySwitchIn(0x90, 60, 100, 1),
         keySwitchIn(0x90, 62, 100, 2), keySwitchIn(0x80, 62, 0, 3),
         keySwitchIn(0x90, 36, 100, 30)},
        {keySwitchIn(0x80, 60, 0, 0)}},
       {{{0x90, 64, 100, 0}, {0x90, 60, 100, 1}, {0x90, 62, 100, 2}, {0x80, 62, 0, 3},
         {0x90, 60, 0, 30}, {0x90, 64, 0, 30}, {0xB0, 123, 0, 30}},
        {{0x81, 60, 0, 0}}},
       1, 0},
      {"every option: note-offs, then the pedal release, then all-notes-off",
       {{1, 36}, {kClose, 1}, {kPedal, 1}},
       {{keySwitchIn(0x90, 60, 100, 0), keySwitchIn(0xB0, 64, 127, 1),
         keySwitchIn(0x90, 36, 100, 7)}},
       {{{0x90, 60, 100, 0}, {0xB0, 64, 127, 1}, {0x90, 60, 0, 7}, {0xB0, 64, 0, 7},
         {0xB0, 123, 0, 7}}},
       1, 0},
      {"no option: a switch sends nothing at all",
       {{1, 36}, {2, 37}, {kAllOff, 0}},
       {{keySwitchIn(0x90, 60, 100, 0), keySwitchIn(0x90, 36, 100, 7),
         keySwitchIn(0x90, 37, 100, 8), keySwitchIn(0x90, 61, 100, 9)}},
       {{{0x90, 60, 100, 0}, {0x92, 61, 100, 9}}},
       2, 0},
      {"without closing, the old channel's notes are forgotten: back there nothing closes",
       {{0, 35}, {1, 36}},
       {{keySwitchIn(0x90, 60, 100, 0), keySwitchIn(0x90, 36, 100, 1)},
        {keySwitchIn(0x90, 62, 100, 0)},
        {}},
       {{{0x90, 60, 100, 0}, {0xB0, 123, 0, 1}}, {{0x91, 62, 100, 0}}, {}},
       1, 0},
      {"masked data bytes find the key-switch note (164 & 0x7F = 36)",
       {{1, 36}},
       {{keySwitchIn(0x90, 164, 228, 4)}},
       {{{0xB0, 123, 0, 4}}},
       1, 0},
  };
  for (const KeySwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    MIDIKeySwitchRig k;
    // Applied before the first block, so the note table is complete when the first key-switch note
    // arrives.
    for (const auto& [id, value] : c.parameters) k.set(id, value);
    // Guards the indexing of outputs below.
    ASSERT_EQ(c.blocks.size(), c.outputs.size());
    for (size_t b = 0; b < c.blocks.size(); ++b) {
      expectKeySwitchOutput(k.block(c.blocks[b]), c.outputs[b], "block " + std::to_string(b));
    }
    // Checked once, after the last block. In the case where the pedal goes down after the switch
    // to channel 1, the mask is 1 << 1 = 2, although the pedal came in as 0xB0: pedals are
    // recorded by the channel they leave on.
    EXPECT_EQ(k.m.currentChannel(), c.channelAfter);
    EXPECT_EQ(k.m.sustainMask(), c.sustainAfter);
  }
}

// The stream comparison ignores these fields, so they are checked here one by one. Only the
// channel nibble may change, 0x94 to 0x90.
TEST(MIDIKeySwitchTest, PassedEventsKeepTheirTagAndOtherFields) {
  MIDIKeySwitchRig k;
  MIDIEvent e = keySwitchIn(0x94, 60, 100, 17, 2.5f);
  e.timeStamp = 1234;
  e.reserved1 = 77;
  const std::vector<MIDIEvent> out = k.block({e});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].status, 0x90);
  EXPECT_EQ(out[0].tag, 2.5f);
  // Packed fields: read by value.
  const uint64_t timeStamp = out[0].timeStamp;
  // EXPECT_EQ takes its arguments by reference, and a reference cannot bind to a packed field,
  // hence the local copies.
  const uint64_t reserved1 = out[0].reserved1;
  EXPECT_EQ(timeStamp, 1234u);
  EXPECT_EQ(reserved1, 77u);
  EXPECT_EQ(out[0].offset, 17);
}

// A note belongs to at most one channel. Giving 36 to id 4 must also write 128 back into parameter
// 1; otherwise the editor would show two channels on one note while the table knows only one.
TEST(MIDIKeySwitchTest, ANoteChosenForASecondChannelMovesThereAndTheFirstShowsNotUsed) {
  MIDIKeySwitchRig k;
  k.set(1, 36);
  EXPECT_EQ(k.m.channelOfNote(36), 1);
  k.set(4, 36);
  EXPECT_EQ(k.note(1), 128);
  EXPECT_EQ(k.note(4), 36);
  EXPECT_EQ(k.m.channelOfNote(36), 4);
  EXPECT_EQ(k.m.noteOfChannel(1), MIDIKeySwitch::kNotUsed);
  // The parameter's value is the index into its choices, so 128 has to land on the last entry.
  EXPECT_EQ(k.m.getParameter(1)->getChoices().at(size_t(k.note(1))), "Not Used");
  // Assigning notes does not switch by itself: channel 0 is still current here, so the
  // all-notes-off leaves as 0xB0, and only the next note goes out as 0x94.
  expectKeySwitchOutput(k.block({keySwitchIn(0x90, 36, 100, 0), keySwitchIn(0x90, 60, 1, 1)}),
                        {{0xB0, 123, 0, 0}, {0x94, 60, 1, 1}}, "switch to channel 5");
  // A channel given a new note frees its old one.
  k.set(4, 40);
  EXPECT_EQ(k.m.channelOfNote(36), MIDIKeySwitch::kNoChannel);
  EXPECT_EQ(k.m.channelOfNote(40), 4);
  // Turning "Close Sustain Pedal" off forgets the pedals held.
  k.set(MIDIKeySwitch::kCloseSustainId, 1);
  k.block({keySwitchIn(0xB0, 64, 127, 0)});
  // The pedal arrives as 0xB0 but is recorded under the current channel, 4, which the new note for
  // that channel has not changed.
  EXPECT_EQ(k.m.sustainMask(), 1u << 4);
  k.set(MIDIKeySwitch::kCloseSustainId, 0);
  // No block runs in between, so the mask is cleared by the parameter change itself.
  EXPECT_EQ(k.m.sustainMask(), 0u);
}

// Names count channels from 1, padded to two places, while ids count from 0. The 129 choices are
// the 128 notes followed by Not Used, and the octave is the note divided by 12: 60 gives C5.
TEST(MIDIKeySwitchTest, ParametersNamesChoicesAndRange) {
  MIDIKeySwitchRig k;
  Parameter* p = k.m.getParameter(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->getName(), "KS Channel  1");
  EXPECT_EQ(k.m.getParameter(15)->getName(), "KS Channel 16");
  const std::vector<std::string> choices = p->getChoices();
  ASSERT_EQ(choices.size(), 129u);
  EXPECT_EQ(choices[60], "C5 Note: 60");
  EXPECT_EQ(choices[0], "C0 Note:  0");
  EXPECT_EQ(choices[128], "Not Used");
  EXPECT_EQ(p->getMin(), 0.0);
  EXPECT_EQ(p->getMax(), 128.0);
  EXPECT_EQ(k.note(0), 128);
  // A normalized position reaches every note: links and learned controllers land on notes.
  double fromPosition = 0.0;
  // Over the range 0 to 128, position 60/128 maps back to exactly 60. A range that did not start
  // at 0 would put it on another value.
  ASSERT_TRUE(p->fromNormalized(60.0 / 128.0, fromPosition));
  k.set(0, fromPosition);
  EXPECT_EQ(k.m.channelOfNote(60), 0);
  EXPECT_EQ(k.m.getParameter(MIDIKeySwitch::kCloseSustainId)->getName(),
            "Close Sustain Pedal On Key Switch");
}

// The first block after stop() drops its input and sends only the clean-up, at offset 0. Here
// all-notes-off comes before the note-offs, the reverse of the order on a key switch.
TEST(MIDIKeySwitchTest, TheBlockAfterAStopOnlyCleansUpOnTheCurrentChannel) {
  for (bool close : {true, false}) {
    SCOPED_TRACE(close ? "closing notes" : "forgetting notes");
    MIDIKeySwitchRig k;
    k.set(2, 36);
    k.set(MIDIKeySwitch::kCloseNotesId, close ? 1 : 0);
    // The key-switch note comes first, so 60 and 67 are held on channel 2, and the current channel
    // survives the stop: the clean-up leaves as 0xB2.
    k.block({keySwitchIn(0x90, 36, 100, 0), keySwitchIn(0x90, 60, 100, 1),
             keySwitchIn(0x90, 67, 100, 2)});
    k.m.stop();
    const std::vector<MIDIEvent> after =
        k.block({keySwitchIn(0x90, 62, 100, 5), keySwitchIn(0x90, 35, 100, 6)});
    if (close) {
      expectKeySwitchOutput(after, {{0xB2, 123, 0, 0}, {0x92, 60, 0, 0}, {0x92, 67, 0, 0}},
                            "clean-up block");
    } else {
      expectKeySwitchOutput(after, {{0xB2, 123, 0, 0}}, "clean-up block");
    }
    // Processing goes on as before; the notes closed or forgotten are gone either way.
    expectKeySwitchOutput(k.block({keySwitchIn(0x90, 64, 100, 3)}), {{0x92, 64, 100, 3}},
                          "next block");
    // Only 64 is held now. Had the dropped note 62 been recorded, or 60 and 67 been kept, they
    // would be closed here as well.
    k.m.stop();
    expectKeySwitchOutput(k.block({}),
                          close ? std::vector<KeySwitchBytes>{{0xB2, 123, 0, 0}, {0x92, 64, 0, 0}}
                                : std::vector<KeySwitchBytes>{{0xB2, 123, 0, 0}},
                          "second clean-up");
  }
}

// Key-switch notes must have no effect outside processing. In bypass, note 36 comes out as an
// ordinary note, 0x93 keeps its channel and the system message passes.
TEST(MIDIKeySwitchTest, BypassPassesTheInputUnchangedAndMuteSendsNothing) {
  MIDIKeySwitchRig k;
  k.set(1, 36);
  const std::vector<MIDIEvent> input = {keySwitchIn(0x93, 60, 100, 0),
                                        keySwitchIn(0x90, 36, 100, 1), keySwitchIn(0xF8, 0, 0, 2)};
  // Mode changes fade over a few blocks first.
  k.m.setMode(kModeBypass, true);
  for (int i = 0; i < 64; ++i) k.block({});
  expectKeySwitchOutput(k.block(input), {{0x93, 60, 100, 0}, {0x90, 36, 100, 1}, {0xF8, 0, 0, 2}},
                        "bypass");
  EXPECT_EQ(k.m.currentChannel(), 0);
  k.m.setMode(kModeMute, true);
  for (int i = 0; i < 64; ++i) k.block({});
  EXPECT_TRUE(k.block(input).empty());
  k.m.setMode(kModeProcessing, true);
  for (int i = 0; i < 64; ++i) k.block({});
  // This also shows that the input seen in mute did not switch: had channel 1 become current, note
  // 60 would leave as 0x91 and note 36 would send nothing.
  expectKeySwitchOutput(k.block(input), {{0x90, 60, 100, 0}, {0xB0, 123, 0, 1}}, "processing");
}

TEST(BindMIDIKeySwitchTest, TheRowIsBoundToTheKeySwitch) {
  testing::useTemporarySettings();
  bindMIDIKeySwitchKinds();
  testing::expectEveryKindMadeAsItself(testing::rowsOfClasses({"korvane::MIDIKeySwitch"}));
}

class MIDIKeySwitchRoundTripTest : public filetest::ModuleRoundTrip {};

TEST_F(MIDIKeySwitchRoundTripTest, TheBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindMIDIKeySwitchKinds);
  // Exactly one kind may be bound, and the check also guards ids[0].
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0], "com.korvane.MIDIKeySwitch");
  roundTripAll(ids);
}

// A board saved where the key-switch parameters spanned 128..256 still chooses its notes.
TEST_F(MIDIKeySwitchRoundTripTest, AnOldUserRangeBeyondTheNotesIsReadAsTheFullRange) {
  // Called for its effect: the kind has to be bound before the factory can make it by its id.
  kindsBoundBy(bindMIDIKeySwitchKinds);
  std::unique_ptr<ZimbleGroup> board(new ZimbleGroup(nullptr));
  board->init(instance.get(), dsp());
  board->setName("Board");
  board->setChannels(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  Zimble* module = Factory::instance()->newInstance(instance.get(), "com.korvane.MIDIKeySwitch", "");
  ASSERT_NE(module, nullptr);
  ASSERT_TRUE(module->init(instance.get(), board->getDSPInfo()));
  board->addZimble(module);
  Parameter* p = module->getParameter(1);
  module->setParameterDouble(p, 36.0);
  module->fireParameterUpdate(p, true);
  std::string text = saveText(board.get());
  board.reset();
  // The range as such a board wrote it, for channel 2 (36) and channel 3 (Not Used).
  const std::regex channelElement("(<Parameter id=\"[12]\") userMin=\"[^\"]*\" userMax=\"[^\"]*\"");
  // Ids count from 0, so 1 and 2 are channels 2 and 3. The quote after [12] keeps ids 10 to 15
  // from matching.
  const std::string old = std::regex_replace(text, channelElement, "$1 userMin=\"128\" userMax=\"256\"");
  // If the saved form changed and the pattern matched nothing, the text would come back unaltered
  // and the test would pass without ever loading an old range.
  ASSERT_NE(old, text);
  ZimbleGroup* loaded = loadText(old);
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->getChildren().size(), 1u);
  auto* again = dynamic_cast<MIDIKeySwitch*>(loaded->getChildren().begin()->second);
  ASSERT_NE(again, nullptr);
  for (int32_t id : {1, 2}) {
    EXPECT_EQ(again->getParameter(id)->getRangeMin(), 0.0) << id;
    EXPECT_EQ(again->getParameter(id)->getRangeMax(), 128.0) << id;
  }
  // 36 lies outside 128..256, so clamping it to the saved range would turn it into 128 and lose
  // the note.
  EXPECT_EQ(testing::intParameter(*again, 1), 36);
  EXPECT_EQ(testing::intParameter(*again, 2), 128);
  // The note table has to follow as well: a reloaded value that never reached it would show in the
  // editor but not switch.
  EXPECT_EQ(again->channelOfNote(36), 1);
  EXPECT_EQ(again->noteOfChannel(2), MIDIKeySwitch::kNotUsed);
}

}  // namespace
}  // namespace korvane
