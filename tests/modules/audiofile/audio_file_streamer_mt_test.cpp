// The Audio File Player in real time: a processing thread renders block after block while the
// GUI thread loads files and another thread seeks, plays and stops; a block the streamer has
// not read yet gives silence, not the previous block again; and the end of a file turns Play off
// while another thread holds the parameter lock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "model/parameter_lock.h"
#include "modules/audiofile/audio_file_streamer.h"
#include "runtime/processing_thread.h"
#include "tests/model/support/parameter_lock_busy.h"
#include "tests/modules/audiofile/audio_file_streamer_test_support.h"

namespace korvane {
namespace {

using media_test::quote;
using testing::chooseStreamerFile;
using testing::onProcessingThreadWhileParameterLockBusy;
using testing::setStreamerPlay;
using testing::StreamerBoard;

class AudioFileStreamerThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_TOOL("sox"); }
  std::string make(const std::string& name, int rate, const std::string& encoding, double s) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(media_test::sox("-n -r " + std::to_string(rate) + " -c 2 " + encoding + " " +
                                quote(path) + " synth " + std::to_string(s) +
                                " sine 300 sine 500 gain -1"));
    return path;
  }
  // The processing thread: renders block after block until stop, counting output samples that
  // are not finite or above full scale (the files are sines at -1 dB); pause 0 only yields.
  std::thread render(StreamerBoard& board, AudioFileStreamer& p, std::chrono::microseconds pause) {
    return std::thread([this, &board, &p, pause] {
      ProcessingThreadScope processing;
      while (!stop.load()) {
        const auto out = board.cycle(p);
        for (const auto& ch : out)
          for (double v : ch)
            if (!std::isfinite(v) || std::fabs(v) > 1.0) bad.fetch_add(1);
        blocks.fetch_add(1);
        if (pause.count() > 0)
          std::this_thread::sleep_for(pause);
        else
          std::this_thread::yield();
      }
    });
  }
  media_test::TempDir dir;
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::atomic<long> bad{0};
};

TEST_F(AudioFileStreamerThreadsTest, LoadsSeeksAndPlayTogglesWhileTheProcessingThreadRenders) {
  const std::string a = make("a.wav", 48000, "-b 16", 3.5);
  const std::string b = make("b.wav", 44100, "-e floating-point -b 32", 2.5);
  StreamerBoard board(48000, 64, false);
  AudioFileStreamer& p = board.player(2);
  chooseStreamerFile(board, p, a);
  setStreamerPlay(p, true);

  std::thread audio = render(board, p, std::chrono::microseconds(200));
  std::thread control([&] {
    for (int k = 0; !stop.load(); ++k) {
      p.seek(uint64_t(k * 7919) % 200000);
      if (k % 5 == 0) setStreamerPlay(p, k % 10 == 0);
      if (k % 7 == 0) testing::setBool(p, AudioFileStreamer::kLoopMode, k % 14 == 0);
      if (k % 9 == 0) testing::setBool(p, AudioFileStreamer::kHome, true);
      (void)p.position();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  // The GUI thread: loads alternate, each opened by the named command at the idle.
  for (int k = 0; k < 12; ++k) {
    chooseStreamerFile(board, p, k % 2 == 0 ? b : a);
    setStreamerPlay(p, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  stop.store(true);
  audio.join();
  control.join();
  EXPECT_GT(blocks.load(), 50);
  EXPECT_EQ(bad.load(), 0);
  ASSERT_NE(p.stream(), nullptr);
}

// "Play" pressed again and again while the GUI thread swaps a 16-bit file for a float one and
// back: a press that lands while a file opens must not leave the render reading the new file
// through the previous file's sample format.
TEST_F(AudioFileStreamerThreadsTest, PlayPressedWhileFilesOfOtherSampleFormatsOpenRendersNoGarbage) {
  const std::string a = make("a16.wav", 48000, "-b 16", 2.5);
  const std::string b = make("bf.wav", 48000, "-e floating-point -b 32", 2.5);
  StreamerBoard board(48000, 64, false);
  AudioFileStreamer& p = board.player(2);
  chooseStreamerFile(board, p, b);
  setStreamerPlay(p, true);

  std::thread audio = render(board, p, std::chrono::microseconds(0));
  std::thread control([&] {
    while (!stop.load()) {
      setStreamerPlay(p, true);
      std::this_thread::yield();
    }
  });
  for (int k = 0; k < 200; ++k) {
    chooseStreamerFile(board, p, k % 2 == 0 ? a : b);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  stop.store(true);
  audio.join();
  control.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST_F(AudioFileStreamerThreadsTest, ABlockNotReadYetGivesSilenceNotThePreviousBlock) {
  const std::string path = make("late.wav", 48000, "-b 16", 6.0);
  StreamerBoard board(48000, 64, false);
  AudioFileStreamer& p = board.player(2);
  chooseStreamerFile(board, p, path);
  setStreamerPlay(p, true);
  ProcessingThreadScope processing;
  double level = 0.0;
  for (int k = 0; k < 20; ++k) board.cycle(p);
  const auto sounding = board.cycle(p);
  for (double v : sounding[0]) level += std::fabs(v);
  ASSERT_GT(level, 1.0) << "block 0 plays";
  // Block 3 is neither resident nor read ahead: the cursor finds it missing.
  const uint64_t before = StreamedAudioFileRead::underflows();
  p.seek(3 * 48000 + 100);
  const auto late = board.cycle(p);
  ASSERT_GT(StreamedAudioFileRead::underflows(), before);
  for (const auto& ch : late)
    for (double v : ch) ASSERT_EQ(v, 0.0);
  EXPECT_TRUE(p.state()) << "playback goes on after a late block";
  EXPECT_EQ(p.position(), 3 * 48000 + 100u);
}

// The block after a file's end turns Play off although another thread (an edit on the GUI thread)
// holds the parameter lock then, when the processing thread cannot look parameters up; the
// notice of the change waits in the hand-off for the next idle.
TEST_F(AudioFileStreamerThreadsTest, TheEndTurnsPlayOffWhileAnotherThreadHoldsTheParameterLock) {
  const std::string path = make("end.wav", 48000, "-b 16", 0.2);  // 150 blocks of 64
  StreamerBoard board(48000, 64);  // blocks read as they are needed: no underflow
  AudioFileStreamer& p = board.player(2);
  chooseStreamerFile(board, p, path);
  Parameter* play = p.getParameter(AudioFileStreamer::kPlay);
  const auto playOn = [play] {
    bool on = false;
    play->getValue(on);
    return on;
  };
  setStreamerPlay(p, true);
  long rendered = 0;
  onProcessingThreadWhileParameterLockBusy([&] {
    while (rendered < 1000 && playOn()) {
      board.cycle(p);
      ++rendered;
    }
  });
  drainParameterChanges();  // the GUI's idle
  EXPECT_FALSE(p.state());
  EXPECT_FALSE(playOn()) << "Play stayed on " << rendered << " blocks into a file of 150";
  EXPECT_LT(rendered, 160);
}

}  // namespace
}  // namespace korvane
