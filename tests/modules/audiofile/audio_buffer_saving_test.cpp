// Basic Audio Buffer 2's saving: numbered names split in the file-name part, mono files per
// channel, the stamp form, the loop range as frames (checked with soxi, sndfile-info and sox),
// files joined to the media pool, a file that cannot be opened; the editor's notifications.

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <regex>

#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "modules/audiofile/basic_audio_buffer2.h"
#include "runtime/files.h"
#include "tests/media/support/media_test_support.h"
#include "tests/modules/audiofile/memory_buffer_test_support.h"

namespace korvane::testing {
namespace {

// Two channels of 1 ms at 48 kHz recorded with (k + 1) / 8192 and its negative, times gain.
struct SavingRig : MemoryBufferRig {
  explicit SavingRig(unsigned channels = 2, double ms = 1.0, double gain = 1.0)
      : MemoryBufferRig(16, 48000) {
    buffer = &add<BasicAudioBuffer2>(channels, false);
    for (unsigned c = 0; c < channels; ++c)
      feed(*buffer, c, [c, gain](int64_t i) {
        return gain * (c % 2 ? -1.0 : 1.0) * double(i % 4800 + 1) / 8192.0;
      });
    feedHeld(*buffer, channels, 0.0);      // play gate
    feedHeld(*buffer, channels + 2, 1.0);  // record gate
    setReal(*buffer, BasicAudioBuffer2::kSizeMs, ms);
    context.tickIdle();
    run(*buffer, size_t(buffer->sampleCount()));
  }
  void save(const std::string& file) {
    setTextParameter(*buffer, BasicAudioBuffer2::kFile, file);
    setBool(*buffer, BasicAudioBuffer2::kSave, true);
    context.tickIdle();
  }
  BasicAudioBuffer2* buffer;
};

std::vector<std::string> savedBufferFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().string());
  return names;
}

bool savedInPool(const std::string& path) {
  return MediaPool::instance()->getAudioFile(path) != nullptr;
}

TEST(AudioBufferSavingTest, NumberedTakesAlsoInAFolderWithADot) {
  REQUIRE_TOOL("soxi");
  media_test::TempDir dir;
  const std::string dotted = dir.file("rec.old");
  ASSERT_EQ(mkdir(dotted.c_str(), 0755), 0);
  for (const std::string& folder : {dir.path(), dotted}) {
    SavingRig rig;
    EXPECT_FALSE(rig.buffer->getParameter(BasicAudioBuffer2::kSave)->isEnabled());
    rig.save(folder + "/take");
    EXPECT_TRUE(rig.buffer->getParameter(BasicAudioBuffer2::kSave)->isEnabled());
    rig.save(folder + "/take");
    for (const char* name : {"/take_0000.wav", "/take_0001.wav"}) {
      const std::string path = folder + name;
      ASSERT_TRUE(fileExists(path)) << path;
      EXPECT_EQ(media_test::soxi(path, "c"), "2");
      EXPECT_EQ(media_test::soxi(path, "s"), "48");  // loop 0 .. N - 1
      EXPECT_EQ(media_test::soxi(path, "e"), "Floating Point PCM");
      EXPECT_TRUE(savedInPool(path)) << path;
    }
    EXPECT_EQ(rig.buffer->saveCounter(), 2u);
    // take.aif keeps its extension.
    rig.save(folder + "/take.aif");
    EXPECT_TRUE(fileExists(folder + "/take_0002.aif"));
  }
  EXPECT_FALSE(fileExists(dir.file("rec_0000.old/take")));
}

TEST(AudioBufferSavingTest, LoopRangeFramesAndSamples) {
  REQUIRE_TOOL("sox");
  media_test::TempDir dir;
  SavingRig rig(2, 10.0);  // 480 samples
  setIntParameter(*rig.buffer, BasicAudioBuffer2::kInPoint, 100);
  setIntParameter(*rig.buffer, BasicAudioBuffer2::kOutPoint, 199);
  rig.save(dir.file("range.wav"));
  const std::string path = dir.file("range_0000.wav");
  EXPECT_EQ(media_test::soxi(path, "s"), "100");
  EXPECT_NE(media_test::sndfileInfo(path).find("WAVE_FORMAT_EXTENSIBLE"), std::string::npos)
      << media_test::sndfileInfo(path);
  const std::vector<float> samples = media_test::soxSamples(path);
  ASSERT_EQ(samples.size(), 200u);
  for (int f = 0; f < 100; ++f) {
    EXPECT_EQ(samples[size_t(2 * f)], float(rig.buffer->sampleAt(0, 100 + f))) << f;
    EXPECT_EQ(samples[size_t(2 * f + 1)], float(rig.buffer->sampleAt(1, 100 + f))) << f;
  }
}

TEST(AudioBufferSavingTest, MonoFilesPerChannelAndTheStampForm) {
  REQUIRE_TOOL("soxi");
  media_test::TempDir dir;
  SavingRig rig;
  setBool(*rig.buffer, BasicAudioBuffer2::kMonoFiles, true);
  rig.save(dir.file("a.wav"));
  for (const char* name : {"a_0000_0.wav", "a_0000_1.wav"}) {
    ASSERT_TRUE(fileExists(dir.file(name))) << name;
    EXPECT_EQ(media_test::soxi(dir.file(name), "c"), "1");
    EXPECT_EQ(media_test::soxi(dir.file(name), "s"), "48");
  }
  // Both present, never overwrite, the same take number again: the stamp form.
  SavingRig again;
  setBool(*again.buffer, BasicAudioBuffer2::kMonoFiles, true);
  setBool(*again.buffer, BasicAudioBuffer2::kNeverOverwrite, true);
  again.save(dir.file("a.wav"));
  std::vector<std::string> names = savedBufferFiles(dir.path());
  const std::regex stamped(".*/a_0000_[01]_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_\\.wav");
  int stamps = 0;
  for (const std::string& n : names) stamps += std::regex_match(n, stamped) ? 1 : 0;
  EXPECT_EQ(stamps, 2) << names.size();

  // The one-file form: base_NNNN_stamp.ext.
  SavingRig one;
  one.save(dir.file("b.wav"));
  SavingRig two;
  setBool(*two.buffer, BasicAudioBuffer2::kNeverOverwrite, true);
  two.save(dir.file("b.wav"));
  names = savedBufferFiles(dir.path());
  const std::regex single(".*/b_0000_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.wav");
  stamps = 0;
  for (const std::string& n : names) stamps += std::regex_match(n, single) ? 1 : 0;
  EXPECT_EQ(stamps, 1);
}

TEST(AudioBufferSavingTest, AFileThatCannotBeOpenedIsReportedAndNotLoaded) {
  media_test::TempDir dir;
  SavingRig rig;
  const std::string path = dir.file("missing/take");
  rig.save(path);
  EXPECT_FALSE(fileExists(dir.file("missing/take_0000.wav")));
  EXPECT_FALSE(savedInPool(dir.file("missing/take_0000.wav")));
  ASSERT_FALSE(rig.context.events.empty());
  EXPECT_EQ(rig.context.events.back(), 5);
  EXPECT_EQ(rig.buffer->saveCounter(), 1u);  // the counter still advances
  // An empty "File": nothing saved, the counter stays.
  rig.save("");
  EXPECT_FALSE(rig.buffer->getParameter(BasicAudioBuffer2::kSave)->isEnabled());
  EXPECT_EQ(rig.buffer->saveCounter(), 1u);
}

// Samples beyond full scale (the gain takes the ramp up to 1.76): FLAC files hold them at full
// scale (its encoder would stop at the first), float files keep them.
TEST(AudioBufferSavingTest, SamplesBeyondFullScaleAreLimitedInFlacFiles) {
  media_test::TempDir dir;
  struct Case {
    const char* name;
    bool limited;
    double tolerance;
  } cases[] = {
      {"loud.wav", false, 0.0}, {"loud.aiff", false, 0.0}, {"loud.flac", true, 1.0 / 8388608.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SavingRig rig(2, 10.0, 30.0);  // 480 frames
    rig.save(dir.file(c.name));
    std::string saved = dir.file(c.name);
    saved.insert(saved.rfind('.'), "_0000");
    KxAudioFile* file = MediaPool::instance()->getAudioFile(saved);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->frameCount(), 480u);
    double loudest = 0.0;
    for (unsigned ch = 0; ch < 2; ++ch) {
      for (int32_t k = 0; k < 480; ++k) {
        const double in = double(float(rig.buffer->sampleAt(ch, k)));
        loudest = std::max(loudest, std::abs(in));
        ASSERT_NEAR(file->channelData(ch)[k], c.limited ? std::clamp(in, -1.0, 1.0) : in,
                    c.tolerance)
            << ch << " " << k;
      }
    }
    EXPECT_GT(loudest, 1.5);
    MediaPool::instance()->unload(saved);
  }
}

// A save the file cannot hold whole (here a file-size limit) is reported like a file that
// cannot be opened, and not offered to the media pool.
TEST(AudioBufferSavingTest, AShortWriteIsReportedAndNotLoaded) {
  media_test::TempDir dir;
  SavingRig rig(2, 10.0);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 1000;  // the header and some of the 3840 bytes of samples
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  rig.save(dir.file("limited.wav"));
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(savedInPool(dir.file("limited_0000.wav")));
  ASSERT_FALSE(rig.context.events.empty());
  EXPECT_EQ(rig.context.events.back(), 5);
}

// Counts the provider's data and context notifications.
struct Buffer2ViewListener : AudioDataProviderListener, AudioContextProviderListener {
  void providerEvent(AudioDataProviderEvent& e) override { data += e.kind == kAudioDataChanged; }
  void contextEvent(AudioDataProviderEvent& e) override {
    context += e.kind == kAudioContextChanged;
  }
  int data = 0, context = 0;
};

TEST(AudioBufferSavingTest, EditorHearsAtMostOneNotificationPer50Ms) {
  SavingRig rig;
  auto* provider = rig.buffer->dataProvider();
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->frameCount(), 48u);
  EXPECT_EQ(provider->channelCount(), 2u);
  EXPECT_EQ(provider->channelData(1)[3], rig.buffer->sampleAt(1, 3));
  EXPECT_EQ(provider->cursorCount(), 2u);
  Buffer2ViewListener listener;
  provider->AudioDataProvider::addListener(&listener);
  provider->AudioContextProvider::addListener(&listener);
  rig.held[2] = 1.0;  // play gate: both flags every block
  for (int tick = 0; tick < 10; ++tick) {
    rig.run(*rig.buffer, 16);
    rig.buffer->onGuiIdle(20.0);  // 50 ms reached every third tick
  }
  EXPECT_EQ(listener.data, 3);
  EXPECT_EQ(listener.context, 0);  // held back while data changes keep coming
  // The record marker at the ring position, the play marker at the play position.
  EXPECT_FLOAT_EQ(provider->cursorPosition(1), float(rig.buffer->recordPosition()) / 48.0f);
  EXPECT_FLOAT_EQ(provider->cursorPosition(0), float(rig.buffer->playPosition() / 48.0));
  rig.held[4] = 0.0;  // record gate off: only marker changes
  rig.run(*rig.buffer, 16);
  rig.buffer->onGuiIdle(60.0);  // the last data change
  rig.run(*rig.buffer, 16);
  rig.buffer->onGuiIdle(60.0);
  EXPECT_EQ(listener.context, 1);
  EXPECT_EQ(provider->cursorPosition(1), 0.0f);  // nothing recorded in the last block
  provider->AudioDataProvider::removeListener(&listener);
  provider->AudioContextProvider::removeListener(&listener);
}

}  // namespace
}  // namespace korvane::testing
