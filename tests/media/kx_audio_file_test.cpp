// Whole audio files in memory: samples against sox's reading of the same
// files, guard samples, loop information, information rows, progress and
// writing.

#include "media/kx_audio_file.h"

#include <cmath>
#include <cstring>

#include "media/media_host.h"
#include "media/media_pool.h"
#include "media/streamed_read.h"
#include "support/media_test_support.h"

using namespace korvane;
using media_test::LogCapture;
using media_test::TempDir;

namespace {

// The header comes first and the samples second: loadIntoRam() needs a file that open() has
// accepted, and 0 is its success value. Null stands for a failure of either step.
std::unique_ptr<KxAudioFile> load(const std::string& path) {
  auto f = std::make_unique<KxAudioFile>(path);
  if (!f->open() || f->loadIntoRam() != 0) return nullptr;
  return f;
}

// Lowest byte first whatever the machine's own order, so 0x8000 in 2 bytes becomes 00 80. The
// count may be at most 4, the width of v.
void putLE(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putFloat(std::vector<uint8_t>& b, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  putLE(b, v, 4);
}

// A 16-bit mono WAV of `frames` silent frames with an ACID chunk.
void writeAcidWav(const std::string& path, uint32_t frames, uint16_t num, uint16_t den,
                  uint32_t beats, float bpm) {
  // The chunk body is 24 bytes: 4 + 2 + 2 + 4 + 4 + 2 + 2 + 4. Fields are known by position alone,
  // so one wrong width would shift those after it.
  std::vector<uint8_t> acid;
  putLE(acid, 0x02, 4);  // flags: root note set
  putLE(acid, 60, 2);    // root note
  putLE(acid, 0x8000, 2);
  putFloat(acid, 0.0f);
  putLE(acid, beats, 4);
  // The denominator is stored before the numerator, opposite to the parameter order.
  putLE(acid, den, 2);
  putLE(acid, num, 2);
  putFloat(acid, bpm);
  std::vector<uint8_t> b;
  const uint32_t dataBytes = frames * 2;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // Counts what follows this size field: 4 for WAVE, 24 for the format chunk with its header, then
  // the other two chunks with 8 bytes of header each. With 44100 frames that is 4 + 24 + 32 + 8 +
  // 88200 = 88268.
  putLE(b, 4 + 24 + 8 + static_cast<uint32_t>(acid.size()) + 8 + dataBytes, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  // A 16-byte PCM format body. Its 2 bytes per frame and 88200 bytes per second must agree with
  // dataBytes above.
  putLE(b, 16, 4);
  putLE(b, 1, 2);
  putLE(b, 1, 2);
  putLE(b, 44100, 4);
  putLE(b, 88200, 4);
  putLE(b, 2, 2);
  putLE(b, 16, 2);
  b.insert(b.end(), {'a', 'c', 'i', 'd'});
  putLE(b, static_cast<uint32_t>(acid.size()), 4);
  b.insert(b.end(), acid.begin(), acid.end());
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  putLE(b, dataBytes, 4);
  b.resize(b.size() + dataBytes, 0);
  media_test::writeBytes(path, b);
}

// The first row with the label wins. A missing label records a failure and yields an empty static
// row; otherwise the reference points into rows and must not outlive it.
const MediaInfoRow& row(const std::vector<MediaInfoRow>& rows, const std::string& label) {
  for (const auto& r : rows)
    if (r.label == label) return r;
  static MediaInfoRow none;
  ADD_FAILURE() << "no row " << label;
  return none;
}

// The dialog belongs to whoever asked for it and goes away with it, so it writes its values back
// into the host, which must outlive it and whose fields the test reads afterwards.
struct ProgressHost : MediaHost {
  struct Dialog : MediaProgress {
    explicit Dialog(ProgressHost* h) : host(h) {}
    bool update(unsigned value) override {
      host->lastValue = value;
      return !host->cancel;
    }
    ProgressHost* host;
  };
  bool showProgressDialogs() override { return enabled; }
  std::unique_ptr<MediaProgress> createProgressDialog(const std::string& title,
                                                      const std::string& message,
                                                      int maximum) override {
    ++dialogs;
    this->title = title;
    this->message = message;
    this->maximum = maximum;
    return std::make_unique<Dialog>(this);
  }
  void showErrorMessage(const std::string&) override {}
  bool enabled = true;
  bool cancel = false;
  int dialogs = 0;
  std::string title, message;
  int maximum = 0;
  unsigned lastValue = 0;
};

}  // namespace

TEST(KxAudioFile, SamplesMatchSoxForEveryReadableFormat) {
  REQUIRE_TOOL("sox");
  TempDir dir;
  const char* cases[][2] = {
      {"s16.wav", "-r 44100 -c 2 -b 16"},
      {"s24.wav", "-r 48000 -c 1 -b 24"},
      {"f32.wav", "-r 96000 -c 2 -e floating-point -b 32"},
      {"s16.aiff", "-r 22050 -c 2 -b 16"},
      {"s24.flac", "-r 32000 -c 1 -b 24"},
      {"f32.w64", "-r 8000 -c 3 -e floating-point -b 32"},
      {"f64.wav", "-r 8000 -c 1 -e floating-point -b 64"},
      {"s8.wav", "-r 11025 -c 1 -b 8"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c[0]);
    ASSERT_TRUE(media_test::sox("-n " + std::string(c[1]) + " " + path +
                                " synth 0.2 sine 440 sine 1000 sine 90 gain -3"))
        << c[0];
    const std::vector<float> ref = media_test::soxSamples(path);
    auto f = load(path);
    ASSERT_TRUE(f) << c[0];
    const unsigned ch = f->channelCount();
    ASSERT_EQ(ref.size(), static_cast<size_t>(f->frameCount()) * ch) << c[0];
    // The sox samples are interleaved while the file keeps one plane per channel, so frame i of
    // channel k is compared with ref[i * ch + k].
    double worst = 0;
    for (unsigned i = 0; i < f->frameCount(); ++i)
      for (unsigned k = 0; k < ch; ++k)
        worst = std::max(worst, std::fabs(f->channelData(k)[i] - ref[i * ch + k]));
    // The reference is in floats, so 64-bit input cannot match exactly; the bound lies above float
    // rounding but far below a 16-bit step of about 3e-5.
    EXPECT_LT(worst, 1e-6) << c[0];
    EXPECT_EQ(f->channelData(ch), nullptr) << c[0];  // beyond the channels
  }
}

TEST(KxAudioFile, GuardSamplesRepeatTheFileCyclically) {
  TempDir dir;
  struct Case {
    unsigned frames;
    bool guarded;
  } cases[] = {{10, true}, {8, true}, {7, false}, {1, false}};
  for (const Case& c : cases) {
    const std::string path = dir.file("g" + std::to_string(c.frames) + ".wav");
    KxAudioFile out(path);
    ASSERT_TRUE(out.openForWrite(44100, 32, 1, 0));
    std::vector<double> v;
    // The values all differ and none is 0, so a guard taken from the wrong frame, or left empty,
    // shows.
    for (unsigned i = 0; i < c.frames; ++i) v.push_back(0.01 * (i + 1));
    ASSERT_EQ(out.writeDoubleFrames(v.data(), c.frames), c.frames);
    out.close();

    auto f = load(path);
    ASSERT_TRUE(f);
    const double* d = f->channelData(0);
    for (unsigned i = 0; i < c.frames; ++i) EXPECT_FLOAT_EQ(d[i], v[i]);
    for (unsigned j = 0; j < KxAudioFile::kGuardAfter; ++j) {
      EXPECT_FLOAT_EQ(d[c.frames + j], c.guarded ? v[j % c.frames] : 0.0) << c.frames << " " << j;
    }
    // Negative indices work because two guard samples lie ahead of the pointer. They hold the end
    // of the file: for 10 frames d[-2] is v[8] and d[-1] is v[9]. For 1 frame the condition also
    // keeps the index c.frames - 2 from wrapping round.
    EXPECT_FLOAT_EQ(d[-2], c.guarded ? v[c.frames - 2] : 0.0);
    EXPECT_FLOAT_EQ(d[-1], c.guarded ? v[c.frames - 1] : 0.0);
  }
}

TEST(KxAudioFile, LoopInformationAndBeatGuess) {
  REQUIRE_TOOL("sox");
  TempDir dir;
  // No loop information: 4/4 at 120, beats from the length.
  const std::string plain = dir.file("plain.wav");
  ASSERT_TRUE(media_test::sox("-n -r 44100 -c 1 -b 16 " + plain + " synth 2 sine 100"));
  auto f = load(plain);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->loopInfo().timeSigNumerator, 4);
  EXPECT_DOUBLE_EQ(f->loopInfo().tempo, 120.0);
  EXPECT_TRUE(f->loopInfo().loop);
  // 2 s at 120 bpm are 4 beats. The loop end below is the last frame, not one past it: 88200 - 1.
  EXPECT_DOUBLE_EQ(f->loopInfo().beats, 4.0);
  EXPECT_EQ(f->loopInfo().loopEnd, 88199);

  // An empty file has nothing to play: refused, in the words the streamed player uses too.
  for (const char* name : {"empty.wav", "empty.aiff"}) {
    SCOPED_TRACE(name);
    const std::string empty = dir.file(name);
    ASSERT_TRUE(media_test::sox("-n -r 44100 -c 1 -b 16 " + empty + " trim 0 0"));
    const std::string told =
        "Cannot use " + empty + ": its header gives 0 audio frames: there is nothing to play";
    KxAudioFile e(empty);
    ASSERT_TRUE(e.open());
    EXPECT_EQ(e.loadIntoRam(), 2);
    EXPECT_EQ(e.refusal(), told);
    EXPECT_EQ(MediaPool::instance()->load(empty), MediaPool::kCannotOpenAudio);
    EXPECT_EQ(MediaPool::instance()->lastRefusal(), told);
    try {
      Streamer::instance()->closeFile(
          new StreamedAudioFileRead(empty, nullptr, nullptr, 1000, 1, 64, 2 | 4 | 0x20 | 0x40),
          true);
      ADD_FAILURE() << "the streamed reader opened it";
    } catch (const AudioFileException& x) {
      EXPECT_EQ(std::string(x.what()), told);
    }
  }

  // ACID loop information is taken field by field.
  const std::string acid = dir.file("acid.wav");
  // The file is 1 s long, which would give 1.5 beats at 90 bpm, or 2 at the default 120. The
  // expected 3 can therefore come only from the chunk.
  writeAcidWav(acid, 44100, 6, 8, 3, 90.0f);
  auto a = load(acid);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->loopInfo().timeSigNumerator, 6);
  EXPECT_EQ(a->loopInfo().timeSigDenominator, 8);
  EXPECT_DOUBLE_EQ(a->loopInfo().tempo, 90.0);
  EXPECT_DOUBLE_EQ(a->loopInfo().beats, 3.0);
  EXPECT_EQ(a->loopInfo().rootKey, 60);
  std::vector<MediaInfoRow> rows;
  a->getInfo(rows);
  EXPECT_EQ(row(rows, "Time Sig").displayText, "6/8");
  EXPECT_EQ(row(rows, "Time Sig").intValue, 24);
  EXPECT_EQ(row(rows, "BPM").intValue, 90);

  // Bad fields are logged and the defaults kept.
  const std::string bad = dir.file("bad.wav");
  writeAcidWav(bad, 22050, 0, 4, 0, 1.0f);
  auto b = std::make_unique<KxAudioFile>(bad);
  // The loop information is already read by open(), so the capture has to start before it; no
  // samples are loaded here.
  LogCapture log;
  ASSERT_TRUE(b->open());
  EXPECT_TRUE(log.contains("file contains some loop info:"));
  EXPECT_TRUE(log.contains("bad time_sig_num:0"));
  EXPECT_TRUE(log.contains("bad bpm:1"));
  EXPECT_TRUE(log.contains("bad num_beats:0"));
  EXPECT_DOUBLE_EQ(b->loopInfo().tempo, 120.0);
  EXPECT_EQ(b->loopInfo().timeSigNumerator, 4);
  EXPECT_DOUBLE_EQ(b->loopInfo().beats, 1.0);  // guessed: 22050 frames at 120 bpm
}

TEST(KxAudioFile, MoreThan64ChannelsKeepsTheFirst64) {
  REQUIRE_TOOL("sox");
  TempDir dir;
  const std::string path = dir.file("wide.wav");
  std::string synth = " synth 0.01";
  for (int c = 0; c < 72; ++c) synth += " sine " + std::to_string(100 + 20 * c);
  ASSERT_TRUE(media_test::sox("-n -r 8000 -c 72 -b 16 " + path + synth));
  const std::vector<float> ref = media_test::soxSamples(path);
  KxAudioFile f(path);
  ASSERT_TRUE(f.open());
  LogCapture log;
  ASSERT_EQ(f.loadIntoRam(), 0);
  EXPECT_TRUE(log.contains("there is more than 64 channels!"));
  ASSERT_EQ(f.channelCount(), 64u);
  // ref still holds all 72 channels, so its stride is 72 although the file object keeps 64. Every
  // seventh frame is compared.
  for (unsigned c = 0; c < 64; ++c)
    for (unsigned i = 0; i < f.frameCount(); i += 7)
      ASSERT_NEAR(f.channelData(c)[i], ref[i * 72 + c], 1e-6) << c << " " << i;
  EXPECT_EQ(f.channelData(64), nullptr);
}

TEST(KxAudioFile, InformationRows) {
  REQUIRE_TOOL("sox");
  TempDir dir;
  const std::string path = dir.file("three.wav");
  ASSERT_TRUE(
      media_test::sox("-n -r 8000 -c 3 -b 24 " + path + " synth 0.5 sine 100 sine 200 sine 300"));
  auto f = load(path);
  ASSERT_TRUE(f);
  std::vector<MediaInfoRow> rows;
  EXPECT_TRUE(f->getInfo(rows));
  ASSERT_EQ(rows.size(), 11u);
  std::vector<std::string> titles;
  KxAudioFile::getColumnNames(titles);
  ASSERT_EQ(titles.size(), 11u);
  // Position, not text, links a column title to its row: entry 10 is "Beats" in one list and "Num
  // Beats" in the other, so both must keep the same order.
  EXPECT_EQ(titles[10], "Beats");
  EXPECT_EQ(rows[10].label, "Num Beats");
  EXPECT_EQ(row(rows, "File").displayText, path);
  EXPECT_EQ(row(rows, "Filename").displayText, "three.wav");
  EXPECT_EQ(row(rows, "Sample Rate").intValue, 8000);
  EXPECT_EQ(row(rows, "Sample Rate").displayText, "8000");
  EXPECT_EQ(row(rows, "Channels").displayText, "3 channels");
  EXPECT_EQ(row(rows, "Encoding").displayText, "24-bit");
  EXPECT_EQ(row(rows, "Frames").intValue, 4000);
  // 3 channels of 4000 doubles are 96000 bytes; guard samples are not counted. 96000 / 1024 =
  // 93.75 is cut to 93 KB.
  EXPECT_EQ(row(rows, "RAM Usage").intValue, 3 * 4000 * 8);
  EXPECT_EQ(row(rows, "RAM Usage").displayText, "93 KB");
  EXPECT_EQ(row(rows, "File Size").intValue,
            static_cast<int64_t>(media_test::readBytes(path).size()));
  EXPECT_EQ(row(rows, "BPM").displayText, "120");
  EXPECT_EQ(row(rows, "Num Beats").displayText, "1");

  // Fractions are dropped, not rounded: 1500 / 1024 = 1.46 reads 1 KB, and one byte short of 1 MB
  // still reads 1023 KB.
  struct {
    int64_t bytes;
    const char* text;
  } sizes[] = {{0, "0 bytes"},       {1023, "1023 bytes"}, {1500, "1 KB"},
               {1048575, "1023 KB"}, {1048576, "1 MB"},    {5 * 1048576 + 1, "5 MB"}};
  for (const auto& s : sizes) EXPECT_EQ(formatByteSize(s.bytes), s.text) << s.bytes;
}

TEST(KxAudioFile, ProgressDialogFromSixChunksAndCancel) {
  REQUIRE_TOOL("sox");
  TempDir dir;
  // The two files lie one frame apart: 11.99993896484375 s at 16384 Hz is 196607 frames, and 12 s
  // is 196608, which is 6 * 32768.
  const std::string below = dir.file("below.wav");
  const std::string at = dir.file("at.wav");
  ASSERT_TRUE(
      media_test::sox("-n -r 16384 -c 1 -b 16 " + below + " synth 11.99993896484375 sine 10"));
  ASSERT_TRUE(media_test::sox("-n -r 16384 -c 1 -b 16 " + at + " synth 12 sine 10"));
  ProgressHost host;
  // The host is a local object registered globally, so it must be taken out again before the test
  // returns. The checks from here on are EXPECT and not ASSERT, which lets a failing run still
  // reach that last line.
  setMediaHost(&host);
  EXPECT_TRUE(load(below));
  EXPECT_EQ(host.dialogs, 0);
  EXPECT_TRUE(load(at));
  EXPECT_EQ(host.dialogs, 1);
  EXPECT_EQ(host.title, "MediaPool loading...");
  EXPECT_EQ(host.message, at);
  EXPECT_EQ(host.maximum, 196608);
  EXPECT_EQ(host.lastValue, 196608u);

  host.enabled = false;
  EXPECT_TRUE(load(at));
  EXPECT_EQ(host.dialogs, 1);

  host.enabled = true;
  host.cancel = true;
  // Goes through the pool to see that a cancelled load reports its own result and leaves no entry
  // behind.
  EXPECT_EQ(MediaPool::instance()->load(at), MediaPool::kNotInMemory);
  EXPECT_EQ(MediaPool::instance()->findFile(at), nullptr);
  setMediaHost(nullptr);
}

TEST(KxAudioFile, WritingChoosesTheTypeFromTheExtension) {
  REQUIRE_TOOL("sox");
  REQUIRE_TOOL("sndfile-info");
  TempDir dir;
  struct Case {
    const char* name;
    int bits;
    unsigned channels;
    // In these cases 0 writes a plain WAV header and 2 an extensible one; 1 goes by the content:
    // a.wav with 24 bits and c.wav with 3 channels become extensible, b.wav with 16 bits and 2
    // channels does not.
    int wavMode;
    const char* soxType;
    const char* soxBits;
    bool extensible;
  } cases[] = {
      {"a.wav", 24, 1, 1, "wav", "24", true},   {"b.wav", 16, 2, 1, "wav", "16", false},
      {"c.wav", 16, 3, 1, "wav", "16", true},   {"d.wav", 16, 1, 2, "wav", "16", true},
      {"e.wav", 32, 2, 0, "wav", "32", false},  {"f.flac", 32, 2, 1, "flac", "24", false},
      {"g.aif", 16, 1, 0, "aiff", "16", false}, {"h.aiff", 24, 2, 0, "aiff", "24", false},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    KxAudioFile out(path);
    ASSERT_TRUE(out.openForWrite(48000, c.bits, c.channels, c.wavMode)) << c.name;
    std::vector<double> frames(480 * c.channels);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = 0.5 * std::sin(0.05 * i);
    EXPECT_EQ(out.writeDoubleFrames(frames.data(), 480), 480) << c.name;
    out.close();
    EXPECT_EQ(media_test::soxi(path, "t"), c.soxType) << c.name;
    EXPECT_EQ(media_test::soxi(path, "b"), c.soxBits) << c.name;
    EXPECT_EQ(media_test::soxi(path, "c"), std::to_string(c.channels)) << c.name;
    if (std::string(c.soxType) == "wav") {
      const bool ext =
          media_test::sndfileInfo(path).find("WAVE_FORMAT_EXTENSIBLE") != std::string::npos;
      EXPECT_EQ(ext, c.extensible) << c.name;
    }
    const std::vector<float> back = media_test::soxSamples(path);
    ASSERT_EQ(back.size(), frames.size()) << c.name;
    // One step of a 16-bit sample, or two steps of a 24-bit one (2 / 2^23 = 1/4194304). The FLAC
    // case asks for 32 bits but is stored with 24, so it needs the latter.
    const double tolerance = c.bits == 16 ? 1.0 / 32768 : 1.0 / 4194304;
    for (size_t i = 0; i < frames.size(); ++i) ASSERT_NEAR(back[i], frames[i], tolerance) << c.name;
  }
  KxAudioFile mp3(dir.file("x.mp3"));
  EXPECT_FALSE(mp3.openForWrite(48000, 16, 2, 0));
  KxAudioFile w64(dir.file("x.w64"));
  // W64 can be read, as the comparison with sox shows, but not written.
  EXPECT_FALSE(w64.openForWrite(48000, 16, 2, 0));
}

TEST(KxAudioFile, MissingFileDoesNotOpen) {
  KxAudioFile f("/nonexistent/zimble/file.wav");
  EXPECT_FALSE(f.open());
  TempDir dir;
  const std::string junk = dir.file("junk.wav");
  media_test::writeBytes(junk, {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
  KxAudioFile j(junk);
  LogCapture log;
  // The .wav extension alone is not enough: these nine bytes of text hold no audio header.
  EXPECT_FALSE(j.open());
}
