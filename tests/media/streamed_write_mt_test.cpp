// Recording through the streamer (and directly, as offline rendering does):
// every writable format read back by sox, order of requests, appending and
// write errors.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "media/streamed_write.h"
#include "support/media_test_support.h"

using namespace korvane;
using media_test::LogCapture;
using media_test::TempDir;
using namespace std::chrono_literals;

namespace {

// Fills a buffer with repeatable noise, so a test needs only the seed to rebuild what it wrote.
// The unsigned product wraps at 2^32, which is part of the generator. The count is in samples, not
// frames: stereo callers pass twice the frames.
std::vector<float> signal(size_t samples, uint32_t seed) {
  std::vector<float> v(samples);
  uint32_t x = seed;
  for (float& s : v) {
    x = x * 1664525u + 1013904223u;
    // Dropping 8 bits leaves a 24-bit integer, which a float holds exactly. Dividing by 2^24 gives
    // [0, 1), and the shift and scale give about -0.9 to 0.9, so the integer formats never clip.
    s = (static_cast<float>(x >> 8) / 16777216.0f - 0.5f) * 1.8f;
  }
  return v;
}

// Closes through the queue and waits until the streamer has closed the file.
void closeAndWait(StreamedAudioFileWrite* w, const std::string& path) {
  // The streamer deletes the writer after this close, so nothing below may touch w. The wait goes
  // by path instead.
  Streamer::instance()->closeFile(w, false);
  // Gives up after 500 polls of 5 ms, about 2.5 s, so a stuck streamer fails the test instead of
  // hanging it.
  for (int i = 0; i < 500 && Streamer::instance()->isFileOpenedInWrite(path); ++i)
    std::this_thread::sleep_for(5ms);
  ASSERT_FALSE(Streamer::instance()->isFileOpenedInWrite(path));
}

// The block size counts samples over all channels, so stereo callers must pass an even number to
// keep frames whole. The last block may be short: 2000 samples in blocks of 64 make 31 full blocks
// and one of 16.
void writeInBlocks(StreamedAudioFileWrite* w, const std::vector<float>& v, uint32_t block,
                   bool direct) {
  for (size_t i = 0; i < v.size(); i += block) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, v.size() - i));
    w->write(v.data() + i, n, direct);
  }
}

void expectSamples(const std::string& path, const std::vector<float>& expected, double tolerance,
                   const std::string& what) {
  const std::vector<float> back = media_test::soxSamples(path);
  // Has to stop here on a mismatch, because the loop below indexes both vectors by the length read
  // back.
  ASSERT_EQ(back.size(), expected.size()) << what;
  double worst = 0;
  for (size_t i = 0; i < back.size(); ++i)
    worst = std::max(worst, std::fabs(static_cast<double>(back[i]) - expected[i]));
  EXPECT_LE(worst, tolerance) << what;
}

}  // namespace

TEST(RecordingFormat, WordByCodeWavModeBitsAndChannels) {
  // Mode 0 keeps plain WAV even for 8 channels, mode 2 forces WAVEX, and mode 1 takes WAVEX above
  // 16 bits or above 2 channels. Other containers ignore the mode, the unknown code 7 falls back
  // to WAV, and FLAC at 32 bits drops to 24. 8 bits yields a container without a sample format.
  struct {
    int code, wavMode, bits, channels, word;
  } cases[] = {
      {kFileWav, 1, 16, 2, sf::kFormatWav | sf::kFormatPcm16},
      {kFileWav, 1, 24, 1, sf::kFormatWavex | sf::kFormatPcm24},
      {kFileWav, 1, 16, 3, sf::kFormatWavex | sf::kFormatPcm16},
      {kFileWav, 2, 16, 1, sf::kFormatWavex | sf::kFormatPcm16},
      {kFileWav, 0, 32, 8, sf::kFormatWav | sf::kFormatFloat},
      {7, 0, 24, 2, sf::kFormatWav | sf::kFormatPcm24},
      {kFileAiff, 2, 24, 2, sf::kFormatAiff | sf::kFormatPcm24},
      {kFileFlac, 0, 32, 2, sf::kFormatFlac | sf::kFormatPcm24},
      {kFileW64, 0, 32, 2, sf::kFormatW64 | sf::kFormatFloat},
      {kFileWav, 0, 8, 2, sf::kFormatWav},
  };
  for (const auto& c : cases)
    EXPECT_EQ(recordingFormatWord(c.code, c.wavMode, c.bits, c.channels), c.word)
        << c.code << " " << c.wavMode << " " << c.bits << " " << c.channels;
  EXPECT_EQ(audioFileFormatForPath("x/y.AIFF"), kFileAiff);
  EXPECT_EQ(audioFileFormatForPath("x/y.aif"), kFileAiff);
  EXPECT_EQ(audioFileFormatForPath("x/y.flac"), kFileFlac);
  EXPECT_EQ(audioFileFormatForPath("x/y.w64"), kFileW64);
  EXPECT_EQ(audioFileFormatForPath("x/y.wave"), kFileWav);
}

TEST(StreamedAudioFileWrite, EveryFormatRoundTripsThroughTheStreamer) {
  REQUIRE_TOOL("sox");
  REQUIRE_TOOL("sndfile-info");
  TempDir dir;
  struct Format {
    const char* ext;
    int code, wavMode;
    const char* soxType;
    bool extensible;
  } formats[] = {{"wav", kFileWav, 0, "wav", false},
                 {"wav", kFileWav, 2, "wav", true},
                 {"aiff", kFileAiff, 0, "aiff", false},
                 {"flac", kFileFlac, 0, "flac", false},
                 {"w64", kFileW64, 0, "w64", false}};
  int n = 0;
  for (const Format& f : formats) {
    for (int bits : {16, 24, 32}) {
      for (bool direct : {false, true}) {
        const std::string what = std::string(f.ext) + " mode " + std::to_string(f.wavMode) + " " +
                                 std::to_string(bits) + (direct ? " direct" : " streamed");
        // The counter gives each of the 30 combinations its own file, and after the increment it
        // also seeds the signal, so r0 uses seed 1.
        const std::string path = dir.file("r" + std::to_string(n++) + "." + f.ext);
        // 1.5 request capacities of stereo at 8 kHz, in blocks of 64 frames.
        const std::vector<float> v = signal(48000, static_cast<uint32_t>(n));
        StreamedAudioFileWrite* w =
            StreamedAudioFileWrite::create(path, f.code, f.wavMode, 8000, bits, 2, false);
        EXPECT_EQ(w->blockSize, 32000u);
        // 250 blocks of 128 fill the first request of 32000 samples exactly. When streamed, the
        // other 16000 stay in a part-filled request that the close has to write out.
        writeInBlocks(w, v, 128, direct);
        // Asked before the close, since the writer is gone afterwards.
        EXPECT_FALSE(w->hasWriteError()) << what;
        if (direct)
          Streamer::instance()->closeFile(w, true);
        else
          closeAndWait(w, path);

        const int stored = f.code == kFileFlac && bits == 32 ? 24 : bits;
        // libsndfile stores float AIFF as AIFF-C.
        const std::string type = f.code == kFileAiff && bits == 32 ? "aifc" : f.soxType;
        EXPECT_EQ(media_test::soxi(path, "t"), type) << what;
        EXPECT_EQ(media_test::soxi(path, "c"), "2") << what;
        // soxi counts samples per channel: 48000 / 2 = 24000.
        EXPECT_EQ(media_test::soxi(path, "s"), "24000") << what;
        if (f.code != kFileW64) {
          EXPECT_EQ(media_test::soxi(path, "b"), std::to_string(stored)) << what;
        }
        const std::string info = media_test::sndfileInfo(path);
        EXPECT_NE(info.find("Frames      : 24000"), std::string::npos) << what << info;
        if (f.code == kFileWav) {
          // Compares two booleans, so a plain WAV that turns out extensible fails as well as the
          // reverse.
          EXPECT_EQ(info.find("WAVE_FORMAT_EXTENSIBLE") != std::string::npos, f.extensible) << what;
        }
        // Integer formats: libsndfile scales writes by 2^(bits-1) - 1 and reads
        // by 2^(bits-1), plus rounding; floats: sox's own 32-bit path.
        const double tolerance = stored == 16 ? 2.0 / 32768 : stored == 24 ? 2.0 / 8388608 : 1e-7;
        // At 16 bits, 0.9 is stored as 29490 and read back as 0.899963. That error of about 1.2 /
        // 32768 is within the 2 / 32768 allowed.
        expectSamples(path, v, tolerance, what);
      }
    }
  }
}

// The two cases fail for different reasons, a bit depth without a sample format and a folder that
// does not exist, yet must give the same text.
TEST(StreamedAudioFileWrite, RefusedOpensThrowTheirText) {
  TempDir dir;
  struct {
    std::string path;
    int bits;
  } cases[] = {{dir.file("eight.wav"), 8}, {dir.file("no/folder/x.wav"), 16}};
  for (const auto& c : cases) {
    LogCapture log;
    try {
      // The delete matters only if the open wrongly succeeds; it keeps the writer from leaking.
      delete StreamedAudioFileWrite::create(c.path, kFileWav, 0, 44100, c.bits, 2, false);
      ADD_FAILURE() << c.path << " opened";
    } catch (const AudioFileException& e) {
      EXPECT_EQ(std::string(e.what()), "Can not open file for writing : " + c.path);
    }
    // A refused open must not leave its path counted as being written.
    EXPECT_FALSE(Streamer::instance()->isFileOpenedInWrite(c.path));
  }
}

TEST(StreamedAudioFileWrite, AppendAndEmptyAndOrderAfterDirectWrites) {
  REQUIRE_TOOL("sox");
  TempDir dir;
  const std::string path = dir.file("take.wav");
  const std::vector<float> first = signal(2000, 1), second = signal(1000, 2);
  auto* w = StreamedAudioFileWrite::create(path, kFileWav, 0, 8000, 32, 1, false);
  writeInBlocks(w, first, 64, false);
  closeAndWait(w, path);
  // The last argument asks to append. The first writer must be closed by now, so that its
  // part-filled request is in the file before the new samples follow.
  auto* a = StreamedAudioFileWrite::create(path, kFileWav, 0, 8000, 32, 1, true);
  writeInBlocks(a, second, 64, false);
  closeAndWait(a, path);
  std::vector<float> all = first;
  all.insert(all.end(), second.begin(), second.end());
  expectSamples(path, all, 1e-7, "appended");

  // A writer that got no samples writes none.
  const std::string empty = dir.file("empty.wav");
  auto* e = StreamedAudioFileWrite::create(empty, kFileWav, 0, 8000, 16, 2, false);
  EXPECT_EQ(e->pendingRequests(), 0);
  closeAndWait(e, empty);
  EXPECT_EQ(media_test::soxi(empty, "s"), "0");

  // Samples still queued go to the file before direct writes (offline
  // rendering taking over a recording), and a close at once waits for them.
  const std::string mixed = dir.file("mixed.wav");
  const std::vector<float> queued = signal(40000, 3), rendered = signal(3000, 4);
  auto* m = StreamedAudioFileWrite::create(mixed, kFileWav, 0, 8000, 32, 2, false);
  // 32000 of the 40000 samples go to the queue as a full request, and the other 8000 are still
  // held in the writer when the direct writes begin. Both parts must reach the file first.
  writeInBlocks(m, queued, 256, false);
  writeInBlocks(m, rendered, 256, true);
  Streamer::instance()->closeFile(m, true);
  std::vector<float> both = queued;
  both.insert(both.end(), rendered.begin(), rendered.end());
  expectSamples(mixed, both, 1e-7, "queued then direct");
}

TEST(StreamedAudioFileWrite, ShortWritesAreFlaggedAndLogged) {
  TempDir dir;
  const std::string path = dir.file("full.wav");
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Past the size limit the system raises SIGXFSZ, which would end the process; ignored, the write
  // just fails. The :: picks the C library function over the sample generator of the same name.
  auto* previous = ::signal(SIGXFSZ, SIG_IGN);
  auto* w = StreamedAudioFileWrite::create(path, kFileWav, 0, 8000, 32, 2, false);
  const std::vector<float> v = signal(40000, 5);
  struct rlimit small = old;
  small.rlim_cur = 50000;  // bytes: less than one request of 128,000
  // The limit holds for the whole process, so it is set only once the file is open and is put back
  // before the close.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string text;
  {
    LogCapture log;
    writeInBlocks(w, v, 128, false);
    // The write happens on the streamer thread, so the error flag and the log are settled only
    // after this wait.
    Streamer::instance()->waitForFile(w);
    EXPECT_TRUE(w->hasWriteError());
    EXPECT_GT(w->fileLength(), 0u);
    text = log.text();
  }
  EXPECT_NE(text.find("StreamedAudioFileWrite: wrote "), std::string::npos) << text;
  EXPECT_NE(text.find("of 32000 samples to " + path), std::string::npos) << text;
  // Comes before the close so that the remaining samples can still be written, and so that later
  // tests do not inherit the limit.
  setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, previous);
  closeAndWait(w, path);
}

TEST(StreamedAudioFileWrite, FileLengthFollowsTheRecording) {
  TempDir dir;
  const std::string path = dir.file("busy.wav");
  auto* w = StreamedAudioFileWrite::create(path, kFileWav, 0, 8000, 16, 1, false);
  EXPECT_TRUE(Streamer::instance()->isFileOpenedInWrite(path));
  const std::vector<float> v = signal(20000, 6);  // one request handed in
  writeInBlocks(w, v, 64, false);
  // Without this wait the streamer could still be writing between the two size readings. Samples
  // beyond the full request stay in the writer until the close, so they count in neither.
  Streamer::instance()->waitForFile(w);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(w->fileLength(), static_cast<uint64_t>(st.st_size));
  closeAndWait(w, path);
}
