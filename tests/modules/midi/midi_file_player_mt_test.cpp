// The MIDI file player and looper while blocks render on a processing thread: file switches,
// Play, seeks and "position_set" from another thread (the GUI's and the OSC server's), and the
// looper's file choices claimed by the render or the idle tick. Every block keeps the event
// rule; the file counts end where they started.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "modules/midi/midi_file_player.h"
#include "runtime/processing_thread.h"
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

}  // namespace
}  // namespace korvane
