// The Audio File Granulator on sox-made media-pool files: seeded runs repeat, the channels map
// as the file has them; files it cannot read and names the pool does not hold are silent; a
// choice is committed by the idle tick while the module is not processed, and every use goes
// back when a file is replaced and the module deleted.

#include "modules/audiofile/audio_file_granulator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/random.h"
#include "tests/modules/audiofile/audiofile_buffers_test_support.h"

namespace korvane::testing {
namespace {

// Frame k of channel 0; channel 1 (when there is one) is its negation.
float granulatorTestSample(size_t k) { return float(k % 97) / 128.0f + 0.125f; }

class AudioFileGranulatorTest : public ::testing::Test {
 protected:
  AudioFileGranulatorTest() : board(44100, 64) {}
  void SetUp() override { REQUIRE_TOOL("sox"); }
  ~AudioFileGranulatorTest() override {
    board.modules.clear();
    files.unloadAll();
  }

  // A loaded file of `frames` frames and 1 or 2 channels; its short name.
  std::string file(const std::string& name, size_t frames, size_t channels) {
    std::vector<std::vector<float>> data(frames);
    for (size_t k = 0; k < frames; ++k) {
      data[k] = {granulatorTestSample(k)};
      if (channels == 2) data[k].push_back(-granulatorTestSample(k));
    }
    return files.load(files.make(name, 44100, data, "-e floating-point -b 32"));
  }
  static void choose(SEGranYouL8& g, const std::string& name) {
    Parameter* choice = g.getParameter(SEGranYouL8::kAudioFile);
    g.setParameterText(choice, name);
    g.parameterChanged(SEGranYouL8::kAudioFile, choice);
  }
  static int useCount(const std::string& name) {
    MediaPool* pool = MediaPool::instance();
    return pool->useCount(pool->pathForName(name));
  }
  // Both outputs of `blocks` cycles, left then right per block.
  std::vector<double> run(SEGranYouL8& g, int blocks) {
    std::vector<double> out;
    for (int b = 0; b < blocks; ++b) {
      board.cycle(g);
      for (uint32_t k = 0; k < 2; ++k) {
        const std::vector<double> block = board.output(g, k);
        out.insert(out.end(), block.begin(), block.end());
      }
    }
    return out;
  }
  static bool allZero(const std::vector<double>& v) {
    for (double x : v)
      if (x != 0.0) return false;
    return true;
  }

  AudioFileBoard board;
  SoxPoolFiles files;
};

TEST_F(AudioFileGranulatorTest, KindPortsAndParameters) {
  SEGranYouL8& g = board.add<SEGranYouL8>();
  EXPECT_EQ(g.getTypeId(), "com.korvane.AudioFileGranulator");
  EXPECT_EQ(g.getTypeName(), "Audio File Granulator");
  EXPECT_TRUE(g.getPorts(kSideInput).empty());
  EXPECT_EQ(g.getPorts(kSideOutput).size(), 2u);
  Parameter* choice = g.getParameter(SEGranYouL8::kAudioFile);
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->getText(), "        None");
  std::string attribute;
  EXPECT_TRUE(choice->getAttribute("isMediaPoolAudio", attribute));
  EXPECT_TRUE(choice->getAttribute("isFilename", attribute));
  EXPECT_EQ(g.getParameter(SEGranYouL8::kMaxStatic)->getName(), "Max Static Length");
  EXPECT_EQ(g.getParameter(SEGranYouL8::kFade)->getName(), "Fade");
  EXPECT_EQ(g.engine().crossfadeLength(), SEGranYouL8::kMaxFade);
  EXPECT_EQ(board.context.idle.size(), 1u);
}

TEST_F(AudioFileGranulatorTest, SeededRunsRepeatAndChannelsMapAsTheFileHasThem) {
  struct Case {
    size_t channels;
    double rightOverLeft;  // mono plays channel 0 on both outputs
  };
  const std::string mono = file("mono.wav", 3000, 1), stereo = file("stereo.wav", 3000, 2);
  for (const Case& c : {Case{1, 1.0}, Case{2, -1.0}}) {
    const std::string& name = c.channels == 1 ? mono : stereo;
    auto once = [&](uint32_t discreteSeed) {
      AudioFileBoard b(44100, 64);
      SEGranYouL8& g = b.add<SEGranYouL8>();
      setReal(g, SEGranYouL8::kMaxStatic, 300.0);
      setReal(g, SEGranYouL8::kFade, 40.0);
      choose(g, name);
      g.engine().seedDiscrete(discreteSeed);
      seedRandom(7);
      std::vector<double> left, right;
      for (int k = 0; k < 40; ++k) {
        b.cycle(g);
        const std::vector<double> l = b.output(g, 0), r = b.output(g, 1);
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
      }
      return std::make_pair(left, right);
    };
    const auto first = once(3);
    EXPECT_EQ(once(3), first) << c.channels << " channels";
    EXPECT_NE(once(4).first, first.first) << "the discrete seed sets lengths and silences";
    EXPECT_FALSE(allZero(first.first));
    for (size_t s = 0; s < first.first.size(); ++s) {
      ASSERT_EQ(first.second[s], c.rightOverLeft * first.first[s]) << "sample " << s;
      // Reads and crossfades stay within the file's values (0 to 0.875 in channel 0).
      ASSERT_GE(first.first[s], 0.0);
      ASSERT_LE(first.first[s], 0.875);
    }
  }
}

TEST_F(AudioFileGranulatorTest, WhatCannotBeReadIsSilentAndHoldsNoUseOfAMissingName) {
  const std::string one = file("single.wav", 1, 2);
  const std::string gonePath = files.make("gone.wav", 44100, monoFrames(500, granulatorTestSample),
                                          "-e floating-point -b 32");
  MediaPool* pool = MediaPool::instance();
  struct Case {
    std::string name;
    bool unloadBeforeTaken;  // the name is chosen, then its file leaves the pool
    const char* what;
  };
  const Case cases[] = {
      {one, false, "a file of one frame"},
      {"        None", false, "None"},
      {"", true, "a name whose file left the pool"},
  };
  for (const Case& c : cases) {
    std::string path = c.name.empty() ? gonePath : pool->pathForName(c.name);
    {
      AudioFileBoard b(44100, 64);
      SEGranYouL8& g = b.add<SEGranYouL8>();
      setReal(g, SEGranYouL8::kMaxStatic, 10.0);
      setReal(g, SEGranYouL8::kFade, 4.0);
      Parameter* choice = g.getParameter(SEGranYouL8::kAudioFile);
      if (c.unloadBeforeTaken) {
        ASSERT_EQ(pool->load(gonePath), MediaPool::kLoaded);
        g.setParameterText(choice, pool->nameForPath(gonePath));
        ASSERT_TRUE(pool->unload(gonePath));
      } else {
        g.setParameterText(choice, c.name);
      }
      g.parameterChanged(SEGranYouL8::kAudioFile, choice);
      for (int k = 0; k < 8; ++k) {
        b.cycle(g);
        ASSERT_TRUE(allZero(b.output(g, 0)) && allZero(b.output(g, 1))) << c.what;
      }
      EXPECT_FALSE(g.hasFile()) << c.what;
      if (c.name == one) {
        EXPECT_EQ(pool->useCount(path), 1) << "the chosen file is held though not played";
      }
    }
    if (!path.empty()) {
      EXPECT_EQ(pool->useCount(path), 0) << c.what;
    }
  }
}

TEST_F(AudioFileGranulatorTest, TheIdleTickSwapsFilesAndEveryUseGoesBack) {
  const std::string a = file("a.wav", 2000, 1), b = file("b.wav", 2000, 2);
  {
    SEGranYouL8& g = board.add<SEGranYouL8>();
    choose(g, a);
    EXPECT_EQ(useCount(a), 1);  // the pending file's own use
    board.context.tickIdle();
    EXPECT_FALSE(g.hasPendingFile());
    EXPECT_TRUE(g.hasFile());
    EXPECT_EQ(useCount(a), 1);
    EXPECT_FALSE(allZero(run(g, 4)));

    // The idle tick commits the next choice too and gives a's use back.
    choose(g, b);
    EXPECT_EQ(useCount(a), 1);
    EXPECT_EQ(useCount(b), 1);
    board.context.tickIdle();
    EXPECT_FALSE(g.hasPendingFile());
    EXPECT_EQ(useCount(a), 0);
    EXPECT_EQ(useCount(b), 1);
    EXPECT_EQ(g.engine().phase(), 2);  // grains start again on the new file
    EXPECT_EQ(g.engine().anchor(), 0.0);

    // At the next block: "None" silences and gives b back.
    choose(g, "        None");
    const std::vector<double> out = run(g, 2);
    EXPECT_TRUE(allZero(out));
    EXPECT_EQ(useCount(b), 0);
    choose(g, a);
    choose(g, b);  // replaces the pending a at once
    EXPECT_EQ(useCount(a), 0);
    EXPECT_EQ(useCount(b), 1);
    board.modules.clear();
  }
  EXPECT_EQ(useCount(a), 0);
  EXPECT_EQ(useCount(b), 0);
}

}  // namespace
}  // namespace korvane::testing
