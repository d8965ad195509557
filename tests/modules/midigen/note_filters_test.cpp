// The range and dynamic note filters made through the catalogue: input streams against what
// leaves on both outputs (bytes, offsets, detune, order), block after block, with parameter
// changes between blocks; names of parameters and ports.

#include "modules/midigen/note_filters.h"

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

constexpr const char* kRangeFilterId = "com.korvane.MIDINoteFilterRange";
constexpr const char* kDynamicFilterId = "com.korvane.MIDINoteDynamicFilter";

// One block: parameters set before it, its input, and what both outputs must carry.
struct FilterStep {
  // Pairs of parameter id and value. They stay in force for the later steps of the case, so an
  // empty list means unchanged settings.
  std::vector<std::pair<int32_t, double>> settings;
  // Offsets count from the start of this step's block, not from the start of the case.
  std::vector<MIDIEvent> input;
  std::vector<NoteWant> first, second;
};

struct FilterCase {
  const char* what;
  const char* typeId;
  // The steps share one module, so notes held at the end of a step are still held in the next.
  std::vector<FilterStep> steps;
};

// Each case gets a fresh module, so no held note or setting leaks between cases. A failed ASSERT
// returns from this function, which skips the cases after it.
void runFilterCases(const std::vector<FilterCase>& cases) {
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.what);
    NoteMappingRig rig(c.typeId);
    ASSERT_TRUE(rig.ready());
    for (size_t s = 0; s < c.steps.size(); ++s) {
      SCOPED_TRACE("block " + std::to_string(s));
      const FilterStep& step = c.steps[s];
      // Settings go in before the block runs, so a change of mode shows its effect at offset 0 of
      // this block even when the input is empty.
      for (const auto& [id, value] : step.settings) rig.set(id, value);
      const std::vector<std::vector<MIDIEvent>> out = rig.block(step.input);
      // Both outputs are indexed below, so a wrong count has to end the run here.
      ASSERT_EQ(out.size(), 2u);
      testing::expectNoteStream(out[0], step.first, "output 0");
      testing::expectNoteStream(out[1], step.second, "output 1");
    }
  }
}

// The range filter judges each note event by its number alone, so a note-off takes the same way as
// its note-on as long as the bounds stay put. Bounds given in reverse are sorted: 72 and 48 pass
// 48 to 72, both included, and 47 and 73 go to the second output.
TEST(MIDINoteFilterRangeTest, NotesSplitByTheInclusiveRangeAndOthersByTheToggle) {
  // With both bounds at 60, controller 7 would fall outside the range and aftertouch for key 60
  // inside it. All three messages still move together, which shows that the toggle, parameter 2,
  // decides and the first data byte does not.
  const std::vector<MIDIEvent> others = {noteEvent(0xA0, 60, 30, 1), noteEvent(0xB0, 7, 99, 2),
                                         noteEvent(0xE0, 0, 64, 3)};
  runFilterCases({
      {"defaults pass every note and every other message on the first output",
       kRangeFilterId,
       {{{},
         {noteEvent(0x90, 0, 1), noteEvent(0x90, 127, 2, 1), noteEvent(0xB0, 1, 2, 2)},
         {{0x90, 0, 1, 0}, {0x90, 127, 2, 1}, {0xB0, 1, 2, 2}},
         {}}}},
      {"Min Note 72 and Max Note 48 filter 48 to 72, both ends included; note-offs alike",
       kRangeFilterId,
       {{{{0, 72}, {1, 48}},
         {noteEvent(0x90, 47, 100), noteEvent(0x90, 48, 100, 1), noteEvent(0x90, 72, 100, 2),
          noteEvent(0x91, 73, 100, 3, 25.0f)},
         {{0x90, 48, 100, 1}, {0x90, 72, 100, 2}},
         {{0x90, 47, 100, 0}, {0x91, 73, 100, 3, 25.0f}}},
        {{},
         {noteEvent(0x80, 47, 0, 4), noteEvent(0x90, 48, 0, 5), noteEvent(0x81, 73, 64, 6, 25.0f)},
         {{0x90, 48, 0, 5}},
         {{0x80, 47, 0, 4}, {0x81, 73, 64, 6, 25.0f}}}}},
      {"aftertouch, controllers and pitch bend follow the non-note toggle",
       kRangeFilterId,
       {{{{0, 60}, {1, 60}}, others, {{0xA0, 60, 30, 1}, {0xB0, 7, 99, 2}, {0xE0, 0, 64, 3}}, {}},
        {{{2, 1}}, others, {}, {{0xA0, 60, 30, 1}, {0xB0, 7, 99, 2}, {0xE0, 0, 64, 3}}}}},
  });
}

// Output 0 carries one note at a time. When a better note arrives, output 0 gets the old note's
// end and then the new note-on, and the old note starts on output 1, all at the newcomer's offset.
// With Lowest Note and 60 playing, 55 at offset 3 gives 60 off and 55 on there, and 60 on at
// output 1. When the filtered note ends, the best held note makes the opposite move: off on output
// 1, on at output 0.
TEST(MIDINoteDynamicFilterTest, TheModesBestHeldNoteIsTheOneFilteredNote) {
  // Parameter 0 is the mode: 0 lowest, 1 highest, 2 quietest, 3 loudest. A note that ties with the
  // filtered one is sent nowhere and isn't held, so when velocities 80, 40, 40 and 90 arrive in
  // mode 2, the second 40 vanishes, and the later switch to mode 3 picks the 90. Moved notes keep
  // their first velocity, and a plain release on output 1 keeps the status it came with.
  runFilterCases({
      {"Lowest Note: 60, 64, 55 pressed, then 55, 64 and 60 released",
       kDynamicFilterId,
       {{{},
         {noteEvent(0x90, 60, 100, 1), noteEvent(0x90, 64, 90, 2), noteEvent(0x90, 55, 80, 3)},
         {{0x90, 60, 100, 1}, {0x90, 60, 0, 3}, {0x90, 55, 80, 3}},
         {{0x90, 64, 90, 2}, {0x90, 60, 100, 3}}},
        {{},
         {noteEvent(0x80, 55, 0, 10)},
         // A note-off made from a held note-on keeps its status: a note-on with velocity 0.
         {{0x90, 55, 0, 10}, {0x90, 60, 100, 10}},
         {{0x90, 60, 0, 10}}},
        {{},
         {noteEvent(0x80, 64, 0, 11), noteEvent(0x80, 60, 0, 12)},
         {{0x90, 60, 0, 12}},
         {{0x80, 64, 0, 11}}}}},
      {"Lowest Note: a second 60 on another channel ties and is dropped; its release ends the "
       "filtered 60, since channels are not compared",
       kDynamicFilterId,
       {{{},
         {noteEvent(0x90, 60, 100), noteEvent(0x92, 60, 110, 4), noteEvent(0x82, 60, 0, 9)},
         {{0x90, 60, 100, 0}, {0x90, 60, 0, 9}},
         {}}}},
      {"switching Lowest to Highest with 60 filtered and 64, 67 held acts at offset 0",
       kDynamicFilterId,
       {{{},
         {noteEvent(0x90, 60, 100, 5), noteEvent(0x90, 64, 100, 6), noteEvent(0x90, 67, 100, 7)},
         {{0x90, 60, 100, 5}},
         {{0x90, 64, 100, 6}, {0x90, 67, 100, 7}}},
        {{{0, 1}},
         {},
         {{0x90, 60, 0, 0}, {0x90, 67, 100, 0}},
         {{0x90, 67, 0, 0}, {0x90, 60, 100, 0}}},
        // 67 ends: the highest of 64 and 60 follows.
        {{},
         {noteEvent(0x80, 67, 0, 3)},
         {{0x90, 67, 0, 3}, {0x90, 64, 100, 3}},
         {{0x90, 64, 0, 3}}}}},
      {"a mode change without notes sends nothing; Loudest to Quietest swaps the two notes",
       kDynamicFilterId,
       {{{{0, 3}}, {}, {}, {}},
        {{},
         {noteEvent(0x90, 50, 40), noteEvent(0x90, 52, 20, 1)},
         {{0x90, 50, 40, 0}},
         {{0x90, 52, 20, 1}}},
        {{{0, 2}},
         {},
         {{0x90, 50, 0, 0}, {0x90, 52, 20, 0}},
         {{0x90, 52, 0, 0}, {0x90, 50, 40, 0}}}}},
      {"Quietest Note and Loudest Note compare velocities; ties go to no output",
       kDynamicFilterId,
       {{{{0, 2}},
         {noteEvent(0x90, 60, 80), noteEvent(0x90, 61, 40, 1), noteEvent(0x90, 62, 40, 2),
          noteEvent(0x90, 63, 90, 3)},
         {{0x90, 60, 80, 0}, {0x90, 60, 0, 1}, {0x90, 61, 40, 1}},
         {{0x90, 60, 80, 1}, {0x90, 63, 90, 3}}},
        {{{0, 3}},
         {},
         {{0x90, 61, 0, 0}, {0x90, 63, 90, 0}},
         {{0x90, 63, 0, 0}, {0x90, 61, 40, 0}}}}},
      {"a release of a held note removes that entry only: the next best follows later",
       kDynamicFilterId,
       {{{},
         {noteEvent(0x90, 60, 100), noteEvent(0x90, 64, 100, 1), noteEvent(0x90, 67, 100, 2),
          noteEvent(0x80, 64, 0, 3), noteEvent(0x90, 60, 0, 4)},
         {{0x90, 60, 100, 0}, {0x90, 60, 0, 4}, {0x90, 67, 100, 4}},
         {{0x90, 64, 100, 1}, {0x90, 67, 100, 2}, {0x80, 64, 0, 3}, {0x90, 67, 0, 4}}}}},
      {"detuned notes are their own notes: a release of 60 at +30 cents leaves 60 filtered",
       kDynamicFilterId,
       {{{},
         {noteEvent(0x90, 60, 100, 0, 0.0f), noteEvent(0x90, 62, 100, 1, 30.0f),
          noteEvent(0x80, 60, 0, 2, 30.0f), noteEvent(0x80, 62, 0, 3, 30.0f)},
         {{0x90, 60, 100, 0}},
         {{0x90, 62, 100, 1, 30.0f}, {0x80, 60, 0, 2, 30.0f}, {0x80, 62, 0, 3, 30.0f}}}}},
      {"controllers, pitch bend, aftertouch and system messages are dropped",
       kDynamicFilterId,
       {{{},
         {noteEvent(0xB0, 1, 2), noteEvent(0xE0, 0, 64, 1), noteEvent(0xA0, 60, 9, 2),
          noteEvent(0xF8, 0, 0, 3), noteEvent(0xC0, 4, 0, 4)},
         {},
         {}}}},
  });
}

// With nothing held there is nothing to compare against, so the first note must win even with the
// worst value for the mode. Note 0 at velocity 1 would lose in Highest Note and Loudest Note, and
// 127 at 127 in the other two, if an empty slot counted as a rival with an extreme value.
TEST(MIDINoteDynamicFilterTest, TheFirstNoteOnIsFilteredInEveryMode) {
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    for (const auto& [note, velocity] : {std::pair{0, 1}, {127, 127}, {64, 50}}) {
      // A new module for every pair, since a note left held by the pair before would make this one
      // the second note.
      NoteMappingRig rig(kDynamicFilterId);
      ASSERT_TRUE(rig.ready());
      rig.set(0, mode);
      // Channel 5 and offset 7 must come through unchanged.
      const auto out = rig.block({noteEvent(0x95, uint8_t(note), uint8_t(velocity), 7)});
      testing::expectNoteStream(out[0], {{0x95, uint8_t(note), uint8_t(velocity), 7}}, "first");
      EXPECT_TRUE(out[1].empty());
    }
  }
}

// Far more held notes than the held list keeps: nothing is lost on the way out, every event
// keeps the rule, and the notes beyond the list are not brought back later.
TEST(MIDINoteDynamicFilterTest, AFloodOfHeldNotesStaysInsideItsStorage) {
  NoteMappingRig rig(kDynamicFilterId, 4096);
  ASSERT_TRUE(rig.ready());
  // Note 0 comes first and stays filtered in the default lowest mode: the flood's notes are 1 + i
  // % 126, so they run from 1 to 126 and can neither beat nor tie with it.
  std::vector<MIDIEvent> flood = {noteEvent(0x90, 0, 100)};
  const uint32_t extra = MIDINoteDynamicFilter::kHeldCapacity + 200;
  for (uint32_t i = 0; i < extra; ++i) {
    flood.push_back(noteEvent(uint8_t(0x90 | (i % 16)), uint8_t(1 + i % 126), 90, int32_t(i)));
  }
  const auto out = rig.block(flood);
  EXPECT_EQ(out[0].size(), 1u);
  // Notes that no longer fit in the held list are still forwarded. The limit affects what can be
  // promoted later, not what leaves now.
  EXPECT_EQ(out[1].size(), size_t(extra));
  // The list stops at its capacity instead of growing or overwriting, even though the flood has
  // 200 notes more.
  EXPECT_EQ(rig.as<MIDINoteDynamicFilter>().heldCount(), MIDINoteDynamicFilter::kHeldCapacity);
  // Releasing the filtered note promotes the lowest held note (1, first held).
  const auto after = rig.block({noteEvent(0x80, 0, 0, 1)});
  // Note 1 was sent first on channel 0 and again at i = 126 on channel 14. The status 0x90 shows
  // that among equal notes the one held first is promoted, with its own velocity of 90.
  testing::expectNoteStream(after[0], {{0x90, 0, 0, 1}, {0x90, 1, 90, 1}}, "first");
  testing::expectNoteStream(after[1], {{0x90, 1, 0, 1}}, "second");
}

TEST(MIDINoteFiltersTest, ParametersAndPortsAreNamed) {
  NoteMappingRig range(kRangeFilterId);
  NoteMappingRig dynamic(kDynamicFilterId);
  ASSERT_TRUE(range.ready() && dynamic.ready());
  Parameter* low = range.module().getParameter(0);
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->getName(), "Min Note");
  // One choice per MIDI note, so the index of a choice is the note number itself.
  ASSERT_EQ(low->getChoices().size(), 128u);
  // The octave is the number divided by 12, counted from 0: 60 gives C5, and 127 gives 10 with 7
  // left over, G10. The number is padded to three places, hence the space before 60 and none
  // before 127.
  EXPECT_EQ(low->getChoices()[60], "C5 Note: 60");
  EXPECT_EQ(low->getChoices()[127], "G10 Note:127");
  EXPECT_EQ(range.value(1), 127);
  EXPECT_EQ(range.module().getParameter(2)->getName(), "Send non-Note messages to rejected output");
  // The order matters as much as the wording, because the stored value is the index: the cases
  // above set 2 for Quietest Note and 3 for Loudest Note.
  EXPECT_EQ(
      dynamic.module().getParameter(0)->getChoices(),
      (std::vector<std::string>{"Lowest Note", "Highest Note", "Quietest Note", "Loudest Note"}));
  // Names come back in port order, so the comparisons also pin which stream is output 0 and which
  // is output 1.
  auto outputs = [](Zimble& m) {
    std::vector<std::string> names;
    for (const PortDescriptor& p : m.getPorts(kSideOutput)) names.push_back(p.name);
    return names;
  };
  EXPECT_EQ(outputs(range.module()),
            (std::vector<std::string>{"Filtered Output", "Rejected Output"}));
  EXPECT_EQ(outputs(dynamic.module()), (std::vector<std::string>{"Filtered note", "Other notes"}));
  // at() throws when the module has no input port, so the test fails instead of reading past the
  // end of the list.
  EXPECT_EQ(range.module().getPorts(kSideInput).at(0).name, "MIDI Input Port 1");
}

}  // namespace
}  // namespace korvane
