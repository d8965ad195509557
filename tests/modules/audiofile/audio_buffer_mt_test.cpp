// The Audio Buffer's hand-overs while a processing thread runs blocks: "Recording" toggled,
// "Clear Buffer" and mode changes from another thread are taken at block starts; every file
// that was closed is a whole WAV file offered to the pool once.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "modules/audiofile/audio_buffer.h"
#include "runtime/processing_thread.h"
#include "tests/modules/audiofile/audiofile_buffers_test_support.h"

namespace korvane::testing {
namespace {

TEST(AudioBufferThreads, RecordingClearAndModeChangesDuringBlocks) {
  AudioFileBoard board(44100, 64);
  AudioBuffer& buffer = board.add<AudioBuffer>();
  board.feed(buffer, 0, [](int64_t n) { return double(n % 1000) / 1000.0; });
  board.feed(buffer, 1, [](int64_t n) { return -double(n % 1000) / 1000.0; });
  setReal(buffer, AudioBuffer::kBufferSize, 0.05);  // 34 slots
  setReal(buffer, AudioBuffer::kBufferMode, AudioBuffer::kCapture);
  media_test::TempDir dir;
  Parameter* file = buffer.getParameter(AudioBuffer::kFile);
  buffer.setParameterText(file, dir.file("threads.wav"));
  buffer.parameterChanged(AudioBuffer::kFile, file);

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    ProcessingThreadScope processing;
    while (!stop.load()) {
      board.cycle(buffer);
      blocks.fetch_add(1);
    }
  });
  // The non-GUI idle tick writes the takes' files meanwhile.
  std::thread idle([&] {
    while (!stop.load()) board.context.tickIdle();
  });
  for (int i = 0; i < 400; ++i) {
    setBool(buffer, AudioBuffer::kRecording, i % 2 == 0);
    if (i % 7 == 0) setBool(buffer, AudioBuffer::kClearBuffer, true);
    if (i % 11 == 0) setReal(buffer, AudioBuffer::kBufferMode, 1 + (i / 11) % 2);
    if (i % 13 == 0) buffer.parameterChanged(kParamAll, nullptr);
    const int seen = blocks.load();
    while (blocks.load() < seen + 2) std::this_thread::yield();
  }
  setBool(buffer, AudioBuffer::kRecording, false);
  const int seen = blocks.load();
  while (blocks.load() < seen + 2) std::this_thread::yield();
  stop = true;
  audio.join();
  idle.join();
  board.context.tickIdle();  // the last take

  EXPECT_FALSE(buffer.isRecordingFileOpen());
  const std::vector<std::string> loads = board.context.textsOfKind(6);
  EXPECT_FALSE(loads.empty());
  for (const std::string& path : loads) EXPECT_EQ(path, dir.file("threads.wav"));
  if (media_test::hasExpectedTool("soxi")) {
    const std::string frames = media_test::soxi(dir.file("threads.wav"), "s");
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(std::stoll(frames) % 64, 0);  // whole blocks
  }
}

}  // namespace
}  // namespace korvane::testing
