// The Spectral Freeze saving while blocks capture on another thread: every saved file holds the
// frames of one captured block, never a mix of two; and the gate opening in a block that runs
// while another thread holds the parameter lock enables "Save".

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "media/pvoc_file.h"
#include "model/parameter_lock.h"
#include "modules/spectral/spectral_freeze.h"
#include "tests/media/support/media_test_support.h"
#include "tests/model/support/parameter_lock_busy.h"
#include "tests/modules/spectral/spectral_synthesis_test_support.h"

namespace korvane::testing {
namespace {

TEST(SpectralFreezeThreads, SavesWhileCapturingHoldOneBlockEach) {
  media_test::TempDir dir;
  SynthesisBoard board(256, 512, 2);
  // Block b: magnitude b + 1 in every bin, frequency 10 (b + 1).
  auto& frames = board.make<SynthesisFrameSource>([](uint32_t, int64_t b, float* m, float* q) {
    for (uint32_t j = 0; j < 256; ++j) {
      m[j] = float(b + 1);
      q[j] = 10.0f * float(b + 1);
    }
  });
  auto& gate = board.make<SignalSource>([](int64_t) { return 1.0; });
  auto& trigger = board.make<SignalSource>([](int64_t i) { return i % 256 == 3 ? 1.0 : 0.0; });
  auto& freeze = board.make<SpectralFreeze>();
  Board::connect(gate, 0, freeze, 0);
  Board::connect(trigger, 0, freeze, 1);
  Board::connect(frames, 0, freeze, 2);
  Board::connect(frames, 1, freeze, 3);
  board.cycleFrames(freeze);

  std::atomic<bool> done{false};
  std::thread render([&] {
    // A capture every block, blocks far quicker than real time (giving way between them).
    for (int block = 0; block < 20000 && !done.load(); ++block) {
      board.cycleFrames(freeze);
      std::this_thread::yield();
    }
    done.store(true);
  });
  int mixed = 0, saves = 0;
  for (; saves < 200 && !done.load(); ++saves) {
    const std::string path = freeze.writeFrozenFrames(dir.file("take" + std::to_string(saves) + ".pv"));
    PVOCFile file(path);
    ASSERT_TRUE(file.read()) << path;
    const float level = file.magnitudeFrames()[0][0];
    for (uint32_t j = 0; j < 256; ++j) {
      if (file.magnitudeFrames()[0][j] != level || file.frequencyFrames()[0][j] != 10.0f * level) {
        ++mixed;
        break;
      }
    }
  }
  done.store(true);
  render.join();
  EXPECT_GT(saves, 0);
  EXPECT_EQ(mixed, 0);
}

// The gate opens in a block while another thread (an edit on the GUI thread) holds the parameter
// lock: "Save" is enabled at the GUI's idle and stays so while the gate stays open.
TEST(SpectralFreezeThreads, TheGateOpeningWhileTheParameterLockIsBusyEnablesSave) {
  SynthesisBoard board(256, 512, 2);
  auto& frames = board.make<SynthesisFrameSource>([](uint32_t, int64_t b, float* m, float* q) {
    for (uint32_t j = 0; j < 256; ++j) {
      m[j] = float(b + 1);
      q[j] = 10.0f * float(b + 1);
    }
  });
  double level = 0.0;
  auto& gate = board.make<SignalSource>([&level](int64_t) { return level; });
  auto& trigger = board.make<SignalSource>([](int64_t) { return 0.0; });
  auto& freeze = board.make<SpectralFreeze>();
  Board::connect(gate, 0, freeze, 0);
  Board::connect(trigger, 0, freeze, 1);
  Board::connect(frames, 0, freeze, 2);
  Board::connect(frames, 1, freeze, 3);
  Parameter* save = freeze.getParameter(SpectralFreeze::kSave);
  board.cycleFrames(freeze);
  ASSERT_FALSE(save->isEnabled());
  level = 1.0;
  onProcessingThreadWhileParameterLockBusy([&] { board.cycleFrames(freeze); });
  drainParameterChanges();  // the GUI's idle
  board.cycleFrames(freeze);
  EXPECT_TRUE(save->isEnabled());
  EXPECT_EQ(freeze.magnitudeOutput(0)[0][0], 2.0f);  // the frames of the block the gate opened in
}

}  // namespace
}  // namespace korvane::testing
