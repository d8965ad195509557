// The step sequencer's module settings, parameter reactions and the panel's accessors.

#include <gtest/gtest.h>

#include "tests/modules/midigen/step_sequencer_test_support.h"

namespace korvane::testing {
namespace {

using Seq = MIDIStepSequencer;

// Checks a freshly built step sequencer through its parameters, its direct accessors and its
// transport record. Edits made with set or setBool store a value and then announce it, while
// direct calls such as togglePlay or setPlayListStart act on the sequencer without that
// announcement. Where the transport matters, a test runs cycle, which ticks the sync sources
// before processing. Parameters and the play list bounds count from 1, but channels, sequences and
// entries are indexed from 0, so many expected values differ by one.
class StepSequencerTest : public StepSequencerFixture {};

TEST_F(StepSequencerTest, ModuleSettingsAndParameters) {
  EXPECT_EQ(seq->getFlags(), 95u);
  EXPECT_EQ(seq->portCount(kSideInput, PortKind::MIDI), 0u);
  EXPECT_EQ(seq->portCount(kSideOutput, PortKind::MIDI), 1u);
  EXPECT_TRUE(context.sources.hasSource(seq.get()));
  EXPECT_EQ(seq->getOwnerUID(), seq->getUID());
  struct Case {
    int32_t id;
    const char* name;
    bool saved;
  };
  // Channel parameters run from id 6 to 6 + 15 = 21; the first and last rows stand for that whole
  // range.
  const Case cases[] = {{0, "BPM", true},
                        {1, "Sequence", true},
                        {2, "Steps", true},
                        {3, "Channel", true},
                        {4, "Playlist Mode", true},
                        {5, "Play", false},
                        {6, "Sequence for Channel 1", false},
                        {21, "Sequence for Channel 16", false}};
  for (const Case& c : cases) {
    Parameter* p = seq->getParameter(c.id);
    ASSERT_NE(p, nullptr) << c.id;
    EXPECT_EQ(p->getName(), c.name);
    EXPECT_EQ(p->isSaveable(), c.saved) << c.name;
  }
  for (int32_t c = 0; c < 16; ++c) EXPECT_EQ(seq->channelSequence(c), c);
  ASSERT_EQ(seq->playList().size(), 16u);
  EXPECT_EQ(seq->playListStart(), 1u);
  EXPECT_EQ(seq->playListEnd(), 16u);
  const PlayListEntry* e = seq->playListEntry(15);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->sequences[7], 64);
  EXPECT_EQ(e->tempo, 120.0f);
  EXPECT_EQ(e->steps, 32);
  EXPECT_EQ(seq->playListEntry(16), nullptr);
}

TEST_F(StepSequencerTest, ChannelParameterWritesTheTableOutsidePlayListMode) {
  set(Seq::kChannel, 3);
  set(Seq::kFirstChannelSequence + 2, 5);  // "Sequence for Channel 3"
  // The parameter counts from 1 and the table from 0, so 5 is stored as 4.
  EXPECT_EQ(seq->channelSequence(2), 4);
  // Channel 3 is the one selected, so the sequence parameter follows its edit.
  EXPECT_EQ(paramReal(Seq::kSequence), 5.0);
  set(Seq::kFirstChannelSequence + 3, 9);  // another channel than the one shown
  EXPECT_EQ(seq->channelSequence(3), 8);
  EXPECT_EQ(paramReal(Seq::kSequence), 5.0);
  setBool(Seq::kPlaylistMode, true);
  set(Seq::kFirstChannelSequence + 2, 7);
  // In play list mode the edit of 7 leaves the table at the 4 stored earlier.
  EXPECT_EQ(seq->channelSequence(2), 4);
  EXPECT_EQ(paramReal(Seq::kSequence), 5.0);
}

TEST_F(StepSequencerTest, TogglePlayStoresTheInverseWithoutNotifying) {
  seq->togglePlay();
  EXPECT_TRUE(paramBool(Seq::kPlay));
  EXPECT_TRUE(seq->playState());
  EXPECT_TRUE(cycle().empty());  // no request yet: the panel reports the edit next
  EXPECT_EQ(seq->getTransportRecord().playing, 0);
  // Announcing the stored value is what passes it on to the transport; the next cycle shows it as
  // playing.
  seq->fireParameterUpdate(seq->getParameter(Seq::kPlay), true);
  cycle();
  EXPECT_EQ(seq->getTransportRecord().playing, 1);
}

TEST_F(StepSequencerTest, RangeAndDefaultSettersRefuseOutOfRangeValues) {
  // Each bound is compared, 1-based, with the other bound's 0-based index. In order:
  struct Step {
    bool start;  // setPlayListStart, else setPlayListEnd
    uint32_t n;
    bool accepted;
  };
  // The rows depend on their order: each is judged against the bounds the accepted rows before it
  // left behind.
  const Step steps[] = {
      {false, 8, true},                                          // end index 7
      {true, 8, false},                                          // equal to playListEnd(): refused
      {true, 7, true},                                           // start index 6
      {true, 0, false},  {false, 0, false}, {false, 17, false},  // outside the list
      {false, 5, false},                                         // below the start index
      {false, 6, true},  // playListStart() - 1: accepted, end index 5 below start index 6
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(::testing::Message() << (st.start ? "start " : "end ") << st.n);
    EXPECT_EQ(st.start ? seq->setPlayListStart(st.n) : seq->setPlayListEnd(st.n), st.accepted);
  }
  EXPECT_EQ(seq->playListStart(), 7u);
  EXPECT_EQ(seq->playListEnd(), 6u);

  for (float bad : {0.0f, 1000.0f, -1.0f}) EXPECT_FALSE(seq->setDefaultBPM(bad)) << bad;
  EXPECT_EQ(seq->defaultBPM(), 120.0f);
  EXPECT_TRUE(seq->setDefaultBPM(999.5f));
  // Setting the default also rewrites the tempo of the entries already in the list.
  for (const PlayListEntry& e : seq->playList()) EXPECT_EQ(e.tempo, 999.5f);
  for (int32_t bad : {0, 33, -4}) EXPECT_FALSE(seq->setDefaultNumSteps(bad)) << bad;
  EXPECT_TRUE(seq->setDefaultNumSteps(1));
  for (const PlayListEntry& e : seq->playList()) EXPECT_EQ(e.steps, 1);

  PlayListEntry e = seq->newEntry();
  e.sequences[0] = 3;
  seq->setPlayListEntry(12, e);
  seq->setPlayListEntry(99, e);  // beyond the list: nothing
  // The end index is 5 here and would already fit eight entries; moving it to 15 first makes the
  // shrink below pull it in.
  ASSERT_TRUE(seq->setPlayListEnd(16));
  seq->resizePlayList(8);
  EXPECT_EQ(seq->playList().size(), 8u);
  EXPECT_EQ(seq->playListEnd(), 8u);  // end index 15 pulled to 7
  EXPECT_EQ(seq->playListStart(), 7u);
  seq->resizePlayList(16);
  // Entry 12 was dropped by the shrink to 8, so growing again creates it anew, with the default
  // step count of 1 set above.
  EXPECT_EQ(seq->playListEntry(12)->sequences[0], 64);  // defaults, not the old contents
  EXPECT_EQ(seq->playListEntry(12)->steps, 1);
  seq->resizePlayList(0);
  EXPECT_EQ(seq->playListStart(), 1u);
  // With no entries, 0 - 1 wraps to the largest unsigned index, and adding 1 to report it wraps
  // back to 0.
  EXPECT_EQ(seq->playListEnd(), 0u);  // end index 4294967295
  seq->resetPlayList();
}

TEST_F(StepSequencerTest, EmptyPlayListPlaysNothingAndStaysInBounds) {
  // Channel 1 starts on sequence 0, so this note gives the sequencer something to play; the
  // silence below comes from the empty list.
  seq->setStepValue(0, 0, 60, 100);
  seq->resizePlayList(0);
  setBool(Seq::kPlaylistMode, true);
  setBool(Seq::kPlay, true);
  // 200 blocks of 512 frames are 102400 frames, longer than a 32-step pattern at 120 bpm (88200
  // frames at 44100 Hz).
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(cycle().empty());
  EXPECT_EQ(seq->getTransportRecord().playing, 1);
}

}  // namespace
}  // namespace korvane::testing
