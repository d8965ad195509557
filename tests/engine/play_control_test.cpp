// Play control without running threads: the driver choice with fake devices,
// the per-instance bookkeeping and the audio layer's start.

#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "platform/cpu.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

class FakeDevice : public DrivingDevice {
 public:
  explicit FakeDevice(bool starts) : starts_(starts) {}
  bool onPlay() override {
    plays.push_back(starts_);
    running = starts_;
    return starts_;
  }
  bool onStop() override {
    ++stops;
    running = false;
    return true;
  }
  bool isStreaming() const override { return running; }
  std::vector<bool> plays;
  int stops = 0;
  bool running = false;

 private:
  bool starts_;
};

class PlayControlTest : public ChainFixture {
 protected:
  void TearDown() override {
    ChainFixture::TearDown();
    // The fake devices belong to the test: the entries let go of them, then go with the
    // device manager.
    for (int i = 0; dm().getAudioDevice(i) != nullptr; ++i) {
      dm().getAudioDevice(i)->available = 1;
      dm().getAudioDevice(i)->device = nullptr;
    }
    DeviceManager::destroy();
  }
  // A held, valid audio device entry driving the fixture's instance.
  void holdDevice(FakeDevice& device) {
    auto* entry = new AudioDeviceEntry;
    entry->name = "fake";
    entry->device = &device;
    entry->available = 0;
    entry->outputChannels = 2;
    dm().addAudioDeviceEntry(entry);
  }
};

TEST_F(PlayControlTest, ModulesStopAgainWhenTheDriverFailsToStart) {
  FakeDevice good(true), bad(false);
  holdDevice(good);
  holdDevice(bad);
  testenv::CapturedLog log;
  EXPECT_FALSE(dm().playStopRequest(instance.get(), true));
  EXPECT_FALSE(dm().isPlaying(instance.get(), true));
  EXPECT_EQ(root->starts.load(), 1);
  EXPECT_EQ(root->stops.load(), 1);
  // The device that did start does not keep streaming for a board that is not playing.
  EXPECT_FALSE(good.running);
  EXPECT_EQ(good.stops, 1);
  EXPECT_NE(log.text().find("playReq 3"), std::string::npos);
  EXPECT_NE(log.text().find("sc:0"), std::string::npos);
  // The timer was not used.
  EXPECT_FALSE(dm().getTimer(instance.get())->isRunning());
}

TEST_F(PlayControlTest, HeldDeviceDrivesAndStopsBeforeModules) {
  FakeDevice device(true);
  holdDevice(device);
  EXPECT_TRUE(dm().playStopRequest(instance.get(), true));
  EXPECT_TRUE(device.running);
  EXPECT_FALSE(dm().getTimer(instance.get())->isRunning());
  testenv::CapturedLog log;
  EXPECT_FALSE(dm().playStopRequest(instance.get(), true));
  EXPECT_NE(log.text().find("no play when playing"), std::string::npos);
  EXPECT_TRUE(dm().playStopRequest(instance.get(), false));
  EXPECT_FALSE(device.running);
  EXPECT_EQ(root->stops.load(), 1);
  EXPECT_FALSE(dm().playStopRequest(instance.get(), false));
  EXPECT_NE(log.text().find("no stop when not playing"), std::string::npos);
}

// A device module that comes and goes while the board plays: its acquire takes the cycles over
// from the timer, its release (the stream stopped first) gives them back, and a device that
// does not start leaves them to the timer. Only one driver runs at any time.
TEST_F(PlayControlTest, DevicesTakeTheCyclesOverFromTheTimerAndGiveThemBack) {
  ZimbleInstance* inst = instance.get();
  auto* entry = new AudioDeviceEntry;
  entry->name = "fake";
  entry->outputChannels = 2;
  dm().addAudioDeviceEntry(entry);
  ASSERT_TRUE(dm().playStopRequest(inst, true));
  Timer* timer = dm().getTimer(inst);
  ASSERT_TRUE(timer->isRunning());

  FakeDevice device(true);
  ASSERT_TRUE(dm().claimAudioDevice(inst, 0));
  dm().acquireAudioDevice(inst, 0, &device);
  EXPECT_FALSE(timer->isRunning());
  EXPECT_TRUE(entry->held());
  ASSERT_TRUE(device.onPlay());
  device.onStop();
  dm().releaseAudioDevice(inst, 0);
  EXPECT_TRUE(timer->isRunning());
  EXPECT_FALSE(entry->held());
  EXPECT_FALSE(dm().getRecord(inst)->usesDevice);

  // Acquired again without a claim (a module put back): it is the board's device once more.
  FakeDevice refusing(false);
  dm().acquireAudioDevice(inst, 0, &refusing);
  EXPECT_TRUE(dm().getRecord(inst)->usesDevice);
  EXPECT_FALSE(dm().claimAudioDevice(inst, 0));
  EXPECT_FALSE(timer->isRunning());
  EXPECT_FALSE(refusing.onPlay());
  dm().driveByTimer(inst);
  EXPECT_TRUE(timer->isRunning());
  // The stop stops what runs, the timer; the device without a stream is not asked.
  EXPECT_TRUE(dm().playStopRequest(inst, false));
  EXPECT_FALSE(timer->isRunning());
  EXPECT_EQ(refusing.stops, 0);
  // Releasing it while stopped starts nothing.
  dm().releaseAudioDevice(inst, 0);
  EXPECT_FALSE(timer->isRunning());
}

TEST_F(PlayControlTest, ClaimingADeviceTwiceIsRefused) {
  FakeDevice device(true);
  holdDevice(device);
  auto* inputsOnly = new AudioDeviceEntry;
  dm().addAudioDeviceEntry(inputsOnly);
  EXPECT_FALSE(dm().claimAudioDevice(instance.get(), 1));  // no output channels
  EXPECT_TRUE(dm().claimAudioDevice(instance.get(), 0));
  EXPECT_FALSE(dm().claimAudioDevice(instance.get(), 0));
  EXPECT_EQ(dm().getRecord(instance.get())->audioDeviceIndex, 0);
}

TEST_F(PlayControlTest, NullContextIsReportedWithTheCheckNumber) {
  struct Case {
    std::function<void()> call;
    const char* line;
  };
  const Case cases[] = {
      {[&] { dm().beginCycle(nullptr); }, "DeviceManager ASSERT failed 513"},
      {[&] { dm().endCycle(nullptr); }, "DeviceManager ASSERT failed 561"},
      {[&] { dm().getCycleStamp(nullptr); }, "DeviceManager ASSERT failed 1972"},
      {[&] { dm().playStopRequest(nullptr, true); }, "DeviceManager ASSERT failed 1663"},
      {[&] { dm().setOffline(nullptr, true); }, "DeviceManager ASSERT failed 1822"},
      {[&] { dm().takeCpuOverload(nullptr); }, "DeviceManager ASSERT failed 1887"},
  };
  for (const Case& c : cases) {
    testenv::CapturedLog log;
    c.call();
    EXPECT_NE(log.text().find(c.line), std::string::npos) << c.line;
  }
}

TEST_F(PlayControlTest, LoadValuesAndOverloadAreTakenOnce) {
  ZimbleInstance* inst = instance.get();
  dm().setLoadValues(inst, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f});
  std::vector<float> taken;
  dm().takeLoadValues(inst, taken, 3);
  EXPECT_EQ(taken, (std::vector<float>{0.1f, 0.2f, 0.3f}));
  taken.clear();
  dm().takeLoadValues(inst, taken, 5);
  EXPECT_EQ(taken, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.4f, 0.5f}));

  EXPECT_FALSE(dm().takeCpuOverload(inst));
  dm().flagCpuOverload(inst);
  EXPECT_TRUE(dm().takeCpuOverload(inst));
  EXPECT_FALSE(dm().takeCpuOverload(inst));
}

TEST_F(PlayControlTest, CycleProtocolOrderAndStampByHand) {
  ZimbleInstance* inst = instance.get();
  // Records the floating-point mode the pre-clock listeners run in.
  struct ModeProbe : CountingListener {
    void tick(uint64_t stamp, bool isPre) override {
      CountingListener::tick(stamp, isPre);
      mode = platform::readFpControl();
    }
    uint32_t mode = 0;
  } pre;
  inst->addPreClockListener(&pre);
  const uint32_t before = platform::readFpControl();
  runCycles(3);
  if (platform::cpuFeatures().flushToZero) {
    EXPECT_NE(pre.mode & 0x8000u, 0u);
  }
  EXPECT_EQ(platform::readFpControl(), before);
  EXPECT_EQ(dm().getCycleStamp(inst), 3u * 256u);
  EXPECT_EQ(pre.pre.load(), 3);
  EXPECT_EQ(sinkModule->values, (std::vector<double>{2.0, 4.0, 6.0}));
  EXPECT_EQ(sinkModule->stamps, (std::vector<uint64_t>{0, 256, 512}));
  inst->removePreClockListener(&pre);
}

TEST_F(PlayControlTest, AudioLayerStartsWithNoDevicesReported) {
  testenv::CapturedLog log;
  EXPECT_EQ(dm().init(), 0);
  EXPECT_NE(log.text().find("Passed Pa_Initialize()"), std::string::npos);
  EXPECT_NE(log.text().find("Using "), std::string::npos);
  EXPECT_EQ(dm().getAudioDeviceCount(), 0);
  dm().close();
  EXPECT_NE(log.text().find("Passed Pa_Terminate()"), std::string::npos);
  // The fixture's instance is still registered.
  EXPECT_NE(log.text().find("DeviceManager ASSERT failed 617"), std::string::npos);
}

}  // namespace
}  // namespace korvane::testing
