// A rate adapter whose multiplier changes on another thread while its blocks are processed: the
// processing side never waits and gives silence while the change holds the adapter's lock.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "engine/dsp_adapter.h"
#include "group_test_support.h"

namespace korvane::testing {
namespace {

// The gain sits inside the wrapped group, so its pointer is good only while that group exists.
class DSPAdapterThreadTest : public GroupFixture {
 protected:
  void SetUp() override {
    GroupFixture::SetUp();
    auto* g = new ZimbleGroup(nullptr);
    g->setName("Inner");
    g->init(instance.get(), dsp());
    applyPorts(*g, {.audioIn = 1, .audioOut = 1});
    gain = &member<GainModule>(*g, 1.0);
    gain->setUseFades(false);
    // The group's own UID stands for its ports at both ends: its input feeds the gain here, and
    // the gain feeds its output on the next line.
    ASSERT_TRUE(g->linkZimbles(ZimbleLink(g->getUID(), 0, gain->getUID(), 0), true));
    ASSERT_TRUE(g->linkZimbles(ZimbleLink(gain->getUID(), 0, g->getUID(), 0), true));
    std::unique_ptr<DSPInfo> settings(DSPAdapter::makeInnerSettings(*dsp(), true, 2.0, false));
    adapter = std::make_unique<DSPAdapter>(instance.get(), g, *settings, true, 2.0);
    ASSERT_TRUE(adapter->init(instance.get(), dsp()));
    auto& src = member<ConstantSource>(*root, [](int64_t) { return 0.25; });
    connectModules(src, 0, *adapter, 0);
  }
  void TearDown() override {
    // The adapter was built on the fixture's instance and board settings, so it is destroyed
    // before the base teardown runs.
    adapter.reset();
    GroupFixture::TearDown();
  }
  GainModule* gain = nullptr;
  std::unique_ptr<DSPAdapter> adapter;
};

TEST_F(DSPAdapterThreadTest, BusyLockGivesASilentBlock) {
  // The first output samples are the resampler's primed silence, so twenty blocks run before the
  // level is compared.
  for (int b = 0; b < 20; ++b) adapter->processCycle(int64_t(b) * kGroupBlock);
  ASSERT_NEAR(adapter->sampleOutput(0)[0], 0.25, 1e-3);
  // Each inner cycle advances this stamp by two outer blocks at multiplier 2, so an unchanged
  // stamp proves that the group was skipped.
  const uint64_t stamp = adapter->getInnerStamp();
  // Handshake between the threads: 1 means the lock is held, 2 asks the holder to release it.
  std::atomic<int> step{0};
  // Another evaluating thread holds the cycle lock of the adapter.
  std::thread holder([&] {
    adapter->lockForCycle();
    step = 1;
    while (step.load() != 2) std::this_thread::yield();
    adapter->unlockAfterCycle();
    step = 3;
  });
  while (step.load() != 1) std::this_thread::yield();
  // The holder lets go only after step 2, which is set further down, so a call that waited for the
  // lock would hang here.
  adapter->processCycle(20 * kGroupBlock);
  for (uint32_t k = 0; k < kGroupBlock; ++k) ASSERT_EQ(adapter->sampleOutput(0)[k], 0.0) << k;
  EXPECT_EQ(adapter->getInnerStamp(), stamp);  // the inner cycle did not run
  step = 2;
  holder.join();
  adapter->processCycle(21 * kGroupBlock);
  EXPECT_NEAR(adapter->sampleOutput(0)[kGroupBlock - 1], 0.25, 1e-3);
}

TEST_F(DSPAdapterThreadTest, MultiplierChangesWhileBlocksRun) {
  std::atomic<bool> done{false};
  std::atomic<int> changes{0};
  std::thread gui([&] {
    const double values[] = {4.0, 2.0, 8.0, 0.0, 2.0};
    for (int n = 0; n < 40; ++n) {
      // Forty calls go through the five values eight times; the last, n = 39, picks index 4 and
      // leaves 2.0.
      adapter->setSampleRateMultiplier(values[n % 5]);  // 0 is refused
      // Counts attempts, so the refused zeros are included in the 40.
      changes.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    done = true;
  });
  int64_t block = 0;
  // At least 50 blocks run even if the other thread finishes early.
  while (!done.load() || block < 50) {
    adapter->processCycle(block * kGroupBlock);
    for (uint32_t k = 0; k < kGroupBlock; ++k) {
      const double v = adapter->sampleOutput(0)[k];
      ASSERT_TRUE(std::isfinite(v));
      // Twice the source's 0.25 leaves room for overshoot after a change, and silent blocks pass
      // too.
      ASSERT_LE(std::abs(v), 0.5) << "block " << block << " sample " << k;
    }
    ++block;
  }
  gui.join();
  EXPECT_EQ(changes.load(), 40);
  EXPECT_DOUBLE_EQ(adapter->getSampleRateMultiplier(), 2.0);
  // Pointer comparison: the module inside must hold the adapter's current settings object, not one
  // from an earlier multiplier.
  EXPECT_EQ(gain->getDSPInfo(), adapter->getDSPInfo());
  // Settled again: the constant comes through.
  for (int b = 0; b < 20; ++b) adapter->processCycle((block + b) * kGroupBlock);
  EXPECT_NEAR(adapter->sampleOutput(0)[kGroupBlock - 1], 0.25, 1e-3);
}

}  // namespace
}  // namespace korvane::testing
