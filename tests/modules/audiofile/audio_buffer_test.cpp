// The Audio Buffer: the ring of block slots captured and played in order, the per-block glide
// of "Playback Amplitude", the slot counts, clearing at the next block, and recordings of the
// left channel (24-bit mono WAV closed and offered to the media pool at the wrap, "Recording"
// off taken at the next block, a recording open at destruction finished with its header), its
// file made and written by the idle tick, never by a block.

#include "modules/audiofile/audio_buffer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>

#include "media/kx_audio_file.h"
#include "tests/modules/audiofile/audiofile_buffers_test_support.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

constexpr int32_t kBufferTestMediaLoad = 6;

// Left input sample n is (n + 1) / 1024, the right one its negative: every block differs and
// stays inside a 24-bit file's range.
double bufferTestLeft(int64_t n) { return double(n + 1) / 1024.0; }
double bufferTestRight(int64_t n) { return -bufferTestLeft(n); }

// 44100 Hz and 64-sample blocks give M = 3445 slots; "Buffer Size" 0.006 s gives A = 4.
class AudioBufferTest : public ::testing::Test {
 protected:
  AudioBufferTest() : board(44100, 64) {
    buffer = &board.add<AudioBuffer>();
    board.feed(*buffer, 0, bufferTestLeft);
    board.feed(*buffer, 1, bufferTestRight);
    setReal(*buffer, AudioBuffer::kBufferSize, 0.006);
  }
  void setMode(AudioBuffer::Mode mode) { setReal(*buffer, AudioBuffer::kBufferMode, mode); }
  void setFile(const std::string& path) {
    buffer->setParameterText(buffer->getParameter(AudioBuffer::kFile), path);
    buffer->parameterChanged(AudioBuffer::kFile, buffer->getParameter(AudioBuffer::kFile));
  }
  // Runs one block; the left and right outputs.
  std::pair<std::vector<double>, std::vector<double>> block() {
    board.cycle(*buffer);
    return {board.output(*buffer, 0), board.output(*buffer, 1)};
  }
  // Captures blocks 0 to 3 (the first one fades in) and switches to Playback.
  void captureRing() {
    setMode(AudioBuffer::kCapture);
    for (int b = 0; b < 4; ++b) block();
    setMode(AudioBuffer::kPlayback);
  }
  // The left input of block b, as captured.
  static std::vector<double> inputBlock(int b, double (*f)(int64_t) = bufferTestLeft) {
    std::vector<double> v(64);
    for (int i = 0; i < 64; ++i) v[size_t(i)] = f(int64_t(b) * 64 + i);
    return v;
  }

  AudioFileBoard board;
  AudioBuffer* buffer = nullptr;
};

TEST_F(AudioBufferTest, SlotCountsFollowTheRateBlockAndSize) {
  EXPECT_EQ(buffer->slotCount(), 3445);
  EXPECT_EQ(buffer->activeSlots(), 4);
  AudioFileBoard cd(44100, 256);
  AudioBuffer& b = cd.add<AudioBuffer>();
  EXPECT_EQ(b.slotCount(), 861);
  EXPECT_EQ(b.activeSlots(), 861);
  setReal(b, AudioBuffer::kBufferSize, 1.0);
  EXPECT_EQ(b.activeSlots(), 172);
  setReal(b, AudioBuffer::kBufferSize, 0.0);
  EXPECT_EQ(b.activeSlots(), 0);
  EXPECT_EQ(cd.context.idle.size(), 1u);  // joined the non-GUI idle list
}

TEST_F(AudioBufferTest, CaptureThenPlaybackPlaysTheRingInOrderAndRepeats) {
  setMode(AudioBuffer::kCapture);
  // The first block fades in from silence: gain i / B at sample i; the input passes through.
  auto [l0, r0] = block();
  for (int i = 0; i < 64; ++i) {
    EXPECT_DOUBLE_EQ(l0[size_t(i)], (double(i) / 64.0) * bufferTestLeft(i)) << i;
    EXPECT_DOUBLE_EQ(r0[size_t(i)], (double(i) / 64.0) * bufferTestRight(i)) << i;
  }
  for (int b = 1; b < 4; ++b) EXPECT_EQ(block().first, inputBlock(b));
  setMode(AudioBuffer::kPlayback);
  EXPECT_EQ(buffer->slotIndex(), 4);
  // The mode change restarts the ring at slot 0; after A blocks it repeats.
  for (int pass = 0; pass < 2; ++pass) {
    for (int b = 0; b < 4; ++b) {
      // Slot 0 was captured during the fade-in: it holds the input itself.
      auto [l, r] = block();
      EXPECT_EQ(l, inputBlock(b)) << "pass " << pass << " slot " << b;
      EXPECT_EQ(r, inputBlock(b, bufferTestRight));
    }
  }
  // Bypass passes the input of the running block through.
  setMode(AudioBuffer::kBypass);
  const int64_t next = board.stamp / 64;
  EXPECT_EQ(block().first, inputBlock(int(next)));
}

TEST_F(AudioBufferTest, AmplitudeGlidesLinearlyAcrossOneBlock) {
  captureRing();
  block();
  setReal(*buffer, AudioBuffer::kPlaybackAmplitude, 0.0);
  const std::vector<double> faded = block().first;  // slot 1, from 1.0 to silence
  const std::vector<double> slot = inputBlock(1);
  for (int i = 0; i < 64; ++i)
    EXPECT_NEAR(faded[size_t(i)], (1.0 - double(i) / 64.0) * slot[size_t(i)], 1e-15) << i;
  for (double v : block().first) EXPECT_EQ(v, 0.0);
  // Back up to +10 dB: the glide ends one step short of the target, then holds it.
  setReal(*buffer, AudioBuffer::kPlaybackAmplitude, 3.1622776601683795);
  const std::vector<double> rising = block().first;  // slot 3
  EXPECT_EQ(rising[0], 0.0);
  EXPECT_NEAR(rising[32], 0.5 * 3.1622776601683795 * inputBlock(3)[32], 1e-12);
  const std::vector<double> held = block().first;  // slot 0
  EXPECT_NEAR(held[5], 3.1622776601683795 * inputBlock(0)[5], 1e-12);
}

TEST_F(AudioBufferTest, ClearBufferZeroesTheSlotsAtTheNextBlock) {
  captureRing();
  EXPECT_EQ(block().first, inputBlock(0));
  setBool(*buffer, AudioBuffer::kClearBuffer, true);
  for (int b = 0; b < 4; ++b) {
    auto [l, r] = block();
    EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](double v) { return v == 0.0; })) << b;
    EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](double v) { return v == 0.0; })) << b;
  }
}

TEST_F(AudioBufferTest, NewSlotsAfterAnEngineChangeAreSilent) {
  captureRing();
  buffer->dspSettingsChanged();  // frees and allocates the slots again (audio stopped)
  for (int b = 0; b < 4; ++b) {
    const std::vector<double> l = block().first;
    EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](double v) { return v == 0.0; })) << b;
  }
}

TEST_F(AudioBufferTest, RecordingIsEnabledOnlyWithAFileAndNeedsSlots) {
  Parameter* recording = buffer->getParameter(AudioBuffer::kRecording);
  EXPECT_FALSE(recording->isEnabled());
  media_test::TempDir dir;
  setFile(dir.file("take.wav"));
  EXPECT_TRUE(recording->isEnabled());
  setFile("");
  EXPECT_FALSE(recording->isEnabled());
  // "Buffer Size" 0: every block uses slot 0 and no recording starts.
  setFile(dir.file("none.wav"));
  setReal(*buffer, AudioBuffer::kBufferSize, 0.0);
  setMode(AudioBuffer::kCapture);
  setBool(*buffer, AudioBuffer::kRecording, true);
  for (int b = 0; b < 3; ++b) {
    block();
    EXPECT_EQ(buffer->slotIndex(), 1);  // slot 0 captured, index reset at each block
  }
  EXPECT_FALSE(buffer->isRecordingFileOpen());
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.wav")));
}

TEST_F(AudioBufferTest, RecordingInPlaybackWritesA24BitMonoFileLoadedAtTheWrap) {
  REQUIRE_TOOL("soxi");
  media_test::TempDir dir;
  const std::string path = dir.file("ring.wav");
  captureRing();
  setFile(path);
  setReal(*buffer, AudioBuffer::kBitDepth, 1);  // "24 bits"
  EXPECT_EQ(buffer->bitDepth(), 24);
  block();  // plays slot 0
  setBool(*buffer, AudioBuffer::kRecording, true);
  for (int b = 1; b < 4; ++b) {
    block();  // slots 1 to 3 are played and written
    EXPECT_TRUE(buffer->isRecordingFileOpen());
  }
  EXPECT_TRUE(board.context.textsOfKind(kBufferTestMediaLoad).empty());
  block();  // the wrap ends the take; the start request was used, no new file follows
  EXPECT_FALSE(buffer->isRecordingFileOpen());
  board.context.tickIdle();  // the idle tick writes and closes the file
  const std::vector<std::string> loads = board.context.textsOfKind(kBufferTestMediaLoad);
  ASSERT_EQ(loads, std::vector<std::string>{path});
  for (int b = 0; b < 5; ++b) {
    block();
    board.context.tickIdle();
  }
  EXPECT_EQ(board.context.textsOfKind(kBufferTestMediaLoad).size(), 1u);

  EXPECT_EQ(media_test::soxi(path, "t"), "wav");
  EXPECT_EQ(media_test::soxi(path, "c"), "1");
  EXPECT_EQ(media_test::soxi(path, "b"), "24");
  EXPECT_EQ(media_test::soxi(path, "r"), "44100");
  EXPECT_EQ(media_test::soxi(path, "s"), "192");
  if (media_test::hasExpectedTool("sndfile-info")) {
    const std::string info = media_test::sndfileInfo(path);
    EXPECT_NE(info.find("WAVE_FORMAT_PCM"), std::string::npos) << info;
    EXPECT_EQ(info.find("EXTENSIBLE"), std::string::npos) << info;
  }
  // The GUI thread's load of the event's path: the left channel of slots 1 to 3.
  SoxPoolFiles pool;
  pool.load(loads[0]);
  KxAudioFile* file = MediaPool::instance()->getAudioFile(path);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->frameCount(), 192u);
  ASSERT_EQ(file->channelCount(), 1u);
  for (int b = 1; b < 4; ++b) {
    const std::vector<double> slot = inputBlock(b);
    for (int i = 0; i < 64; ++i)
      EXPECT_NEAR(file->channelData(0)[(b - 1) * 64 + i], slot[size_t(i)], 1.0 / 8388608.0);
  }
}

TEST_F(AudioBufferTest, RecordingOffClosesTheFileAtTheNextBlock) {
  REQUIRE_TOOL("soxi");
  media_test::TempDir dir;
  const std::string path = dir.file("short.wav");
  setFile(path);
  setMode(AudioBuffer::kBypass);
  block();
  setBool(*buffer, AudioBuffer::kRecording, true);
  block();
  block();
  setBool(*buffer, AudioBuffer::kRecording, false);
  // Handed to the processing thread: the file stays open until its next block.
  EXPECT_TRUE(buffer->isRecordingFileOpen());
  EXPECT_TRUE(board.context.textsOfKind(kBufferTestMediaLoad).empty());
  block();
  EXPECT_FALSE(buffer->isRecordingFileOpen());
  board.context.tickIdle();
  EXPECT_EQ(board.context.textsOfKind(kBufferTestMediaLoad), std::vector<std::string>{path});
  EXPECT_EQ(media_test::soxi(path, "s"), "128");  // two blocks of the one bypass slot
  EXPECT_EQ(media_test::soxi(path, "b"), "16");
}

TEST_F(AudioBufferTest, AModeChangeEndsTheRecording) {
  media_test::TempDir dir;
  setFile(dir.file("mode.wav"));
  setMode(AudioBuffer::kCapture);
  block();
  setBool(*buffer, AudioBuffer::kRecording, true);
  block();
  EXPECT_TRUE(buffer->isRecordingFileOpen());
  setMode(AudioBuffer::kPlayback);
  block();
  EXPECT_FALSE(buffer->isRecordingFileOpen());
  board.context.tickIdle();
  EXPECT_EQ(board.context.textsOfKind(kBufferTestMediaLoad).size(), 1u);
}

TEST_F(AudioBufferTest, ARecordingOpenAtDestructionIsFinishedWithItsHeader) {
  REQUIRE_TOOL("soxi");
  media_test::TempDir dir;
  const std::string path = dir.file("cut.wav");
  setFile(path);
  setReal(*buffer, AudioBuffer::kBitDepth, 2);  // "32 bits float"
  captureRing();
  setBool(*buffer, AudioBuffer::kRecording, true);
  block();
  block();
  ASSERT_TRUE(buffer->isRecordingFileOpen());
  auto& modules = board.modules;
  modules.erase(std::find_if(modules.begin(), modules.end(),
                             [&](const auto& m) { return m.get() == buffer; }));
  EXPECT_EQ(media_test::soxi(path, "s"), "128");
  EXPECT_EQ(media_test::soxi(path, "e"), "Floating Point PCM");
  const std::vector<float> samples = media_test::soxSamples(path);
  ASSERT_EQ(samples.size(), 128u);
  EXPECT_FLOAT_EQ(samples[0], float(inputBlock(0)[0]));
  EXPECT_FLOAT_EQ(samples[127], float(inputBlock(1)[63]));
}

TEST_F(AudioBufferTest, AFileThatCannotBeCreatedIsLoggedAndTheRequestUsed) {
  setFile("/nonexistent-folder-of-the-buffer-test/x.wav");
  setMode(AudioBuffer::kBypass);
  setBool(*buffer, AudioBuffer::kRecording, true);
  testenv::CapturedLog log;
  block();
  board.context.tickIdle();  // the tick cannot make the file: the take is given up
  EXPECT_FALSE(buffer->isRecordingFileOpen());
  EXPECT_NE(log.text().find("Audio Buffer can't create audio file "
                            "/nonexistent-folder-of-the-buffer-test/x.wav"),
            std::string::npos)
      << log.text();
  block();
  board.context.tickIdle();
  EXPECT_FALSE(buffer->isRecordingFileOpen());
  EXPECT_EQ(log.text().find("can't create audio file", log.text().find("can't create") + 1),
            std::string::npos)
      << "logged once: " << log.text();
}

// The blocks of a take only copy the left channel: no file exists until the idle tick makes it
// and writes what the blocks recorded, and a take ended between two ticks is written whole.
TEST_F(AudioBufferTest, BlocksOfATakeLeaveTheFileToTheIdleTick) {
  REQUIRE_TOOL("soxi");
  media_test::TempDir dir;
  const std::string path = dir.file("idle.wav");
  captureRing();
  setFile(path);
  block();  // plays slot 0
  setBool(*buffer, AudioBuffer::kRecording, true);
  block();
  block();
  EXPECT_TRUE(buffer->isRecordingFileOpen());
  EXPECT_FALSE(std::filesystem::exists(path)) << "a block touched the disk";
  board.context.tickIdle();
  ASSERT_TRUE(std::filesystem::exists(path));
  block();  // slot 3
  block();  // the wrap ends the take (slots 1 to 3)
  EXPECT_TRUE(board.context.textsOfKind(kBufferTestMediaLoad).empty());
  board.context.tickIdle();
  EXPECT_EQ(board.context.textsOfKind(kBufferTestMediaLoad), std::vector<std::string>{path});
  const std::vector<float> samples = media_test::soxSamples(path);
  ASSERT_EQ(samples.size(), 192u);
  for (int b = 1; b < 4; ++b) {
    const std::vector<double> slot = inputBlock(b);
    for (int i = 0; i < 64; ++i)
      EXPECT_NEAR(samples[size_t((b - 1) * 64 + i)], slot[size_t(i)], 1.0 / 32768.0)
          << b << " " << i;
  }
}

}  // namespace
}  // namespace korvane::testing

namespace korvane::testing {
namespace {

// Left input beyond full scale on both sides, and inside it.
double loudLeft(int64_t n) {
  static const double kValues[] = {1.5, -1.5, 0.5, -2.0, 1.0};
  return kValues[n % 5];
}

// Records slots 1 to 3 of a captured ring into path; the media-load events.
std::vector<std::string> recordLoudTake(AudioFileBoard& board, AudioBuffer& buffer,
                                        const std::string& path, int depthChoice) {
  board.feed(buffer, 0, loudLeft);
  board.feed(buffer, 1, loudLeft);
  setReal(buffer, AudioBuffer::kBufferSize, 0.006);
  setReal(buffer, AudioBuffer::kBitDepth, depthChoice);
  setReal(buffer, AudioBuffer::kBufferMode, AudioBuffer::kCapture);
  for (int b = 0; b < 4; ++b) board.cycle(buffer);
  setReal(buffer, AudioBuffer::kBufferMode, AudioBuffer::kPlayback);
  buffer.setParameterText(buffer.getParameter(AudioBuffer::kFile), path);
  buffer.parameterChanged(AudioBuffer::kFile, buffer.getParameter(AudioBuffer::kFile));
  board.cycle(buffer);
  setBool(buffer, AudioBuffer::kRecording, true);
  for (int b = 0; b < 4; ++b) board.cycle(buffer);  // slots 1 to 3, then the wrap
  board.context.tickIdle();
  return board.context.textsOfKind(kBufferTestMediaLoad);
}

// Integer and FLAC takes hold samples beyond full scale at full scale (not wrapped to the
// other sign, and FLAC's encoder does not stop); float takes keep them.
TEST(AudioBufferTakes, SamplesBeyondFullScaleAreLimitedInIntegerAndFlacFiles) {
  struct Case {
    const char* name;
    int depthChoice;
    bool limited;
    double tolerance;
  } cases[] = {
      {"take16.wav", 0, true, 1.0 / 32768.0},  {"take24.wav", 1, true, 1.0 / 8388608.0},
      {"take16.aiff", 0, true, 1.0 / 32768.0}, {"take24.aiff", 1, true, 1.0 / 8388608.0},
      {"take16.flac", 0, true, 1.0 / 32768.0}, {"take24.flac", 1, true, 1.0 / 8388608.0},
      {"take32.wav", 2, false, 0.0},
  };
  media_test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioFileBoard board(44100, 64);
    AudioBuffer& buffer = board.add<AudioBuffer>();
    const std::string path = dir.file(c.name);
    const std::vector<std::string> loads = recordLoudTake(board, buffer, path, c.depthChoice);
    ASSERT_EQ(loads, std::vector<std::string>{path});
    SoxPoolFiles pool;
    pool.load(path);
    KxAudioFile* file = MediaPool::instance()->getAudioFile(path);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->frameCount(), 192u);
    for (int k = 0; k < 192; ++k) {
      const double in = loudLeft(64 + k);
      const double expected = c.limited ? std::clamp(in, -1.0, 1.0) : in;
      ASSERT_NEAR(file->channelData(0)[k], expected, c.tolerance) << k;
    }
  }
}

// A take the file cannot hold whole (here a file-size limit) is a failed take: logged, and its
// file is never offered to the media pool.
TEST(AudioBufferTakes, AShortWriteIsAFailedTakeNotOfferedToThePool) {
  media_test::TempDir dir;
  const std::string path = dir.file("limited.wav");
  AudioFileBoard board(44100, 64);
  AudioBuffer& buffer = board.add<AudioBuffer>();
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 300;  // the header and a few frames
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  testenv::CapturedLog log;
  const std::vector<std::string> loads = recordLoudTake(board, buffer, path, 0);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(loads.empty());
  EXPECT_FALSE(buffer.isRecordingFileOpen());
  EXPECT_NE(log.text().find("Audio Buffer could not write the whole take to " + path),
            std::string::npos)
      << log.text();
}

}  // namespace
}  // namespace korvane::testing
