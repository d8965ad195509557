// The MIDI file player on SMFs made by mido: sample offsets of the span, tempo changes inside a
// span, loop wraps (cut at the loop end), the end of the file, Home, seeks, "position_set", the
// separate-track outputs, refused files, and the transport its followers see.

#include "modules/midi/midi_file_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/modules/midi/midi_file_test_support.h"
#include "tests/support/test_env.h"

namespace korvane {
namespace {

using testing::MIDIFileBoard;
using testing::withoutAllNotesOff;

// 44100 Hz, 512 samples, 120 bpm: the span of one block.
constexpr double kPlayerTestSpan = 0.023219954648526078;

class MIDIFilePlayerTest : public testing::MIDIFileModuleTest {
 protected:
  MIDIFilePlayer& player(int32_t outputs = 1) { return board.add<MIDIFilePlayer>(outputs); }
  void choose(MIDIFilePlayer& p, const std::string& file) {
    chooseFile(p, MIDIFilePlayer::kFile, file);
    ASSERT_NE(p.file(), nullptr) << file;
  }
  static void play(MIDIFilePlayer& p, bool on) { testing::setBool(p, MIDIFilePlayer::kPlay, on); }
  static void osc(MIDIFilePlayer& p, const char* command, OSCCommandArgument a) {
    p.executeOSCCommand(std::string("/zimble/player/") + command, {a});
  }
  static OSCCommandArgument oscFloat(float v) {
    OSCCommandArgument a;
    a.kind = OSCCommandArgument::kFloat;
    a.floatValue = v;
    return a;
  }
  static OSCCommandArgument oscText(const std::string& v) {
    OSCCommandArgument a;
    a.kind = OSCCommandArgument::kString;
    a.stringValue = v;
    return a;
  }
};

TEST_F(MIDIFilePlayerTest, SpanOffsetsAndTempoChangesInsideTheSpan) {
  MIDIFilePlayer& p = player();
  choose(p, "offsets.mid");
  play(p, true);
  std::vector<MIDIEvent> got = withoutAllNotesOff(board.cycleOne(p));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].status, 0x90);
  EXPECT_EQ(got[0].data1, 60);
  EXPECT_EQ(got[0].offset, 220);  // 0.01 quarter notes in
  EXPECT_NEAR(p.position(), kPlayerTestSpan, 1e-12);
  EXPECT_EQ(p.getInfoText(), "trks:1 bpm:120.00 4/4 ppq:0.023220/4.000000");

  // A tempo of 240 from 0.01 rules the block from there on: the note at 0.01 comes after 220.5
  // samples at 120 bpm, the rest of the block runs at twice the pace. The record tells the
  // tempo where the block starts; the player's tempo is the one where the next block starts.
  MIDIFilePlayer& q = player();
  choose(q, "tempo.mid");
  play(q, true);
  got = withoutAllNotesOff(board.cycleOne(q));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data1, 62);
  EXPECT_EQ(got[0].offset, 220);
  EXPECT_DOUBLE_EQ(q.tempo(), 240.0);
  EXPECT_NEAR(q.position(), 0.01 + (512 - 220.5) / 44100.0 * 4, 1e-12);
  EXPECT_DOUBLE_EQ(q.getTransportRecord().tempo, 120.0);
  board.cycleOne(q);
  EXPECT_DOUBLE_EQ(q.getTransportRecord().tempo, 240.0);

  // "Speed" scales the span and the published tempo.
  testing::setReal(p, MIDIFilePlayer::kSpeed, 2.0);
  const double before = p.position();
  board.cycleOne(p);
  EXPECT_NEAR(p.position() - before, 2 * kPlayerTestSpan, 1e-12);
  EXPECT_DOUBLE_EQ(p.getTransportRecord().tempo, 240.0);
}

TEST_F(MIDIFilePlayerTest, FreeRunningLoopWrapsInsideTheBlock) {
  MIDIFilePlayer& p = player();
  choose(p, "loop4.mid");
  testing::setBool(p, MIDIFilePlayer::kLoopMode, true);
  osc(p, MIDIFilePlayer::kPositionCommand, oscFloat(3.99f));
  play(p, true);
  const std::vector<MIDIEvent> block = board.cycleOne(p);
  testing::expectEventRule(block, 512);
  const std::vector<MIDIEvent> got = withoutAllNotesOff(block);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data1, 64);
  // The wrap lands at 220 and the note at 0.005 of the file's start 110 later.
  EXPECT_EQ(got[0].offset, 330);
  EXPECT_NEAR(p.position(), double(3.99f) + kPlayerTestSpan - 4.0, 1e-9);
  EXPECT_EQ(p.getTransportRecord().samplePos, 0.0);
}

// A seek far outside the file: without a loop the player ends, with one it starts the loop
// again at once; every block keeps the event rule.
TEST_F(MIDIFilePlayerTest, AJumpFarOutsideTheFileEndsOrStartsTheLoopAgain) {
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop);
    MIDIFilePlayer& p = player();
    choose(p, "tempo.mid");
    testing::setBool(p, MIDIFilePlayer::kLoopMode, loop);
    play(p, true);
    board.cycleOne(p);
    for (const double fraction : {1e30, -1e30, 3.5, -0.25}) {
      p.seek(fraction);
      if (!loop) play(p, true);
      for (int i = 0; i < 3; ++i) testing::expectEventRule(board.cycleOne(p), 512);
      if (loop) {
        EXPECT_GE(p.position(), 0.0) << fraction;
        EXPECT_LT(p.position(), 4.0) << fraction;
      } else {
        EXPECT_FALSE(p.isPlaying()) << fraction;
      }
    }
  }
}

TEST_F(MIDIFilePlayerTest, EndOfFilePlaysToTheBarEndThenStopsAndClosesTheNotes) {
  for (const bool resetAtEnd : {false, true}) {
    SCOPED_TRACE(resetAtEnd);
    MIDIFilePlayer& p = player();
    choose(p, "ends_in_bar.mid");
    testing::setBool(p, MIDIFilePlayer::kResetAtEnd, resetAtEnd);
    play(p, true);
    std::vector<MIDIEvent> last;
    int blocks = 0;
    double lastStart = 0;
    while (p.isPlaying() && blocks < 1000) {
      lastStart = p.position();
      last = board.cycleOne(p);
      ++blocks;
    }
    ASSERT_FALSE(p.isPlaying());
    // The file ends at 5 inside the 3/4 bar 3..6: the stop comes in the first block past 6.
    EXPECT_GE(lastStart, 6.0);
    EXPECT_LT(lastStart, 6.0 + kPlayerTestSpan);
    ASSERT_TRUE(testing::isAllNotesOffBlock(last));
    ASSERT_EQ(last.size(), 33u);
    EXPECT_EQ(last[32].status, 0x90);
    EXPECT_EQ(last[32].data1, 67);  // the held note
    EXPECT_EQ(last[32].data2, 0);
    bool play = true;
    p.getParameter(MIDIFilePlayer::kPlay)->getValue(play);
    EXPECT_FALSE(play);
    EXPECT_EQ(p.getTransportRecord().playing, 0);
    EXPECT_EQ(p.position(), resetAtEnd ? 0.0 : 5.0);
    // Nothing more goes out while stopped.
    EXPECT_TRUE(board.cycleOne(p).empty());
  }
}

TEST_F(MIDIFilePlayerTest, HomeSeekAndPositionSetMoveAndCloseTheHeldNotes) {
  MIDIFilePlayer& p = player();
  choose(p, "loop4.mid");
  osc(p, MIDIFilePlayer::kPositionCommand, oscFloat(0.99f));
  play(p, true);
  for (int i = 0; i < 3; ++i) board.cycleOne(p);  // note 71 sounds from 1.0
  p.seek(0.5);
  EXPECT_DOUBLE_EQ(p.position(), 2.0);
  EXPECT_DOUBLE_EQ(p.getPositionFraction(), 0.5);
  std::vector<MIDIEvent> got = board.cycleOne(p);
  ASSERT_TRUE(testing::isAllNotesOffBlock(got));
  ASSERT_EQ(got.size(), 34u);
  EXPECT_EQ(got[32].status, 0x90);  // note 71 closed at 0
  EXPECT_EQ(got[32].data1, 71);
  EXPECT_EQ(got[32].data2, 0);
  EXPECT_EQ(got[33].status, 0xB0);  // the controller at 2.005 of the new place
  EXPECT_EQ(got[33].offset, 110);

  // Home while stopped moves to 0, resets itself and closes the notes at the next start.
  play(p, false);
  board.cycleOne(p);
  testing::setBool(p, MIDIFilePlayer::kHome, true);
  bool home = true;
  p.getParameter(MIDIFilePlayer::kHome)->getValue(home);
  EXPECT_FALSE(home);
  EXPECT_EQ(p.position(), 0.0);
  play(p, true);
  got = board.cycleOne(p);
  ASSERT_TRUE(testing::isAllNotesOffBlock(got));
  EXPECT_EQ(withoutAllNotesOff(got).back().data1, 64);

  // "position_set": bar.beat.tick texts in 4/4, floats inside the file; the rest is refused
  // with an error line and leaves the position.
  testenv::CapturedLog log;
  osc(p, MIDIFilePlayer::kPositionCommand, oscText("2.1.0"));
  EXPECT_DOUBLE_EQ(p.position(), 4.0);
  osc(p, MIDIFilePlayer::kPositionCommand, oscFloat(1.5f));
  EXPECT_DOUBLE_EQ(p.position(), 1.5);
  for (const OSCCommandArgument& bad : {oscFloat(4.0f), oscFloat(-1.0f), oscFloat(NAN),
                                        oscText("junk"), oscText("1.5.000"), oscText("")}) {
    osc(p, MIDIFilePlayer::kPositionCommand, bad);
  }
  OSCCommandArgument integer;
  integer.kind = OSCCommandArgument::kInt;
  integer.intValue = 2;
  osc(p, MIDIFilePlayer::kPositionCommand, integer);
  osc(p, MIDIFilePlayer::kSeekCommand, oscText("0.5"));
  p.executeOSCCommand("/zimble/player/position_set", {});
  EXPECT_DOUBLE_EQ(p.position(), 1.5);
  EXPECT_NE(log.text().find("position_set cannot read \"junk\""), std::string::npos);
  EXPECT_NE(log.text().find("position_set 4.000000 lies outside the file"), std::string::npos);
  EXPECT_NE(log.text().find("midifile_seek needs a float argument"), std::string::npos);
  // "midifile_seek" with a fraction.
  osc(p, MIDIFilePlayer::kSeekCommand, oscFloat(0.25f));
  EXPECT_DOUBLE_EQ(p.position(), 1.0);
  std::vector<std::string> commands;
  p.listOSCCommands(commands);
  EXPECT_EQ(commands.back(), "position_set");
  std::string help;
  EXPECT_TRUE(p.getOSCCommandHelp("midifile_seek", help));
  EXPECT_EQ(help, "Seek to a specific normalized position in the MIDI file:\n[float]");
}

TEST_F(MIDIFilePlayerTest, SeparateTracksGoToTheirOutputsAndTooManyTracksAreRefused) {
  MIDIFilePlayer& p = player(32);
  ASSERT_EQ(p.getPorts(kSideOutput).size(), 32u);
  EXPECT_EQ(p.getTypeId(), "com.korvane.MIDIFilePlayer_32");
  choose(p, "three_tracks.mid");
  play(p, true);
  const auto outputs = board.cycleAll(p);
  EXPECT_TRUE(withoutAllNotesOff(outputs[0]).empty());  // the conductor track
  for (int c = 0; c < 3; ++c) {
    const std::vector<MIDIEvent> got = withoutAllNotesOff(outputs[size_t(c + 1)]);
    ASSERT_EQ(got.size(), 1u) << c;
    EXPECT_EQ(got[0].status, 0x90 | c);
    EXPECT_EQ(got[0].offset, 0);
  }
  EXPECT_EQ(p.getTransportRecord().timeSigNumerator, 3);

  // Loaded by name (a board's saved file) with more tracks than outputs: refused with the popup.
  const std::string many = files.load("many_tracks.mid");
  board.context.events.clear();
  EXPECT_FALSE(p.setMIDIFile(many));
  EXPECT_EQ(p.file(), nullptr);
  EXPECT_EQ(p.getInfoText(), "no info yet");
  ASSERT_EQ(board.context.events.size(), 1u);
  EXPECT_EQ(board.context.events[0], 5);
  // The merged player takes it: all 33 notes on its one output.
  MIDIFilePlayer& merged = player(1);
  EXPECT_TRUE(merged.setMIDIFile(many));
  play(merged, true);
  EXPECT_EQ(withoutAllNotesOff(board.cycleOne(merged)).size(), 33u);
}

TEST_F(MIDIFilePlayerTest, BadFilesLeaveThePlayerWithoutAFileAndSilent) {
  media_test::writeBytes(files.dir().file("short.mid"), {'M', 'T', 'h', 'd', 0, 0});
  media_test::writeBytes(files.dir().file("empty.mid"), {});
  MIDIFilePlayer& p = player();
  EXPECT_EQ(p.getInfoText(), "no info yet");  // the default "        None" loads nothing
  EXPECT_FALSE(p.setMIDIFile(files.path("missing.mid")));
  EXPECT_EQ(p.file(), nullptr);
  // A cut header, an empty file, one track without events, no tracks: refused by the reader or
  // read as an empty bar; either way nothing but silence goes out, at 120 bpm.
  for (const char* name :
       {"short.mid", "empty.mid", "one_track_empty.mid", "no_tracks.mid", "missing.mid"}) {
    SCOPED_TRACE(name);
    const bool loaded = p.setMIDIFile(files.path(name));
    EXPECT_EQ(loaded, p.file() != nullptr);
    play(p, true);
    for (int i = 0; i < 200; ++i) {
      const std::vector<MIDIEvent> got = board.cycleOne(p);
      testing::expectEventRule(got, 512);
      EXPECT_TRUE(withoutAllNotesOff(got).empty());
    }
    if (loaded) {
      EXPECT_DOUBLE_EQ(p.tempo(), 120.0);
    }
    play(p, false);
    board.cycleOne(p);
  }
}

// Bytes that hold no MIDI file are refused with the reason in the log: the player is left
// without a file and its panel is told so.
TEST_F(MIDIFilePlayerTest, WhatIsNoMIDIFileIsRefusedWithTheReason) {
  const std::string text = "not MIDI at all\n";
  media_test::writeBytes(files.dir().file("text.mid"),
                         std::vector<uint8_t>(text.begin(), text.end()));
  MIDIFilePlayer& p = player();
  testenv::CapturedLog log;
  EXPECT_FALSE(p.setMIDIFile(files.path("text.mid")));
  EXPECT_EQ(p.file(), nullptr);
  EXPECT_NE(
      log.text().find("MIDI file cannot be read: not a Standard MIDI File (no MThd header): " +
                      files.path("text.mid")),
      std::string::npos)
      << log.text();
}

// A module that follows the player and keeps what it was handed.
class PlayerFollower : public Zimble {
 public:
  void process() override {}
};

TEST_F(MIDIFilePlayerTest, FollowersSeeTheFileTransportOrTheFollowedOne) {
  MIDIFilePlayer& p = player();
  choose(p, "three_tracks.mid");
  PlayerFollower& follower = board.add<PlayerFollower>();
  follower.setSyncSource(&p);
  p.addListener(&follower);
  play(p, true);
  board.cycleOne(p);
  const TransportInfo* seen = follower.getTransport();
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->playing, 1);
  EXPECT_EQ(seen->ppqPos, 0.0);
  EXPECT_EQ(seen->tempo, 120.0);
  EXPECT_EQ(seen->timeSigNumerator, 3);
  EXPECT_EQ(seen->transportChanged, 1);
  board.cycleOne(p);
  EXPECT_NEAR(follower.getTransport()->ppqPos, kPlayerTestSpan, 1e-12);
  EXPECT_EQ(follower.getTransport()->samplePos, 512.0);
  EXPECT_EQ(follower.getTransport()->transportChanged, 0);

  // Following a source: its record reaches the follower, its position and tempo drive the span.
  SyncSource upstream;
  TransportInfo record{};
  record.tempo = 60.0;
  record.ppqPos = 2.0;
  record.playing = 1;
  p.setSyncSource(&upstream);
  auto syncedCycle = [&] {
    p.syncUpdate(&record);
    return board.cycleOne(p);
  };
  syncedCycle();
  EXPECT_EQ(follower.getTransport(), &record);
  EXPECT_FALSE(p.getParameter(MIDIFilePlayer::kLoopMode)->isEnabled());
  record.ppqPos = 2.0 - 0.005;  // the tempo change sits at 2
  syncedCycle();
  EXPECT_EQ(p.position(), 2.0 - 0.005);
  // "Follow" off, the source stopped at one place: the span sounds once, then nothing.
  record.playing = 0;
  record.ppqPos = 0.0;
  EXPECT_EQ(withoutAllNotesOff(syncedCycle()).size(), 3u);
  EXPECT_TRUE(syncedCycle().empty());
  EXPECT_TRUE(syncedCycle().empty());
  // "Follow" on: the stopped source stops the player (notes closed), its start starts it.
  testing::setBool(p, MIDIFilePlayer::kFollowTransport, true);
  std::vector<MIDIEvent> got = syncedCycle();
  EXPECT_FALSE(p.isPlaying());
  EXPECT_TRUE(testing::isAllNotesOffBlock(got));
  bool playParam = true;
  p.getParameter(MIDIFilePlayer::kPlay)->getValue(playParam);
  EXPECT_FALSE(playParam);
  record.playing = 1;
  record.ppqPos = 0.0;
  got = syncedCycle();
  EXPECT_TRUE(p.isPlaying());
  EXPECT_EQ(withoutAllNotesOff(got).size(), 3u);
  // A seek while synced does nothing.
  p.seek(0.5);
  EXPECT_EQ(p.position(), 0.0);
}

TEST_F(MIDIFilePlayerTest, FollowedLoopCutsTheSpanAtItsEndAndClosesHeldNotes) {
  MIDIFilePlayer& p = player();
  choose(p, "loop4.mid");
  SyncSource upstream;
  TransportInfo record{};
  record.tempo = 120.0;
  record.playing = 1;
  record.looping = 1;
  record.loopStartPpq = 0.0;
  record.loopEndPpq = 2.0;
  p.setSyncSource(&upstream);
  play(p, true);
  record.ppqPos = 1.0;  // note 71 starts
  p.syncUpdate(&record);
  board.cycleOne(p);
  record.ppqPos = 1.99;
  p.syncUpdate(&record);
  const std::vector<MIDIEvent> got = board.cycleOne(p);
  testing::expectEventRule(got, 512);
  // No controller of 2.005 (past the loop end); note 71 closed at the wrap, note 64 after it.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].status, 0x90);
  EXPECT_EQ(got[0].data1, 71);
  EXPECT_EQ(got[0].data2, 0);
  EXPECT_EQ(got[0].offset, 220);
  EXPECT_EQ(got[1].data1, 64);
  EXPECT_EQ(got[1].offset, 330);
}

TEST_F(MIDIFilePlayerTest, FileChoicesFollowThePoolAndAChosenFileStartsAtZero) {
  MIDIFilePlayer& p = player();
  const std::string name = files.load("len16.mid");
  std::vector<std::string> choices = p.getParameter(MIDIFilePlayer::kFile)->getChoices();
  EXPECT_EQ(choices.front(), "        None");
  EXPECT_NE(std::find(choices.begin(), choices.end(), name), choices.end());
  choose(p, "len16.mid");
  EXPECT_EQ(MediaPool::instance()->useCount(files.path("len16.mid")), 1);
  osc(p, MIDIFilePlayer::kPositionCommand, oscFloat(10.0f));
  choose(p, "len8.mid");
  EXPECT_EQ(p.position(), 0.0);
  EXPECT_EQ(MediaPool::instance()->useCount(files.path("len16.mid")), 0);
  EXPECT_EQ(MediaPool::instance()->useCount(files.path("len8.mid")), 1);
  // Choosing "None" releases the file.
  Parameter* choice = p.getParameter(MIDIFilePlayer::kFile);
  p.setParameterInt(choice, 0);
  p.parameterChanged(MIDIFilePlayer::kFile, choice);
  EXPECT_EQ(p.file(), nullptr);
  EXPECT_EQ(MediaPool::instance()->useCount(files.path("len8.mid")), 0);
  files.unloadAll();
  choices = p.getParameter(MIDIFilePlayer::kFile)->getChoices();
  EXPECT_EQ(std::find(choices.begin(), choices.end(), name), choices.end());
}

}  // namespace
}  // namespace korvane
