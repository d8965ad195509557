// The step sequencer's play list and grid edited on the GUI thread while the cycle thread
// plays: resized lists are taken up between cycles and never freed under playback.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

}  // namespace
}  // namespace korvane::testing
