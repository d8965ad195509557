// The two audio back ends behind one handle: loading by name, the header
// record, KVAF standing alone, and the start-up library check.

#include "media/audio_backend.h"

#include <cstring>

#include "media/kx_audio_file.h"
#include "media/media_host.h"
#include "support/media_test_support.h"

using namespace korvane;
using media_test::LogCapture;
using media_test::TempDir;

namespace {

class BackendTest : public ::testing::Test {
 protected:
  void TearDown() override { media_test::restoreAudioLibraries(); }
};

// Collects error texts in memory so that a test can compare them, and opens no dialog. The
// progress dialog is a null pointer, in keeping with showProgressDialogs() giving false.
struct MessageHost : MediaHost {
  bool showProgressDialogs() override { return false; }
  std::unique_ptr<MediaProgress> createProgressDialog(const std::string&, const std::string&,
                                                      int) override {
    return nullptr;
  }
  void showErrorMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

// C source of a library that has every libsndfile entry point but `missing`.
std::string sndfileStandIn(const std::string& missing) {
  // The functions exist to be found by name: their signatures are not libsndfile's, so a test may
  // load the built library but must not call into it.
  std::string src = "#include <stddef.h>\n";
  for (const char* name : Sndfile::kEntryNames) {
    if (missing == name) continue;
    src += std::string("long ") + name + "(void) { return 0; }\n";
  }
  return src;
}

}  // namespace

TEST_F(BackendTest, SystemLibraryResolvesAllEntryPoints) {
  LogCapture log;
  // Drops the libraries loaded so far, so that what the log and the flags say below comes from
  // this load.
  KVAF::Factory::destroy();
  ASSERT_TRUE(KVAF::Factory::instance()->load("libzimble-no-kvaf.so", kDefaultSndfileLibrary));
  EXPECT_TRUE(KVAF::Factory::instance()->sndfileAvailable);
  EXPECT_FALSE(KVAF::Factory::instance()->kvafAvailable);
  // The table is copied as raw memory, so it must be exactly 33 pointers with no padding. A new
  // entry point means changing this count, the array and the loop together.
  static_assert(sizeof(SndfileEntries) == 33 * sizeof(void*));
  void* entries[33];
  // The cast picks the entry table out of the Sndfile object, so the copy starts at the first
  // pointer. A failure is reported by kEntryNames[i], which relies on names and pointers being in
  // the same order.
  std::memcpy(entries, static_cast<SndfileEntries*>(Sndfile::instance()), sizeof(entries));
  for (int i = 0; i < 33; ++i) EXPECT_NE(entries[i], nullptr) << Sndfile::kEntryNames[i];
  const std::string& text = log.text();
  // The slash after the colon demands an absolute path in the log.
  EXPECT_NE(text.find("sndfile path:/"), std::string::npos);
  EXPECT_NE(text.find("Success attaching to libsndfile"), std::string::npos);
  // A missing KVAF is information, not an error.
  EXPECT_NE(text.find("I:"), std::string::npos);
  EXPECT_NE(text.find("LoadLibrary(libzimble-no-kvaf.so) failed!, error="), std::string::npos);
}

TEST_F(BackendTest, NoLibraryAtAllStopsStartUpWithMessage) {
  MessageHost host;
  // The host lives on this test's stack and must be unset before the test returns. The checks up
  // to that point are EXPECTs for this reason: a failing ASSERT would leave the function early and
  // the global pointer dangling.
  setMediaHost(&host);
  KVAF::Factory::destroy();
  {
    LogCapture log;
    EXPECT_FALSE(loadAudioLibraries("libzimble-no-kvaf.so", "libzimble-no-sndfile.so"));
    EXPECT_TRUE(log.contains("E:"));
    EXPECT_TRUE(log.contains("LoadLibrary(libzimble-no-sndfile.so) failed!, error="));
  }
  setMediaHost(nullptr);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "KVAF nor libsndfile found!, please re-install Zimble!");

  // With neither library loaded, opening a file and closing a null handle must still return plain
  // failure values.
  AudioFileHeader header;
  header.clear();
  EXPECT_EQ(OpenHeader("/nonexistent.wav", &header, kOpenRead), nullptr);
  EXPECT_FALSE(KVAF::Factory::instance()->close(nullptr));
}

TEST_F(BackendTest, LibraryLackingOneEntryPointCountsAsAbsent) {
  TempDir dir;
  const std::string lib =
      media_test::buildSharedLibrary(dir, "partsndfile", sndfileStandIn("sf_write_sync"));
  if (lib.empty()) GTEST_SKIP() << "no C compiler to build the stand-in library";
  KVAF::Factory::destroy();
  LogCapture log;
  // The library file itself exists and opens, but one unresolved name rules it out as a whole. As
  // the KVAF name leads nowhere either, load() has no back end left and gives false.
  EXPECT_FALSE(KVAF::Factory::instance()->load("libzimble-no-kvaf.so", lib));
  EXPECT_FALSE(Sndfile::instance()->isLoaded());
  EXPECT_TRUE(log.contains("GetProcAddr failed for sf_write_sync"));
}

TEST_F(BackendTest, KvafAloneReadsAndRefusesWrites) {
  TempDir dir;
  const std::string lib =
      media_test::buildSharedLibrary(dir, "fakekvaf", media_test::fakeKvafSource());
  if (lib.empty()) GTEST_SKIP() << "no C compiler to build the stand-in library";
  KVAF::Factory::destroy();
  // One library of the two is enough for load() to succeed.
  ASSERT_TRUE(KVAF::Factory::instance()->load(lib, "libzimble-no-sndfile.so"));
  EXPECT_TRUE(KVAF::Factory::instance()->kvafAvailable);

  std::vector<float> samples;
  // 100 stereo frames, interleaved: frame f, channel c is sample 2 * f + c, with the value (2 * f
  // + c) / 400.
  for (int i = 0; i < 200; ++i) samples.push_back(static_cast<float>(i) / 400.0f);
  const std::string path = dir.file("tone.kvaf");
  media_test::writeKvafFile(path, 2, 22050, 100, samples);

  AudioFileHeader header;
  header.clear();
  {
    LogCapture log;
    AudioFileHandle* h = OpenHeader(path, &header, kOpenRead);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(log.contains("KVAF:opened"));
    EXPECT_TRUE(h->isKVAF());
    EXPECT_EQ(header.frames, 100);
    EXPECT_EQ(header.sampleRate, 22050);
    EXPECT_EQ(header.channels, 2);
    EXPECT_STREQ(header.formatDescription, "fake kvaf");
    // Room for 4 stereo frames. Reading counts frames (4), while the write below counts single
    // samples (8).
    float frames[8];
    EXPECT_EQ(h->readFloatFrames(frames, 4), 4);
    EXPECT_FLOAT_EQ(frames[3], samples[3]);
    // What KVAF cannot do gives 0 and does nothing.
    EXPECT_EQ(h->writeFloatSamples(frames, 8), 0);
    EXPECT_EQ(h->command(sf::kGetLibVersion, nullptr, 0), 0);
    HandleLoopInfo loop;
    EXPECT_FALSE(h->getLoopInfo(loop));
    EXPECT_TRUE(KVAF::Factory::instance()->close(h));
  }
  {
    LogCapture log;
    // The header still holds the values of the file just read, so it is emptied before it
    // describes the file to write.
    header.clear();
    header.format = sf::kFormatWav | sf::kFormatPcm16;
    EXPECT_EQ(OpenHeader(dir.file("out.wav"), &header, kOpenWrite), nullptr);
    EXPECT_TRUE(log.contains("libsndfile is not there, currently cannot write through KVAF"));
  }

  // Whole-file loading through KVAF, also when the file delivers fewer frames
  // than it announced (the frames never read are silence).
  KxAudioFile whole(path);
  ASSERT_TRUE(whole.open());
  EXPECT_EQ(whole.loadIntoRam(), 0);
  EXPECT_EQ(whole.frameCount(), 100u);
  // The last frame of the second channel is interleaved sample 2 * 99 + 1 = 199, which shows that
  // the channels were split correctly and to the end.
  EXPECT_DOUBLE_EQ(whole.channelData(1)[99], samples[199]);

  const std::string shortFile = dir.file("short.kvaf");
  // The header announces 50000 mono frames, but 40000 are there. The loader reads 32768 at first,
  // then wants 50000 - 32768 = 17232 and gets 40000 - 32768 = 7232, the two numbers in the log
  // line below.
  media_test::writeKvafFile(shortFile, 1, 8000, 50000, std::vector<float>(40000, 0.25f));
  KxAudioFile compressed(shortFile);
  ASSERT_TRUE(compressed.open());
  {
    LogCapture log;
    EXPECT_EQ(compressed.loadIntoRam(), 0);
    EXPECT_TRUE(log.contains("case1 read less than anticipated: 7232 instead of 17232"));
  }
  EXPECT_EQ(compressed.frameCount(), 40000u);
  EXPECT_DOUBLE_EQ(compressed.channelData(0)[40000], 0.25);  // guard follows the corrected count

  const std::string empty = dir.file("empty.kvaf");
  media_test::writeKvafFile(empty, 2, 8000, 64, {});
  // A header of 64 frames whose decoder yields none: refused, naming the file.
  KxAudioFile unread(empty);
  // Opening succeeds because the header is readable; the lack of audio shows when the samples are
  // loaded.
  ASSERT_TRUE(unread.open());
  {
    LogCapture log;
    EXPECT_EQ(unread.loadIntoRam(), 2);
    EXPECT_TRUE(log.contains("file read zero?"));
  }
  EXPECT_EQ(unread.refusal(), "Cannot use " + empty + ": no audio could be decoded from it");
}

TEST_F(BackendTest, FileLibsndfileRefusesGoesToKvaf) {
  TempDir dir;
  const std::string lib =
      media_test::buildSharedLibrary(dir, "fakekvaf", media_test::fakeKvafSource());
  if (lib.empty()) GTEST_SKIP() << "no C compiler to build the stand-in library";
  KVAF::Factory::destroy();
  // Both back ends are present here, so the KVAF handle below proves the fallback and not the
  // absence of libsndfile.
  ASSERT_TRUE(KVAF::Factory::instance()->load(lib, kDefaultSndfileLibrary));
  const std::string path = dir.file("x.kvaf");
  media_test::writeKvafFile(path, 1, 8000, 4, {0.1f, 0.2f, 0.3f, 0.4f});
  for (int mode : {kOpenRead, kOpenReadWrite, kOpenStreamRead}) {
    AudioFileHeader header;
    header.clear();
    AudioFileHandle* h = OpenHeader(path, &header, mode);
    ASSERT_NE(h, nullptr) << mode;
    EXPECT_EQ(h->kind, AudioFileHandle::kKvaf);
    EXPECT_EQ(header.loopCount, 0);
    KVAF::Factory::instance()->close(h);
  }
}

TEST_F(BackendTest, HeaderOfFilesMadeBySox) {
  REQUIRE_TOOL("sox");
  TempDir dir;
  struct Case {
    const char* name;
    const char* soxArgs;
    int rate, channels, major, subtype;
  } cases[] = {
      {"a.wav", "-r 44100 -c 2 -b 16", 44100, 2, sf::kFormatWav, sf::kFormatPcm16},
      {"b.wav", "-r 48000 -c 1 -b 24", 48000, 1, sf::kFormatWavex,
       sf::kFormatPcm24},  // sox: WAVEX above 16 bits
      {"c.wav", "-r 96000 -c 2 -e floating-point -b 32", 96000, 2, sf::kFormatWav,
       sf::kFormatFloat},
      {"d.aiff", "-r 22050 -c 1 -b 16", 22050, 1, sf::kFormatAiff, sf::kFormatPcm16},
      {"e.flac", "-r 32000 -c 2 -b 24", 32000, 2, sf::kFormatFlac, sf::kFormatPcm24},
      {"f.w64", "-r 8000 -c 3 -e floating-point -b 32", 8000, 3, sf::kFormatW64, sf::kFormatFloat},
  };
  // No library is loaded here: the test runs on those already in place.
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    ASSERT_TRUE(
        media_test::sox("-n " + std::string(c.soxArgs) + " " + path + " synth 0.1 sine 440"))
        << c.name;
    AudioFileHeader header;
    header.clear();
    AudioFileHandle* h = OpenHeader(path, &header, kOpenRead);
    ASSERT_NE(h, nullptr) << c.name;
    EXPECT_EQ(h->kind, AudioFileHandle::kSndfile);
    EXPECT_EQ(header.sampleRate, c.rate) << c.name;
    EXPECT_EQ(header.channels, c.channels) << c.name;
    // sox synthesises 0.1 seconds, so a file has a tenth of its rate in frames: 44100 gives 4410.
    // A new case needs a rate divisible by 10.
    EXPECT_EQ(header.frames, static_cast<int64_t>(c.rate / 10)) << c.name;
    EXPECT_EQ(header.majorType(), c.major) << c.name;
    EXPECT_EQ(header.subtype(), c.subtype) << c.name;
    EXPECT_NE(header.seekable, 0) << c.name;
    KVAF::Factory::instance()->close(h);
  }
}

TEST_F(BackendTest, SixteenInstrumentLoopsFillTheHeader) {
  TempDir dir;
  const std::string path = dir.file("loops.wav");
  AudioFileHeader header;
  header.clear();
  header.sampleRate = 44100;
  header.channels = 1;
  header.format = sf::kFormatWav | sf::kFormatPcm16;
  AudioFileHandle* w = OpenHeader(path, &header, kOpenWrite);
  ASSERT_NE(w, nullptr);
  sf::Instrument inst;
  // Fields not set below, such as those of the loops, start as zero instead of stack garbage,
  // since the whole struct is handed to the library.
  std::memset(&inst, 0, sizeof(inst));
  inst.gain = 1;
  inst.basenote = 60;
  inst.velocityLow = 1;
  inst.velocityHigh = 127;
  inst.keyLow = 10;
  inst.keyHigh = 100;
  inst.loopCount = 16;
  for (int i = 0; i < 16; ++i) {
    // The mode cycles through three consecutive constants and is read back as 1 to 3: loop 5 gets
    // kLoopForward + 2 and returns as 3.
    inst.loops[i].mode = sf::kLoopForward + (i % 3);
    inst.loops[i].start = 100 * i;
    inst.loops[i].end = 100 * i + 50;
    inst.loops[i].count = i;
  }
  ASSERT_EQ(w->command(sf::kSetInstrument, &inst, sizeof(inst)), 1);
  // 2000 mono frames cover the last loop, which ends at 100 * 15 + 50 = 1550.
  std::vector<float> silence(2000, 0.0f);
  EXPECT_EQ(w->writeFloatSamples(silence.data(), 2000), 2000);
  // The file has to be closed before it is opened again, so that its header and data are
  // completely written.
  KVAF::Factory::instance()->close(w);

  // Clears the values used for writing, so that what is checked next was read from the file.
  header.clear();
  AudioFileHandle* r = OpenHeader(path, &header, kOpenRead);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(header.baseNote, 60);
  ASSERT_EQ(header.loopCount, 16);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(header.loop(i).start, 100u * i) << i;
    EXPECT_EQ(header.loop(i).end, 100u * i + 50) << i;
    EXPECT_EQ(header.loop(i).playCount, static_cast<uint64_t>(i)) << i;
    EXPECT_EQ(header.loop(i).mode, 1 + (i % 3)) << i;
  }
  // Entries 8 to 15 lie over the format description.
  uint64_t start9;
  // Loop 9 starts at 100 * 9 = 900, expected at byte 32 of the description. memcpy reads the
  // number from a char array without alignment or aliasing trouble. With this many loops the
  // description is no longer text.
  std::memcpy(&start9, header.formatDescription + 32, 8);
  EXPECT_EQ(start9, 900u);
  KVAF::Factory::instance()->close(r);
}

TEST(BackendText, Utf8ToWide) {
  EXPECT_EQ(utf8ToWide("a/b.wav"), u"a/b.wav");
  EXPECT_EQ(utf8ToWide("\xC3\xA9t\xC3\xA9"), u"\u00e9t\u00e9");
  // A character above U+FFFF becomes two UTF-16 units, here D83C and DFB5.
  EXPECT_EQ(utf8ToWide("\xF0\x9F\x8E\xB5"), u"\U0001F3B5");
  // 519 units is the longest result; one more gives an empty string, not a shortened one.
  EXPECT_EQ(utf8ToWide(std::string(519, 'x')).size(), 519u);
  EXPECT_TRUE(utf8ToWide(std::string(520, 'x')).empty());
  // C3 announces a second byte that never comes: the whole text is refused, including the valid
  // "bad" before it.
  EXPECT_TRUE(utf8ToWide("bad\xC3").empty());
}
