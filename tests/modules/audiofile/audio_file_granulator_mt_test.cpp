// The Audio File Granulator's hand-over: the choice changed from another thread while the
// render and the idle tick both try to commit it; the engine never reads one file with another's
// bounds, and no use is dropped twice or lost (the counts end at 0).

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "modules/audiofile/audio_file_granulator.h"
#include "runtime/processing_thread.h"
#include "tests/modules/audiofile/audiofile_buffers_test_support.h"

namespace korvane::testing {
namespace {

class AudioFileGranulatorThreads : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_TOOL("sox"); }
  // A loaded file of `frames` frames, every one `value`; its short name.
  std::string makeFile(const std::string& name, size_t frames, float value) {
    return files.load(files.make(name, 44100, monoFrames(frames, [=](size_t) { return value; }),
                                 "-e floating-point -b 32"));
  }
  static int useCount(const std::string& name) {
    MediaPool* pool = MediaPool::instance();
    return pool->useCount(pool->pathForName(name));
  }
  SoxPoolFiles files;
};

TEST_F(AudioFileGranulatorThreads, ChoicesFromAnotherThreadWhileRenderingAndIdling) {
  // Files of different lengths: a read past the shorter one would leave its samples.
  const std::string a = makeFile("a.wav", 50, 0.25f), b = makeFile("b.wav", 5000, 0.5f);
  {
    AudioFileBoard board(44100, 64);
    SEGranYouL8& g = board.add<SEGranYouL8>();
    setReal(g, SEGranYouL8::kZeroPercent, 1.0);  // no silent grains
    setReal(g, SEGranYouL8::kMaxStatic, 20.0);
    setReal(g, SEGranYouL8::kFade, 8.0);
    Parameter* choice = g.getParameter(SEGranYouL8::kAudioFile);
    std::atomic<bool> stop{false};
    std::atomic<bool> wrong{false};
    std::thread audio([&] {
      ProcessingThreadScope processing;
      while (!stop.load()) {
        board.cycle(g);
        // Both voices read the same constant file, so every sample is that file's value.
        for (uint32_t s = 0; s < 64; ++s) {
          const double v = g.sampleOutput(0)[s];
          if (v != 0.0 && v != 0.25 && v != 0.5) wrong = true;
        }
      }
    });
    std::thread idle([&] {
      while (!stop.load()) board.context.tickIdle();
    });
    const std::string names[] = {a, b, "        None"};
    for (int i = 0; i < 3000; ++i) {
      g.setParameterText(choice, names[i % 3]);
      g.parameterChanged(SEGranYouL8::kAudioFile, choice);
    }
    g.setParameterText(choice, b);
    g.parameterChanged(SEGranYouL8::kAudioFile, choice);
    stop = true;
    audio.join();
    idle.join();
    EXPECT_FALSE(wrong.load());
    board.cycle(g);
    EXPECT_EQ(g.sampleOutput(0)[10], 0.5);
    EXPECT_EQ(useCount(a), 0);
    EXPECT_EQ(useCount(b), 1);
  }
  EXPECT_EQ(useCount(a), 0);
  EXPECT_EQ(useCount(b), 0);
}

}  // namespace
}  // namespace korvane::testing
