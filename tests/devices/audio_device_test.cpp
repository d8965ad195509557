// The audio device module's stream callback driven by hand: conversion in and
// out, cables summed per device output, silence for open ports, the crash path.

#include "devices/audio_device.h"

#include <gtest/gtest.h>
#include <portaudio.h>

#include <stdexcept>

#include "tests/engine/engine_test_support.h"

namespace korvane::testing {
namespace {

class Constant : public TestModule {
 public:
  // The value is captured by copy, so the body doesn't depend on the constructor's argument still
  // being there when a cycle runs.
  explicit Constant(double v) : TestModule(Ports{0, 1}) {
    body = [v](TestModule& m) { m.fill(0, v); };
  }
};

class Thrower : public TestModule {
 public:
  Thrower() : TestModule(Ports{0, 1}) {
    body = [](TestModule&) { throw std::runtime_error("module failed"); };
  }
};

class AudioDeviceCallbackTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    start(64);
    root = &add<TestRoot>();
    instance->setRootModule(root);
    // The test never acquires or plays this module: call() stands in for PortAudio and runs the
    // callback on the test's own thread.
    auto dev = std::make_unique<AudioDevice>("AudioDuplex_test", -1, 2, 2, 2);
    device = dev.get();
    ASSERT_TRUE(device->init(instance.get(), instance->getDSPInfo()));
    board.push_back(std::move(dev));
    for (int c = 0; c < 2; ++c) {
      in[c].assign(64, 0.0f);
      // No test expects -7, so a sample the callback fails to write shows up instead of passing as
      // silence.
      out[c].assign(64, -7.0f);
      inPtr[c] = in[c].data();
      outPtr[c] = out[c].data();
    }
  }
  // The reference stays good after the move, because board takes over the pointer and the module
  // itself stays where it is.
  template <class M, class... Args>
  M& make(Args... args) {
    auto module = std::make_unique<M>(args...);
    M& m = *module;
    EXPECT_TRUE(m.init(instance.get(), instance->getDSPInfo()));
    board.push_back(std::move(module));
    return m;
  }
  int call() {
    PaStreamCallbackTimeInfo time{};
    // 64 matches the block size given to start() and the length of the buffers; the last argument
    // is how the static callback finds its module.
    return AudioDevice::audioStreamCallback(inPtr, outPtr, 64, &time, 0, device);
  }
  AudioDevice* device = nullptr;
  std::vector<float> in[2], out[2];
  const float* inPtr[2];
  float* outPtr[2];
};

TEST_F(AudioDeviceCallbackTest, ConvertsSumsAndSilencesOpenPorts) {
  auto& a = make<Constant>(0.25);
  auto& b = make<Constant>(0.125);
  connectModules(a, 0, *device, 0);
  connectModules(b, 0, *device, 0);
  // Device input 0 comes back out on device output 1 through a doubler.
  auto& dbl = add<Doubler>();
  connectModules(*device, 0, dbl, 0);
  connectModules(dbl, 0, *device, 1);
  in[0].assign(64, 0.5f);
  // The pointer is taken again because assign() may move a vector's storage.
  inPtr[0] = in[0].data();
  EXPECT_EQ(call(), paContinue);
  for (int k = 0; k < 64; ++k) {
    // Both cables end at input 0 and add up: 0.25 + 0.125 = 0.375. Output 1 gets the device's 0.5
    // doubled, 1.0.
    ASSERT_FLOAT_EQ(out[0][k], 0.375f);
    ASSERT_FLOAT_EQ(out[1][k], 1.0f);
  }
  EXPECT_DOUBLE_EQ(device->sampleOutput(0)[63], 0.5);
  // One callback moves the stamp on by exactly one block.
  EXPECT_EQ(stamp(), 64u);
}

TEST_F(AudioDeviceCallbackTest, OpenPortIsSilentNotStale) {
  EXPECT_EQ(call(), paContinue);
  for (int k = 0; k < 64; ++k) ASSERT_EQ(out[0][k], 0.0f);
}

TEST_F(AudioDeviceCallbackTest, ExceptionPostsOneCrashAndAborts) {
  auto& bad = add<Thrower>();
  connectModules(bad, 0, *device, 0);
  const size_t before = instance->queuedEventCount();
  EXPECT_EQ(call(), paAbort);
  EXPECT_TRUE(device->isCrashed());
  // Later calls still abort but queue nothing more, so three calls leave a single new event.
  EXPECT_EQ(call(), paAbort);
  EXPECT_EQ(call(), paAbort);
  EXPECT_EQ(instance->queuedEventCount(), before + 1);
}

TEST_F(AudioDeviceCallbackTest, WrongFrameCountGivesSilence) {
  auto& a = make<Constant>(0.25);
  connectModules(a, 0, *device, 0);
  PaStreamCallbackTimeInfo time{};
  EXPECT_EQ(AudioDevice::audioStreamCallback(inPtr, outPtr, 32, &time, 0, device), paContinue);
  for (int k = 0; k < 32; ++k) ASSERT_EQ(out[0][k], 0.0f);
  // A stamp still at 0 shows that the 32-frame call ran no cycle of the 64-frame board.
  EXPECT_EQ(stamp(), 0u);
}

TEST(AudioDeviceStatistics, SplitsSecondsIntoHoursMinutesSeconds) {
  // 3725.5 is 3600 + 2 * 60 + 5.5; the bracketed part drops the half second.
  EXPECT_EQ(AudioDevice::statisticsText(10, 3725.5), "10 Samples, 3725.500000 sec. (1h2m5s)");
  EXPECT_EQ(AudioDevice::statisticsText(0, 60.0), "0 Samples, 60.000000 sec. (0h1m0s)");
}

}  // namespace
}  // namespace korvane::testing
