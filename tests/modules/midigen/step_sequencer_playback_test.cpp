// Step sequencer playback: the pattern's transport, where notes land in the blocks, pattern
// wraps, stops, following other sources and the play list's succession.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/modules/midigen/step_sequencer_test_support.h"

namespace korvane::testing {
namespace {

using Seq = MIDIStepSequencer;

class StepSequencerPlaybackTest : public StepSequencerFixture {
 protected:
  // Runs `blocks` cycles and keeps every event with its block.
  std::vector<HeardEvent> run(size_t blocks) {
    std::vector<HeardEvent> heard;
    for (size_t b = 0; b < blocks; ++b)
      for (const MIDIEvent& e : cycle()) heard.push_back({b, e});
    return heard;
  }
  static std::vector<HeardEvent> ofNote(const std::vector<HeardEvent>& heard, int note) {
    std::vector<HeardEvent> out;
    for (const HeardEvent& h : heard)
      if ((h.event.status & 0xF0) == 0x90 && h.event.data1 == note) out.push_back(h);
    return out;
  }
};

TEST_F(StepSequencerPlaybackTest, PatternLengthGivesTheOwnTransportsTimeSignature) {
  struct Case {
    int32_t steps, numerator, denominator;
  };
  const Case cases[] = {{1, 1, 32}, {2, 1, 16}, {3, 3, 32}, {4, 1, 8},  {6, 3, 16},   {8, 1, 4},
                        {12, 3, 8}, {16, 2, 4}, {24, 3, 4}, {28, 7, 8}, {31, 31, 32}, {32, 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    setBool(Seq::kPlay, false);
    cycle();
    set(Seq::kSteps, c.steps);
    setBool(Seq::kPlay, true);
    cycle();
    const TransportInfo& t = seq->getTransportRecord();
    EXPECT_EQ(t.timeSigNumerator, c.numerator);
    EXPECT_EQ(t.timeSigDenominator, c.denominator);
    EXPECT_EQ(t.playing, 1);  // validation kept the record
    EXPECT_DOUBLE_EQ(4.0 * t.timeSigNumerator / t.timeSigDenominator, c.steps / 8.0);
  }
  int32_t n = 0, d = 0;
  EXPECT_FALSE(Seq::timeSignatureForSteps(0, n, d));
  EXPECT_FALSE(Seq::timeSignatureForSteps(33, n, d));
}

TEST_F(StepSequencerPlaybackTest, NoteOnAtStepFourLandsAtOffset272AndEndsOneSampleEarly) {
  drawNote(0, 60, 4, 6, 100);  // step 4 (0.5 quarter notes) to the end of step 6
  seq->setChannelSequence(1, 64);
  setBool(Seq::kPlay, true);
  const std::vector<HeardEvent> heard = ofNote(run(60), 60);
  ASSERT_EQ(heard.size(), 2u);
  // Blocks of 0.023219... quarter notes: the one starting at 0.487619 (block 21).
  EXPECT_EQ(heard[0].block, 21u);
  EXPECT_EQ(heard[0].event.offset, 272);
  EXPECT_EQ(heard[0].event.status, 0x90);
  EXPECT_EQ(heard[0].event.data2, 100);
  // The note-off one sample before step 7 (0.875): block 37 starts at 0.859...
  const double q = quarterNotesPerBlock(120.0);
  const double off = 0.875 - q / 512.0;
  EXPECT_EQ(heard[1].block, size_t(off / q));
  EXPECT_EQ(heard[1].event.data2, 0);
  EXPECT_EQ(heard[1].event.offset, int32_t((off - std::floor(off / q) * q) / q * 511.0));
}

TEST_F(StepSequencerPlaybackTest, AdjacentNotesOfOnePitchGetANoteOffBeforeTheNextNoteOn) {
  seq->setStepValue(0, 0, 60, 90);
  seq->setStepValue(0, 1, 60, 80);  // starts right after the first
  set(Seq::kSteps, 2);
  setBool(Seq::kPlay, true);
  const std::vector<HeardEvent> heard = ofNote(run(12), 60);
  ASSERT_GE(heard.size(), 4u);
  EXPECT_EQ(heard[0].event.data2, 90);
  EXPECT_EQ(heard[1].event.data2, 0);
  EXPECT_EQ(heard[2].event.data2, 80);
  EXPECT_EQ(heard[3].event.data2, 0);  // the last note ends before the pattern end
}

TEST_F(StepSequencerPlaybackTest, WrapBlockEmitsTheOldPatternsRestThenTheNewPatternsStart) {
  seq->setStepValue(0, 0, 62, 70);  // step 0 of every pattern
  drawNote(0, 64, 7, 7, 90);        // the last step: ends one sample before the wrap
  set(Seq::kSteps, 8);              // one quarter note
  setBool(Seq::kPlay, true);
  const std::vector<HeardEvent> heard = run(50);
  const double q = quarterNotesPerBlock(120.0);
  const size_t wrapBlock = size_t(1.0 / q);  // 43: starts at 0.998, ends past 1.0
  std::vector<MIDIEvent> inWrap;
  for (const HeardEvent& h : heard)
    if (h.block == wrapBlock) inWrap.push_back(h.event);
  ASSERT_EQ(inWrap.size(), 2u);
  EXPECT_EQ(inWrap[0].data1, 64);
  EXPECT_EQ(inWrap[0].data2, 0);
  EXPECT_EQ(inWrap[1].data1, 62);
  EXPECT_EQ(inWrap[1].data2, 70);
  const double start = double(wrapBlock) * q;
  EXPECT_EQ(inWrap[1].offset, int32_t((1.0 - start) / q * 512.0));
  EXPECT_EQ(seq->getTransportRecord().barStartPpq, 1.0);  // the own transport's next bar
}

TEST_F(StepSequencerPlaybackTest, StopWhileNotesSoundEmitsExactlyTheControllerEvents) {
  for (int32_t c = 0; c < 16; ++c) drawNote(c, 60 + c, 0, 31, 100);
  setBool(Seq::kPlay, true);
  cycle();
  cycle();
  setBool(Seq::kPlay, false);
  const std::vector<MIDIEvent> stop = cycle();
  ASSERT_EQ(stop.size(), 32u);
  EXPECT_TRUE(isAllNotesOffBlock(stop));
  EXPECT_TRUE(cycle().empty());
  EXPECT_EQ(seq->getTransportRecord().playing, 0);
  EXPECT_FALSE(seq->playState());
}

TEST_F(StepSequencerPlaybackTest, ActiveFlagsCountOnlyNotesThatStart) {
  drawNote(3, 50, 2, 5, 100);
  EXPECT_TRUE(seq->activeNote(3, 50));
  for (int32_t k = 0; k < 4; ++k) seq->setStepValue(4, k, 51, 255);  // held cells only
  EXPECT_FALSE(seq->activeNote(4, 51));
  for (int32_t c = 0; c < 16; ++c) seq->setChannelSequence(c, 64);
  seq->setChannelSequence(0, 4);
  setBool(Seq::kPlay, true);
  EXPECT_TRUE(run(200).empty());
  seq->setStepValue(3, 2, 50, 0);
  EXPECT_FALSE(seq->activeNote(3, 50));
}

TEST_F(StepSequencerPlaybackTest, FollowingAThreeFourSourceCutsThePatternAtThreeQuarterNotes) {
  FollowedSource source;
  TransportInfo& t = source.getTransportRecord();
  t.tempo = 120.0;
  t.timeSigNumerator = 3;
  t.timeSigDenominator = 4;
  t.playing = 1;
  follow(source);
  seq->setStepValue(0, 0, 62, 100);   // every bar
  drawNote(0, 60, 20, 27, 100);       // held across step 24
  seq->setStepValue(0, 26, 61, 100);  // after the bar end: never sounds
  const size_t blocks = size_t(9.0 / quarterNotesPerBlock(120.0));  // three bars
  std::vector<HeardEvent> heard = run(blocks);
  EXPECT_TRUE(paramBool(Seq::kPlay));  // started by the source
  EXPECT_TRUE(ofNote(heard, 61).empty());
  EXPECT_EQ(ofNote(heard, 62).size(), 6u);  // a note-on and its note-off in each bar
  for (const HeardEvent& h : ofNote(heard, 60)) EXPECT_GT(h.event.data2, 0);
  EXPECT_EQ(ofNote(heard, 60).size(), 3u);
  t.playing = 0;
  const std::vector<MIDIEvent> stop = cycle();
  cycle();
  EXPECT_TRUE(isAllNotesOffBlock(seq->midiOutput(0)) || isAllNotesOffBlock(stop));
  EXPECT_FALSE(paramBool(Seq::kPlay));
}

TEST_F(StepSequencerPlaybackTest, FollowingALoopingSourceWrapsAtTheLoopEndToTheLoopStart) {
  FollowedSource source;
  TransportInfo& t = source.getTransportRecord();
  t.tempo = 120.0;
  t.playing = 1;
  t.looping = 1;
  t.loopStartPpq = 1.0;
  t.loopEndPpq = 2.0;
  t.ppqPos = 1.0;
  follow(source);
  seq->setStepValue(0, 8, 64, 100);   // 1.0: the loop start
  seq->setStepValue(0, 12, 65, 100);  // 1.5
  seq->setStepValue(0, 16, 66, 100);  // 2.0: the loop end, never reached
  seq->setStepValue(0, 0, 67, 100);   // before the loop
  const size_t blocks = size_t(4.0 / quarterNotesPerBlock(120.0));  // four loops
  const std::vector<HeardEvent> heard = run(blocks);
  auto onsOf = [&](int note) {
    size_t n = 0;
    for (const HeardEvent& h : ofNote(heard, note)) n += h.event.data2 > 0 ? 1 : 0;
    return n;
  };
  EXPECT_EQ(onsOf(64), 4u);
  EXPECT_EQ(onsOf(65), 4u);
  EXPECT_EQ(onsOf(66), 0u);
  EXPECT_EQ(onsOf(67), 0u);
}

TEST_F(StepSequencerPlaybackTest, LeavingAFollowedSourceStopsAndTurnsPlayOff) {
  FollowedSource source;
  source.getTransportRecord().playing = 1;
  follow(source);
  cycle();
  cycle();
  EXPECT_TRUE(seq->playState());
  EXPECT_FALSE(seq->getParameter(Seq::kPlay)->isEnabled());
  followed = nullptr;
  seq->setSyncSource(nullptr);
  const std::vector<MIDIEvent> stop = cycle();
  EXPECT_TRUE(isAllNotesOffBlock(stop));
  EXPECT_FALSE(paramBool(Seq::kPlay));
  EXPECT_FALSE(seq->playState());
  EXPECT_TRUE(seq->getParameter(Seq::kPlay)->isEnabled());
  EXPECT_TRUE(seq->getParameter(Seq::kBPM)->isEnabled());
}

TEST_F(StepSequencerPlaybackTest, PlayListCyclesThroughItsRange) {
  // Entry i plays sequence i on channel 1, whose only note is 40 + i at step 0; one quarter
  // note per entry.
  for (uint32_t i = 0; i < 16; ++i) {
    seq->setStepValue(int32_t(i), 0, int32_t(40 + i), 100);
    PlayListEntry e = seq->newEntry();
    e.sequences[0] = int32_t(i);
    e.steps = 8;
    seq->setPlayListEntry(i, e);
  }
  setBool(Seq::kPlaylistMode, true);
  struct Case {
    uint32_t start, end;  // 1-based, as the panel sets them
    std::vector<int> notes;
  };
  const Case cases[] = {
      {3, 5, {42, 43, 44, 42, 43, 44}},  // start index 2, end index 4
      {3, 2, {42, 42, 42, 42, 42, 42}},  // end index one below the start index
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    ASSERT_TRUE(seq->setPlayListEnd(16));
    ASSERT_TRUE(seq->setPlayListStart(c.start));
    ASSERT_TRUE(seq->setPlayListEnd(c.end));
    setBool(Seq::kPlay, true);
    std::vector<int> notes;
    for (size_t b = 0; b < size_t(6.0 / quarterNotesPerBlock(120.0)); ++b)
      for (const MIDIEvent& e : cycle())
        if (isNoteOn(e)) notes.push_back(e.data1);
    EXPECT_EQ(notes, c.notes);
    setBool(Seq::kPlay, false);
    cycle();
  }
}

TEST_F(StepSequencerPlaybackTest, PlayListTempoAndLengthComeFromTheEntry) {
  ASSERT_NO_FATAL_FAILURE(setOneEntryPlayList(2, 0, 60.0f, 16));
  seq->setStepValue(0, 0, 70, 100);
  setBool(Seq::kPlaylistMode, true);
  setBool(Seq::kPlay, true);
  const std::vector<MIDIEvent> first = cycle();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].status, 0x92);
  EXPECT_EQ(seq->getTransportRecord().tempo, 60.0);
  EXPECT_EQ(seq->getTransportRecord().timeSigNumerator, 2);
  EXPECT_EQ(seq->currentEntry(), 0u);
}

TEST_F(StepSequencerPlaybackTest, LoadedValuesOutsideTheGridPlayNothing) {
  seq->setStepValue(0, 0, 60, 100);
  seq->setChannelSequence(0, 1000);  // as a damaged file leaves it
  seq->setChannelSequence(1, -3);
  for (int32_t c = 2; c < 16; ++c) seq->setChannelSequence(c, 64);
  PlayListEntry e = seq->newEntry();
  e.sequences[0] = 99;
  e.steps = 500;
  e.tempo = 0.0f;
  seq->setPlayListEntry(0, e);
  setBool(Seq::kPlay, true);
  EXPECT_TRUE(run(100).empty());
  setBool(Seq::kPlay, false);
  cycle();
  setBool(Seq::kPlaylistMode, true);
  setBool(Seq::kPlay, true);
  EXPECT_TRUE(run(100).empty());
  EXPECT_EQ(seq->getTransportRecord().playing, 1);  // the tempo was held inside its range
}

}  // namespace
}  // namespace korvane::testing
