// The Basic Audio File Player's hand-overs: variant 1's choice changed from another thread and
// committed by the render or the idle tick, variant 2's index lookups while the pool loads and
// unloads other files; no use is dropped twice or lost (the counts end at 0).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "modules/audiofile/basic_audio_file_player.h"
#include "runtime/processing_thread.h"
#include "tests/modules/audiofile/audiofile_buffers_test_support.h"

namespace korvane::testing {
namespace {

class BasicAudioFilePlayerThreads : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_TOOL("sox"); }
  std::string makeFile(const std::string& name, float value) {
    return files.load(files.make(name, 44100, monoFrames(200, [=](size_t) { return value; }),
                                 "-e floating-point -b 32"));
  }
  static int useCount(const std::string& name) {
    MediaPool* pool = MediaPool::instance();
    return pool->useCount(pool->pathForName(name));
  }
  SoxPoolFiles files;
};

TEST_F(BasicAudioFilePlayerThreads, ChoicesFromAnotherThreadWhileRenderingAndIdling) {
  const std::string a = makeFile("a.wav", 0.25f), b = makeFile("b.wav", 0.5f);
  {
    AudioFileBoard board(44100, 64);
    BasicAudioFilePlayer& p = board.add<BasicAudioFilePlayer>(0, 2);
    board.feed(p, 0, [](int64_t) { return 1.0; });
    board.feed(p, 1, [](int64_t) { return 1.0; });
    board.feed(p, 2, [](int64_t n) { return double(n % 200); });
    board.feed(p, 3, [](int64_t) { return 1.0; });
    Parameter* choice = p.getParameter(BasicAudioFilePlayer::kAudioFile);
    std::atomic<bool> stop{false};
    std::atomic<bool> wrong{false};
    std::thread audio([&] {
      ProcessingThreadScope processing;
      while (!stop.load()) {
        board.cycle(p);
        const double v = p.sampleOutput(0)[10];
        if (v != 0.0 && v != 0.25 && v != 0.5) wrong = true;
      }
    });
    std::thread idle([&] {
      while (!stop.load()) board.context.tickIdle();
    });
    const std::string names[] = {a, b, "        None"};
    for (int i = 0; i < 3000; ++i) {
      p.setParameterText(choice, names[i % 3]);
      p.parameterChanged(BasicAudioFilePlayer::kAudioFile, choice);
    }
    p.setParameterText(choice, b);
    p.parameterChanged(BasicAudioFilePlayer::kAudioFile, choice);
    stop = true;
    audio.join();
    idle.join();
    EXPECT_FALSE(wrong.load());
    board.cycle(p);
    EXPECT_EQ(p.sampleOutput(0)[10], 0.5);
    EXPECT_EQ(useCount(a), 0);
    EXPECT_EQ(useCount(b), 1);
  }
  EXPECT_EQ(useCount(a), 0);
  EXPECT_EQ(useCount(b), 0);
}

TEST_F(BasicAudioFilePlayerThreads, IndexChangesWhileThePoolChanges) {
  // Index 0 must be this test's first file: files earlier tests left unused go first.
  MediaPool::instance()->unloadAll();
  std::vector<std::string> pooled;
  MediaPool::instance()->getFileNames(kMediaAudio, pooled);
  ASSERT_TRUE(pooled.empty());
  const std::string a = makeFile("first.wav", 0.25f), b = makeFile("second.wav", 0.5f);
  const std::string extra = files.make(
      "extra.wav", 44100, monoFrames(50, [](size_t) { return 0.75f; }), "-e floating-point -b 32");
  {
    AudioFileBoard board(44100, 64);
    BasicAudioFilePlayer& p = board.add<BasicAudioFilePlayer>(1, 2);
    board.feed(p, 0, [](int64_t n) { return double((n / 16) % 4); });  // 0, 1, 2 (extra), 3
    board.feed(p, 1, [](int64_t) { return 1.0; });
    board.feed(p, 2, [](int64_t) { return 1.0; });
    board.feed(p, 3, [](int64_t) { return 5.0; });
    board.feed(p, 4, [](int64_t) { return 1.0; });
    std::atomic<bool> stop{false};
    std::thread audio([&] {
      ProcessingThreadScope processing;
      while (!stop.load()) board.cycle(p);
    });
    MediaPool* pool = MediaPool::instance();
    for (int i = 0; i < 200; ++i) {
      pool->load(extra);
      while (!pool->unload(extra)) std::this_thread::yield();  // in use by the render
    }
    stop = true;
    audio.join();
    EXPECT_LE(useCount(a) + useCount(b), 1);  // at most the file of the last index
  }
  EXPECT_EQ(useCount(a), 0);
  EXPECT_EQ(useCount(b), 0);
}

}  // namespace
}  // namespace korvane::testing
