// The four note remappers made through the catalogue: input streams against the output (bytes,
// offsets, detune, order), the Relative Octave Link with its propagation, data bytes above 127
// handed straight to process, and the names of parameters and choices.

#include "modules/midigen/note_remappers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/modules/midigen/note_mapping_test_support.h"

namespace korvane {
namespace {

using testing::noteEvent;
using testing::NoteMappingRig;
using testing::NoteWant;

// Runs small MIDI streams through remapper modules and compares what leaves, with a fresh rig for
// each table row so that no setting carries over to the next. Settings go in through the rig's set
// before the block that should see them. Most input takes blockOut, which pulls through a source
// module and checks the event rule, while the masking test calls processRaw so that bytes above
// 127 reach the module unchanged. The octave link tests read each result as a parameter value and
// as a table entry, and then play a note to see that processing uses it.
constexpr const char* kMultiId = "com.korvane.MIDINoteRemapperMulti";
constexpr const char* kRemapId = "com.korvane.MIDINoteRemapper";
constexpr const char* kVelocityId = "com.korvane.MIDINoteVelocityRemapper";
constexpr const char* kOffVelocityId = "com.korvane.MIDINoteOffVelocityRemapper";
constexpr const char* kOffToOnId = "com.korvane.MIDINoteOffToNoteOn";
constexpr const char* kOnToOffId = "com.korvane.MIDINoteOnToNoteOff";

// One block of input for one module. Settings are pairs of parameter id and value, applied in
// order; for the table remappers the id is the note or velocity being looked up, so {100, 0} on
// the velocity remapper maps velocity 100 to 0.
struct RemapCase {
  const char* what;
  const char* typeId;
  std::vector<std::pair<int32_t, double>> settings;
  std::vector<MIDIEvent> input;
  std::vector<NoteWant> want;
};

// A rig that is not ready ends this helper at the ASSERT, so the rows after it do not run. A wrong
// stream only records failures and the loop goes on.
void runRemapCases(const std::vector<RemapCase>& cases) {
  for (const RemapCase& c : cases) {
    SCOPED_TRACE(c.what);
    NoteMappingRig rig(c.typeId);
    ASSERT_TRUE(rig.ready());
    for (const auto& [id, value] : c.settings) rig.set(id, value);
    const std::vector<MIDIEvent> out = rig.blockOut(c.input);
    testing::expectNoteStream(out, c.want, "output");
    // Rewritten copies carry the other fields along.
    for (size_t i = 0; i < out.size() && i < c.input.size(); ++i) {
      // expectNoteStream leaves the time stamp out, so it is compared here. noteEvent stamps 5000
      // plus the offset, which makes events at different offsets distinguishable. Index i pairs
      // output with input because each row expects one event out for each event in, in the same
      // order. The loop is bounded by both sizes since a size mismatch ends only expectNoteStream,
      // not this function.
      EXPECT_EQ(out[i].timeStamp, c.input[i].timeStamp) << i;
    }
  }
}

TEST(MIDINoteRemappersTest, NoteMessagesAreRewrittenAndEverythingElsePasses) {
  // Controllers, pitch bend and a program change between notes.
  const std::vector<MIDIEvent> mixed = {
      noteEvent(0x90, 60, 100, 0, 12.5f), noteEvent(0xB0, 7, 90, 1),
      noteEvent(0x80, 60, 64, 2, 12.5f),  noteEvent(0xE3, 0, 64, 3),
      noteEvent(0xC0, 5, 0, 4),           noteEvent(0x90, 61, 0, 5)};
  const std::vector<NoteWant> others = {{0xB0, 7, 90, 1}, {0xE3, 0, 64, 3}, {0xC0, 5, 0, 4}};
  // Puts the three expected note events back at positions 0, 2 and 5 of the mixed stream, with the
  // untouched controller, pitch bend and program change at 1, 3 and 4. A change to the order of
  // mixed needs the same change here.
  auto with = [&](NoteWant a, NoteWant b, NoteWant c) {
    return std::vector<NoteWant>{a, others[0], b, others[1], others[2], c};
  };
  // The rows also fix which messages a table leaves alone. With entry 100 set to 0, a note-on of
  // velocity 100 leaves with 1, because velocity 0 would turn it into a release, yet a 0x80
  // message with velocity 100 keeps its 100. The note-off table acts on status 0x8n only, so a
  // 0x90 with velocity 0 passes through it unchanged.
  runRemapCases({
      {"a new multi note remapper maps every note to itself",
       kMultiId,
       {},
       mixed,
       with({0x90, 60, 100, 0, 12.5f}, {0x80, 60, 64, 2, 12.5f}, {0x90, 61, 0, 5})},
      {"a new note remapper sends every note message to C0",
       kRemapId,
       {},
       mixed,
       with({0x90, 0, 100, 0, 12.5f}, {0x80, 0, 64, 2, 12.5f}, {0x90, 0, 0, 5})},
      {"a new velocity remapper keeps every velocity",
       kVelocityId,
       {},
       mixed,
       with({0x90, 60, 100, 0, 12.5f}, {0x80, 60, 64, 2, 12.5f}, {0x90, 61, 0, 5})},
      {"multi: 60 to 72 rewrites its note-on and its note-off, 61 stays",
       kMultiId,
       {{60, 72}},
       mixed,
       with({0x90, 72, 100, 0, 12.5f}, {0x80, 72, 64, 2, 12.5f}, {0x90, 61, 0, 5})},
      {"Remap To C5: a chord and its note-offs all on 60",
       kRemapId,
       {{0, 60}},
       {noteEvent(0x90, 48, 90), noteEvent(0x90, 52, 91), noteEvent(0x91, 55, 92),
        noteEvent(0x80, 48, 0, 9), noteEvent(0x90, 52, 0, 9), noteEvent(0x81, 55, 30, 9)},
       {{0x90, 60, 90, 0},
        {0x90, 60, 91, 0},
        {0x91, 60, 92, 0},
        {0x80, 60, 0, 9},
        {0x90, 60, 0, 9},
        {0x81, 60, 30, 9}}},
      {"note-on velocities: the entry for 100 set to 0 gives 1, never a release",
       kVelocityId,
       {{100, 0}, {50, 20}},
       {noteEvent(0x90, 60, 100), noteEvent(0x90, 61, 50, 1), noteEvent(0x80, 60, 100, 2),
        noteEvent(0x90, 61, 0, 3)},
       {{0x90, 60, 1, 0}, {0x90, 61, 20, 1}, {0x80, 60, 100, 2}, {0x90, 61, 0, 3}}},
      {"note-off velocities: the entry for 64 set to 0 gives 0; note-ons pass",
       kOffVelocityId,
       {{64, 0}, {100, 7}},
       {noteEvent(0x80, 60, 64), noteEvent(0x8F, 61, 100, 1), noteEvent(0x90, 62, 0, 2),
        noteEvent(0x90, 63, 64, 3)},
       {{0x80, 60, 0, 0}, {0x8F, 61, 7, 1}, {0x90, 62, 0, 2}, {0x90, 63, 64, 3}}},
      {"Note Off To Note On: releases of both forms become note-ons, velocity 0 as 1",
       kOffToOnId,
       {},
       {noteEvent(0x82, 60, 0), noteEvent(0x83, 61, 40, 1), noteEvent(0x94, 62, 0, 2, -3.0f),
        noteEvent(0x95, 63, 70, 3), noteEvent(0xB0, 64, 0, 4)},
       {{0x92, 60, 1, 0},
        {0x93, 61, 40, 1},
        {0x94, 62, 1, 2, -3.0f},
        {0x95, 63, 70, 3},
        {0xB0, 64, 0, 4}}},
      {"Note On To Note Off: note-ons become note-offs; releases pass",
       kOnToOffId,
       {},
       {noteEvent(0x92, 60, 90), noteEvent(0x93, 61, 0, 1), noteEvent(0x84, 62, 40, 2)},
       {{0x82, 60, 90, 0}, {0x93, 61, 0, 1}, {0x84, 62, 40, 2}}},
  });
}

// Data bytes above 127 reach process only from a producer that broke the rule; the tables are
// read at the masked byte and what leaves is valid MIDI.
TEST(MIDINoteRemappersTest, DataBytesAbove127ReadTheMaskedEntry) {
  struct RawCase {
    const char* typeId;
    // A negative id marks a row that sets no parameter.
    std::pair<int32_t, double> setting;
    MIDIEvent in;
    uint8_t data1, data2;
  };
  // Masking keeps the low seven bits: key 0xFF reads entry 127 and leaves as 5, key 0x80 reads
  // entry 0 and leaves as 9, and velocity 0x81 reads entry 1 and leaves as 2. In the last row
  // velocity 0x80 masks to 0, which the change to a note-on then raises to 1.
  for (const RawCase& c : std::vector<RawCase>{
           {kMultiId, {127, 5}, MIDIEvent::make(0x90, 0xFF, 100, 0), 5, 100},
           {kMultiId, {0, 9}, MIDIEvent::make(0x80, 0x80, 0, 0), 9, 0},
           {kVelocityId, {127, 3}, MIDIEvent::make(0x90, 60, 0xFF, 0), 60, 3},
           {kOffVelocityId, {1, 2}, MIDIEvent::make(0x80, 60, 0x81, 0), 60, 2},
           {kOffToOnId, {-100, 0}, MIDIEvent::make(0x80, 60, 0x80, 0), 60, 1},
       }) {
    SCOPED_TRACE(c.typeId);
    NoteMappingRig rig(c.typeId);
    ASSERT_TRUE(rig.ready());
    if (c.setting.first >= 0) rig.set(c.setting.first, c.setting.second);
    const std::vector<MIDIEvent> out = rig.processRaw({c.in});
    ASSERT_EQ(out.size(), 1u);
    // The casts make a failure print numbers, since a uint8_t would be printed as a character.
    EXPECT_EQ(int(out[0].data1), int(c.data1));
    EXPECT_EQ(int(out[0].data2), int(c.data2));
    // processRaw does not apply the event rule check that block does, so validity is tested here.
    EXPECT_TRUE(isValidMIDI(out[0]));
  }
}

// The list must not be empty, because the test plays the note of its first pair.
struct OctaveLinkCase {
  const char* what;
  bool link;
  int32_t note, value;
  std::vector<std::pair<int32_t, int32_t>> changed;  // note -> new entry; all others identity
};

TEST(MIDINoteRemapperMultiTest, RelativeOctaveLinkMovesEveryOctaveThatStaysInRange) {
  // The expected entries shift every note of the same pitch class by value minus note, and leave
  // out those that would fall outside 0 to 127. For 61 to 64 the shift is +3, so 1 becomes 4 and
  // 121 becomes 124. For 10 to 120 it is +110, so 22 would become 132 and keeps its own entry.
  const std::vector<OctaveLinkCase> cases = {
      {"61 to 64 with the link",
       true,
       61,
       64,
       {{1, 4},
        {13, 16},
        {25, 28},
        {37, 40},
        {49, 52},
        {61, 64},
        {73, 76},
        {85, 88},
        {97, 100},
        {109, 112},
        {121, 124}}},
      {"0 to 12 with the link: 120 would go to 132 and stays",
       true,
       0,
       12,
       {{0, 12},
        {12, 24},
        {24, 36},
        {36, 48},
        {48, 60},
        {60, 72},
        {72, 84},
        {84, 96},
        {96, 108},
        {108, 120}}},
      {"10 to 120 with the link: no lower octave, every upper one out of range",
       true,
       10,
       120,
       {{10, 120}}},
      {"70 to 60 with the link: 10 would go to 0",
       true,
       70,
       60,
       {{10, 0},
        {22, 12},
        {34, 24},
        {46, 36},
        {58, 48},
        {70, 60},
        {82, 72},
        {94, 84},
        {106, 96},
        {118, 108}}},
      {"0 to 12 without the link changes note 0 only", false, 0, 12, {{0, 12}}},
  };
  for (const OctaveLinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    NoteMappingRig rig(kMultiId);
    ASSERT_TRUE(rig.ready());
    auto& m = rig.as<MIDINoteRemapperMulti>();
    // The link has to be on before the note is edited, as the edit is what moves the other
    // octaves.
    if (c.link) rig.set(MIDINoteRemapperMulti::kOctaveLinkId, 1);
    // Switching the link on changes no entry by itself.
    for (int32_t n = 0; n < 128; ++n) ASSERT_EQ(m.entry(n), n) << n;
    rig.set(c.note, c.value);
    std::vector<int32_t> want(128);
    for (int32_t n = 0; n < 128; ++n) want[size_t(n)] = n;
    for (const auto& [n, v] : c.changed) want[size_t(n)] = v;
    for (int32_t n = 0; n < 128; ++n) {
      // The parameter and the table are checked separately because both must hold the new number.
      // A missing parameter reads as -999, which matches no expected entry.
      EXPECT_EQ(rig.value(n), want[size_t(n)]) << "parameter " << n;
      EXPECT_EQ(m.entry(n), want[size_t(n)]) << "table " << n;
    }
    // Processing reads what the link wrote.
    const std::vector<MIDIEvent> out =
        rig.blockOut({noteEvent(0x90, uint8_t(c.changed.front().first), 9)});
    // The first pair is the lowest octave, often not the edited note: for 61 to 64 the test plays
    // note 1 and expects 4.
    testing::expectNoteStream(out, {{0x90, uint8_t(c.changed.front().second), 9, 0}}, "output");
  }
}

// Each octave that the link moves is fired as an update: a parameter linked to one of them
// follows, as links, the open editor and the OSC client do.
TEST(MIDINoteRemapperMultiTest, EveryLinkedOctaveIsAnnounced) {
  NoteMappingRig rig(kMultiId);
  NoteMappingRig follower(kMultiId);
  ASSERT_TRUE(rig.ready() && follower.ready());
  // Note 25 lies three octaves below the edited 61, so this target moves only if the propagated
  // change is announced as well as stored. The shift of +3 takes it to 28.
  Parameter* target = follower.module().getParameter(25);
  ASSERT_NE(target, nullptr);
  rig.module().addLink(25, target);
  rig.set(MIDINoteRemapperMulti::kOctaveLinkId, 1);
  rig.set(61, 64);
  EXPECT_EQ(follower.value(25), 28);
  EXPECT_EQ(follower.as<MIDINoteRemapperMulti>().entry(25), 28);
  // The follower's own link is off: its other octaves stay.
  EXPECT_EQ(follower.value(61), 61);
}

TEST(MIDINoteRemappersTest, ParametersAndChoicesReadAsListed) {
  NoteMappingRig multi(kMultiId);
  NoteMappingRig remap(kRemapId);
  NoteMappingRig velocity(kVelocityId);
  NoteMappingRig offToOn(kOffToOnId);
  ASSERT_TRUE(multi.ready() && remap.ready() && velocity.ready() && offToOn.ready());
  Parameter* note = multi.module().getParameter(61);
  EXPECT_EQ(note->getName(), "C#5 Note: 61");
  EXPECT_EQ(note->getDisplayName(), "C#5 ( 61)");
  // Asserted, not just expected, because the next line indexes the list.
  ASSERT_EQ(note->getChoices().size(), 128u);
  EXPECT_EQ(note->getChoices()[0], "C0 Note:  0");
  EXPECT_EQ(note->getMax(), 127.0);
  // The link's id follows the 128 note entries, whose ids are the note numbers 0 to 127.
  EXPECT_EQ(multi.module().getParameter(128)->getName(), "Relative Octave Link");
  EXPECT_EQ(remap.module().getParameter(0)->getName(), "Remap To");
  EXPECT_EQ(remap.module().getParameter(0)->getChoices().at(60), "C5 Note:  60");
  EXPECT_EQ(velocity.module().getParameter(7)->getName(), "Velocity   7");
  EXPECT_EQ(velocity.module().getParameter(7)->getChoices().at(100), "100");
  EXPECT_EQ(velocity.module().getTypeName(), "Note Velocity Remapper");
  EXPECT_EQ(offToOn.module().getEditorKind(), 2);
  EXPECT_FALSE(offToOn.module().hasFlags(kFlagRandomize));
  EXPECT_FALSE(offToOn.module().hasFlags(kFlagPresets));
  EXPECT_TRUE(multi.module().hasFlags(kDefaultFlags));
}

}  // namespace
}  // namespace korvane
