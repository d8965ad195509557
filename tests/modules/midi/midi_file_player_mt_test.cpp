// The MIDI file player and looper while blocks render on a processing thread: file switches,
// Play, seeks and "position_set" from another thread (the GUI's and the OSC server's), and the
// looper's file choices claimed by the render or the idle tick. Every block keeps the event
// rule; the file counts end where they started. And what the render sets itself (Play at the
// end and after a followed transport, Loop Mode as a sync source comes and goes) while another
// thread holds the parameter lock.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "modules/midi/midi_file_player.h"
#include "runtime/processing_thread.h"
#include "tests/model/support/parameter_lock_busy.h"
#include "tests/modules/midi/midi_file_test_support.h"

namespace korvane {
namespace {

class MIDIFilePlayerThreadsTest : public testing::MIDIFileModuleTest {
 protected:
  MIDIFilePlayerThreadsTest() : MIDIFileModuleTest(64) {}
  void SetUp() override {
    MIDIFileModuleTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* f : {"len8.mid", "len16.mid", "loop4.mid", "three_tracks.mid"})
      names.push_back(files.load(f));
  }
  // Renders blocks on a processing thread until `work` returns; gives the blocks rendered.
  int renderWhile(Zimble& m, const std::function<void()>& work) {
    std::atomic<bool> done{false};
    blocks.store(0);
    std::thread audio([&] {
      ProcessingThreadScope processing;
      while (!done.load()) {
        const std::vector<MIDIEvent> got = board.cycleOne(m);
        testing::expectEventRule(got, board.dsp.bufferSize);
        blocks.fetch_add(1);
      }
    });
    work();
    done.store(true);
    audio.join();
    return blocks.load();
  }
  // Keeps the other thread busy until the render thread has done `count` blocks as well.
  bool moreWork(int i, int count) { return i < count || blocks.load() < count; }
  std::atomic<int> blocks{0};
  std::vector<std::string> names;
};

TEST_F(MIDIFilePlayerThreadsTest, SwitchesPlaySeeksAndPositionSetWhileBlocksRender) {
  MIDIFilePlayer& p = board.add<MIDIFilePlayer>(1);
  testing::setBool(p, MIDIFilePlayer::kLoopMode, true);
  Parameter* choice = p.getParameter(MIDIFilePlayer::kFile);
  const int rendered = renderWhile(p, [&] {
    for (int i = 0; moreWork(i, 400); ++i) {
      p.setParameterText(choice, names[size_t(i) % names.size()]);
      p.parameterChanged(MIDIFilePlayer::kFile, choice);
      testing::setBool(p, MIDIFilePlayer::kPlay, i % 3 != 0);
      p.seek(double(i % 7) / 7.0);
      OSCCommandArgument a;
      a.kind = i % 2 ? OSCCommandArgument::kFloat : OSCCommandArgument::kString;
      a.floatValue = 1.5f;
      a.stringValue = "1.3.000";
      p.executeOSCCommand("/player/position_set", {a});
      (void)p.getInfoText();
      (void)p.getPositionFraction();
      if (i % 50 == 0) std::this_thread::yield();
    }
  });
  EXPECT_GT(rendered, 0);
  board.modules.clear();
  for (const char* f : {"len8.mid", "len16.mid", "loop4.mid", "three_tracks.mid"})
    EXPECT_EQ(MediaPool::instance()->useCount(files.path(f)), 0) << f;
}

TEST_F(MIDIFilePlayerThreadsTest, LooperChoicesAreAppliedOnceByTheRenderOrTheIdleTick) {
  MIDIFileLooper& l = board.add<MIDIFileLooper>(1);
  Parameter* choice = l.getParameter(MIDIFileLooper::kFile);
  const int rendered = renderWhile(l, [&] {
    for (int i = 0; moreWork(i, 400); ++i) {
      l.setParameterText(choice, names[size_t(i) % names.size()]);
      l.parameterChanged(MIDIFileLooper::kFile, choice);
      testing::setBool(l, MIDIFileLooper::kKeepPosition, i % 2 == 0);
      l.setEnabled(i % 4 != 0);  // the idle tick claims the choice while it is off
      board.context.tickIdle();
    }
  });
  EXPECT_GT(rendered, 0);
  l.setEnabled(true);
  board.cycleOne(l);
  EXPECT_FALSE(l.filePending());
  board.modules.clear();
  for (const char* f : {"len8.mid", "len16.mid", "loop4.mid", "three_tracks.mid"})
    EXPECT_EQ(MediaPool::instance()->useCount(files.path(f)), 0) << f;
}

bool valueOf(const Parameter* p) {
  bool on = false;
  p->getValue(on);
  return on;
}

// The end of the file, met while another thread (an edit on the GUI thread) holds the parameter
// lock, stops the player at once: the notes are closed once, the file does not start again from
// 0, and Play is off once the GUI's idle has replayed what waited in the hand-off.
TEST_F(MIDIFilePlayerThreadsTest, TheEndStopsThePlayerOnceWhileAnotherThreadHoldsTheParameterLock) {
  for (const bool resetAtEnd : {false, true}) {
    SCOPED_TRACE(resetAtEnd ? "reset to 0 at the end" : "stays at the end");
    MIDIFilePlayer& p = board.add<MIDIFilePlayer>(1);
    chooseFile(p, MIDIFilePlayer::kFile, "len8.mid");
    ASSERT_NE(p.file(), nullptr);
    testing::setBool(p, MIDIFilePlayer::kResetAtEnd, resetAtEnd);
    OSCCommandArgument at;
    at.kind = OSCCommandArgument::kFloat;
    at.floatValue = 7.99f;  // the file and its last bar end at 8, a few blocks on
    p.executeOSCCommand("/player/position_set", {at});
    Parameter* play = p.getParameter(MIDIFilePlayer::kPlay);
    testing::setBool(p, MIDIFilePlayer::kPlay, true);
    ASSERT_TRUE(testing::isAllNotesOffBlock(board.cycleOne(p)));  // the move closes the notes
    int closings = 0, notesAfterTheEnd = 0;
    testing::onProcessingThreadWhileParameterLockBusy([&] {
      for (int block = 0; block < 200; ++block) {
        const std::vector<MIDIEvent> got = board.cycleOne(p);
        testing::expectEventRule(got, board.dsp.bufferSize);
        if (testing::isAllNotesOffBlock(got)) {
          ++closings;
          continue;
        }
        if (closings > 0) notesAfterTheEnd += int(got.size());
      }
    });
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(closings, 1) << "the notes were closed again after the end";
    EXPECT_EQ(notesAfterTheEnd, 0) << "the file played on after its end";
    EXPECT_EQ(p.position(), resetAtEnd ? 0.0 : 8.0);
    drainParameterChanges();  // the GUI's idle
    EXPECT_FALSE(valueOf(play));
    EXPECT_FALSE(p.isPlaying());
  }
}

// Play follows the followed transport, and Loop Mode is turned off and disabled while synced
// and enabled again once free running, although another thread holds the parameter lock while
// the blocks render. The steps run in order on one player.
TEST_F(MIDIFilePlayerThreadsTest,
       TheFollowedSourceSetsPlayAndLoopModeWhileAnotherThreadHoldsTheParameterLock) {
  MIDIFilePlayer& p = board.add<MIDIFilePlayer>(1);
  chooseFile(p, MIDIFilePlayer::kFile, "len16.mid");
  ASSERT_NE(p.file(), nullptr);
  testing::setBool(p, MIDIFilePlayer::kFollowTransport, true);
  testing::setBool(p, MIDIFilePlayer::kLoopMode, true);
  Parameter* play = p.getParameter(MIDIFilePlayer::kPlay);
  Parameter* loop = p.getParameter(MIDIFilePlayer::kLoopMode);
  SyncSource upstream;
  TransportInfo record{};
  record.tempo = 120.0;
  struct Step {
    const char* what;
    bool synced, sourcePlaying, playBefore;
    bool play, loopOn, loopEnabled;  // after the blocks and the GUI's idle
  };
  const Step steps[] = {
      {"synced to a stopped source", true, false, true, false, false, false},
      {"the source starts", true, true, false, true, false, false},
      {"the source stops", true, false, true, false, false, false},
      {"free running again", false, false, true, true, false, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (valueOf(play) != step.playBefore)
      testing::setBool(p, MIDIFilePlayer::kPlay, step.playBefore);
    p.setSyncSource(step.synced ? &upstream : nullptr);
    record.playing = step.sourcePlaying ? 1 : 0;
    testing::onProcessingThreadWhileParameterLockBusy([&] {
      for (int block = 0; block < 3; ++block) {
        if (step.synced) p.syncUpdate(&record);
        testing::expectEventRule(board.cycleOne(p), board.dsp.bufferSize);
      }
    });
    drainParameterChanges();  // the GUI's idle
    EXPECT_EQ(valueOf(play), step.play);
    EXPECT_EQ(p.isPlaying(), step.play);
    EXPECT_EQ(valueOf(loop), step.loopOn);
    EXPECT_EQ(loop->isEnabled(), step.loopEnabled);
  }
}

}  // namespace
}  // namespace korvane
