// The Audio File Recorder under threads: "Recording" switched on and off from another thread
// while a processing thread ticks the recorder; every take ends as a readable file.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "modules/audiofile/audio_file_output.h"
#include "runtime/processing_thread.h"
#include "tests/media/support/media_test_support.h"
#include "tests/modules/audiofile/audio_file_output_support.h"

namespace korvane {
namespace {

TEST(AudioFileOutputMtTest, RecordingToggledWhileTheProcessingThreadTicks) {
  media_test::TempDir dir;
  testing::RecorderFileRig r(4, 64, 48000, false);
  r.set(AudioFileOutput::kNewFilePerRecord, 1);
  r.setFile(dir.file("mt.wav"));
  std::atomic<bool> done{false};
  std::thread audio([&] {
    ProcessingThreadScope scope;
    while (!done.load()) r.cycle(1);
  });
  constexpr int kTakes = 20;
  for (int t = 0; t < kTakes; ++t) {
    r.set(AudioFileOutput::kRecording, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    if (t == 7) r.set(AudioFileOutput::kMultipleFiles, 1);  // applied at the next start
    r.set(AudioFileOutput::kRecording, 0);
  }
  done.store(true);
  audio.join();
  EXPECT_FALSE(r.recorder->isRecording());
  EXPECT_EQ(r.recorder->take(), kTakes);
  r.recorder.reset();
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, size_t(8 + 12 * 4));
}

}  // namespace
}  // namespace korvane
