// An offline render of a board of nested groups, block by block through the offline driver's
// cycle: connectors, fan-in, straight-through cables, exported parameters, mute and bypass.

#include <gtest/gtest.h>

#include "engine/timers.h"
#include "group_test_support.h"

namespace korvane::testing {
namespace {

using OfflineRenderTest = RenderFixture;

TEST_F(OfflineRenderTest, RendersTheExpectedSamplesBlockByBlock) {
  instance->setOffline(true);
  // What G2's gain (through G1's export) and mode are for each block, and what G1.out0 gives.
  struct Step {
    double level;
    int32_t mode;
  };
  auto stepFor = [](int block) -> Step {
    if (block < 3) return {3.0, kModeProcessing};
    if (block < 6) return {2.0, kModeProcessing};
    if (block < 8) return {2.0, kModeMute};
    if (block < 10) return {2.0, kModeBypass};
    return {0.5, kModeProcessing};
  };
  constexpr int kBlocks = 12;
  for (int block = 0; block < kBlocks; ++block) {
    const Step step = stepFor(block);
    board.level->setValue(step.level);
    if (board.g2->getMode() != step.mode) board.g2->setMode(step.mode, true);
    OfflineTimer::runCycle(instance.get());
  }
  ASSERT_EQ(board.rec->blocks.size(), size_t(kBlocks));
  for (int block = 0; block < kBlocks; ++block) {
    const uint64_t stamp = uint64_t(block) * kGroupBlock;
    EXPECT_EQ(board.rec->stamps[block], stamp);
    const double x = RenderBoard::input(stamp);
    const Step step = stepFor(block);
    const double mixed = x + 0.5;  // fan-in at G2's input
    const double expected = step.mode == kModeMute     ? 0.0
                            : step.mode == kModeBypass ? mixed
                                                       : step.level * mixed;
    const std::string what = "block " + std::to_string(block);
    expectBlock(board.rec->blocks[block][0].data(), expected, what + " out0");
    expectBlock(board.rec->blocks[block][1].data(), x, what + " out1");
  }
  EXPECT_EQ(dm().getCycleStamp(instance.get()), uint64_t(kBlocks) * kGroupBlock);
  double gain = 0.0;
  board.gain->gain->getValue(gain);
  EXPECT_DOUBLE_EQ(gain, 0.5);
}

// The exported level is kept in G1's presets; recalling one between blocks changes the render.
TEST_F(OfflineRenderTest, PresetOfTheOuterGroupDrivesTheInnerGain) {
  board.level->setValue(4.0);
  board.g1->addPreset(true, false);
  board.level->setValue(1.0);
  board.g1->addPreset(true, false);
  board.g1->recallingPresets = true;
  board.g1->recallPreset(0);
  OfflineTimer::runCycle(instance.get());
  board.g1->recallPreset(1);
  OfflineTimer::runCycle(instance.get());
  ASSERT_EQ(board.rec->blocks.size(), 2u);
  expectBlock(board.rec->blocks[0][0].data(), 4.0 * 1.5, "preset 0");
  expectBlock(board.rec->blocks[1][0].data(), 1.0 * 2.5, "preset 1");
}

// Engine settings change with the board in place: the groups rebuild their ports for the new
// block size and the render goes on with it.
TEST_F(OfflineRenderTest, NewBlockSizeRebuildsEveryGroupAndConnector) {
  board.level->setValue(1.0);
  OfflineTimer::runCycle(instance.get());
  DSPInfo bigger(44100, 2 * kGroupBlock, 512, 2, 0, false);
  ASSERT_TRUE(root->resetDSPInfo(&bigger));
  // The recorder keeps copies of whole blocks: one cycle at the new size.
  board.rec->runCycle(int64_t(10 * kGroupBlock), true);
  const double* out0 = board.rec->sampleInput(0);
  for (uint32_t k = 0; k < 2 * kGroupBlock; ++k) ASSERT_DOUBLE_EQ(out0[k], 11.0 + 0.5) << k;
  ASSERT_TRUE(root->resetDSPInfo(dsp()));
}

}  // namespace
}  // namespace korvane::testing
