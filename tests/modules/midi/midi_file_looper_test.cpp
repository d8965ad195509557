// The MIDI file looper on SMFs made by mido: wraps inside the block (also several per block),
// a chosen file waiting for the next rendered block or the idle tick, "Keep current PPQ
// position", files without length, and the followed transport's tempo and stops.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/midi/midi_file_player.h"
#include "tests/modules/midi/midi_file_test_support.h"

namespace korvane {
namespace {

using testing::MIDIFileBoard;
using testing::withoutAllNotesOff;

constexpr double kLooperTestSpan = 0.023219954648526078;  // 44100 Hz, 512, 120 bpm

class MIDIFileLooperTest : public testing::MIDIFileModuleTest {
 protected:
  MIDIFileLooper& looper() { return board.add<MIDIFileLooper>(1); }
  void choose(MIDIFileLooper& l, const std::string& file) {
    chooseFile(l, MIDIFileLooper::kFile, file);
  }
};

TEST_F(MIDIFileLooperTest, WrapsInsideTheBlockAtTheFileEnd) {
  MIDIFileLooper& l = looper();
  choose(l, "loop4.mid");
  EXPECT_TRUE(l.filePending());
  EXPECT_EQ(l.file(), nullptr);
  board.cycleOne(l);  // applies the file and plays from 0
  EXPECT_FALSE(l.filePending());
  ASSERT_NE(l.file(), nullptr);
  // Run up to the block that holds the file's end: the note at 0.005 of the second pass sounds
  // at its sample, 4.005 quarter notes of 22050 samples after the start.
  std::vector<MIDIEvent> got;
  int64_t blocks = 1;
  while (l.position() + kLooperTestSpan <= 4.0 && blocks < 1000) {
    board.cycleOne(l);
    ++blocks;
  }
  const double at = l.position();
  got = board.cycleOne(l);
  testing::expectEventRule(got, 512);
  ASSERT_FALSE(got.empty());
  const MIDIEvent& note = got.back();
  EXPECT_EQ(note.data1, 64);
  EXPECT_EQ(blocks * 512 + note.offset, int64_t(4.005 * 22050));
  EXPECT_NEAR(l.position(), at + kLooperTestSpan - 4.0, 1e-9);
  EXPECT_EQ(l.getTransportRecord().playing, 1);
}

TEST_F(MIDIFileLooperTest, SpansLongerThanTheFileWrapSeveralTimesInsideTheBlock) {
  // 8192-sample blocks at 22050 Hz and speed 32 cover 23.8 quarter notes of an 8-note file.
  MIDIFileBoard big(22050, 8192);
  MIDIFileLooper& l = big.add<MIDIFileLooper>(1);
  testing::setReal(l, MIDIFileLooper::kSpeed, 32.0);
  choose(l, "len8.mid");
  for (int b = 0; b < 6; ++b) {
    const std::vector<MIDIEvent> got = big.cycleOne(l);
    testing::expectEventRule(got, 8192);
    // Each pass of the file sends 8 note-ons; about 2.97 passes per block.
    int ons = 0;
    for (const MIDIEvent& e : got) ons += (e.status == 0x90 && e.data2 > 0) ? 1 : 0;
    EXPECT_GE(ons, 23) << b;
    EXPECT_LE(ons, 25) << b;
    EXPECT_GE(l.position(), 0.0);
    EXPECT_LT(l.position(), 8.0);
  }
  big.modules.clear();
}

TEST_F(MIDIFileLooperTest, KeepPositionOnFileChangesAndNoteOffsOfTheOldFile) {
  MIDIFileLooper& l = looper();
  testing::setBool(l, MIDIFileLooper::kKeepPosition, true);
  choose(l, "len16.mid");
  board.cycleOne(l);
  while (l.position() < 10.0) board.cycleOne(l);
  const double at = l.position();
  // To a file of 8: restart at 0, with note-offs of what the old file held first.
  choose(l, "len8.mid");
  std::vector<MIDIEvent> got = board.cycleOne(l);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].status, 0x90);
  EXPECT_EQ(got[0].data2, 0);
  EXPECT_EQ(got[0].offset, 0);
  EXPECT_NEAR(l.position(), kLooperTestSpan, 1e-9);
  // Back to 16 from 5: keeps 5.
  while (l.position() < 5.0) board.cycleOne(l);
  const double at5 = l.position();
  choose(l, "len16.mid");
  board.cycleOne(l);
  EXPECT_NEAR(l.position(), at5 + kLooperTestSpan, 1e-9);
  EXPECT_GT(at, 10.0);
  // Choosing several files in a row counts only the last.
  choose(l, "len8.mid");
  choose(l, "loop4.mid");
  EXPECT_EQ(MediaPool::instance()->useCount(files.path("len8.mid")), 0);
  board.cycleOne(l);
  EXPECT_EQ(MediaPool::instance()->useCount(files.path("len16.mid")), 0);
  EXPECT_EQ(MediaPool::instance()->useCount(files.path("loop4.mid")), 1);
}

TEST_F(MIDIFileLooperTest, TheIdleTickAppliesAChoiceOnlyWhileTheModuleIsNotRendered) {
  MIDIFileLooper& l = looper();
  choose(l, "len8.mid");
  board.context.tickIdle();
  EXPECT_TRUE(l.filePending());  // enabled: the next render applies it
  l.setEnabled(false);
  board.context.tickIdle();
  EXPECT_FALSE(l.filePending());
  ASSERT_NE(l.file(), nullptr);
  l.setEnabled(true);
  EXPECT_EQ(withoutAllNotesOff(board.cycleOne(l)).front().data1, 50);
}

TEST_F(MIDIFileLooperTest, FollowsTheTransportTempoAndRestartsAfterAStop) {
  MIDIFileLooper& l = looper();
  choose(l, "len16.mid");
  SyncSource upstream;
  TransportInfo record{};
  record.tempo = 90.0;
  record.playing = 1;
  record.ppqPos = 7.0;  // not used: the looper keeps its own position
  l.setSyncSource(&upstream);
  testing::setReal(l, MIDIFileLooper::kSpeed, 4.0);  // ignored while synced
  auto cycle = [&] {
    l.syncUpdate(&record);
    return board.cycleOne(l);
  };
  cycle();
  cycle();
  EXPECT_NEAR(l.position(), 2 * kLooperTestSpan * 0.75, 1e-9);
  EXPECT_DOUBLE_EQ(l.tempo(), 90.0);
  record.playing = 0;
  std::vector<MIDIEvent> got = cycle();
  EXPECT_TRUE(testing::isAllNotesOffBlock(got));
  ASSERT_EQ(got.size(), 33u);  // the note at 0 still held
  EXPECT_EQ(l.position(), 0.0);
  EXPECT_TRUE(cycle().empty());
  record.playing = 1;
  got = cycle();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data1, 50);
  // After the sync ends the file's tempo and the old speed rule again.
  l.setSyncSource(nullptr);
  const double before = l.position();
  board.cycleOne(l);
  EXPECT_NEAR(l.position() - before, kLooperTestSpan, 1e-9);
}

TEST_F(MIDIFileLooperTest, NoFileOrAFileOfNoLengthStaysSilent) {
  MIDIFileLooper& l = looper();
  choose(l, "");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(board.cycleOne(l).empty());
  EXPECT_EQ(l.file(), nullptr);
  choose(l, "no_tracks.mid");  // read as one empty bar, or refused by the reader
  for (int i = 0; i < 400; ++i) testing::expectEventRule(board.cycleOne(l), 512);
}

}  // namespace
}  // namespace korvane
