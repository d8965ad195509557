// The Basic Audio File Player on sox-made media-pool files: trigger, gate, position and
// amplitude per sample; the six reads; channel mapping; variant 1's choice committed at the
// next block (or by the idle tick) and kept in step with the pool; variant 2's index switching
// inside a block, from the first block; use counts back to 0.

#include "modules/audiofile/basic_audio_file_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "media/kx_audio_file.h"
#include "tests/modules/audiofile/audiofile_buffers_test_support.h"

namespace korvane::testing {
namespace {

// A quadratic file: frame k is (k / 128)^2, exact in 32-bit floats; every 2- to 6-point read
// of it is exact at integer positions, the spline forms also between them.
float playerTestSquare(size_t k) { return float(double(k) * double(k) / 16384.0); }
// The same parabola in double, at any position, for the expected values. Since k * k is at most
// 9801 for the 100 frames and 16384 is a power of two, float and double agree exactly at whole
// frames, which lets tests compare with EXPECT_EQ: frame 10 is 100 / 16384 in both.
double playerTestSquareAt(double p) { return p * p / 16384.0; }

// The media pool is a process-wide singleton, so whatever a test loads must be given back before
// the next one starts. The board runs at 44100 Hz while the square file is 48000 Hz, so a reported
// rate shows whether it came from the file or from the engine.
class BasicAudioFilePlayerTest : public ::testing::Test {
 protected:
  BasicAudioFilePlayerTest() : board(44100, 64) {}
  void SetUp() override { REQUIRE_TOOL("sox"); }
  // Players hold uses of pool files, so they go before the files are unloaded. Left to the
  // members' own destruction the order would be reversed, because files is declared after board
  // and is destroyed first.
  ~BasicAudioFilePlayerTest() override {
    board.modules.clear();
    files.unloadAll();
  }

  // A mono 48 kHz float file of 100 quadratic frames, loaded; its short name.
  std::string squareFile() {
    return files.load(files.make("square.wav", 48000, monoFrames(100, playerTestSquare),
                                 "-e floating-point -b 32"));
  }
  // A file of `channels` channels where channel c of frame k is (c + 1) / 8 + k / 65536.
  std::string channelFile(const std::string& name, size_t channels, const std::string& format) {
    // Channels lie 1/8 apart, while the frame offset reaches only 49 / 65536, so a value
    // identifies its channel without doubt. Six channels peak just above 0.75, below full scale.
    std::vector<std::vector<float>> frames(50, std::vector<float>(channels));
    for (size_t k = 0; k < frames.size(); ++k)
      for (size_t c = 0; c < channels; ++c)
        frames[k][c] = float(c + 1) / 8.0f + float(k) / 65536.0f;
    return files.load(files.make(name, 44100, frames, format));
  }
  // Expected value of channelFile in double. All the terms are multiples of 1/65536 below 1, so a
  // float file stores them exactly; only the 16-bit file needs a tolerance.
  static double channelSample(size_t c, size_t k) {
    return double(c + 1) / 8.0 + double(k) / 65536.0;
  }

  // The variant argument counts from 0: 0 makes variant 1 with its file parameter, 1 makes variant
  // 2 with its index input.
  BasicAudioFilePlayer& player(int variant, unsigned outputs) {
    return board.add<BasicAudioFilePlayer>(variant, outputs);
  }
  // Makes a choice in two steps: the parameter takes the new text first, then parameterChanged
  // tells the player to act on it. The file is then only pending; a block or an idle tick has to
  // follow before it is the current one.
  static void choose(BasicAudioFilePlayer& p, const std::string& name) {
    Parameter* choice = p.getParameter(BasicAudioFilePlayer::kAudioFile);
    p.setParameterText(choice, name);
    p.parameterChanged(BasicAudioFilePlayer::kAudioFile, choice);
  }
  // Feeds the four play inputs from sample functions (after variant 2's index input).
  void feedPlay(BasicAudioFilePlayer& p, std::function<double(int64_t)> trigger,
                std::function<double(int64_t)> gate, std::function<double(int64_t)> position,
                std::function<double(int64_t)> amplitude) {
    const int first = p.isVariant2() ? 1 : 0;
    board.feed(p, first, std::move(trigger));
    board.feed(p, first + 1, std::move(gate));
    board.feed(p, first + 2, std::move(position));
    board.feed(p, first + 3, std::move(amplitude));
  }
  // Triggered, gate on, amplitude 1, at position(n).
  void feedPlaying(BasicAudioFilePlayer& p, std::function<double(int64_t)> position) {
    feedPlay(
        p, [](int64_t) { return 1.0; }, [](int64_t) { return 1.0; }, std::move(position),
        [](int64_t) { return 1.0; });
  }
  // The pool counts uses by path, so the short name is translated first.
  static int useCount(const std::string& name) {
    MediaPool* pool = MediaPool::instance();
    return pool->useCount(pool->pathForName(name));
  }

  AudioFileBoard board;
  SoxPoolFiles files;
};

TEST_F(BasicAudioFilePlayerTest, KindsPortsAndParameters) {
  BasicAudioFilePlayer& one = player(0, 2);
  BasicAudioFilePlayer& two = player(1, 6);
  EXPECT_EQ(one.getTypeId(), "com.korvane.BasicAudioFilePlayer");
  EXPECT_EQ(two.getTypeId(), "com.korvane.BasicAudioFilePlayer2_6");
  EXPECT_EQ(two.getTypeName(), "Basic Audio File Player 2");
  const auto& in1 = one.getPorts(kSideInput);
  ASSERT_EQ(in1.size(), 4u);
  EXPECT_EQ(in1[2].name, "Play Position [0, (# of samples in file-1)]");
  const auto& in2 = two.getPorts(kSideInput);
  // Variant 2 has the file index as an extra input in front, which moves trigger, gate, position
  // and amplitude up by one.
  ASSERT_EQ(in2.size(), 5u);
  EXPECT_EQ(in2[0].name, "Audio File index [0, # of files in MediaPool]");
  EXPECT_EQ(in2[1].name, "Play Trigger");
  EXPECT_EQ(one.getPorts(kSideOutput)[1].name, "Audio Output R");
  const auto& out2 = two.getPorts(kSideOutput);
  // The two information outputs come after the audio outputs, so their indices depend on the
  // output count: 6 and 7 here, 2 and 3 on a two-output player.
  ASSERT_EQ(out2.size(), 8u);
  EXPECT_EQ(out2[5].name, "Sample Output Channel 6");
  EXPECT_EQ(out2[6].name, "# of samples in audio file");
  EXPECT_EQ(out2[7].name, "Sample rate of audio file");
  Parameter* choice = one.getParameter(BasicAudioFilePlayer::kAudioFile);
  ASSERT_NE(choice, nullptr);
  // The eight leading spaces belong to the choice's text; choosing None later needs exactly this
  // string.
  EXPECT_EQ(choice->getText(), "        None");
  std::string attribute;
  EXPECT_TRUE(choice->getAttribute("isMediaPoolAudio", attribute));
  EXPECT_EQ(two.getParameter(BasicAudioFilePlayer::kAudioFile), nullptr);
  EXPECT_EQ(one.getParameter(BasicAudioFilePlayer::kInterpolation)->getChoices()[5],
            "6-point spline");
  // Variant 1 needs the idle callback to commit a choice while no blocks run; variant 2 takes its
  // file from an input and registers none.
  EXPECT_EQ(board.context.idle.size(), 1u);  // variant 1 only
}

TEST_F(BasicAudioFilePlayerTest, TriggerGatePositionAndAmplitudePerSample) {
  const std::string name = squareFile();
  BasicAudioFilePlayer& p = player(0, 2);
  // Interpolation 0 reads the frame at or below the position without blending, so the table can
  // expect exact values: position 20.7 at amplitude 2 gives 2 * 400 / 16384.
  setReal(p, BasicAudioFilePlayer::kInterpolation, 0);
  choose(p, name);
  // One row drives one sample, and the order matters because the playing state carries over from
  // row to row. Trigger and gate behave as if cut to whole numbers: 1.5 triggers as 1, 0.99 and 2
  // do not, a gate of 0.5 is off and -1 is on. Once a gate has stopped playback, gate on alone
  // does not resume it.
  struct Row {
    double trigger, gate, position, amplitude, expected;
    const char* what;
  };
  const Row rows[] = {
      {0.0, 1.0, 10.0, 1.0, 0.0, "gate on, never triggered"},
      {0.99, 1.0, 10.0, 1.0, 0.0, "0.99 is no trigger"},
      {1.5, 1.0, 10.0, 1.0, playerTestSquareAt(10), "1.5 counts as 1"},
      {0.0, 1.0, 20.7, 2.0, 2.0 * playerTestSquareAt(20), "latched, amplitude 2"},
      {0.0, 0.5, 20.0, 1.0, 0.0, "gate 0.5 counts as off"},
      {0.0, 1.0, 20.0, 1.0, 0.0, "off until the next trigger"},
      {2.0, 1.0, 20.0, 1.0, 0.0, "2 is no trigger"},
      {1.0, -1.0, -5.0, 1.0, playerTestSquareAt(0), "gate -1 is on; below 0 reads frame 0"},
      {0.0, 1.9, 100.0, 1.0, playerTestSquareAt(99), "at the frame count: the last frame"},
      {0.0, 1.0, 1e9, -1.0, -playerTestSquareAt(99), "beyond: the last frame"},
      {0.0, 1.0, std::nan(""), 1.0, playerTestSquareAt(0), "not a number reads frame 0"},
      {0.0, 0.0, 5.0, 1.0, 0.0, "gate off"},
  };
  // The 12 rows repeat through the 64-sample block, but only the first pass is compared, since it
  // starts from a player that was never triggered.
  const size_t n = std::size(rows);
  feedPlay(
      p, [&](int64_t s) { return rows[size_t(s) % n].trigger; },
      [&](int64_t s) { return rows[size_t(s) % n].gate; },
      [&](int64_t s) { return rows[size_t(s) % n].position; },
      [&](int64_t s) { return rows[size_t(s) % n].amplitude; });
  // This block both commits the pending file and plays it, so the third sample already carries
  // file data.
  board.cycle(p);
  const std::vector<double> left = board.output(p, 0), right = board.output(p, 1);
  for (size_t s = 0; s < n; ++s) {
    EXPECT_EQ(left[s], rows[s].expected) << rows[s].what;
    EXPECT_EQ(right[s], rows[s].expected) << "mono on output 2: " << rows[s].what;
  }
  // The information outputs do not depend on playback: sample 0 is not yet triggered and still
  // gives the frame count.
  EXPECT_EQ(board.output(p, 2)[0], 100.0);
  EXPECT_EQ(board.output(p, 3)[63], 48000.0);
}

TEST_F(BasicAudioFilePlayerTest, TheSixReadsOfAQuadraticFile) {
  const std::string name = squareFile();
  struct Case {
    int interpolation;
    double position;
    double expected;
    double tolerance;
  };
  const double spline6 = 2e-11;  // its 1/24 is single precision
  // Positions are chosen so the reads can be told apart. At 10.25 the linear read gives 105.25 /
  // 16384 and the parabola 105.0625 / 16384, a gap of about 1e-5, far above the tolerances. A
  // 6-point read takes two frames before and three after its base frame, so it cannot start below
  // 2. Interpolation 6 is past the last choice and gives silence.
  const Case cases[] = {
      {0, 10.7, playerTestSquareAt(10), 0.0},
      {1, 10.49, playerTestSquareAt(10), 0.0},
      {1, 10.5, playerTestSquareAt(11), 0.0},
      {2, 10.25, playerTestSquareAt(10) + 0.25 * (playerTestSquareAt(11) - playerTestSquareAt(10)),
       1e-15},
      {3, 10.25, playerTestSquareAt(10.25), 1e-15},
      {4, 10.25, playerTestSquareAt(10.25), 1e-15},
      {5, 10.25, playerTestSquareAt(10.25), spline6},
      {3, 0.3, playerTestSquareAt(1), 0.0},  // read as at 1
      {4, 0.3, playerTestSquareAt(1), 0.0},
      {5, 1.5, playerTestSquareAt(2), 0.0},       // read as at 2
      {5, 98.5, playerTestSquareAt(98.5), 1e-3},  // reads the guard samples after the end
      {6, 10.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    // A fresh board for each case keeps playing state and the previous interpolation out of the
    // next one; the pool file is shared by them all.
    AudioFileBoard b(44100, 64);
    BasicAudioFilePlayer& p = b.add<BasicAudioFilePlayer>(0, 2);
    choose(p, name);
    p.setParameterDouble(p.getParameter(BasicAudioFilePlayer::kInterpolation), c.interpolation);
    p.parameterChanged(BasicAudioFilePlayer::kInterpolation,
                       p.getParameter(BasicAudioFilePlayer::kInterpolation));
    b.feed(p, 0, [](int64_t) { return 1.0; });
    b.feed(p, 1, [](int64_t) { return 1.0; });
    b.feed(p, 2, [&](int64_t) { return c.position; });
    b.feed(p, 3, [](int64_t) { return 1.0; });
    b.cycle(p);
    // At 98.5 the 6-point read spans frames 96 to 101 while the file ends at 99, so this row only
    // asks for a finite result.
    if (c.position < 98)
      EXPECT_NEAR(b.output(p, 0)[7], c.expected, c.tolerance)
          << "interpolation " << c.interpolation << " at " << c.position;
    else
      EXPECT_TRUE(std::isfinite(b.output(p, 0)[7]));
  }
}

TEST_F(BasicAudioFilePlayerTest, ChannelMapping) {
  const std::string mono = channelFile("mono16.wav", 1, "-e signed-integer -b 16");
  const std::string six = channelFile("six.wav", 6, "-e floating-point -b 32");
  struct Case {
    std::string name;
    unsigned outputs;
    std::vector<int> channelOfOutput;  // -1 silent
  };
  // A mono file goes to the first two outputs. Otherwise output k takes channel k: surplus file
  // channels are dropped and surplus outputs stay silent.
  const Case cases[] = {
      {mono, 2, {0, 0}},
      {mono, 4, {0, 0, -1, -1}},
      {six, 2, {0, 1}},
      {six, 8, {0, 1, 2, 3, 4, 5, -1, -1}},
  };
  for (const Case& c : cases) {
    AudioFileBoard b(44100, 64);
    BasicAudioFilePlayer& p = b.add<BasicAudioFilePlayer>(0, c.outputs);
    choose(p, c.name);
    b.feed(p, 0, [](int64_t) { return 1.0; });
    b.feed(p, 1, [](int64_t) { return 1.0; });
    b.feed(p, 2, [](int64_t s) { return double(s % 50); });
    b.feed(p, 3, [](int64_t) { return 1.0; });
    b.cycle(p);
    for (unsigned k = 0; k < c.outputs; ++k) {
      const int channel = c.channelOfOutput[k];
      // The position input equals the sample index modulo 50, so sample 17 reads frame 17.
      const double expected = channel < 0 ? 0.0 : channelSample(size_t(channel), 17);
      // 16-bit samples to within their step.
      EXPECT_NEAR(b.output(p, k)[17], expected, 1.0 / 32768.0)
          << c.name << " on " << c.outputs << " outputs, output " << k + 1;
    }
    EXPECT_EQ(b.output(p, c.outputs)[0], 50.0);
    EXPECT_EQ(b.output(p, c.outputs + 1)[0], 44100.0);
  }
}

TEST_F(BasicAudioFilePlayerTest, AChoiceIsCommittedAtTheNextBlockAndNoneSilencesAtOnce) {
  const std::string name = squareFile();
  BasicAudioFilePlayer& p = player(0, 2);
  feedPlaying(p, [](int64_t) { return 10.0; });
  choose(p, name);
  // A pending file already counts as loaded, although no block has played it yet.
  EXPECT_TRUE(p.isLoaded());
  EXPECT_TRUE(p.hasPendingFile());
  EXPECT_EQ(useCount(name), 1);  // the pending file's own use
  board.cycle(p);
  EXPECT_FALSE(p.hasPendingFile());
  EXPECT_EQ(useCount(name), 1);  // now the current file's
  EXPECT_EQ(board.output(p, 0)[3], playerTestSquareAt(10));

  // A second choice before the block replaces the pending one, which gives its use back.
  choose(p, name);
  choose(p, name);
  // Choosing the same file again still makes a new pending entry. Without the release of the
  // replaced one the count would be 3.
  EXPECT_EQ(useCount(name), 2);  // current + one pending
  board.cycle(p);
  EXPECT_EQ(useCount(name), 1);

  // None clears the loaded state at once, but the current file keeps its use until a block lets go
  // of it.
  choose(p, "        None");
  EXPECT_FALSE(p.isLoaded());
  EXPECT_EQ(useCount(name), 1);  // released at the next block
  board.cycle(p);
  EXPECT_EQ(useCount(name), 0);
  EXPECT_EQ(board.output(p, 0)[3], 0.0);
  EXPECT_EQ(board.output(p, 2)[3], 0.0);
  EXPECT_EQ(board.output(p, 3)[3], 44100.0);  // the engine's rate without a file

  // A name the pool does not hold: nothing loaded, nothing counted.
  choose(p, "missing.wav");
  EXPECT_FALSE(p.isLoaded());
  board.cycle(p);
  EXPECT_EQ(board.output(p, 2)[0], 0.0);
}

TEST_F(BasicAudioFilePlayerTest, TheIdleTickCommitsWhileTheModuleIsNotProcessed) {
  const std::string name = squareFile();
  BasicAudioFilePlayer& p = player(0, 2);
  choose(p, name);
  ASSERT_TRUE(p.hasPendingFile());
  // No block has run here, so the commit can only come from the tick. The use moves from pending
  // to current and the count stays at 1.
  board.context.tickIdle();
  EXPECT_FALSE(p.hasPendingFile());
  EXPECT_EQ(useCount(name), 1);
  feedPlaying(p, [](int64_t) { return 3.0; });
  board.cycle(p);
  EXPECT_EQ(board.output(p, 0)[0], playerTestSquareAt(3));
}

TEST_F(BasicAudioFilePlayerTest, ChoicesFollowThePool) {
  BasicAudioFilePlayer& p = player(0, 2);
  Parameter* choice = p.getParameter(BasicAudioFilePlayer::kAudioFile);
  // The size is taken as a baseline because the shared pool may still list files from earlier
  // tests.
  const size_t before = choice->getChoices().size();
  const std::string name = squareFile();
  std::vector<std::string> choices = choice->getChoices();
  ASSERT_EQ(choices.size(), before + 1);
  EXPECT_EQ(choices.back(), name);
  EXPECT_EQ(choices.front(), "        None");
  files.unloadAll();
  EXPECT_EQ(choice->getChoices().size(), before);
  // A player made after the load lists the file at once.
  const std::string again = squareFile();
  BasicAudioFilePlayer& later = player(0, 4);
  EXPECT_EQ(later.getParameter(BasicAudioFilePlayer::kAudioFile)->getChoices().back(), again);
}

TEST_F(BasicAudioFilePlayerTest, VariantTwoSwitchesFilesInsideABlockFromTheFirstBlock) {
  // Index 0 must be this test's first file: files earlier tests left unused go first.
  MediaPool::instance()->unloadAll();
  std::vector<std::string> pooled;
  MediaPool::instance()->getFileNames(kMediaAudio, pooled);
  // The message is evaluated only when the assertion fails, so pooled[0] is never read from an
  // empty list.
  ASSERT_TRUE(pooled.empty()) << pooled[0];
  // Load order sets the index: this file becomes 0 and the square file 1. They differ in length
  // and rate, so the information outputs show which one is in use.
  const std::string a = channelFile("first.wav", 1, "-e floating-point -b 32");
  const std::string b = squareFile();
  {
    // The inner scope destroys the board and its player before the final counts are read.
    AudioFileBoard local(44100, 64);
    BasicAudioFilePlayer& p = local.add<BasicAudioFilePlayer>(1, 2);
    // Index 0 for samples 0-19, 1 for 20-39, then 7 (beyond the list), then -1, then 0 again.
    local.feed(p, 0, [](int64_t s) {
      const int64_t i = s % 64;
      // The index is cut to a whole number, so 1.9 selects file 1. Both 7 and -1 select no file,
      // which gives silence, 0 frames and the engine's rate.
      return i < 20 ? 0.0 : i < 40 ? 1.9 : i < 50 ? 7.0 : i < 55 ? -1.0 : 0.0;
    });
    local.feed(p, 1, [](int64_t) { return 1.0; });
    local.feed(p, 2, [](int64_t) { return 1.0; });
    local.feed(p, 3, [](int64_t) { return 10.0; });
    local.feed(p, 4, [](int64_t) { return 1.0; });
    local.cycle(p);
    const std::vector<double> out = local.output(p, 0);
    const std::vector<double> frames = local.output(p, 2);
    const std::vector<double> rates = local.output(p, 3);
    EXPECT_EQ(out[0], channelSample(0, 10));  // the first pool file from the first sample
    EXPECT_EQ(frames[0], 50.0);
    EXPECT_EQ(out[19], channelSample(0, 10));
    EXPECT_EQ(out[20], playerTestSquareAt(10));
    EXPECT_EQ(frames[20], 100.0);
    EXPECT_EQ(rates[20], 48000.0);
    EXPECT_EQ(out[40], 0.0);
    EXPECT_EQ(frames[40], 0.0);
    EXPECT_EQ(rates[40], 44100.0);
    EXPECT_EQ(out[52], 0.0);
    EXPECT_EQ(out[60], channelSample(0, 10));
    // The block ends on index 0, so only the first file is still held; the square file's use was
    // given back at the switch.
    EXPECT_EQ(useCount(a), 1);
    EXPECT_EQ(useCount(b), 0);
    // A second block goes through the same switches again, showing that uses do not pile up.
    local.cycle(p);
    EXPECT_EQ(useCount(a), 1);
  }
  EXPECT_EQ(useCount(a), 0);
  EXPECT_EQ(useCount(b), 0);
}

}  // namespace
}  // namespace korvane::testing
