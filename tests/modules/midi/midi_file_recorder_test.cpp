// The MIDI file recorder: the time line without a sync source (120 bpm in 4/4 from the next
// cycle) and bar-synced starts with one (on a bar line, and inside a block), numbered takes in a
// folder with a dot in its name, an end that cannot reach the disk, Bypass pausing the take, a
// start on a processing thread carried out by the tick, and every file read back by
// python3-mido and midicsv.

#include "modules/midi/midi_file_recorder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/processing_thread.h"
#include "tests/modules/midi/midi_capture_test_support.h"
#include "tests/modules/midi/midi_file_recorder_support.h"
#include "tests/support/test_env.h"

namespace korvane {
namespace {

using testing::CaptureFolder;
using testing::RecorderRig;
using testing::timeRigNote;
using Rec = MIDIFileRecorder;

TEST(MIDIFileRecorderTest, RecordingStaysDisabledUntilAFileIsChosen) {
  RecorderRig r(512, 44100);
  EXPECT_FALSE(r.recorder.getParameter(Rec::kRecording)->isEnabled());
  EXPECT_FALSE(r.recorder.getParameter(Rec::kFile)->isSaveable());
  r.setFile("/tmp/x.mid");
  EXPECT_TRUE(r.recorder.getParameter(Rec::kRecording)->isEnabled());
  r.set(Rec::kSaveFilename, 1);
  EXPECT_TRUE(r.recorder.getParameter(Rec::kFile)->isSaveable());
  EXPECT_EQ(recordingStateOf(&r.recorder), 0);
}

// 22050 samples into a recording at 44100 Hz (block 43 of 512, offset 34) is one quarter note:
// tick 960. The end is deferred: the tick keeps capturing until the posted command runs, and a
// note still held then is closed at the last event's time.
TEST(MIDIFileRecorderTest, WithoutASourceTheTakeRunsAt120BeatsFromTheNextCycle) {
  CaptureFolder folder;
  RecorderRig r(512, 44100);
  r.setFile(folder.file("take.mid"));
  r.rig.events[0][43] = {timeRigNote(0x90, 60, 100, 34)};
  r.rig.events[0][50] = {timeRigNote(0x80, 60, 0, 0), timeRigNote(0x93, 67, 80, 0)};
  r.set(Rec::kRecording, 1);
  EXPECT_TRUE(r.recorder.isRecording());
  EXPECT_EQ(recordingStateOf(&r.recorder), 1);
  EXPECT_FALSE(r.rig.context.ofKind(0).empty());
  r.recorder.onNonGuiIdle();
  EXPECT_EQ(r.text(Rec::kElapsed), "1.01.000");
  r.cycle(55);
  r.set(Rec::kRecording, 0);
  EXPECT_TRUE(r.recorder.isRecording());  // until the GUI thread runs the end
  r.rig.events[0][56] = {timeRigNote(0xB0, 1, 5, 0)};
  r.cycle(2);
  EXPECT_EQ(r.recorder.capturedEvents(), 4u);
  EXPECT_EQ(r.runPostedCommands(), 1);
  EXPECT_FALSE(r.recorder.isRecording());
  ASSERT_TRUE(r.recorder.lastWriteSucceeded());
  EXPECT_EQ(r.recorder.lastWrittenFile(), folder.file("take.mid"));
  REQUIRE_MIDO_AND_MIDICSV();
  const std::string mido = testing::midoReading(folder.file("take.mid"));
  EXPECT_TRUE(testing::captureHas(mido, "type 1 tpb 960 tracks 1")) << mido;
  EXPECT_TRUE(testing::captureHas(mido, "0 MetaMessage('set_tempo', tempo=500000")) << mido;
  EXPECT_TRUE(
      testing::captureHas(mido, "0 MetaMessage('time_signature', numerator=4, denominator=4"))
      << mido;
  EXPECT_TRUE(testing::captureHas(mido, "960 note_on channel=0 note=60 velocity=100")) << mido;
  const int last = int(std::trunc(56 * 512 * 2.0 / 44100 * 960 + 0.5));
  EXPECT_TRUE(testing::captureHas(mido, std::to_string(last) + " control_change channel=0"))
      << mido;
  EXPECT_TRUE(
      testing::captureHas(mido, std::to_string(last) + " note_on channel=3 note=67 velocity=0"))
      << mido;
  const std::string csv = testing::midicsvReading(folder.file("take.mid"));
  EXPECT_TRUE(testing::captureHas(csv, "1, 960, Note_on_c, 0, 60, 100")) << csv;
  EXPECT_TRUE(testing::captureHas(csv, "1, 0, Time_signature, 4, 2, 24, 8")) << csv;
}

// With a sync source at 90 bpm in 3/4 (512 samples at 48000 Hz: 0.016 quarter note a block) the
// recording starts at the next bar line: on a block start, or inside a block, where only the
// events from the line on count. The line is position 0; the first tempo entry is {3, 4, 90}.
TEST(MIDIFileRecorderTest, WithASourceTheTakeStartsAtTheNextBarLine) {
  struct Case {
    const char* what;
    double firstPpq;     // transport position of block 0
    int lineBlock;       // the block in which the bar line at 3 quarter notes falls
    int32_t beforeLine;  // an offset in that block before the line (-1: none)
    int32_t afterLine;   // an offset on or after the line
    int expectedTick;    // where the event after the line lands
    int32_t quarterOn;   // the offset in block 187 one quarter note after the line
  } cases[] = {
      {"on a block start", 1.0, 125, -1, 0, 0, 256},  // 125 + 62.5 blocks
      // 124 x 0.016 + 1.004 = 2.988: the line lies 0.012 quarter (384 samples) into block 124.
      {"inside a block", 1.004, 124, 100, 400, 0, 128},  // 124.75 + 62.5 blocks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CaptureFolder folder;
    RecorderRig r(512, 48000);
    testing::FollowedTransport transport;
    transport.record.timeSigNumerator = 3;
    transport.record.timeSigDenominator = 4;
    transport.attach(r.recorder, 90.0, true);
    r.setFile(folder.file("synced.mid"));
    r.set(Rec::kRecording, 1);
    EXPECT_FALSE(r.recorder.isRecording());                  // armed
    r.rig.events[0][100] = {timeRigNote(0x90, 50, 100, 0)};  // mid-bar: not recorded
    if (c.beforeLine >= 0) {
      r.rig.events[0][size_t(c.lineBlock)].push_back(timeRigNote(0x90, 51, 100, c.beforeLine));
    }
    r.rig.events[0][size_t(c.lineBlock)].push_back(timeRigNote(0x90, 60, 100, c.afterLine));
    r.rig.events[0][187] = {timeRigNote(0x90, 64, 100, c.quarterOn)};
    for (int k = 0; k < 200; ++k) {
      const double ppq = c.firstPpq == 1.0 ? 3.0 - (125 - k) * 0.016 : c.firstPpq + k * 0.016;
      transport.record.ppqPos = ppq;
      transport.record.barStartPpq = ppq >= 3.0 ? 3.0 : 0.0;
      r.cycle();
      if (k < c.lineBlock) { EXPECT_FALSE(r.recorder.isRecording()) << k; }
    }
    EXPECT_TRUE(r.recorder.isRecording());
    r.set(Rec::kRecording, 0);
    r.runPostedCommands();
    ASSERT_TRUE(r.recorder.lastWriteSucceeded());
    if (!testing::captureHasMido()) continue;
    const std::string mido = testing::midoReading(folder.file("synced.mid"));
    EXPECT_TRUE(testing::captureHas(mido, "0 MetaMessage('set_tempo', tempo=66666")) << mido;
    EXPECT_TRUE(
        testing::captureHas(mido, "0 MetaMessage('time_signature', numerator=3, denominator=4"))
        << mido;
    EXPECT_FALSE(testing::captureHas(mido, "note=50")) << mido;
    EXPECT_FALSE(testing::captureHas(mido, "note=51")) << mido;
    EXPECT_TRUE(
        testing::captureHas(mido, std::to_string(c.expectedTick) + " note_on channel=0 note=60"))
        << mido;
    EXPECT_TRUE(testing::captureHas(mido, "960 note_on channel=0 note=64")) << mido;
  }
  REQUIRE_MIDO_AND_MIDICSV();
}

// A tempo change inside a bar adds an entry at the recording position of its block.
TEST(MIDIFileRecorderTest, ATempoChangeInsideABarIsWrittenWhereItWasSeen) {
  CaptureFolder folder;
  RecorderRig r(512, 48000);
  testing::FollowedTransport transport;
  transport.attach(r.recorder, 120.0, true);
  r.setFile(folder.file("tempo.mid"));
  r.set(Rec::kRecording, 1);
  const double q = 512.0 / 48000.0 * 2.0;
  for (int k = 0; k < 100; ++k) {
    transport.record.tempo = k < 50 ? 120.0 : 150.0;
    transport.record.ppqPos = k == 0 ? 0.0 : 0.5;
    transport.record.barStartPpq = 0.0;
    r.cycle();
  }
  r.set(Rec::kRecording, 0);
  r.runPostedCommands();
  ASSERT_TRUE(r.recorder.lastWriteSucceeded());
  REQUIRE_MIDO_AND_MIDICSV();
  const std::string mido = testing::midoReading(folder.file("tempo.mid"));
  const int tick = int(std::trunc(50 * q * 960 + 0.5));
  EXPECT_TRUE(
      testing::captureHas(mido, std::to_string(tick) + " MetaMessage('set_tempo', tempo=400000"))
      << mido;
}

TEST(MIDIFileRecorderTest, NumberedTakesNeverMoveIntoAFolderWithADot) {
  CaptureFolder folder;
  ASSERT_EQ(mkdir(folder.file("my.takes").c_str(), 0755), 0);
  RecorderRig r(512, 44100);
  r.set(Rec::kNewFile, 1);
  struct Take {
    const char* file;
    const char* written;
  } takes[] = {
      {"my.takes/live.mid", "my.takes/live_0001.mid"},
      {"my.takes/live.mid", "my.takes/live_0002.mid"},
      {"my.takes/live.mid", "my.takes/live_0003.mid"},
      {"my.takes/riff", "my.takes/riff_0001.mid"},  // another name restarts; no '.': "mid"
  };
  for (const Take& t : takes) {
    r.setFile(folder.file(t.file));
    r.set(Rec::kRecording, 1);
    r.rig.events[0][r.rig.blockIndex() + 1] = {timeRigNote(0x90, 60, 100, 0)};
    r.cycle(3);
    r.set(Rec::kRecording, 0);
    r.runPostedCommands();
    EXPECT_EQ(r.recorder.lastWrittenFile(), folder.file(t.written));
    EXPECT_TRUE(testing::captureFileExists(folder.file(t.written))) << t.written;
    EXPECT_EQ(r.text(Rec::kTake),
              std::string(t.written).substr(std::string(t.written).size() - 8, 4));
  }
}

// An end that cannot create its file (a read-only folder; for root, who writes anywhere, a
// folder of /proc) is reported: an error line, nothing for the media pool, and the next take
// gets the same number.
TEST(MIDIFileRecorderTest, AnEndThatCannotWriteIsReportedAndKeepsTheTakeNumber) {
  CaptureFolder folder;
  const std::string locked = folder.file("locked");
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  const std::string path = geteuid() == 0 ? "/proc/self/take.mid" : locked + "/take.mid";
  RecorderRig r(512, 44100);
  r.set(Rec::kNewFile, 1);
  r.set(Rec::kAddToPool, 1);
  r.setFile(path);
  for (int attempt = 0; attempt < 2; ++attempt) {
    r.set(Rec::kRecording, 1);
    EXPECT_EQ(r.recorder.takeNumber(), 1);
    r.cycle(4);
    r.set(Rec::kRecording, 0);
    ::testing::internal::CaptureStdout();
    r.rig.context.posted.push_back({12, r.recorder.getUID(), "", Rec::kEndCommand, ""});
    r.runPostedCommands();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(r.recorder.lastWriteSucceeded());
    EXPECT_FALSE(r.recorder.isRecording());
    EXPECT_TRUE(
        testing::captureHas(log, "MIDIFileRecorder::endRecording: could not write the MIDI file"))
        << log;
    EXPECT_TRUE(r.rig.context.ofKind(6).empty());
  }
}

TEST(MIDIFileRecorderTest, BypassPausesTheTakeWithoutAGapInItsTimeLine) {
  testenv::TempDir dir;  // outlives the recorder, which writes its take when it goes
  RecorderRig r(512, 48000);
  const double q = 512.0 / 48000.0 * 2.0;
  r.setFile(dir / "unused.mid");
  r.set(Rec::kRecording, 1);
  r.cycle(10);
  r.recorder.setMode(kModeBypass, false);
  r.rig.events[0][r.rig.blockIndex() + 2] = {timeRigNote(0x90, 60, 100, 0)};
  r.cycle(10);
  EXPECT_NEAR(r.recorder.recordPosition(), 10 * q, 1e-9);
  r.recorder.setMode(kModeProcessing, false);
  r.cycle(10);
  EXPECT_NEAR(r.recorder.recordPosition(), 20 * q, 1e-9);
  EXPECT_EQ(r.recorder.capturedEvents(), 0u);
}

// A start on a processing thread (a linked or learned "Recording") waits for the next tick.
TEST(MIDIFileRecorderTest, AStartOnAProcessingThreadIsCarriedOutByTheTick) {
  testenv::TempDir dir;  // outlives the recorder, which writes its take when it goes
  RecorderRig r(512, 48000);
  r.setFile(dir / "unused.mid");
  {
    ProcessingThreadScope processing;
    r.set(Rec::kRecording, 1);
  }
  EXPECT_FALSE(r.recorder.isRecording());
  r.rig.events[0][0] = {timeRigNote(0x90, 60, 100, 7)};
  r.cycle();
  EXPECT_TRUE(r.recorder.isRecording());
  EXPECT_EQ(r.recorder.capturedEvents(), 1u);
  EXPECT_FALSE(r.rig.context.ofKind(0).empty());
}

}  // namespace
}  // namespace korvane
