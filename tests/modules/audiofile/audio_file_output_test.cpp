// The Audio File Recorder: take numbers (also in a folder whose name has a dot), appending and
// its switches, time-stamped names, multiple mono and stereo files, clipping by bit depth, mute
// and bypass, the WAV header form "DiskIO.wavex" decides, layout changes while recording,
// failing starts, names held by another stream and the OSC path check. What the recorder wrote
// is read back by soxi, sndfile-info and sox.

#include "modules/audiofile/audio_file_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media/streamer.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "runtime/user_paths.h"
#include "tests/media/support/media_test_support.h"
#include "tests/modules/audiofile/audio_file_output_support.h"
#include "tests/support/eventually.h"

namespace korvane {
namespace {

using Afo = AudioFileOutput;
using media_test::soxi;
using media_test::TempDir;
using testing::RecorderFileRig;

int64_t recorderFileFrames(const std::string& path) {
  const std::string s = soxi(path, "s");
  return s.empty() ? -1 : std::stoll(s);
}

std::vector<std::string> recorderFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AudioFileOutputTest, KindShapeAndParameters) {
  RecorderFileRig r(3);
  EXPECT_EQ(r.recorder->getTypeId(), "com.korvane.AudioFileOutput_3");
  EXPECT_EQ(r.recorder->getTypeName(), "Audio File Recorder");
  EXPECT_FALSE(r.recorder->hasFlags(kFlagRandomize));
  EXPECT_EQ(r.recorder->portCount(kSideInput, PortKind::Sample), 3u);
  // Three inputs offer "mono" only.
  EXPECT_EQ(r.recorder->getParameter(Afo::kChannelsPerFile)->getMax(), 0.0);
  RecorderFileRig even(4);
  EXPECT_EQ(even.recorder->getParameter(Afo::kChannelsPerFile)->getMax(), 1.0);
  EXPECT_EQ(r.text(Afo::kElapsedTime), "00:00:00");
  EXPECT_EQ(r.text(Afo::kSizeOnDisk), "0.00000 MB");
  EXPECT_EQ(r.text(Afo::kCurrentTake), "disabled");
  EXPECT_EQ(recordingStateOf(r.recorder.get()), 0);
  // No file: "Recording" switches itself off again.
  r.set(Afo::kRecording, 1);
  EXPECT_FALSE(r.recorder->isRecording());
  bool on = true;
  r.recorder->getParameter(Afo::kRecording)->getValue(on);
  EXPECT_FALSE(on);
}

// Each start with the same "File" writes the next take; the number goes into the file name,
// never into a folder whose name has a dot.
TEST(AudioFileOutputTest, TakesAreNumberedInTheFileNameOnly) {
  REQUIRE_TOOL("soxi");
  TempDir dir;
  const std::string folder = dir.file("session.v2");
  std::filesystem::create_directory(folder);
  RecorderFileRig r(2);
  r.set(Afo::kNewFilePerRecord, 1);
  r.setFile(folder + "/take.wav");
  EXPECT_EQ(r.recorder->reservedName(), folder + "/take_0001.wav");
  EXPECT_TRUE(Streamer::instance()->isFileOpenedInWrite(folder + "/take_0001.wav"));
  r.record(10);
  EXPECT_EQ(r.text(Afo::kCurrentTake), folder + "/take_0001.wav");
  r.record(5);
  EXPECT_EQ(r.text(Afo::kCurrentTake), folder + "/take_0002.wav");
  EXPECT_EQ(recorderFilesIn(folder), (std::vector<std::string>{"take_0001.wav", "take_0002.wav"}));
  EXPECT_EQ(recorderFileFrames(folder + "/take_0001.wav"), 640);
  EXPECT_EQ(recorderFileFrames(folder + "/take_0002.wav"), 320);
  EXPECT_FALSE(Streamer::instance()->isFileOpenedInWrite(folder + "/take_0001.wav"));
  EXPECT_FALSE(Streamer::instance()->isFileOpenedInWrite(folder + "/take_0002.wav"));

  // Without an extension: ".wav" is added to the file name, and the text never equals the
  // last recorded one, so the second recording rewrites take 1.
  RecorderFileRig plain(1);
  plain.set(Afo::kNewFilePerRecord, 1);
  plain.setFile(folder + "/mix");
  plain.record(4);
  plain.record(3);
  EXPECT_EQ(recorderFileFrames(folder + "/mix_0001.wav"), 192);
  EXPECT_FALSE(std::filesystem::exists(folder + "/mix_0002.wav"));
}

// Recording twice to one file appends; "Never append" rewrites; with "Never overwrite" too the
// second recording goes to a time-stamped name and the next one does not append.
TEST(AudioFileOutputTest, AppendNeverAppendAndNeverOverwrite) {
  REQUIRE_TOOL("soxi");
  struct Case {
    const char* what;
    bool neverAppend, neverOverwrite;
    int64_t firstFileFrames;  // mix.wav after three recordings of 10, 6 and 4 blocks
    size_t files;
  } cases[] = {
      {"appending", false, false, 20 * 64, 1},
      {"never append", true, false, 4 * 64, 1},
      {"never append nor overwrite", true, true, 10 * 64, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    RecorderFileRig r(2);
    r.set(Afo::kNeverAppend, c.neverAppend);
    r.set(Afo::kNeverOverwrite, c.neverOverwrite);
    r.setFile(dir.file("mix.wav"));
    r.record(10);
    r.record(6);
    r.record(4);
    EXPECT_EQ(recorderFileFrames(dir.file("mix.wav")), c.firstFileFrames);
    const std::vector<std::string> names = recorderFilesIn(dir.path());
    ASSERT_EQ(names.size(), c.files);
    if (c.files == 2) {
      // mix_YYYY-MM-DD_HH-MM-SS.wav holds the last recording (not appended to).
      EXPECT_EQ(names[1].size(), std::string("mix_2026-01-01_00-00-00.wav").size()) << names[1];
      EXPECT_EQ(names[1].rfind("mix_", 0), 0u);
      EXPECT_EQ(recorderFileFrames(dir.file(names[1])), 4 * 64);
    }
  }
}

// Multiple files: one per input or per pair, each holding its own inputs.
TEST(AudioFileOutputTest, MultipleMonoAndStereoFilesHoldTheirInputs) {
  REQUIRE_TOOL("sox");
  struct Case {
    const char* what;
    int perFileChoice;
    std::vector<std::string> names;
    int channels;
  } cases[] = {
      {"mono", 0, {"take_0001_0.wav", "take_0001_1.wav", "take_0001_2.wav", "take_0001_3.wav"}, 1},
      {"stereo", 1, {"take_0001_0.wav", "take_0001_1.wav"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    RecorderFileRig r(4);
    r.set(Afo::kBitDepth, 2);
    r.set(Afo::kNewFilePerRecord, 1);
    r.set(Afo::kMultipleFiles, 1);
    r.set(Afo::kChannelsPerFile, c.perFileChoice);
    EXPECT_EQ(r.recorder->slotCount(), c.names.size());
    r.setFile(dir.file("take.wav"));
    r.record(3);
    EXPECT_EQ(recorderFilesIn(dir.path()), c.names);
    for (size_t f = 0; f < c.names.size(); ++f) {
      EXPECT_EQ(soxi(dir.file(c.names[f]), "c"), std::to_string(c.channels));
      const std::vector<float> got = media_test::soxSamples(dir.file(c.names[f]));
      ASSERT_EQ(got.size(), size_t(3 * 64 * c.channels));
      for (size_t k = 0; k < got.size(); ++k) {
        const uint32_t input = uint32_t(f) * uint32_t(c.channels) + uint32_t(k % c.channels);
        // sox carries samples as 32-bit integers: about 2^-31 apart.
        ASSERT_NEAR(got[k], r.signal(input, int64_t(k / c.channels)), 1e-7) << k;
      }
    }
  }
}

// 16- and 24-bit files limit samples to -1..1; 32-bit float files keep them. The header is WAV
// or WAVEX as "DiskIO.wavex" says; sox reads the samples back within the format's precision.
TEST(AudioFileOutputTest, BitDepthClippingAndHeaderFormAsSoxReadsThem) {
  REQUIRE_TOOL("sox");
  REQUIRE_TOOL("sndfile-info");
  struct Case {
    int bitChoice, wavex, channels;
    const char* soxiBits;
    bool extensible;
    double peak, tolerance;
  } cases[] = {
      {0, 1, 2, "16", false, 1.0, 1.0 / 32768},  {0, 2, 2, "16", true, 1.0, 1.0 / 32768},
      {1, 1, 2, "24", true, 1.0, 1.0 / 8388608}, {1, 0, 3, "24", false, 1.0, 1.0 / 8388608},
      {2, 0, 1, "32", false, 1.5, 0.0},          {2, 1, 3, "32", true, 1.5, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "bits " << c.soxiBits << " wavex " << c.wavex << " channels " << c.channels);
    TempDir dir;
    writeRegistryInt(settingsRoot, DiskIO_wavex, c.wavex);
    RecorderFileRig r(c.channels);
    r.signal = [](uint32_t o, int64_t s) {
      return s % 8 == 0 ? 1.5 : 0.3 * std::sin(0.01 * double(s) + o);
    };
    r.set(Afo::kBitDepth, c.bitChoice);
    r.setFile(dir.file("clip.wav"));
    r.record(4);
    const std::string path = dir.file("clip.wav");
    EXPECT_EQ(soxi(path, "b"), c.soxiBits);
    EXPECT_EQ(soxi(path, "c"), std::to_string(c.channels));
    EXPECT_EQ(soxi(path, "r"), "48000");
    EXPECT_EQ(recorderFileFrames(path), 256);
    const std::string info = media_test::sndfileInfo(path);
    EXPECT_EQ(info.find("WAVE_FORMAT_EXTENSIBLE") != std::string::npos, c.extensible) << info;
    // sox limits what it reads to -1..1 (it carries 32-bit integers), float files included.
    const std::string f64 =
        media_test::output("sox " + media_test::quote(path) + " -t f64 - 2>/dev/null");
    ASSERT_EQ(f64.size(), size_t(256 * c.channels) * sizeof(double));
    const double* got = reinterpret_cast<const double*>(f64.data());
    for (size_t k = 0; k < 256u * uint32_t(c.channels); ++k) {
      const int64_t s = int64_t(k / uint32_t(c.channels));
      double want = r.signal(uint32_t(k % uint32_t(c.channels)), s);
      if (want > 1.0) want = 1.0;
      ASSERT_NEAR(got[k], double(float(want)), c.tolerance + 1e-8) << k;
    }
    // The samples themselves: the data chunk's first frame is the 1.5 of sample 0.
    const std::vector<uint8_t> bytes = media_test::readBytes(path);
    const std::string data = "data";
    const auto at = std::search(bytes.begin(), bytes.end(), data.begin(), data.end());
    ASSERT_NE(at, bytes.end());
    const size_t first = size_t(at - bytes.begin()) + 8;
    if (c.peak > 1.0) {
      float stored = 0.0f;
      std::memcpy(&stored, bytes.data() + first, sizeof stored);
      EXPECT_EQ(stored, 1.5f);
    } else if (c.soxiBits == std::string("16")) {
      int16_t stored = 0;
      std::memcpy(&stored, bytes.data() + first, sizeof stored);
      EXPECT_EQ(stored, 32767);
    }
  }
  writeRegistryInt(settingsRoot, DiskIO_wavex, DiskIO_wavexDefault);
}

// The extension chooses the file format; FLAC writes "32 bits float" as 24-bit samples.
TEST(AudioFileOutputTest, ExtensionChoosesTheFormat) {
  REQUIRE_TOOL("sndfile-info");
  struct Case {
    const char* file;
    const char* written;
    const char* format;  // as sndfile-info names it
    const char* bits;
  } cases[] = {
      {"mix.aiff", "mix.aiff", "FORM", "32"},
      {"mix.aif", "mix.aif", "FORM", "32"},
      {"mix.flac", "mix.flac", "FLAC Stream", "24"},
      {"mix.w64", "mix.w64", "riff", "32"},
      {"mix", "mix.wav", "RIFF", "32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    RecorderFileRig r(2);
    r.set(Afo::kBitDepth, 2);
    r.setFile(dir.file(c.file));
    r.record(3);
    ASSERT_TRUE(std::filesystem::exists(dir.file(c.written)));
    const std::string info = media_test::sndfileInfo(dir.file(c.written));
    EXPECT_NE(info.find(c.format), std::string::npos) << info;
    if (std::string(c.written) != "mix.w64") {
      EXPECT_EQ(soxi(dir.file(c.written), "b"), c.bits);
      EXPECT_EQ(recorderFileFrames(dir.file(c.written)), 3 * 64);
    }
  }
}

TEST(AudioFileOutputTest, NothingIsRecordedInMuteOrBypass) {
  REQUIRE_TOOL("soxi");
  for (int32_t mode : {kModeMute, kModeBypass}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    RecorderFileRig r(2);
    r.recorder->setMode(mode, false);
    r.setFile(dir.file("quiet.wav"));
    r.record(8);
    EXPECT_EQ(r.recorder->framesRecorded(), 0);
    EXPECT_EQ(recorderFileFrames(dir.file("quiet.wav")), 0);
  }
}

// Through the streamer thread (not offline): every block reaches the file once it is closed.
TEST(AudioFileOutputTest, StreamedRecordingReachesTheFileAfterTheClose) {
  REQUIRE_TOOL("soxi");
  TempDir dir;
  RecorderFileRig r(2, 64, 48000, false);
  r.setFile(dir.file("streamed.wav"));
  r.record(2000);  // 128000 frames: more than one two-second request
  EXPECT_TRUE(testenv::eventually(
      [&] { return !Streamer::instance()->isFileOpenedInWrite(dir.file("streamed.wav")); }));
  EXPECT_EQ(recorderFileFrames(dir.file("streamed.wav")), 128000);
}

TEST(AudioFileOutputTest, IdleShowsElapsedTimeAndSize) {
  TempDir dir;
  RecorderFileRig r(2);
  r.setFile(dir.file("long.wav"));
  EXPECT_EQ(r.text(Afo::kElapsedTime), "");
  EXPECT_EQ(r.text(Afo::kSizeOnDisk), "");
  r.set(Afo::kRecording, 1);
  r.cycle(1500);  // 96000 frames: two seconds
  r.recorder->onNonGuiIdle();
  EXPECT_EQ(r.text(Afo::kElapsedTime), "00:00:02");
  // 96000 x 2 x 2 bytes and the header: 0.366 MB.
  EXPECT_EQ(r.text(Afo::kSizeOnDisk).substr(0, 4), "0.36") << r.text(Afo::kSizeOnDisk);
  EXPECT_NE(r.text(Afo::kSizeOnDisk).find(" MB"), std::string::npos);
  EXPECT_EQ(recordingStateOf(r.recorder.get()), 1);
  r.set(Afo::kRecording, 0);
  EXPECT_EQ(recordingStateOf(r.recorder.get()), 0);
}

// A layout change that arrives while recording (a link, OSC) keeps the open files and takes
// effect at the next start.
TEST(AudioFileOutputTest, LayoutChangeWhileRecordingAppliesAtTheNextStart) {
  REQUIRE_TOOL("soxi");
  TempDir dir;
  RecorderFileRig r(2);
  r.set(Afo::kNewFilePerRecord, 1);
  r.setFile(dir.file("t.wav"));
  r.set(Afo::kRecording, 1);
  r.cycle(3);
  r.set(Afo::kMultipleFiles, 1);
  EXPECT_TRUE(r.recorder->isRecording());
  r.cycle(3);
  r.set(Afo::kRecording, 0);
  EXPECT_EQ(recorderFileFrames(dir.file("t_0001.wav")), 6 * 64);
  EXPECT_EQ(soxi(dir.file("t_0001.wav"), "c"), "2");
  r.record(2);
  EXPECT_EQ(recorderFileFrames(dir.file("t_0002_0.wav")), 2 * 64);
  EXPECT_EQ(recorderFileFrames(dir.file("t_0002_1.wav")), 2 * 64);
  EXPECT_EQ(soxi(dir.file("t_0002_1.wav"), "c"), "1");
}

// Files that cannot be written give the opening error as a modal message; files opened before
// the failure are closed at once and leave the open-for-write list.
TEST(AudioFileOutputTest, FailedStartsLeaveNothingOpen) {
  TempDir dir;
  {
    RecorderFileRig r(1);
    r.setFile(dir.file("missing/x.wav"));
    r.set(Afo::kRecording, 1);
    EXPECT_FALSE(r.recorder->isRecording());
    ASSERT_EQ(r.messages().size(), 1u);
    EXPECT_EQ(r.messages()[0], "Can not open file for writing : " + dir.file("missing/x.wav"));
  }
  {
    // A write-locked file to append to.
    RecorderFileRig r(1);
    r.setFile(dir.file("locked.wav"));
    r.record(2);
    chmod(dir.file("locked.wav").c_str(), 0444);
    r.set(Afo::kRecording, 1);
    if (geteuid() != 0) {
      EXPECT_FALSE(r.recorder->isRecording());
      ASSERT_EQ(r.messages().size(), 1u);
      EXPECT_EQ(r.messages()[0], "Can not open file for writing : " + dir.file("locked.wav"));
    }
    r.set(Afo::kRecording, 0);
  }
  {
    // The second of two files cannot be created: the first is closed and released.
    RecorderFileRig r(2);
    r.set(Afo::kMultipleFiles, 1);
    std::filesystem::create_directory(dir.file("pair_1.wav"));
    r.setFile(dir.file("pair.wav"));
    r.set(Afo::kRecording, 1);
    EXPECT_FALSE(r.recorder->isRecording());
    EXPECT_FALSE(Streamer::instance()->isFileOpenedInWrite(dir.file("pair_1.wav")));
    // Only the claim of the chosen name remains.
    EXPECT_TRUE(Streamer::instance()->isFileOpenedInWrite(dir.file("pair_0.wav")));
    bool on = true;
    r.recorder->getParameter(Afo::kRecording)->getValue(on);
    EXPECT_FALSE(on);
  }
  EXPECT_FALSE(Streamer::instance()->isFileOpenedInWrite(dir.file("pair_0.wav")));
}

// A name another recorder holds: the message, "File" becomes "No Selection" and "Recording"
// is disabled (and switching it on records nothing).
TEST(AudioFileOutputTest, NameHeldByAnotherStreamGivesNoSelection) {
  TempDir dir;
  RecorderFileRig first(1);
  first.setFile(dir.file("shared.wav"));
  RecorderFileRig second(1);
  second.setFile(dir.file("shared.wav"));
  ASSERT_EQ(second.messages().size(), 1u);
  EXPECT_EQ(second.messages()[0], "File is already opened for writing");
  EXPECT_EQ(second.text(Afo::kFile), "No Selection");
  EXPECT_FALSE(second.recorder->getParameter(Afo::kRecording)->isEnabled());
  second.set(Afo::kRecording, 1);
  EXPECT_FALSE(second.recorder->isRecording());
  EXPECT_FALSE(std::filesystem::exists(dir.file("No Selection.wav")));
  EXPECT_TRUE(first.recorder->getParameter(Afo::kRecording)->isEnabled());
}

TEST(AudioFileOutputTest, OscFilenameSetChecksThePathFirst) {
  TempDir dir;
  TempDir other;
  setUserFolderProvider([&] { return std::vector<std::string>{dir.path()}; });
  RecorderFileRig r(1);
  std::vector<std::string> names;
  r.recorder->listOSCCommands(names);
  EXPECT_NE(std::find(names.begin(), names.end(), "filename_set"), names.end());
  std::string help;
  EXPECT_TRUE(r.recorder->getOSCCommandHelp("filename_set", help));
  EXPECT_EQ(help, "Set the filename for recording:\n[string]");
  OSCCommandArgument path;
  path.kind = OSCCommandArgument::kString;
  path.stringValue = other.file("outside.wav");
  r.recorder->executeOSCCommand("/zimble/rec/filename_set", {path});
  EXPECT_EQ(r.text(Afo::kFile), "");
  OSCCommandArgument number;
  r.recorder->executeOSCCommand("/zimble/rec/filename_set", {number});
  EXPECT_EQ(r.text(Afo::kFile), "");
  path.stringValue = dir.file("inside.wav");
  r.recorder->executeOSCCommand("/zimble/rec/filename_set", {path});
  EXPECT_EQ(r.text(Afo::kFile), dir.file("inside.wav"));
  EXPECT_EQ(r.runPostedCommands(), 1);
  EXPECT_EQ(r.recorder->reservedName(), dir.file("inside.wav"));
  setUserFolderProvider(nullptr);
}

}  // namespace
}  // namespace korvane
