// The binary operators on a running instance: their operator changes on the board's FFT frame
// clock, so a change applies within one FFT hop and every frame of a block uses one operator;
// an engine settings change leaves them registered with the new clock exactly once.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "modules/spectral/spectral_operators.h"
#include "tests/engine/group_test_support.h"
#include "tests/modules/spectral/spectral_frames_test_support.h"

namespace korvane::testing {
namespace {

class SpectralOperatorClockTest : public GroupFixture {
 protected:
  void SetUp() override {
    GroupFixture::SetUp();
    bindSpectralOperatorKindsOnce();
  }

  // Feed (a = 2, b = 3 in every frame) -> operator, both members of the root group.
  void build(uint32_t block, int fft, int overlap) {
    instance->resetStaticDSP(44100, int(block), fft, overlap, -1, true);
    ASSERT_EQ(dsp()->bufferSize, block);
    feed = &member<SpectralFeed>(*root, 0u, 2u);
    std::unique_ptr<Generator> generator =
        BuiltinBindings::instance().makeGenerator("com.korvane.MagBinaryOperator");
    ASSERT_NE(generator, nullptr);
    op = dynamic_cast<SpectralBinaryOperator*>(generator->create());
    ASSERT_NE(op, nullptr);
    ASSERT_TRUE(op->init(instance.get(), dsp()));
    root->addZimble(op);
    ASSERT_TRUE(root->linkZimbles(cable(*feed, 0, *op, 0), true));
    ASSERT_TRUE(root->linkZimbles(cable(*feed, 1, *op, 1), true));
    feed->set(PortKind::Magnitude, 0, {2.0f});
    feed->set(PortKind::Magnitude, 1, {3.0f});
  }

  // One cycle as a driver runs it, the operator pulled inside it; its output value, the same in
  // every frame slot and bin.
  float cycle() {
    EXPECT_TRUE(instance->tryLockGraph());
    dm().beginCycle(instance.get());
    const int64_t now = int64_t(stamp());
    std::vector<float*> frames(dsp()->framesPerBlock, nullptr);
    op->pull(&op->getPorts(kSideOutput)[0], now, nullptr, nullptr, frames.data(), nullptr);
    const float value = op->magnitudeOutput(0)[0][0];
    for (uint32_t f = 0; f < dsp()->framesPerBlock; ++f)
      for (uint32_t k = 0; k < dsp()->binCount; ++k)
        EXPECT_EQ(op->magnitudeOutput(0)[f][k], value) << "frame " << f << " bin " << k;
    dm().endCycle(instance.get());
    instance->unlockGraph();
    return value;
  }

  // Blocks still computed with the old operator after a change made `phase` cycles into a
  // run of cycles with "+" (a + b = 5); "*" gives 6.
  int oldBlocksAfterChange(int phase) {
    for (int i = 0; i < phase; ++i) cycle();
    Parameter* p = op->getParameter(0);
    op->setParameterDouble(p, currentlyTimes_ ? 0.0 : 2.0);
    op->parameterChanged(0, p);
    const float expected = currentlyTimes_ ? 5.0f : 6.0f;
    currentlyTimes_ = !currentlyTimes_;
    int old = 0;
    while (old < 20 && cycle() != expected) ++old;
    return old;
  }

  SpectralFeed* feed = nullptr;
  SpectralBinaryOperator* op = nullptr;

 private:
  bool currentlyTimes_ = false;
};

// FFT 512, overlap 2, block 64: one hop is four blocks.
TEST_F(SpectralOperatorClockTest, ChangeAppliesWithinOneHopOfFourBlocks) {
  build(64, 512, 2);
  ASSERT_EQ(dsp()->framesPerBlock, 1u);
  EXPECT_EQ(instance->getFFTSync()->blocksPerFrame(), 4);
  EXPECT_EQ(cycle(), 5.0f);
  std::vector<int> seen;
  for (int phase = 0; phase < 4; ++phase) {
    const int old = oldBlocksAfterChange(phase);
    EXPECT_GE(old, 1);
    EXPECT_LE(old, 4);
    seen.push_back(old);
  }
  // Each phase of the hop gives another wait: the clock, not the change, sets the moment.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
}

// Block 512: a hop per block, two frames per block computed with one operator.
TEST_F(SpectralOperatorClockTest, ChangeAppliesAfterTheBlockInProgressWhenAHopIsOneBlock) {
  build(512, 512, 2);
  ASSERT_EQ(dsp()->framesPerBlock, 2u);
  EXPECT_EQ(cycle(), 5.0f);
  for (int phase = 0; phase < 3; ++phase) EXPECT_EQ(oldBlocksAfterChange(phase), 1);
}

TEST_F(SpectralOperatorClockTest, SettingsChangeLeavesExactlyOneRegistrationOnTheNewClock) {
  build(64, 512, 2);
  instance->resetStaticDSP(44100, 64, 1024, 2, -1, true);
  ASSERT_EQ(dsp()->fftSize, 1024u);
  EXPECT_EQ(op->getDSPInfo(), dsp());
  // Exactly one entry: the first removal finds it, the second does not.
  EXPECT_TRUE(instance->removeFFTSyncListenerChecked(op));
  EXPECT_FALSE(instance->removeFFTSyncListenerChecked(op));
  instance->addFFTSyncListener(op);
  // The channels were rebuilt: the feed's frames again.
  feed->set(PortKind::Magnitude, 0, {2.0f});
  feed->set(PortKind::Magnitude, 1, {3.0f});
  // The new clock latches the operator: FFT 1024, overlap 2, block 64 is eight blocks a hop.
  EXPECT_EQ(instance->getFFTSync()->blocksPerFrame(), 8);
  EXPECT_EQ(cycle(), 5.0f);
  const int old = oldBlocksAfterChange(0);
  EXPECT_GE(old, 1);
  EXPECT_LE(old, 8);
}

}  // namespace
}  // namespace korvane::testing
