// The Looper on sox-made pool files at 48 kHz, block 64: with a sync source at 120 bpm the
// "Trunc-n-Mute" layout fits every file bar to the source's bar; without one the loop plays at
// its own tempo, also after a rate change; loop points and tempo set the beats; the gains ramp;
// a loaded "FileLoopInfos" with impossible values renders silence or sound but no fault and is
// saved back as read; the overlap-add stretcher shifts the pitch (checked with numpy).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "media/kx_audio_file.h"
#include "model/dsp_info.h"
#include "tests/media/support/media_test_support.h"
#include "tests/modules/audiofile/looper_test_support.h"

namespace korvane::testing {
namespace {

// A ramp from 0.25 to 1.0 over 4800 frames: never zero, and the level tells the frame.
constexpr size_t kRampFrames = 4800;
float rampSample(size_t k) { return 0.25f + 0.75f * float(k) / float(kRampFrames); }
float dcSample(size_t) { return 0.5f; }
float sine480(size_t k) { return 0.5f * float(std::sin(2.0 * M_PI * 480.0 * double(k) / 48000.0)); }

class LooperTest : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_TOOL("sox"); }
  LooperRig rig;
};

TEST_F(LooperTest, KindPortsParametersAndFlags) {
  AudioFileLooper2& l = rig.board.add<AudioFileLooper2>();
  EXPECT_EQ(l.getTypeId(), "com.korvane.AudioFileLooper2");
  EXPECT_EQ(l.getTypeName(), "Looper");
  EXPECT_TRUE(l.getPorts(kSideInput).empty());
  EXPECT_EQ(l.getPorts(kSideOutput).size(), 2u);
  EXPECT_FALSE(l.hasFlags(kFlagPresets));
  EXPECT_TRUE(l.hasFlags(kFlagSyncFollower));
  EXPECT_EQ(l.getParameter(AudioFileLooper2::kStretchType)->getRangeMax(), 1.0);
  EXPECT_NEAR(l.getParameter(AudioFileLooper2::kBeats)->getRangeMin(), 16.666666666666668 / 48000,
              1e-15);
  EXPECT_EQ(l.rampLength(), 279u);  // 256 samples at 44.1 kHz scaled to 48 kHz
  EXPECT_EQ(l.cursorCount(), 1u);
  // "Stretch Type" None disables the stretcher's two parameters.
  EXPECT_FALSE(l.getParameter(AudioFileLooper2::kPitchShift)->isEnabled());
  setReal(l, AudioFileLooper2::kStretchType, 1.0);
  EXPECT_TRUE(l.getParameter(AudioFileLooper2::kGrainSize)->isEnabled());
  // Without a file the outputs are silent.
  for (double x : rig.runLeft(l, 4)) ASSERT_EQ(x, 0.0);
}

// Per source bar (or loop), the samples of the file's audio and then of silence, and the top
// level the ramp file reaches (how much of each file bar plays).
TEST_F(LooperTest, TruncAndMuteFitsEveryFileBarToTheSourceBar) {
  struct Case {
    int32_t sourceNumerator, fileNumerator;
    double beats;
    int64_t audio, silence;
    double top;
    const char* what;
  };
  const Case cases[] = {
      {4, 3, 3.0, 72000, 24000, 1.0, "a 3/4 file bar then a quarter note of silence"},
      {3, 4, 4.0, 72000, 0, 0.8125, "a 4/4 file bar cut to its first 3 quarter notes"},
      {4, 4, 14.0, 336000, 48000, 1.0, "3.5 bars then half a bar of silence"},
      {4, 4, 4.0, 96000, 0, 1.0, "one bar per bar"},
  };
  const std::string name = rig.file("ramp.wav", 48000, kRampFrames, rampSample);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AudioFileLooper2& l = rig.board.add<AudioFileLooper2>();
    LooperTransport transport;
    transport.numerator = c.sourceNumerator;
    transport.follow(l);
    LooperRig::choose(l, name);
    EXPECT_EQ(l.currentSettings().meterAdaptation, AudioFileLooper2::kTruncAndMute);
    setReal(l, AudioFileLooper2::kNumerator, c.fileNumerator - 1);
    setReal(l, AudioFileLooper2::kBeats, c.beats);
    // Linear reads: the level at the loop's end is the ramp's (a spline rings into the guard).
    setReal(l, AudioFileLooper2::kInterpolation, 2.0);
    const int64_t period = c.audio + c.silence;
    const std::vector<double> out = rig.runLeft(l, int(3 * period / 64), &transport);
    // The second period: the first has the start's gain ramp.
    int64_t sounding = 0, silent = 0;
    double top = 0.0;
    for (int64_t k = period; k < 2 * period; ++k) {
      const double x = out[size_t(k)];
      if (k - period < c.audio) {
        sounding += x != 0.0 ? 1 : 0;
        top = std::max(top, x);
      } else {
        silent += x == 0.0 ? 1 : 0;
      }
    }
    EXPECT_GE(sounding, c.audio - 4) << "each segment's first sample fades in from 0";
    EXPECT_EQ(silent, c.silence);
    EXPECT_NEAR(top, c.top, 0.005);
    // The pattern repeats.
    for (int64_t k = period; k < 2 * period; k += 997)
      ASSERT_NEAR(out[size_t(k)], out[size_t(k + period)], 1e-6) << k;
  }
}

TEST_F(LooperTest, TempoAndLoopPointsSetTheBeats) {
  // 88201 frames at 44.1 kHz: a loop of 88200 frames (2 seconds).
  const std::string name = rig.file("two.wav", 44100, 88201, dcSample);
  AudioFileLooper2& l = rig.board.add<AudioFileLooper2>();
  LooperRig::choose(l, name);
  auto value = [&](int32_t id) {
    double v = 0.0;
    l.getParameter(id)->getValue(v);
    return v;
  };
  EXPECT_EQ(value(AudioFileLooper2::kOutPoint), 88200.0);
  EXPECT_EQ(l.getParameter(AudioFileLooper2::kOutPoint)->getRangeMax(), 88200.0);
  EXPECT_EQ(l.getParameter(AudioFileLooper2::kInPoint)->getRangeMax(), 88199.0);
  setReal(l, AudioFileLooper2::kTempo, 60.0);
  EXPECT_NEAR(value(AudioFileLooper2::kBeats), 2.0, 1e-9);
  setReal(l, AudioFileLooper2::kOutPoint, 44100.0);
  EXPECT_NEAR(value(AudioFileLooper2::kBeats), 1.0, 1e-9) << "half the loop, half the beats";
  // Equal points keep in and put out one frame later; swapped points are ordered.
  setReal(l, AudioFileLooper2::kInPoint, 44100.0);
  EXPECT_EQ(l.currentSettings().in, 44100);
  EXPECT_EQ(l.currentSettings().out, 44101);
  setReal(l, AudioFileLooper2::kInPoint, 60000.0);
  EXPECT_EQ(l.currentSettings().in, 44100);
  EXPECT_EQ(l.currentSettings().out, 60000);
  // The file's entry follows the settings.
  const FileLoopInfo entry = l.loopData().at(name);
  EXPECT_EQ(entry.in, 44100);
  EXPECT_EQ(entry.out, 60000);
  EXPECT_EQ(entry.tempo, 60.0);
}

// Orig.BPM 120 on a 48 kHz file sets the beats that play it at its own speed: the output is
// the file, looped, at both engine rates (a new streamer after the change).
TEST_F(LooperTest, WithoutASourceItLoopsAtTheFileTempoAlsoAfterARateChange) {
  const std::string name = rig.file("ramp.wav", 48000, kRampFrames, rampSample, 2);
  AudioFileLooper2& l = rig.board.add<AudioFileLooper2>();
  LooperRig::choose(l, name);
  setReal(l, AudioFileLooper2::kTempo, 120.0);
  const double loop = double(kRampFrames - 1);
  std::vector<double> left, right;
  rig.run(l, 610, left, right);
  for (size_t k = 6000; k < left.size(); k += 7) {
    const double frame = std::fmod(double(k), loop);
    // The declick: a fade-out in the block of each wrap, a fade-in after it.
    if (frame < 1000 || frame > loop - 65) continue;
    ASSERT_NEAR(left[k], 0.25 + 0.75 * frame / double(kRampFrames), 1e-4) << k;
    ASSERT_NEAR(right[k], -left[k], 1e-6) << k;  // sox's integer path rounds negatives apart
  }
  // The wave view's cursor is the play frame over the file's length; the GUI idle tick tells
  // the view, at most every 50 ms, when it moved from the position handed out last.
  struct View : AudioContextProviderListener {
    void contextEvent(AudioDataProviderEvent&) override { ++changes; }
    int changes = 0;
  } view;
  l.AudioContextProvider::addListener(&view);
  const float cursor = l.cursorPosition(0);
  EXPECT_GT(cursor, 0.0f);
  EXPECT_LT(cursor, 1.0f);
  l.onGuiIdle(60.0);
  EXPECT_EQ(view.changes, 0) << "not moved since handed out";
  rig.run(l, 1, left, right);
  l.onGuiIdle(30.0);
  EXPECT_EQ(view.changes, 0) << "less than 50 ms";
  l.onGuiIdle(30.0);
  EXPECT_EQ(view.changes, 1);
  l.AudioContextProvider::removeListener(&view);

  DSPInfo faster(96000, 64, 1024, 4, 0, false);
  ASSERT_TRUE(l.resetDSPInfo(&faster));
  EXPECT_EQ(l.rampLength(), 558u);
  left.clear();
  right.clear();
  rig.run(l, 1200, left, right);
  // The same loop at half the speed per sample: the level climbs by half as much per sample.
  int rising = 0;
  for (size_t k = 20000; k < 20000 + 2000; ++k) {
    const double step = left[k + 1] - left[k];
    if (std::fabs(step - 0.75 / kRampFrames / 2.0) < 1e-6) ++rising;
  }
  EXPECT_GT(rising, 1500);
}

TEST_F(LooperTest, GainsFadeInAtStartAndRampToANewAmplitude) {
  const std::string name = rig.file("dc.wav", 48000, kRampFrames, dcSample);
  AudioFileLooper2& l = rig.board.add<AudioFileLooper2>();
  LooperRig::choose(l, name);
  setReal(l, AudioFileLooper2::kTempo, 120.0);
  // The fade from silence that the update of every parameter asks for (279 samples) goes with
  // the streamer's 6 ms declick of the first segment.
  const std::vector<double> start = rig.runLeft(l, 24);
  EXPECT_LT(start[10], 0.01);
  EXPECT_NEAR(start[1500], 0.5, 1e-6);
  setReal(l, AudioFileLooper2::kMainAmplitude, 0.5);
  const std::vector<double> ramped = rig.runLeft(l, 8);
  EXPECT_NEAR(ramped[0], 0.5, 1e-6);
  EXPECT_NEAR(ramped[139], 0.5 * (1.0 - 0.5 * 139.0 / 279.0), 1e-5);
  EXPECT_NEAR(ramped[279], 0.25, 1e-6);
  EXPECT_NEAR(ramped[500], 0.25, 1e-6);
}

TEST_F(LooperTest, ImpossibleLoadedSettingsRenderWithoutAFaultAndAreSavedAsRead) {
  const std::string name = rig.file("dc.wav", 48000, kRampFrames, dcSample);
  struct Case {
    std::string fields;
    bool silent;
    const char* what;
  };
  const Case cases[] = {
      {"1.0;5;0;0;0;0;0;0;1;0;0;800;", false, "zero numerator, denominator, beats, tempo, out"},
      {"1.0;5;4;4;-8;-120;900;100;1;0;0;800;", false, "negative beats and tempo, out below in"},
      {"abc;x;9;3;100000;nan;99999999;1;1;1;1e6;-5;", false, "garbage and huge values"},
      {"1.0;77;4;4;4;120;0;4799;1;0;0;800;", true, "an interpolation that does not exist"},
      {"1.0;5;4;4;4;120;0;4799;1;2;0;800;", true, "stretch type 2 selects silence"},
  };
  for (bool synced : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (synced ? " (synced)" : ""));
      AudioFileLooper2& l = rig.board.add<AudioFileLooper2>();
      LooperTransport transport;
      if (synced) transport.follow(l);
      LooperRig::choose(l, name);
      const std::string table = name + ";" + c.fields + "\nnot-in-pool.wav;" + c.fields + "\n";
      l.setAttribute(AudioFileLooper2::kLoopInfosKey, table);
      l.postLoad();
      const std::vector<double> out = rig.runLeft(l, 400, synced ? &transport : nullptr);
      bool sound = false;
      for (double x : out) {
        ASSERT_TRUE(std::isfinite(x));
        sound = sound || x != 0.0;
      }
      if (c.silent) { EXPECT_FALSE(sound); }
      // Every field is kept as read and written back the same, the unknown name included.
      l.setAttribute(AudioFileLooper2::kLoopInfosKey, "");
      l.preSave();
      const std::string saved = l.getAttribute(AudioFileLooper2::kLoopInfosKey);
      AudioFileLooper2& again = rig.board.add<AudioFileLooper2>();
      again.setAttribute(AudioFileLooper2::kLoopInfosKey, saved);
      again.postLoad();
      EXPECT_TRUE(again.loopData() == l.loopData()) << saved;
      EXPECT_EQ(l.loopData().count("not-in-pool.wav"), 1u);
    }
  }
}

TEST_F(LooperTest, LoadedTableFieldsDecodeAsWrittenWithErrorLinesForBadNumbers) {
  AudioFileLooper2& l = rig.board.add<AudioFileLooper2>();
  media_test::LogCapture log;
  l.setAttribute(AudioFileLooper2::kLoopInfosKey,
                 "a.wav;0.5; 3;5;16;7.5;90;10;2000;0;1;-300;400;\n\nb.wav;x;2;3;4;y;z\nc.wav\n");
  l.postLoad();
  const std::string text = log.text();
  for (const char* line : {"AudioFileLooper2::postLoad()fileamp decoding",
                           "AudioFileLooper2::postLoad()num_beats decoding",
                           "AudioFileLooper2::postLoad()bpm decoding"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  const auto data = l.loopData();
  ASSERT_EQ(data.count("a.wav"), 1u);
  const FileLoopInfo& a = data.at("a.wav");
  EXPECT_EQ(a.fileAmplitude, 0.5f);
  EXPECT_EQ(a.interpolation, 3);
  EXPECT_EQ(a.numerator, 5);
  EXPECT_EQ(a.denominator, 16);
  EXPECT_EQ(a.beats, 7.5);
  EXPECT_EQ(a.tempo, 90.0);
  EXPECT_EQ(a.in, 10);
  EXPECT_EQ(a.out, 2000);
  EXPECT_EQ(a.meterAdaptation, 0);
  EXPECT_EQ(a.stretchType, 1);
  EXPECT_EQ(a.pitchShift, -300.0f);
  EXPECT_EQ(a.grainSize, 400.0f);
  // Missing fields keep their defaults.
  const FileLoopInfo& c = data.at("c.wav");
  EXPECT_EQ(c.numerator, 4);
  EXPECT_EQ(c.out, 1);
  EXPECT_EQ(c.grainSize, 800.0f);
  EXPECT_EQ(c.fileAmplitude, 0.0f);
  EXPECT_EQ(data.at("b.wav").denominator, 4);
}

// A choice made while the module is not processed is committed by the idle tick; the replaced
// file's use goes back, and "        None" plays silence.
TEST_F(LooperTest, TheIdleTickCommitsChoicesAndEveryUseGoesBack) {
  const std::string a = rig.file("a.wav", 48000, kRampFrames, dcSample);
  const std::string b = rig.file("b.wav", 48000, kRampFrames, rampSample, 2);
  MediaPool* pool = MediaPool::instance();
  auto uses = [&](const std::string& name) { return pool->useCount(pool->pathForName(name)); };
  {
    AudioFileLooper2& l = rig.board.add<AudioFileLooper2>();
    LooperRig::choose(l, a);
    EXPECT_EQ(uses(a), 1);
    rig.board.context.tickIdle();
    EXPECT_FALSE(l.hasPendingFile());
    LooperRig::choose(l, b);
    rig.board.context.tickIdle();
    EXPECT_EQ(uses(a), 0);
    EXPECT_EQ(uses(b), 1);
    std::vector<double> left, right;
    rig.run(l, 40, left, right);
    EXPECT_NE(left.back(), 0.0);
    EXPECT_NEAR(right.back(), -left.back(), 1e-6);
    LooperRig::choose(l, MediaPoolFileChoice::kNoFile);
    for (double x : rig.runLeft(l, 2)) ASSERT_EQ(x, 0.0);
    EXPECT_EQ(uses(b), 0);
  }
  rig.board.modules.clear();
  EXPECT_EQ(uses(a), 0);
}

// A pool file added after the module was made gets its own settings; a removed one loses them.
TEST_F(LooperTest, PoolFilesGetTheirOwnSettings) {
  AudioFileLooper2& l = rig.board.add<AudioFileLooper2>();
  const std::string name = rig.file("late.wav", 48000, 9600, dcSample);
  ASSERT_EQ(l.loopData().count(name), 1u);
  const FileLoopInfo info = l.loopData().at(name);
  EXPECT_EQ(info.fileAmplitude, 1.0f);
  EXPECT_EQ(info.meterAdaptation, 1);
  EXPECT_EQ(info.interpolation, 5);
  EXPECT_EQ(info.out, 9599);
  EXPECT_EQ(info.grainSize, 800.0f);
  rig.files.unloadAll();
  EXPECT_EQ(l.loopData().count(name), 0u);
}

// "CHEAP-OLA" with +1200 cents puts the strongest peak of a 480 Hz sine at 960 Hz; without a
// stretch it stays at 480 Hz.
TEST_F(LooperTest, OverlapAddPitchShiftMovesThePeak) {
  const std::string python = [] {
    for (const std::string& py :
         {media_test::findTool("python3"), std::string("/usr/bin/python3")}) {
      if (!py.empty() &&
          media_test::run(media_test::quote(py) + " -c 'import numpy' 2>/dev/null") == 0)
        return py;
    }
    return std::string();
  }();
  if (python.empty()) SKIP_OR_FAIL_WITHOUT_PEER("python3 with numpy");
  const std::string name = rig.file("sine.wav", 48000, 48000, sine480);
  for (auto [stretch, peak] : {std::pair{0.0, 480.0}, {1.0, 960.0}}) {
    SCOPED_TRACE(stretch);
    AudioFileLooper2& l = rig.board.add<AudioFileLooper2>();
    LooperRig::choose(l, name);
    setReal(l, AudioFileLooper2::kTempo, 120.0);
    setReal(l, AudioFileLooper2::kStretchType, stretch);
    setReal(l, AudioFileLooper2::kPitchShift, 1200.0);
    const std::vector<double> out = rig.runLeft(l, 750);
    const std::string path = rig.files.dir().file("looper.f64");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size() * 8));
    const std::string script = rig.files.dir().file("peak.py");
    std::ofstream(script) << "import numpy, sys\n"
                             "x = numpy.fromfile(sys.argv[1], dtype=numpy.float64)[4800:]\n"
                             "s = numpy.abs(numpy.fft.rfft(x * numpy.hanning(len(x))))\n"
                             "print(numpy.argmax(s) * 48000.0 / len(x))\n";
    const std::string found =
        media_test::output(media_test::quote(python) + " " + media_test::quote(script) + " " +
                           media_test::quote(path));
    EXPECT_NEAR(std::stod(found), peak, 5.0) << found;
  }
}

}  // namespace
}  // namespace korvane::testing
