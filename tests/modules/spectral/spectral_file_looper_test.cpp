// The Spectral File Looper on phase-vocoder files of the media pool: one file frame per hop in
// groups of `overlap` frames from each synchronisation, file changes (committed by the next
// block or by the idle tick), use counts, and the resets.

#include "modules/spectral/spectral_file_looper.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "media/media_pool.h"
#include "modules/spectral/spectral_resynthesizer.h"
#include "tests/media/support/media_test_support.h"
#include "tests/modules/spectral/spectral_file_looper_test_support.h"

namespace korvane::testing {
namespace {

// Block 128 at FFT 512, overlap 2: a hop is two blocks.
struct LooperRig {
  LooperRig() : board(128, 512, 2) { looper = &board.make<SpectralFileLooper>(); }
  void choose(const std::string& path) {
    setSynthesisText(*looper, SpectralFileLooper::kPVOCFile,
                     path.empty() ? "        None" : MediaPool::instance()->nameForPath(path));
  }
  float bin(uint32_t j) const { return looper->magnitudeOutput(0)[0][j]; }
  float frequencyBin(uint32_t j) const { return looper->frequencyOutput(0)[0][j]; }
  // Bin 0 of the magnitude output after each of `blocks` blocks.
  std::vector<float> play(int blocks) {
    std::vector<float> seen;
    for (int b = 0; b < blocks; ++b) {
      board.cycleFrames(*looper);
      seen.push_back(bin(0));
    }
    return seen;
  }
  SynthesisBoard board;
  SpectralFileLooper* looper;
};

class SpectralFileLooperTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name, int fftSize, std::vector<float> levels) {
    const std::string path = dir.file(name);
    writeLooperTestFile(path, fftSize, levels);
    EXPECT_EQ(MediaPool::instance()->load(path), MediaPool::kLoaded) << name;
    loaded.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const std::string& path : loaded) MediaPool::instance()->unload(path);
  }
  media_test::TempDir dir;
  std::vector<std::string> loaded;
};

// The first frame one hop after the synchronisation at stamp 0, then one every hop; a file of
// three frames plays through its frames across the synchronisations (the group of two restarts
// at every multiple of the FFT size, the file frame runs on).
TEST_F(SpectralFileLooperTest, PlaysOneFileFramePerHopThroughTheWholeFile) {
  const std::string three = file("three.pv", 512, {1, 2, 3});
  LooperRig rig;
  rig.choose(three);
  EXPECT_EQ(rig.play(12), (std::vector<float>{0, 1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3}));
  for (uint32_t j = 0; j < 256; ++j) {
    ASSERT_EQ(rig.bin(j), 3.0f + 0.001f * float(j)) << j;
    ASSERT_EQ(rig.frequencyBin(j), 300.0f + float(j)) << j;
  }
}

// A change while running zeroes the outputs from the block that takes it until the next
// synchronisation; "None" zeroes them from the next block; a file of no frames is no file. Each
// replaced file gets its use back once the change is taken.
TEST_F(SpectralFileLooperTest, FileChangesZeroUntilTheNextSynchronisation) {
  const std::string a = file("a.pv", 512, {1, 2});
  const std::string b = file("b.pv", 512, {5});
  const std::string empty = file("empty.pv", 512, {});
  MediaPool* pool = MediaPool::instance();
  LooperRig rig;
  rig.choose(a);
  EXPECT_EQ(pool->useCount(a), 1);
  EXPECT_EQ(rig.play(5), (std::vector<float>{0, 1, 1, 2, 2}));
  rig.choose(b);  // taken by block 5, which is no synchronisation
  EXPECT_EQ(pool->useCount(b), 1);
  EXPECT_EQ(rig.play(5), (std::vector<float>{0, 0, 0, 0, 5}));
  EXPECT_EQ(pool->useCount(a), 0);
  rig.choose("");
  EXPECT_EQ(rig.play(2), (std::vector<float>{0, 0}));
  EXPECT_EQ(pool->useCount(b), 0);
  rig.choose(empty);
  EXPECT_EQ(rig.play(6), (std::vector<float>(6, 0.0f)));
  // A file of a smaller frame size fills only its own bins.
  const std::string small = file("small.pv", 256, {7});
  rig.choose(small);
  rig.play(6);
  EXPECT_EQ(rig.bin(0), 7.0f);
  EXPECT_EQ(rig.bin(127), 7.0f + 0.001f * 127.0f);
  EXPECT_EQ(rig.bin(128), 0.0f);
}

// Not pulled: the idle tick takes the change, so the old file's use goes back at once; the new
// file starts from its first frame.
TEST_F(SpectralFileLooperTest, IdleTickTakesTheChangeWhileNotProcessed) {
  const std::string a = file("a.pv", 512, {1, 2, 3});
  const std::string b = file("b.pv", 512, {8, 9});
  MediaPool* pool = MediaPool::instance();
  LooperRig rig;
  rig.choose(a);
  rig.play(3);
  rig.choose(b);
  rig.board.skipCycle();
  rig.board.skipCycle();
  EXPECT_EQ(pool->useCount(a), 1);
  rig.board.events.tickIdle();
  EXPECT_EQ(pool->useCount(a), 0);
  EXPECT_EQ(pool->useCount(b), 1);
  // Pulled again: the first tick after the gap only resets, the next synchronisation (stamp
  // 1536) starts the new file.
  rig.board.stamp = 1024;
  EXPECT_EQ(rig.play(8), (std::vector<float>{0, 0, 0, 0, 0, 8, 8, 9}));
}

// Removing one of two output cables keeps playing; removing the last resets to the first frame.
TEST_F(SpectralFileLooperTest, RemovingTheLastOutputCableResetsPlayback) {
  const std::string a = file("a.pv", 512, {1, 2, 3});
  LooperRig rig;
  auto& sink = rig.board.make<SpectralResynthesizer>();
  Board::connect(*rig.looper, 0, sink, 0);
  Board::connect(*rig.looper, 1, sink, 1);
  rig.choose(a);
  rig.play(4);
  ASSERT_EQ(rig.looper->framePosition(), 2);
  Board::disconnect(*rig.looper, 1, sink, 1);
  EXPECT_EQ(rig.looper->framePosition(), 2);
  Board::disconnect(*rig.looper, 0, sink, 0);
  EXPECT_EQ(rig.looper->framePosition(), 0);
  EXPECT_FALSE(rig.looper->isRunning());
}

TEST_F(SpectralFileLooperTest, ChoicesFollowThePoolAndTheUsesGoWithTheModule) {
  const std::string a = file("a.pv", 512, {1});
  MediaPool* pool = MediaPool::instance();
  {
    LooperRig rig;
    Parameter* choice = rig.looper->getParameter(SpectralFileLooper::kPVOCFile);
    EXPECT_EQ(choice->getChoices().front(), "        None");
    EXPECT_NE(std::find(choice->getChoices().begin(), choice->getChoices().end(),
                        pool->nameForPath(a)),
              choice->getChoices().end());
    const std::string later = file("later.pv", 512, {2});
    EXPECT_EQ(choice->getChoices().back(), pool->nameForPath(later));
    rig.choose(a);
    rig.play(2);
    rig.choose(later);  // pending, never taken
    EXPECT_EQ(pool->useCount(a), 1);
    EXPECT_EQ(pool->useCount(later), 1);
  }
  EXPECT_EQ(pool->useCount(a), 0);
  EXPECT_EQ(pool->useCount(dir.file("later.pv")), 0);
}

}  // namespace
}  // namespace korvane::testing
