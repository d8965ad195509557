// The step sequencer's play list and grid edited on the GUI thread while the cycle thread
// plays: resized lists are taken up between cycles and never freed under playback. And playback
// while another thread holds the parameter lock: it still sets Play and enables its controls as
// a followed source comes, starts, stops and goes, and reads Playlist Mode, BPM and Steps.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/model/support/parameter_lock_busy.h"
#include "tests/modules/midigen/step_sequencer_test_support.h"

namespace korvane::testing {
namespace {

using Seq = MIDIStepSequencer;

class StepSequencerThreadsTest : public StepSequencerFixture {};

TEST_F(StepSequencerThreadsTest, PlayListResizedAndEditedWhilePlaying) {
  for (int32_t s = 0; s < 8; ++s) seq->setStepValue(s, 0, 40 + s, 100);
  ASSERT_TRUE(seq->setDefaultNumSteps(1));  // a new entry, and so a new list read, every few blocks
  for (uint32_t i = 0; i < 16; ++i) {
    PlayListEntry e = seq->newEntry();
    e.sequences[0] = int32_t(i % 8);
    seq->setPlayListEntry(i, e);
  }
  setBool(Seq::kPlaylistMode, true);
  setBool(Seq::kPlay, true);

  std::atomic<bool> done{false};
  std::atomic<uint32_t> largest{16};
  std::thread gui([&] {
    for (uint32_t round = 0; round < 3000; ++round) {
      const uint32_t size = 1 + (round * 7) % 40;
      if (size > largest.load()) largest.store(size);
      seq->resizePlayList(size);
      seq->setPlayListEnd(size);
      seq->setPlayListStart(1 + round % size);
      PlayListEntry e = seq->newEntry();
      e.sequences[0] = int32_t(round % 8);
      e.steps = 1 + int32_t(round % 4);
      seq->setPlayListEntry(round % size, e);
      seq->setStepValue(int32_t(round % 8), int32_t(round % 4), 40 + int32_t(round % 8),
                        uint8_t(round % 3 == 0 ? 0 : 90));
      seq->setDefaultBPM(float(100 + round % 50));
    }
    done.store(true);
  });
  size_t blocks = 0, notes = 0;
  while (!done.load() || blocks < 200) {
    for (const MIDIEvent& e : cycle()) notes += isNoteOn(e) ? 1 : 0;
    EXPECT_LT(seq->currentEntry(), largest.load());
    ++blocks;
  }
  gui.join();
  EXPECT_GT(notes, 0u);
  cycle();                         // takes up the last list
  seq->releaseRetiredPlayLists();  // and the GUI thread frees the one it replaced
}

// Each step's blocks run while another thread (an edit on the GUI thread) holds the parameter
// lock; what playback set waits in the hand-off for the GUI's idle. The steps run in order.
TEST_F(StepSequencerThreadsTest, PlaybackSetsPlayAndItsControlsWhileTheParameterLockIsBusy) {
  FollowedSource source;
  Parameter* play = seq->getParameter(Seq::kPlay);
  Parameter* bpm = seq->getParameter(Seq::kBPM);
  Parameter* steps = seq->getParameter(Seq::kSteps);
  struct Step {
    const char* what;
    bool followed, sourcePlaying;
    bool play, controlsEnabled;  // after the blocks and the GUI's idle
  };
  const Step table[] = {
      {"a playing source is followed", true, true, true, false},
      {"the source stops", true, false, false, false},
      {"the source starts again", true, true, true, false},
      {"free running again", false, false, false, true},
  };
  for (const Step& step : table) {
    SCOPED_TRACE(step.what);
    if (step.followed && followed == nullptr) follow(source);
    if (!step.followed && followed != nullptr) {
      followed = nullptr;
      seq->setSyncSource(nullptr);
    }
    source.getTransportRecord().playing = step.sourcePlaying ? 1 : 0;
    onProcessingThreadWhileParameterLockBusy([&] {
      for (int block = 0; block < 3; ++block) cycle();
    });
    drainParameterChanges();  // the GUI's idle
    EXPECT_EQ(paramBool(Seq::kPlay), step.play);
    EXPECT_EQ(seq->playState(), step.play);
    for (const Parameter* p : {play, bpm, steps})
      EXPECT_EQ(p->isEnabled(), step.controlsEnabled) << p->getName();
  }
}

// A pattern started while another thread holds the parameter lock takes its tempo, length and
// pattern from Playlist Mode, BPM and Steps as set, not from their defaults; the tempo is the
// one its followers see.
TEST_F(StepSequencerThreadsTest, PlaybackReadsItsSettingsWhileTheParameterLockIsBusy) {
  seq->setStepValue(0, 0, 60, 100);  // the channel table: sequence 0 on channel 1
  for (int32_t c = 1; c < 16; ++c) seq->setChannelSequence(c, Seq::kNoSequence);
  seq->setStepValue(1, 0, 70, 100);  // the play list: sequence 1 on channel 1, 90 bpm, 16 steps
  ASSERT_NO_FATAL_FAILURE(setOneEntryPlayList(0, 1, 90.0f, 16));
  struct Case {
    const char* what;
    int32_t id;
    double value, before;
    double tempo;
    int32_t numerator, denominator;
    int note;
  };
  const Case cases[] = {
      {"BPM 60", Seq::kBPM, 60.0, 120.0, 60.0, 4, 4, 60},
      {"8 steps", Seq::kSteps, 8.0, 32.0, 120.0, 1, 4, 60},
      {"Playlist Mode", Seq::kPlaylistMode, 1.0, 0.0, 90.0, 2, 4, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set(c.id, c.value);
    setBool(Seq::kPlay, true);
    std::vector<MIDIEvent> first;
    onProcessingThreadWhileParameterLockBusy([&] { first = cycle(); });
    const TransportInfo& t = seq->getTransportRecord();
    EXPECT_EQ(t.tempo, c.tempo);
    EXPECT_EQ(t.timeSigNumerator, c.numerator);
    EXPECT_EQ(t.timeSigDenominator, c.denominator);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(isNoteOn(first[0]));
    EXPECT_EQ(first[0].data1, c.note);
    drainParameterChanges();
    setBool(Seq::kPlay, false);
    cycle();
    set(c.id, c.before);
  }
}

}  // namespace
}  // namespace korvane::testing
