// Operator changes from another thread while the offline driver runs the board and its FFT frame
// clock ticks the binary operator: every block is computed with one operator, in every frame
// slot and bin, and the changes reach the output.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "model/clock_listener.h"
#include "modules/spectral/spectral_operators.h"
#include "tests/engine/group_test_support.h"
#include "tests/modules/spectral/spectral_frames_test_support.h"

namespace korvane::testing {
namespace {

// Pulls its one Magnitude input after every cycle and checks that the block holds one value.
class OperatorOutputProbe : public Zimble, public ClockListener {
 public:
  OperatorOutputProbe() { setPortCounts(PortKind::Magnitude, 1, 0); }
  void process() override {}
  void tick(uint64_t stamp, bool isPre) override {
    if (isPre) return;
    runCycle(int64_t(stamp), true);
    const DSPInfo& dsp = *getDSPInfo();
    const float first = magnitudeInput(0)[0][0];
    bool uniform = true;
    for (uint32_t f = 0; f < dsp.framesPerBlock; ++f)
      for (uint32_t k = 0; k < dsp.binCount; ++k)
        uniform = uniform && magnitudeInput(0)[f][k] == first;
    if (!uniform) mixedBlocks.fetch_add(1);
    std::lock_guard<std::mutex> lock(mutex);
    values.insert(first);
    blocks.fetch_add(1);
  }
  std::atomic<int> blocks{0};
  std::atomic<int> mixedBlocks{0};
  std::mutex mutex;
  std::set<float> values;
};

class SpectralOperatorThreadsTest : public GroupFixture {
 protected:
  void SetUp() override {
    GroupFixture::SetUp();
    bindSpectralOperatorKindsOnce();
  }
};

TEST_F(SpectralOperatorThreadsTest, OperatorChangesDuringFrameTicksKeepOneOperatorPerBlock) {
  // Block 512, FFT 512, overlap 4: four frames per block and a frame tick after every block.
  instance->resetStaticDSP(44100, 512, 512, 4, -1, true);
  ASSERT_EQ(dsp()->framesPerBlock, 4u);
  auto& feed = member<SpectralFeed>(*root, 0u, 2u);
  std::unique_ptr<Generator> generator =
      BuiltinBindings::instance().makeGenerator("com.korvane.MagBinaryOperator");
  ASSERT_NE(generator, nullptr);
  Zimble* op = generator->create();
  ASSERT_TRUE(op->init(instance.get(), dsp()));
  root->addZimble(op);
  auto& probe = member<OperatorOutputProbe>(*root);
  ASSERT_TRUE(root->linkZimbles(cable(feed, 0, *op, 0), true));
  ASSERT_TRUE(root->linkZimbles(cable(feed, 1, *op, 1), true));
  ASSERT_TRUE(root->linkZimbles(cable(*op, 0, probe, 0), true));
  feed.set(PortKind::Magnitude, 0, {2.0f});
  feed.set(PortKind::Magnitude, 1, {3.0f});

  instance->addPostClockListener(&probe);
  instance->setOffline(true);
  dm().setOffline(instance.get(), true);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  // The editor's thread: every operator in turn, as fast as it can, until enough blocks ran
  // (or a minute passed, on a machine too loaded to render them).
  Parameter* choice = op->getParameter(0);
  int changes = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (probe.blocks.load() < 3000 && std::chrono::steady_clock::now() < deadline) {
    op->setParameterDouble(choice, double(changes % 6));
    op->fireParameterUpdate(choice, true);
    ++changes;
  }
  EXPECT_TRUE(dm().playStopRequest(instance.get(), false));
  instance->removePostClockListener(&probe);

  EXPECT_GE(probe.blocks.load(), 3000);
  EXPECT_EQ(probe.mixedBlocks.load(), 0);
  // 2 + 3, 2 - 3, 2 x 3, 2 / 3, the smaller and the larger.
  const std::set<float> possible = {5.0f, -1.0f, 6.0f, 2.0f / 3.0f, 2.0f, 3.0f};
  std::lock_guard<std::mutex> lock(probe.mutex);
  for (float v : probe.values) EXPECT_EQ(possible.count(v), 1u) << v;
  EXPECT_GE(probe.values.size(), 3u);  // the changes reached the output
}

}  // namespace
}  // namespace korvane::testing
