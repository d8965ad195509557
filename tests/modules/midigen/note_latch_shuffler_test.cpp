// The note latch and the note shuffler made through the catalogue: input streams against the
// output, the shuffler's draws from a seeded generator within its limits, releases following
// their shuffled notes, and data bytes above 127 handed straight to process.

#include "modules/midigen/note_latch_shuffler.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/modules/midigen/note_mapping_test_support.h"

namespace korvane {
namespace {

using testing::noteEvent;
using testing::NoteMappingRig;
using testing::NoteWant;

constexpr const char* kLatchId = "com.korvane.MIDINoteLatch";
constexpr const char* kShufflerId = "com.korvane.MidiNoteShuffler";

struct LatchCase {
  const char* what;
  std::vector<std::vector<MIDIEvent>> blocks;
  std::vector<std::vector<NoteWant>> wants;
};

TEST(MIDINoteLatchTest, PressesToggleAndAllNotesOffReleasesEveryLatchedNote) {
  const std::vector<LatchCase> cases = {
      {"press, release, press, release of 60: the note and then its release only",
       {{noteEvent(0x90, 60, 100, 1), noteEvent(0x80, 60, 0, 2)},
        {noteEvent(0x90, 60, 90, 3), noteEvent(0x80, 60, 64, 4)}},
       {{{0x90, 60, 100, 1}}, {{0x90, 60, 0, 3}}}},
      {"latched on channel 2, released by a press on channel 4, on channel 4",
       {{noteEvent(0x91, 60, 100, 0, 15.0f)}, {noteEvent(0x93, 60, 80, 5, 15.0f)}},
       {{{0x91, 60, 100, 0, 15.0f}}, {{0x93, 60, 0, 5, 15.0f}}}},
      {"control change 123 on channel 10 releases 40 (channel 3) and 72 (channel 6) at its "
       "offset, in ascending order; a second one sends nothing",
       {{noteEvent(0x95, 72, 100, 1), noteEvent(0x92, 40, 100, 2)},
        {noteEvent(0xB9, 123, 0, 17)},
        {noteEvent(0xB0, 123, 0, 3)}},
       {{{0x95, 72, 100, 1}, {0x92, 40, 100, 2}}, {{0x92, 40, 0, 17}, {0x95, 72, 0, 17}}, {}}},
      {"pitch bend, sustain, program change and a velocity-0 press are dropped",
       {{noteEvent(0xE0, 0, 64), noteEvent(0xB0, 64, 127, 1), noteEvent(0xC0, 3, 0, 2),
         noteEvent(0x90, 50, 0, 3), noteEvent(0xF8, 0, 0, 4)}},
       {{}}},
  };
  for (const LatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    NoteMappingRig rig(kLatchId);
    ASSERT_TRUE(rig.ready());
    for (size_t b = 0; b < c.blocks.size(); ++b) {
      SCOPED_TRACE("block " + std::to_string(b));
      testing::expectNoteStream(rig.blockOut(c.blocks[b]), c.wants[b], "output");
    }
  }
}

TEST(MIDINoteLatchTest, AKeyAbove127LatchesItsMaskedNote) {
  NoteMappingRig rig(kLatchId);
  ASSERT_TRUE(rig.ready());
  auto& latch = rig.as<MIDINoteLatch>();
  // Key 0xBC reads as 60 (masked), so a later press of 60 releases it.
  const std::vector<MIDIEvent> first = rig.processRaw({MIDIEvent::make(0x90, 0xBC, 0x90, 0)});
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(latch.isLatched(60));
  const std::vector<MIDIEvent> second = rig.processRaw({MIDIEvent::make(0x90, 60, 5, 0)});
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(int(second[0].data1), 60);
  EXPECT_EQ(int(second[0].data2), 0);
  EXPECT_FALSE(latch.isLatched(60));
}

// Draws for `count` note-ons of key 64, one block each, after seeding.
std::vector<int> shuffledNotes(NoteMappingRig& rig, uint32_t seed, int count) {
  rig.as<MIDINoteShuffler>().seedShuffle(seed);
  std::vector<int> notes;
  for (int i = 0; i < count; ++i) {
    const std::vector<MIDIEvent> out = rig.blockOut({noteEvent(0x90, 64, 100, 3)});
    EXPECT_EQ(out.size(), 1u);
    if (!out.empty()) notes.push_back(out[0].data1);
  }
  return notes;
}

struct ShuffleRangeCase {
  const char* what;
  double lowest, highest;
  int first, last;  // every note drawn lies in first..last, and each of them comes
};

TEST(MIDINoteShufflerTest, NotesComeFromTheBottomLimitToOneBelowTheTop) {
  for (const ShuffleRangeCase& c : std::vector<ShuffleRangeCase>{
           {"defaults 0 and 127: 0 to 126", 0, 127, 0, 126},
           {"72 and 60 in either order: 60 to 71", 72, 60, 60, 71},
           {"limits equal: always the bottom", 40, 40, 40, 40},
           {"limits one apart: always the bottom", 40, 41, 40, 40},
       }) {
    SCOPED_TRACE(c.what);
    NoteMappingRig rig(kShufflerId);
    ASSERT_TRUE(rig.ready());
    rig.set(MIDINoteShuffler::kLowestId, c.lowest);
    rig.set(MIDINoteShuffler::kHighestId, c.highest);
    const std::vector<int> notes = shuffledNotes(rig, 12345u, 4000);
    const std::set<int> seen(notes.begin(), notes.end());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(*seen.begin(), c.first);
    EXPECT_EQ(*seen.rbegin(), c.last);
    EXPECT_EQ(seen.size(), size_t(c.last - c.first + 1));
  }
}

TEST(MIDINoteShufflerTest, TheSameSeedGivesTheSameNotes) {
  NoteMappingRig a(kShufflerId);
  NoteMappingRig b(kShufflerId);
  ASSERT_TRUE(a.ready() && b.ready());
  const std::vector<int> first = shuffledNotes(a, 7u, 64);
  EXPECT_EQ(shuffledNotes(b, 7u, 64), first);
  EXPECT_EQ(shuffledNotes(a, 7u, 64), first);
  EXPECT_NE(shuffledNotes(b, 8u, 64), first);
}

// Releases go to the note most recently sent for their key; a key never shuffled keeps its own.
TEST(MIDINoteShufflerTest, ReleasesFollowTheirKeysLastShuffledNote) {
  NoteMappingRig rig(kShufflerId);
  ASSERT_TRUE(rig.ready());
  rig.as<MIDINoteShuffler>().seedShuffle(99u);
  const std::vector<MIDIEvent> out = rig.blockOut(
      {noteEvent(0x80, 30, 0, 0), noteEvent(0x90, 31, 0, 1), noteEvent(0x92, 64, 100, 2, 8.0f),
       noteEvent(0x93, 64, 90, 3), noteEvent(0xA2, 64, 20, 4), noteEvent(0x82, 64, 40, 5, 8.0f),
       noteEvent(0x92, 64, 0, 6), noteEvent(0xB0, 64, 1, 7)});
  ASSERT_EQ(out.size(), 8u);
  const uint8_t second = out[3].data1;
  testing::expectNoteStream(out,
                            {{0x80, 30, 0, 0},
                             {0x90, 31, 0, 1},
                             {0x92, out[2].data1, 100, 2, 8.0f},
                             {0x93, second, 90, 3},
                             {0xA2, 64, 20, 4},
                             {0x82, second, 40, 5, 8.0f},
                             {0x92, second, 0, 6},
                             {0xB0, 64, 1, 7}},
                            "output");
  // The key shared by all channels: a release on another channel goes to the same note.
  const std::vector<MIDIEvent> later = rig.blockOut({noteEvent(0x8F, 64, 0, 9)});
  testing::expectNoteStream(later, {{0x8F, second, 0, 9}}, "later");
}

TEST(MIDINoteShufflerTest, DataBytesAbove127UseTheMaskedKeyAndLeaveValid) {
  NoteMappingRig rig(kShufflerId);
  ASSERT_TRUE(rig.ready());
  rig.set(MIDINoteShuffler::kLowestId, 10);
  rig.set(MIDINoteShuffler::kHighestId, 20);
  // Key 0xC0 is key 64; velocity 0x80 masks to 0, so that event is a release.
  const std::vector<MIDIEvent> on = rig.processRaw({MIDIEvent::make(0x90, 0xC0, 100, 0)});
  ASSERT_EQ(on.size(), 1u);
  EXPECT_GE(on[0].data1, 10);
  EXPECT_LT(on[0].data1, 20);
  const std::vector<MIDIEvent> off =
      rig.processRaw({MIDIEvent::make(0x80, 64, 0, 0), MIDIEvent::make(0x90, 0xC0, 0x80, 0),
                      MIDIEvent::make(0x80, 0xFF, 0, 0)});
  ASSERT_EQ(off.size(), 3u);
  EXPECT_EQ(off[0].data1, on[0].data1);
  EXPECT_EQ(off[1].data1, on[0].data1);
  EXPECT_EQ(int(off[2].data1), 127);  // never shuffled: its own (masked) note
}

}  // namespace
}  // namespace korvane
