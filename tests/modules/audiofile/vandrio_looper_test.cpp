// The Vandrio Looper on sox-made media-pool files: loops at a speed in both directions and at the
// file's own rate, the whole file stretched to one 4/4 bar of a sync source and restarted at
// every bar line (also inside a block), a stopped transport, the amplitude ramp over one block,
// the relative position kept across a file switch, files it cannot loop, and every use given
// back.

#include "modules/audiofile/vandrio_looper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "model/sync.h"
#include "tests/modules/audiofile/audiofile_buffers_test_support.h"

namespace korvane::testing {
namespace {

// A playing 4/4 transport from position 0 at a fixed tempo, one block per tick; its bar lines
// are counted in whole samples so that they fall on exact offsets.
class LooperTestTransport : public SyncSource {
 public:
  LooperTestTransport(double tempo, double rate, uint32_t block)
      : tempo_(tempo), rate_(rate), block_(block) {}
  void tick() {
    TransportInfo& t = getTransportRecord();
    const double barSamples = 240.0 / tempo_ * rate_;
    t.tempo = tempo_;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    t.playing = playing ? 1 : 0;
    t.ppqPos = double(sample_) / rate_ * tempo_ / 60.0;
    t.barStartPpq = std::floor(double(sample_) / barSamples) * 4.0;
    t.validate(block_, rate_, "test transport");
    const double intoBar = std::fmod(double(sample_), barSamples);
    t.samplesToNextBar = intoBar == 0.0 ? 0 : int32_t(barSamples - intoBar);
    notifyListeners();
    sample_ += block_;
  }
  bool playing = true;

 private:
  double tempo_, rate_;
  uint32_t block_;
  int64_t sample_ = 0;
};

class VandrioLooperTest : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_TOOL("sox"); }
  ~VandrioLooperTest() override { files.unloadAll(); }

  // A loaded mono (or stereo: channel 1 = −channel 0) float file of f(k); its short name.
  std::string file(const std::string& name, int rate, size_t frames,
                   const std::function<float(size_t)>& f, size_t channels = 1) {
    std::vector<std::vector<float>> data(frames);
    for (size_t k = 0; k < frames; ++k) {
      data[k] = {f(k)};
      if (channels == 2) data[k].push_back(-f(k));
    }
    return files.load(files.make(name, rate, data, "-e floating-point -b 32"));
  }
  static void choose(AudioFileLooper& m, const std::string& name) {
    chooseMediaPoolFile(m, AudioFileLooper::kAudioFile, name);
  }
  // `blocks` cycles (each after a transport tick when one is given); both outputs in a row.
  static void run(AudioFileBoard& board, AudioFileLooper& m, int blocks, std::vector<double>& left,
                  std::vector<double>& right, LooperTestTransport* transport = nullptr) {
    for (int b = 0; b < blocks; ++b) {
      if (transport != nullptr) transport->tick();
      board.cycle(m);
      const std::vector<double> l = board.output(m, 0), r = board.output(m, 1);
      left.insert(left.end(), l.begin(), l.end());
      right.insert(right.end(), r.begin(), r.end());
    }
  }

  SoxPoolFiles files;
};

float looperRamp(size_t k) { return float(k) / 128.0f; }

TEST_F(VandrioLooperTest, LoopsAtItsSpeedBothWaysAndAtTheFilesOwnRate) {
  struct Case {
    const char* what;
    int fileRate;
    double speed;
    int interpolation;
    size_t channels;
    // The expected left output at sample j of a 100-frame ramp file (value k / 128).
    std::function<double(size_t)> expected;
  };
  const Case cases[] = {
      {"speed 1 wraps from the last frame to the first", 44100, 1.0, 0, 1,
       [](size_t j) { return double(j % 100) / 128.0; }},
      {"speed -1 plays backwards and wraps from the first frame to the last", 44100, -1.0, 0, 2,
       [](size_t j) { return double((100 - j % 100) % 100) / 128.0; }},
      {"speed 0.5 reads between frames", 44100, 0.5, 2, 1,
       [](size_t j) { return double(j % 199) * 0.5 / 128.0; }},
      {"a 22050 Hz file at speed 1 plays at half the engine's rate", 22050, 1.0, 2, 2,
       [](size_t j) { return double(j % 199) * 0.5 / 128.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AudioFileBoard board(44100, 64);
    AudioFileLooper& m = board.add<AudioFileLooper>();
    setReal(m, AudioFileLooper::kSpeed, c.speed);
    setReal(m, AudioFileLooper::kInterpolation, double(c.interpolation));
    choose(m, file(std::to_string(&c - cases) + ".wav", c.fileRate, 100, looperRamp, c.channels));
    std::vector<double> left, right;
    run(board, m, 20, left, right);
    EXPECT_TRUE(m.hasFile());
    // The gain rises from 0 over the first block; from then on it is 1.
    for (size_t j = 64; j < left.size(); ++j) {
      ASSERT_NEAR(left[j], c.expected(j), 1e-12) << "sample " << j;
      ASSERT_EQ(right[j], c.channels == 2 ? -left[j] : left[j]) << "sample " << j;
    }
    files.unloadAll();
  }
}

TEST_F(VandrioLooperTest, SyncedTheFileLastsOneBarAndRestartsAtEveryBarLine) {
  // Two seconds plus one frame at the engine's rate; the file's own rate does not count.
  const size_t frames = 88201;
  // Dyadic values, which sox's conversion keeps exactly.
  auto value = [](size_t k) { return float(k % 1009 + 1) / 1024.0f; };
  const std::string name = file("bar.wav", 48000, frames, value);
  struct Case {
    double tempo;
    double step;      // file frames per output sample
    int64_t barLine;  // samples per bar
  };
  for (const Case& c : {Case{120.0, 1.0, 88200}, Case{60.0, 0.5, 176400}}) {
    SCOPED_TRACE(c.tempo);
    AudioFileBoard board(44100, 64);
    AudioFileLooper& m = board.add<AudioFileLooper>();
    setReal(m, AudioFileLooper::kSpeed, -2.0);  // no effect while synced
    setReal(m, AudioFileLooper::kInterpolation, 0.0);
    LooperTestTransport transport(c.tempo, 44100.0, 64);
    m.setSyncSource(&transport);
    transport.addListener(&m);
    choose(m, name);
    std::vector<double> left, right;
    // 88200 / 64 is not whole: the bar lines fall inside blocks.
    const int blocks = int(2 * c.barLine / 64 + 40);
    run(board, m, blocks, left, right, &transport);
    for (size_t j = 64; j < left.size(); ++j) {
      const double into = double(int64_t(j) % c.barLine);
      ASSERT_EQ(left[j], double(value(size_t(into * c.step)))) << "sample " << j;
      ASSERT_EQ(right[j], left[j]) << "sample " << j;
    }
    // The frame before each bar line is the file's second-to-last (step 1) and the bar line
    // itself the first: the extra last frame is never reached.
    if (c.step == 1.0) {
      EXPECT_EQ(left[88199], double(value(88199)));
      EXPECT_EQ(left[88200], double(value(0)));
    }

    // A stopped transport silences and rewinds; playing again starts at the file's start.
    transport.playing = false;
    std::vector<double> stoppedL, stoppedR;
    run(board, m, 3, stoppedL, stoppedR, &transport);
    for (size_t j = 0; j < stoppedL.size(); ++j) ASSERT_EQ(stoppedL[j], 0.0) << j;
    EXPECT_EQ(m.playPosition(), 0.0);
    EXPECT_EQ(m.normalisedPosition(), 0.0);
  }
}

TEST_F(VandrioLooperTest, ANewAmplitudeIsReachedExactlyAtTheEndOfTheBlock) {
  AudioFileBoard board(44100, 64);
  AudioFileLooper& m = board.add<AudioFileLooper>();
  setReal(m, AudioFileLooper::kInterpolation, 0.0);
  choose(m, file("half.wav", 44100, 500, [](size_t) { return 0.5f; }));
  std::vector<double> left, right;
  run(board, m, 1, left, right);
  for (size_t i = 0; i < 64; ++i) ASSERT_EQ(left[i], 0.5 * double(i) / 64.0) << "from 0 " << i;
  EXPECT_EQ(m.gain(), 1.0);
  // Read at every block: a value set without a change notice counts too.
  m.setParameterDouble(m.getParameter(AudioFileLooper::kAmplitude), 2.0);
  left.clear();
  run(board, m, 2, left, right);
  for (size_t i = 0; i < 64; ++i) ASSERT_EQ(left[i], 0.5 * (1.0 + double(i) / 64.0)) << i;
  EXPECT_EQ(m.gain(), 2.0);
  for (size_t i = 64; i < 128; ++i) ASSERT_EQ(left[i], 1.0) << i;
}

TEST_F(VandrioLooperTest, SwitchingFilesKeepsTheRelativePositionAndUnloopableFilesAreSilent) {
  const std::string a = file("a.wav", 44100, 101, looperRamp);
  const std::string b = file("b.wav", 44100, 1001, [](size_t k) { return float(k) / 2048.0f; });
  const std::string one = file("one.wav", 44100, 1, [](size_t) { return 0.75f; });
  {
    AudioFileBoard board(44100, 64);
    AudioFileLooper& m = board.add<AudioFileLooper>();
    setReal(m, AudioFileLooper::kInterpolation, 2.0);
    choose(m, a);
    std::vector<double> left, right;
    run(board, m, 1, left, right);
    EXPECT_EQ(m.playPosition(), 64.0);
    EXPECT_DOUBLE_EQ(m.normalisedPosition(), 0.64);

    // b is 10 times longer: it goes on at frame 640.
    choose(m, b);
    EXPECT_EQ(poolUseCount(a), 1);
    EXPECT_EQ(poolUseCount(b), 1);
    left.clear();
    run(board, m, 1, left, right);
    EXPECT_EQ(poolUseCount(a), 0);
    EXPECT_NEAR(left[0], 640.0 / 2048.0, 1e-12);
    EXPECT_DOUBLE_EQ(m.playPosition(), 704.0);

    struct Silent {
      std::string name;
      const char* what;
      int heldUses;  // uses the chosen name keeps while chosen
    };
    for (const Silent& s :
         {Silent{one, "a file of one frame", 1}, Silent{"        None", "None", 0},
          Silent{"not-in-the-pool.wav", "a name the pool does not hold", 0}}) {
      SCOPED_TRACE(s.what);
      choose(m, s.name);
      left.clear();
      right.clear();
      run(board, m, 3, left, right);
      for (size_t j = 0; j < left.size(); ++j) ASSERT_TRUE(left[j] == 0.0 && right[j] == 0.0) << j;
      EXPECT_FALSE(m.hasFile());
      EXPECT_EQ(m.playPosition(), 0.0);
      EXPECT_EQ(poolUseCount(b), 0);
      if (s.heldUses > 0) { EXPECT_EQ(poolUseCount(s.name), s.heldUses); }
    }
    EXPECT_EQ(poolUseCount(one), 0);

    // The idle tick commits a choice while the module is not processed; silence rewound the
    // position, so a starts again from its first frame.
    choose(m, a);
    board.context.tickIdle();
    EXPECT_FALSE(m.hasPendingFile());
    EXPECT_TRUE(m.hasFile());
    EXPECT_EQ(m.playPosition(), 0.0);
    left.clear();
    run(board, m, 1, left, right);
    EXPECT_EQ(left[5], 5.0 / 128.0);
    board.modules.clear();
  }
  for (const std::string& name : {a, b, one}) EXPECT_EQ(poolUseCount(name), 0) << name;
}

TEST_F(VandrioLooperTest, APositionLeftBeforeTheFileReEntersItInEitherDirection) {
  const std::string a = file("short.wav", 44100, 40, [](size_t) { return 0.25f; });
  const std::string b = file("long.wav", 44100, 20000, [](size_t) { return 0.5f; });
  AudioFileBoard board(44100, 64);
  AudioFileLooper& m = board.add<AudioFileLooper>();
  setReal(m, AudioFileLooper::kInterpolation, 0.0);
  setReal(m, AudioFileLooper::kSpeed, -1.75);
  choose(m, a);
  std::vector<double> left, right;
  // Nine blocks backwards end 1.25 frames before the first frame.
  run(board, m, 9, left, right);
  ASSERT_EQ(m.playPosition(), -1.25);
  // The relative position scales to 641 frames before the long file; forwards it starts over.
  choose(m, b);
  setReal(m, AudioFileLooper::kSpeed, 2.0);
  left.clear();
  run(board, m, 2, left, right);
  for (size_t j = 0; j < left.size(); ++j) ASSERT_EQ(left[j], 0.5) << j;
  EXPECT_EQ(m.playPosition(), 256.0);
}

}  // namespace
}  // namespace korvane::testing
