// A board edit holding the graph lock while the stream calls back: the block
// is skipped and the device outputs get silence, never the previous block.

#include <gtest/gtest.h>
#include <portaudio.h>

#include <thread>

#include "devices/audio_device.h"
#include "tests/engine/engine_test_support.h"

namespace korvane::testing {
namespace {

class Constant : public TestModule {
 public:
  Constant() : TestModule(Ports{0, 1}) {
    body = [](TestModule& m) { m.fill(0, 0.5); };
  }
};

class AudioCallbackSkipTest : public EngineFixture {};

TEST_F(AudioCallbackSkipTest, BusyGraphGivesSilenceAndResumes) {
  start(64);
  root = &add<TestRoot>();
  instance->setRootModule(root);
  auto dev = std::make_unique<AudioDevice>("AudioOutput_test", -1, 0, 1, 1);
  AudioDevice& device = *dev;
  ASSERT_TRUE(device.init(instance.get(), instance->getDSPInfo()));
  board.push_back(std::move(dev));
  auto& source = add<Constant>();
  connectModules(source, 0, device, 0);
  std::vector<float> out(64, 0.0f);
  float* outPtr[1] = {out.data()};
  PaStreamCallbackTimeInfo time{};
  auto callOnStreamThread = [&] {
    std::thread([&] {
      AudioDevice::audioStreamCallback(nullptr, outPtr, 64, &time, 0, &device);
    }).join();
  };
  callOnStreamThread();
  EXPECT_FLOAT_EQ(out[63], 0.5f);

  ASSERT_TRUE(instance->lockGraph());
  callOnStreamThread();
  instance->unlockGraph();
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(dm().getSkippedBlocks(instance.get()), 1u);
  EXPECT_EQ(stamp(), 64u);

  callOnStreamThread();
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_EQ(stamp(), 128u);
}

}  // namespace
}  // namespace korvane::testing
