// The Audio File Player on files made by sox, rendered offline block by block through its
// pre-clock tick: sample-exact copies at equal rates, the resampling step, loops across the seam,
// the end of a file, Home, seeks (also past the end), the OSC commands, channel mapping (also of
// a file of more than 64 channels), the rate warning and refused files. One test plays a board
// file through the offline driver, and sox's stat reads the frequency of a resampled sine.

#include "modules/audiofile/audio_file_streamer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/kx_audio_file.h"
#include "modules/audiofile/audiofile_binds.h"
#include "runtime/user_paths.h"
#include "tests/modules/audio/sox_stat_peer.h"
#include "tests/modules/audiofile/audio_file_streamer_test_support.h"
#include "tests/modules/support/board_file_render.h"

namespace korvane {
namespace {

using media_test::quote;
using testing::chooseStreamerFile;
using testing::setStreamerPlay;
using testing::StreamerBoard;
using testing::streamerChannel;
using testing::streamerPlayShown;

// Each test makes its sound files afresh in a temporary folder and reads them back as the
// reference, so the player is compared with the samples the file really holds and not with a
// computed sine.
class AudioFileStreamerTest : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_TOOL("sox"); }
  // A sox-made file of two different tones per channel; `encoding` "-b 16" or "-e float -b 32".
  std::string make(const std::string& name, int rate, int channels, const std::string& encoding,
                   double seconds) {
    const std::string path = dir.file(name);
    // The two channels carry different tones, so swapped or doubled channels show up as
    // mismatches. The gain of -2 dB keeps the peaks near 0.79 of full scale.
    std::string synth = " synth " + std::to_string(seconds) + " sine 441";
    if (channels == 2) synth += " sine 1250";
    // A failing sox run is only an EXPECT, since ASSERT cannot be used in a function that returns
    // a value; the path comes back anyway and the later checks on the file fail too.
    EXPECT_TRUE(media_test::sox("-n -r " + std::to_string(rate) + " -c " +
                                std::to_string(channels) + " " + encoding + " " + quote(path) +
                                synth + " gain -2"))
        << name;
    return path;
  }
  media_test::TempDir dir;
};

// One row of a table of files to make; encoding is passed to sox as written, so it may hold
// several options.
struct StreamerFileCase {
  const char* name;
  int rate;
  int channels;
  const char* encoding;
};

// At step 1 the samples must come through unchanged, so they are compared with != and no
// tolerance; widening a float to a double loses nothing. The files last 2.3 s and 2.1 s are
// rendered, which keeps the end of the file out of this test.
TEST_F(AudioFileStreamerTest, SpeedOneAtEqualRatesIsSampleExact) {
  const StreamerFileCase cases[] = {
      {"m16_44.wav", 44100, 1, "-b 16"},         {"s16_48.wav", 48000, 2, "-b 16"},
      {"sf_96.wav", 96000, 2, "-e floating-point -b 32"},
      {"mf_48.wav", 48000, 1, "-e floating-point -b 32"},
  };
  for (const StreamerFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = make(c.name, c.rate, c.channels, c.encoding, 2.3);
    const std::vector<float> want = media_test::soxSamples(path);
    StreamerBoard board(c.rate, 64);
    // The player has two outputs even for the mono files, so that the output without a file
    // channel can be checked for silence.
    AudioFileStreamer& p = board.player(2);
    chooseStreamerFile(board, p, path);
    ASSERT_NE(p.stream(), nullptr);
    EXPECT_EQ(p.fileChannels(), uint32_t(c.channels));
    setStreamerPlay(p, true);
    // Past several one-second blocks.
    const size_t frames = size_t(2.1 * c.rate);
    const auto got = board.render(p, frames);
    EXPECT_FLOAT_EQ(p.lastStep(), 1.0f);
    for (int ch = 0; ch < 2; ++ch) {
      const std::vector<double> expected =
          ch < c.channels ? streamerChannel(want, size_t(c.channels), size_t(ch))
                          : std::vector<double>(frames, 0.0);  // a connected output past the file
      // All mismatches are counted but only the first three are printed: bad++ is reached only
      // when the samples differ, and a wholly wrong channel does not flood the log.
      size_t bad = 0;
      for (size_t k = 0; k < frames; ++k)
        if (got[size_t(ch)][k] != expected[k] && bad++ < 3)
          ADD_FAILURE() << "channel " << ch << " frame " << k << ": " << got[size_t(ch)][k]
                        << " != " << expected[k];
      EXPECT_EQ(bad, 0u) << "channel " << ch;
    }
    // The player advances by whole blocks of 64, so the position is the frame count rounded up. At
    // 44100 Hz, 92610 frames are 1447 blocks and 2 frames, which gives 92672; at 48000 Hz, 100800
    // is exactly 1575 blocks.
    EXPECT_EQ(p.position(), frames / 64 * 64 + (frames % 64 ? 64 : 0));
  }
}

TEST_F(AudioFileStreamerTest, A44100FileOnA48000EngineStepsByTheRateRatio) {
  const std::string path = make("r44.wav", 44100, 1, "-e floating-point -b 32", 1.6);
  const std::vector<double> file = streamerChannel(media_test::soxSamples(path), 1, 0);
  StreamerBoard board(48000, 64);
  AudioFileStreamer& p = board.player(1);
  chooseStreamerFile(board, p, path);
  EXPECT_TRUE(board.context.messages().empty()) << "a lower file rate gives no warning";
  setStreamerPlay(p, true);
  // 64000 output frames use 64000 x 0.91875 = 58800 file frames. That is past the first second of
  // 44100 frames and short of the 70560 in the file, so the reference below never reads beyond the
  // end.
  const size_t frames = 64 * 1000;  // into the second file block
  const auto got = board.render(p, frames);
  EXPECT_EQ(p.lastStep(), 0.91875f);
  // The 4-point cubic through the file at k x step.
  const double step = double(0.91875f);
  double worst = 0.0;
  // Each output frame is rebuilt from its own index rather than from a running sum. For k = 1, x
  // is 0.91875, so i is 0 and t is 0.91875, and the point before frame 0 is the last frame of the
  // file.
  for (size_t k = 0; k < frames; ++k) {
    const double x = double(k) * step;
    const size_t i = size_t(x);
    const double t = x - double(i);
    // Before frame 0 the file's end, as a loop would have it.
    const double xm1 = i == 0 ? file.back() : file[i - 1];
    const double x0 = file[i], x1 = file[i + 1], x2 = file[i + 2];
    // The curve passes through the file's samples: t = 0 gives x0 and t = 1 gives x1. Halfway, at
    // t = 0.5, the weights are -1/16, 9/16, 9/16 and -1/16.
    const double v = x0 + t * (x1 - xm1) * 0.5 + t * t * (xm1 - 2.5 * x0 + 2.0 * x1 - 0.5 * x2) +
                     t * t * t * (1.5 * (x0 - x1) + 0.5 * (x2 - xm1));
    worst = std::max(worst, std::fabs(got[0][k] - v));
  }
  EXPECT_LT(worst, 1e-5);
  EXPECT_NEAR(double(p.position()), double(frames) * step, 1.0);
}

TEST_F(AudioFileStreamerTest, LoopsPassTheSeamWithoutAGap) {
  // A file shorter than one block and one of three blocks; speed 1, 16-bit and float.
  const StreamerFileCase cases[] = {{"short.wav", 48000, 2, "-b 16"},
                                    {"long.wav", 48000, 1, "-e floating-point -b 32"}};
  const double seconds[] = {0.0371, 2.2};
  for (int n = 0; n < 2; ++n) {
    const StreamerFileCase& c = cases[n];
    SCOPED_TRACE(c.name);
    const std::string path = make(c.name, c.rate, c.channels, c.encoding, seconds[n]);
    const std::vector<float> want = media_test::soxSamples(path);
    // The samples are interleaved, so dividing by the channel count gives frames. The seam is at
    // this count, and every index below wraps on it.
    const size_t F = want.size() / size_t(c.channels);
    StreamerBoard board(c.rate, 64);
    AudioFileStreamer& p = board.player(c.channels);
    chooseStreamerFile(board, p, path);
    testing::setBool(p, AudioFileStreamer::kLoopMode, true);
    // The seek comes before Play, so the first rendered block already starts 1000 frames before
    // the seam and the test need not render the two seconds before it.
    if (n == 1) p.seek(F - 1000);  // near the end of the long one
    setStreamerPlay(p, true);
    const size_t start = n == 1 ? F - 1000 : 0;
    // The long file gives 1000 frames up to the seam and 3000 after it. The short one is played
    // three times over and 100 frames more, so it crosses the seam three times.
    const size_t frames = n == 1 ? 4000 : 3 * F + 100;
    const auto got = board.render(p, frames);
    for (int ch = 0; ch < c.channels; ++ch) {
      size_t bad = 0;
      for (size_t k = 0; k < frames; ++k) {
        // The expected frame wraps on the frame count. In the long file of 105600 frames the start
        // is 104600, so k = 999 is the last frame and k = 1000 is frame 0.
        const double e = want[((start + k) % F) * size_t(c.channels) + size_t(ch)];
        if (got[size_t(ch)][k] != e && bad++ < 3)
          ADD_FAILURE() << "frame " << k << " (file " << (start + k) % F << ")";
      }
      EXPECT_EQ(bad, 0u);
    }
    EXPECT_TRUE(p.state());
    EXPECT_TRUE(streamerPlayShown(p));
  }
}

TEST_F(AudioFileStreamerTest, ANonLoopingEndGivesSilenceThenPlayOffAndPositionZero) {
  const std::string path = make("end.wav", 48000, 1, "-b 16", 0.3);
  const std::vector<double> file = streamerChannel(media_test::soxSamples(path), 1, 0);
  const size_t F = file.size();
  StreamerBoard board(48000, 64);
  AudioFileStreamer& p = board.player(1);
  chooseStreamerFile(board, p, path);
  setStreamerPlay(p, true);
  size_t played = 0;
  std::vector<std::vector<double>> last;
  // The loop stops at the block in which the player itself stops and keeps that block in last. The
  // bound on played ends the loop if the player never stops.
  while (p.state() && played < F + 1000) {
    last = board.cycle(p);
    played += 64;
  }
  ASSERT_FALSE(p.state());
  const size_t a = played - 64;  // where the last block began
  // The last block is expected to sound in whole groups of four frames that stay two frames short
  // of the end. With 14400 frames it begins at 14336, so n = (14400 - 14338) / 4 * 4 = 60 and its
  // last 4 frames are silent.
  const size_t n = (F - (a + 2)) / 4 * 4;
  for (size_t k = 0; k < 64; ++k)
    EXPECT_EQ(last[0][k], k < n ? file[a + k] : 0.0) << "frame " << k << " of the last block";
  EXPECT_EQ(p.position(), 0u);
  // The player's own state and the Play parameter change at different times: state() is off as
  // soon as the last block is rendered, while the parameter follows during the next cycle.
  EXPECT_TRUE(streamerPlayShown(p)) << "Play goes off on the next block";
  const auto next = board.cycle(p);
  EXPECT_FALSE(streamerPlayShown(p));
  for (double v : next[0]) ASSERT_EQ(v, 0.0);
  // Play again: from frame 0.
  setStreamerPlay(p, true);
  const auto again = board.cycle(p);
  for (size_t k = 0; k < 64; ++k) ASSERT_EQ(again[0][k], file[k]);
}

TEST_F(AudioFileStreamerTest, PauseHomeAndSeeksMoveThePositionClampedToTheFile) {
  const std::string path = make("seek.wav", 44100, 1, "-b 16", 2.5);
  const std::vector<double> file = streamerChannel(media_test::soxSamples(path), 1, 0);
  const uint64_t F = file.size();
  StreamerBoard board(44100, 64);
  AudioFileStreamer& p = board.player(1);
  chooseStreamerFile(board, p, path);
  double shownFrames = 0;
  p.getParameter(AudioFileStreamer::kFrames)->getValue(shownFrames);
  EXPECT_EQ(shownFrames, double(F));
  // Checking a start also renders a block, so each call moves the position on by 64 frames. The
  // order of the checks matters wherever one continues from the one before.
  auto startsAt = [&](uint64_t frame, const char* what) {
    const auto b = board.cycle(p);
    for (size_t k = 0; k < 64; ++k) ASSERT_EQ(b[0][k], file[frame + k]) << what << " @" << k;
  };
  setStreamerPlay(p, true);
  board.render(p, 640);
  setStreamerPlay(p, false);
  board.render(p, 640);  // paused: no advance
  EXPECT_EQ(p.position(), 640u);
  setStreamerPlay(p, true);
  startsAt(640, "resume");

  // The player is running here, and the new position must hold from the first frame of the very
  // next block, although frame 70000 lies in another one-second block than the frames played so
  // far.
  p.seek(70000);  // in the second block
  startsAt(70000, "seek");
  testing::setBool(p, AudioFileStreamer::kHome, true);
  startsAt(0, "home");

  auto osc = [&](OSCCommandArgument a) {
    p.executeOSCCommand("/Board/Audio File Player/audiofile_seek", {a});
  };
  // A float argument is cut to a whole frame, not rounded: 1000.7 starts at frame 1000.
  OSCCommandArgument f;
  f.kind = OSCCommandArgument::kFloat;
  f.floatValue = 1000.7f;
  osc(f);
  startsAt(1000, "audiofile_seek 1000.7");
  // The kind is left at its default here, and the integer value is the one that must be used.
  OSCCommandArgument i;
  i.intValue = 44100;
  osc(i);
  startsAt(44100, "audiofile_seek 44100");
  p.executeOSCCommand("/Board/Audio File Player/audiofile_seek", {});
  // Without an argument the command does not seek: the check before it started at 44100 and
  // rendered 64 frames, so playback goes on at 44164.
  startsAt(44164, "audiofile_seek without an argument");

  // Past the end: at the end (silence, then Play off) or, looping, modulo the frame count.
  for (uint64_t beyond : {F, F + 5, uint64_t(-1)}) {
    SCOPED_TRACE(beyond);
    // Play is set again in each round because the end reached in the round before has stopped the
    // player.
    setStreamerPlay(p, true);
    p.seek(beyond);
    // The clamp shows at once, before a block is rendered. The block then finds nothing left to
    // play, stays silent, stops the player and puts the position back to 0.
    EXPECT_EQ(p.position(), F);
    const auto b = board.cycle(p);
    for (double v : b[0]) ASSERT_EQ(v, 0.0);
    EXPECT_FALSE(p.state());
    EXPECT_EQ(p.position(), 0u);
  }
  testing::setBool(p, AudioFileStreamer::kLoopMode, true);
  setStreamerPlay(p, true);
  p.seek(F + 300);
  startsAt(300, "looping seek past the end");
  i.intValue = -1;  // sign-extended: 2^64 - 1
  osc(i);
  // When looping, a huge value wraps and is not clamped. With the 110250 frames of this file, 2^64
  // - 1 lands on frame 107115.
  EXPECT_EQ(p.position(), (UINT64_MAX) % F);
}

TEST_F(AudioFileStreamerTest, ChannelsMapOntoOutputsAndFilesOfMoreThan64PlayTheirFirst64) {
  const std::string stereo = make("map.wav", 48000, 2, "-b 16", 0.5);
  const std::vector<float> want = media_test::soxSamples(stereo);
  {
    StreamerBoard board(48000, 64);
    AudioFileStreamer& mono = board.player(1);
    chooseStreamerFile(board, mono, stereo);
    setStreamerPlay(mono, true);
    const auto got = board.render(mono, 640);
    // A player with fewer outputs than the file has channels takes the first ones as they are; the
    // right channel is dropped, not mixed in.
    for (size_t k = 0; k < 640; ++k) ASSERT_EQ(got[0][k], want[2 * k]);  // the left channel
    AudioFileStreamer& four = board.player(4);
    chooseStreamerFile(board, four, stereo);
    setStreamerPlay(four, true);
    const auto wide = board.render(four, 640);
    for (size_t k = 0; k < 640; ++k) {
      ASSERT_EQ(wide[0][k], want[2 * k]);
      ASSERT_EQ(wide[1][k], want[2 * k + 1]);
      ASSERT_EQ(wide[2][k], 0.0);
      ASSERT_EQ(wide[3][k], 0.0);
    }
  }
  // 65 channels, channel c holding (c + 1) / 100 at every frame.
  const std::string many = dir.file("many.wav");
  {
    KxAudioFile out(many);
    ASSERT_TRUE(out.openForWrite(48000, 32, 65, 1));
    // The frames are interleaved and each channel holds its own constant, so one frame is enough
    // to tell which channel reached an output: output 63 must give 0.64.
    std::vector<float> frames;
    for (int k = 0; k < 4000; ++k)
      for (int c = 0; c < 65; ++c) frames.push_back(float(c + 1) / 100.0f);
    ASSERT_EQ(out.writeFloatFrames(frames.data(), 4000), 4000);
    out.close();
  }
  StreamerBoard board(48000, 64);
  AudioFileStreamer& p = board.player(64);
  chooseStreamerFile(board, p, many);
  ASSERT_NE(p.stream(), nullptr);
  // The player still reports all 65 channels of the file, although at most its 64 outputs can
  // sound.
  EXPECT_EQ(p.fileChannels(), 65u);
  setStreamerPlay(p, true);
  const auto got = board.render(p, 256);
  // The expected value goes through float because the file stores floats; 0.01 as a double is not
  // equal to 0.01 as a float.
  for (int c = 0; c < 64; ++c) EXPECT_EQ(got[size_t(c)][100], double(float(c + 1) / 100.0f)) << c;
}

TEST_F(AudioFileStreamerTest, SpeedBelowATenthActsAsATenthAndStepsAbove16AreSilent) {
  const std::string path = make("speed.wav", 48000, 1, "-b 16", 1.2);
  StreamerBoard board(48000, 64);
  AudioFileStreamer& p = board.player(1);
  chooseStreamerFile(board, p, path);
  testing::setReal(p, AudioFileStreamer::kSpeed, 0.0);
  EXPECT_DOUBLE_EQ(p.speed(), 0.1);
  setStreamerPlay(p, true);
  board.render(p, 6400);
  // A speed of 0 acts as 0.1, so 6400 output frames move the position by about 640; the fraction
  // kept between frames allows a difference of one.
  EXPECT_NEAR(double(p.position()), 640.0, 1.0);
  // A 768 kHz file at speed 2 on a 48 kHz engine: step 32, nothing rendered, no advance.
  const std::string fast = make("fast.wav", 768000, 1, "-b 16", 0.2);
  chooseStreamerFile(board, p, fast);
  testing::setReal(p, AudioFileStreamer::kSpeed, 2.0);
  setStreamerPlay(p, true);
  const auto b = board.cycle(p);
  // The step is 768000 / 48000 x 2 = 32. A step that is too large is not treated as the end of the
  // file: the block is silent and the position stays, but the player remains on.
  EXPECT_EQ(p.lastStep(), 32.0f);
  for (double v : b[0]) ASSERT_EQ(v, 0.0);
  EXPECT_EQ(p.position(), 0u);
  EXPECT_TRUE(p.state());
}

TEST_F(AudioFileStreamerTest, NoConnectedOutputNeitherRendersNorAdvances) {
  const std::string path = make("idle.wav", 48000, 1, "-b 16", 0.5);
  StreamerBoard board(48000, 64);
  // The player is built by hand so that nothing is connected to its outputs. The board's list owns
  // it, and the reference taken from it is valid as long as the board keeps it.
  auto& p = board.modules.emplace_back(std::make_unique<AudioFileStreamer>(1));
  auto& player = static_cast<AudioFileStreamer&>(*p);
  ASSERT_TRUE(player.init(&board.context, &board.dsp));
  chooseStreamerFile(board, player, path);
  setStreamerPlay(player, true);
  // The pre-clock tick is driven directly, with the frame time moving on by 64 per call, so a
  // position still at 0 shows that the player did nothing in those ticks.
  for (int k = 0; k < 10; ++k) board.context.tickPre(uint64_t(64 * k));
  EXPECT_FALSE(player.outputsConnected());
  EXPECT_EQ(player.position(), 0u);
}

TEST_F(AudioFileStreamerTest, OSCAudioFileSetTakesPathsInsideTheUserFoldersOnTheNextIdle) {
  const std::string path = make("osc.wav", 48000, 2, "-b 16", 0.4);
  const std::string folder = dir.path();
  // The provider outlives this test, so the last line replaces it with an empty one. The folder is
  // captured by value and stays valid however long the provider is held.
  setUserFolderProvider([folder] { return std::vector<std::string>{folder}; });
  StreamerBoard board(48000, 64);
  AudioFileStreamer& p = board.player(2);
  std::vector<std::string> commands;
  p.listOSCCommands(commands);
  for (const char* name : {"audiofile_set", "audiofile_seek"}) {
    EXPECT_NE(std::find(commands.begin(), commands.end(), name), commands.end()) << name;
  }
  std::string help;
  EXPECT_TRUE(p.getOSCCommandHelp("audiofile_set", help));
  EXPECT_EQ(help, "Set the audio file to play (use no parameter to clear the file):\n[string]");
  EXPECT_TRUE(p.getOSCCommandHelp("audiofile_seek", help));
  EXPECT_EQ(help, "Seek to a specific frame in the audio file:\n[int]");

  auto set = [&](std::vector<OSCCommandArgument> a) {
    p.executeOSCCommand("/Board/Audio File Player/audiofile_set", a);
  };
  auto text = [](const std::string& s) {
    OSCCommandArgument a;
    a.kind = OSCCommandArgument::kString;
    a.stringValue = s;
    return a;
  };
  auto shown = [&] {
    std::string v;
    p.getParameter(AudioFileStreamer::kAudioFile)->getValue(v);
    return v;
  };
  set({text(path)});
  // The command sets the parameter's text at once but only queues the opening, so between the two
  // the new path is shown while no file is installed.
  EXPECT_EQ(shown(), path);
  EXPECT_EQ(p.stream(), nullptr) << "opened on the GUI thread's idle";
  board.context.runCommands();
  ASSERT_NE(p.stream(), nullptr);
  EXPECT_EQ(p.stream()->channelCount(), 2u);

  // Refused paths leave the parameter and the file.
  for (const std::string& bad : {std::string("/etc/passwd"), folder + "/../x.wav",
                                 std::string("relative.wav")}) {
    SCOPED_TRACE(bad);
    set({text(bad)});
    EXPECT_EQ(shown(), path);
    // Nothing may be queued for a refused path, or the next idle would touch the file that is
    // installed.
    EXPECT_TRUE(board.context.posted.empty());
  }
  // Without an argument the file is cleared at the next idle.
  set({});
  EXPECT_EQ(shown(), "");
  board.context.runCommands();
  EXPECT_EQ(p.stream(), nullptr);
  // The start value of -1 tells a frame count of 0 that was really read from a read that wrote
  // nothing.
  double frames = -1;
  p.getParameter(AudioFileStreamer::kFrames)->getValue(frames);
  EXPECT_EQ(frames, 0.0);
  setUserFolderProvider({});
}

TEST_F(AudioFileStreamerTest, RateWarningMissingFilesAndPlayWithoutAFile) {
  const std::string high = make("high.wav", 96000, 1, "-b 16", 0.2);
  const std::string low = make("low.wav", 22050, 1, "-b 16", 0.2);
  StreamerBoard board(48000, 64);
  AudioFileStreamer& p = board.player(1);
  chooseStreamerFile(board, p, high);
  ASSERT_EQ(board.context.messages().size(), 1u);
  EXPECT_EQ(board.context.messages()[0],
            "This Audiofile has a higher sample rate (96000) than what Zimble is currently set "
            "to (48000) sound quality may suffer.");
  // The recorded messages are dropped between the cases, so each count below covers a single file.
  board.context.forget();
  chooseStreamerFile(board, p, low);
  EXPECT_TRUE(board.context.messages().empty());

  const std::string missing = dir.file("missing.wav");
  chooseStreamerFile(board, p, missing);
  ASSERT_EQ(board.context.messages().size(), 1u);
  EXPECT_EQ(board.context.messages()[0], "File not found: " + missing);
  // A failed open does not fall back on the file loaded before: the stream is gone and the
  // parameter is emptied.
  EXPECT_EQ(p.stream(), nullptr);
  std::string shown = "x";
  p.getParameter(AudioFileStreamer::kAudioFile)->getValue(shown);
  EXPECT_EQ(shown, "");
  board.context.forget();
  // This file exists but has no audio header, so it gets past the check for a missing file and
  // fails in libsndfile, whose own text ends the message.
  media_test::writeBytes(dir.file("junk.wav"), {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
  chooseStreamerFile(board, p, dir.file("junk.wav"));
  ASSERT_EQ(board.context.messages().size(), 1u);
  EXPECT_EQ(board.context.messages()[0],
            "Can not open file header: " + dir.file("junk.wav") + ": Format not recognised.");

  // Without a file, Play goes off again straight away, before any block is rendered.
  setStreamerPlay(p, true);
  EXPECT_FALSE(streamerPlayShown(p));
  EXPECT_FALSE(p.state());
  const auto silent = board.cycle(p);
  for (double v : silent[0]) ASSERT_EQ(v, 0.0);
}

// Files libsndfile cannot seek in, or not to the exact frame (GSM 6.10 in WAV, the Vorbis sounds
// of the system's theme), play their end and the loop seam as a straight decode has them; a file
// declaring a sample rate the engine cannot use is refused with a message naming it and the
// field.
TEST_F(AudioFileStreamerTest, InexactSeeksPlayExactlyAndAnImpossibleRateIsRefusedByName) {
  REQUIRE_TOOL("sndfile-convert");
  const std::string source = make("voice.wav", 8000, 1, "-b 16", 2.6);
  const std::string gsm = dir.file("voice-gsm.wav");
  ASSERT_EQ(media_test::run("sndfile-convert -gsm610 " + quote(source) + " " + quote(gsm) +
                            " >/dev/null 2>&1"),
            0);
  struct Case {
    std::string path;
    int rate;
  };
  std::vector<Case> cases = {{gsm, 8000}};
  // The theme's short sounds (under two seconds), whose end and start lie in one or two blocks.
  for (const std::string& sound : media_test::themeSounds()) {
    if (std::atof(media_test::soxi(sound, "D").c_str()) < 2.0)
      cases.push_back({sound, std::atoi(media_test::soxi(sound, "r").c_str())});
  }
  // With only the GSM file in the list, the missing theme sounds count as a failure only where the
  // outside tools are required.
  if (cases.size() == 1 && testenv::peersRequired()) ADD_FAILURE() << "no theme sounds";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    unsigned channels = 0;
    // The reference is decoded from start to end without a seek, so it cannot share an error that
    // comes from seeking.
    const std::vector<float> want = media_test::sndfileSamples(c.path, channels);
    ASSERT_GT(channels, 0u);
    const size_t F = want.size() / channels;
    StreamerBoard board(c.rate, 64);
    AudioFileStreamer& p = board.player(int(channels));
    chooseStreamerFile(board, p, c.path);
    ASSERT_NE(p.stream(), nullptr);
    testing::setBool(p, AudioFileStreamer::kLoopMode, true);
    // In a longer file the 6000 frames are the last 3000, the seam and the first 3000. A file of
    // 3000 frames or fewer starts at 0 and is played at least twice over.
    const size_t start = F > 3000 ? F - 3000 : 0;  // the end, the seam and the start again
    p.seek(start);
    setStreamerPlay(p, true);
    const size_t frames = 6000;
    const auto got = board.render(p, frames);
    for (unsigned ch = 0; ch < channels; ++ch) {
      size_t bad = 0;
      for (size_t k = 0; k < frames; ++k) {
        const double e = want[((start + k) % F) * channels + ch];
        if (got[ch][k] != e && bad++ < 3)
          ADD_FAILURE() << "frame " << k << " (file " << (start + k) % F << "): " << got[ch][k]
                        << " != " << e;
      }
      EXPECT_EQ(bad, 0u) << "channel " << ch;
    }
  }

  const std::string fast = make("fast.wav", 8000, 1, "-b 16", 0.2);
  std::vector<uint8_t> bytes = media_test::readBytes(fast);
  // A plain WAV header keeps the sample rate in bytes 24 to 27, lowest byte first. FF FF FF 7F
  // reads as 0x7FFFFFFF, the 2147483647 named in the message.
  for (int i = 0; i < 4; ++i) bytes[24 + size_t(i)] = i < 3 ? 0xFF : 0x7F;  // the rate word
  media_test::writeBytes(fast, bytes);
  StreamerBoard board(48000, 64);
  AudioFileStreamer& p = board.player(1);
  chooseStreamerFile(board, p, fast);
  ASSERT_EQ(board.context.messages().size(), 1u);
  EXPECT_EQ(board.context.messages()[0],
            "Cannot use " + fast + ": its sample rate of 2147483647 Hz is outside 1 to 768000 Hz");
  EXPECT_EQ(p.stream(), nullptr);
}

TEST_F(AudioFileStreamerTest, SoxStatReadsTheFrequencyOfA44100SinePlayedAt48000) {
  const std::string path = dir.file("sine.wav");
  ASSERT_TRUE(media_test::sox("-n -r 44100 -c 1 -b 16 " + quote(path) + " synth 3 sine 1000"));
  StreamerBoard board(48000, 64);
  AudioFileStreamer& p = board.player(1);
  chooseStreamerFile(board, p, path);
  setStreamerPlay(p, true);
  // Two seconds of output use 88200 of the file's 132300 frames, so no silence from the end of the
  // file lowers the RMS value compared below.
  const auto got = board.render(p, 96000);
  const std::string out = dir.file("played.wav");
  {
    KxAudioFile f(out);
    ASSERT_TRUE(f.openForWrite(48000, 32, 1, 0));
    std::vector<float> frames(got[0].begin(), got[0].end());
    ASSERT_EQ(f.writeFloatFrames(frames.data(), int64_t(frames.size())), int64_t(frames.size()));
    f.close();
  }
  // The stat effect of sox prints its report on standard error, so this is redirected to be
  // captured with the rest.
  const std::string report = testing::soxPeerRun("sox " + quote(out) + " -n stat 2>&1");
  const double hz = testing::soxStatValue(report, "Rough   frequency");
  EXPECT_NEAR(hz, 1000.0, 10.0) << report;  // 1088 Hz if the file were copied unresampled
  const std::string source = testing::soxPeerRun("sox " + quote(path) + " -n stat 2>&1");
  // The two runs differ in length, but a steady sine has the same RMS over two seconds as over
  // three, so the levels can be compared directly.
  EXPECT_NEAR(testing::soxStatValue(report, "RMS     amplitude"),
              testing::soxStatValue(source, "RMS     amplitude"), 0.005);
}

// ---- on a board file, through the document and the offline driver

class AudioFileStreamerBoardTest : public testing::BoardFileRenderTest {
 protected:
  void SetUp() override {
    testing::BoardFileRenderTest::SetUp();
    // A static local is initialised once per process, so the kinds are bound a single time however
    // many tests use the fixture, and before any board file is opened.
    static const int bound = bindAudioFileStreamerKinds();
    (void)bound;
  }
  media_test::TempDir files;
};

TEST_F(AudioFileStreamerBoardTest, ABoardFilePlayerLoadsStoppedAndPlaysItsFileSampleExact) {
  REQUIRE_TOOL("sox");
  const std::string path = files.file("board.wav");
  ASSERT_TRUE(media_test::sox("-n -r 44100 -c 2 -b 16 " + quote(path) +
                              " synth 0.5 sine 300 sine 700 gain -3"));
  const std::vector<float> want = media_test::soxSamples(path);
  const std::string modules =
      "\t\t<Zimble id=\"afp\" type=\"com.korvane.AudioFileInput_2\" displayName=\"Player\" "
      "processingMode=\"process\">\r\n"
      "\t\t\t<Parameter id=\"0\">" + path + "</Parameter>\r\n"
      "\t\t\t<Parameter id=\"1\">1</Parameter>\r\n"
      "\t\t</Zimble>\r\n";
  ZimbleGroup* board = openBoardFile("player.zimble", testing::boardFileText(modules, ""));
  ASSERT_NE(board, nullptr);
  // The cast gives null if the type named in the board file was not built as this class, so the
  // check after it also covers the binding done in SetUp.
  auto* p = dynamic_cast<AudioFileStreamer*>(Zimble::findByUID("afp"));
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->stream(), nullptr);
  EXPECT_FALSE(p->state()) << "a loaded board starts stopped";
  auto& rec = member<testing::Recorder>(*board, 2u);
  // The links are made by the players' ids, one per channel, and the player must be attached once
  // they exist; without connected outputs it would not advance.
  ASSERT_TRUE(board->linkZimbles(ZimbleLink("afp", 0, rec.getUID(), 0), true));
  ASSERT_TRUE(board->linkZimbles(ZimbleLink("afp", 1, rec.getUID(), 1), true));
  EXPECT_TRUE(p->registration().isAttached());
  setStreamerPlay(*p, true);
  // The file has 22050 frames and the loop below indexes it without a bound, so 200 blocks must
  // fit inside it: a block may have at most 110 frames.
  const auto blocks = renderOffline(rec, 200);
  ASSERT_EQ(blocks.size(), 200u);
  size_t bad = 0;
  for (size_t b = 0; b < blocks.size(); ++b)
    for (size_t c = 0; c < 2; ++c)
      for (size_t k = 0; k < testing::kGroupBlock; ++k) {
        const size_t frame = b * testing::kGroupBlock + k;
        if (blocks[b][c][k] != double(want[2 * frame + c]) && bad++ < 3)
          ADD_FAILURE() << "block " << b << " channel " << c << " frame " << k;
      }
  EXPECT_EQ(bad, 0u);
}

}  // namespace
}  // namespace korvane
