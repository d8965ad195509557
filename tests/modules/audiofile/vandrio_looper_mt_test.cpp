// The Vandrio Looper's hand-over: file choices made on another thread while the render and the
// idle tick both try to commit them; a file is never read with another's loop bounds, each
// committed choice is taken once (no use is dropped twice or lost: the counts end balanced).

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "modules/audiofile/vandrio_looper.h"
#include "runtime/processing_thread.h"
#include "tests/modules/audiofile/audiofile_buffers_test_support.h"

namespace korvane::testing {
namespace {

TEST(VandrioLooperThreads, ChoicesFromAnotherThreadWhileProcessingAndIdling) {
  REQUIRE_TOOL("sox");
  SoxPoolFiles files;
  // Files of very different lengths, every frame of each one value: the long one's position
  // read in the short one would leave its samples (the guard samples after a file are 0).
  auto constant = [&](const std::string& name, size_t frames, float value) {
    return files.load(files.make(name, 44100, monoFrames(frames, [=](size_t) { return value; }),
                                 "-e floating-point -b 32"));
  };
  const std::string a = constant("a.wav", 40, 0.25f), b = constant("b.wav", 20000, 0.5f);
  const int kChoices = 3000;
  {
    AudioFileBoard board(44100, 64);
    AudioFileLooper& m = board.add<AudioFileLooper>();
    setReal(m, AudioFileLooper::kInterpolation, 0.0);
    // One block plays the gain up from 0 to 1, where it stays.
    chooseMediaPoolFile(m, AudioFileLooper::kAudioFile, b);
    board.cycle(m);
    ASSERT_EQ(m.gain(), 1.0);
    std::atomic<bool> stop{false};
    std::atomic<bool> wrong{false};
    std::thread audio([&] {
      ProcessingThreadScope processing;
      while (!stop.load()) {
        board.cycle(m);
        // Every frame of either file is that file's value.
        for (uint32_t s = 0; s < 64; ++s) {
          const double v = m.sampleOutput(0)[s];
          if (v != 0.0 && v != 0.25 && v != 0.5) wrong = true;
        }
      }
    });
    std::thread idle([&] {
      while (!stop.load()) board.context.tickIdle();
    });
    const std::string names[] = {a, b, "        None"};
    for (int i = 0; i < kChoices; ++i) {
      chooseMediaPoolFile(m, AudioFileLooper::kAudioFile, names[i % 3]);
      // Speed changes from the same thread, as a GUI makes them.
      setReal(m, AudioFileLooper::kSpeed, i % 2 == 0 ? 2.0 : -1.5);
    }
    chooseMediaPoolFile(m, AudioFileLooper::kAudioFile, b);
    stop = true;
    audio.join();
    idle.join();
    EXPECT_FALSE(wrong.load());
    // A choice replaced before it was taken is never committed: at most one commit per choice.
    EXPECT_LE(m.commitCount(), uint64_t(kChoices + 1));
    EXPECT_GT(m.commitCount(), 0u);
    board.cycle(m);
    board.cycle(m);
    EXPECT_TRUE(m.hasFile());
    EXPECT_EQ(m.sampleOutput(0)[10], 0.5);
    EXPECT_EQ(poolUseCount(a), 0);
    EXPECT_EQ(poolUseCount(b), 1);
  }
  EXPECT_EQ(poolUseCount(a), 0);
  EXPECT_EQ(poolUseCount(b), 0);
}

}  // namespace
}  // namespace korvane::testing
