// The audio device module on a real device: PortAudio's JACK host API over a
// private JACK dummy server, with the peer client playing a known sequence
// into the program's input and checking what comes back out.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "devices/audio_device.h"
#include "devices/audio_enumeration.h"
#include "devices/audio_library.h"
#include "tests/devices/jack_support.h"
#include "tests/engine/engine_test_support.h"

namespace korvane::testing {
namespace {

JackServer* gServer = nullptr;
bool gServerUp = false;

class AudioJackTest : public EngineFixture {
 protected:
  static void SetUpTestSuite() {
    useTemporarySettings();
    gServer = new JackServer;
    gServerUp = gServer->start();
    if (gServerUp) startJackAudioDevices();
  }
  static void TearDownTestSuite() {
    stopAudioDevices(gServerUp);
    delete gServer;
    gServer = nullptr;
  }
  void SetUp() override {
    if (!gServerUp) GTEST_SKIP() << "jackd is missing or did not start: no JACK device to test";
    EngineFixture::SetUp();
    instance = std::make_unique<ZimbleInstance>();
    instance->setShell(&shell);
    instance->init(48000, 256);
    root = &add<TestRoot>();
    instance->setRootModule(root);
    ASSERT_TRUE(peer.start());
  }
  void TearDown() override {
    if (!gServerUp) return;
    EngineFixture::TearDown();
    peer.stop();
  }
  // The first offered duplex entry of the JACK host API.
  int jackDuplex() {
    AudioDeviceEnumerator* e = AudioDeviceEnumerator::instance();
    for (int i = 0; i < e->detailsCount(); ++i) {
      const AudioDeviceDetails* d = e->details(i);
      if (d->offered && d->kind == 2 && d->hostApiName.find("JACK") != std::string::npos) return i;
    }
    return -1;
  }
  AudioDevice& makeDevice() {
    const int index = jackDuplex();
    EXPECT_GE(index, 0);
    AudioDeviceEntry* entry = dm().getAudioDevice(index);
    auto dev = std::make_unique<AudioDevice>("AudioDuplex_" + entry->name, index,
                                             uint32_t(entry->inputChannels),
                                             uint32_t(entry->outputChannels), 2);
    AudioDevice& d = *dev;
    EXPECT_TRUE(d.init(instance.get(), instance->getDSPInfo()));
    board.push_back(std::move(dev));
    root->members.push_back(&d);
    EXPECT_TRUE(dm().claimAudioDevice(instance.get(), index));
    d.acquire();
    return d;
  }
  // Parses "frames=F delay=D matched=M" after letting the signal run.
  struct Report {
    long frames = 0, delay = -1, matched = 0;
  };
  Report report(int waitMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    Report r;
    const std::string line = peer.ask("report");
    std::sscanf(line.c_str(), "frames=%ld delay=%ld matched=%ld", &r.frames, &r.delay, &r.matched);
    return r;
  }
  Peer peer;
};

TEST_F(AudioJackTest, SignalPassesThroughAndRestarts) {
  AudioDevice& dev = makeDevice();
  ASSERT_GE(dev.getInputChannelCount(), 1u);
  // Device input 0 straight back to device output 0.
  connectModules(dev, 0, dev, 0);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  ASSERT_TRUE(dev.isPlaying());
  ASSERT_EQ(peer.ask("audio PortAudio"), "ok");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    if (round > 0) ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
    const Report r = report(800);
    EXPECT_GE(r.delay, 0) << "the sequence did not come back";
    EXPECT_EQ(r.matched, 2048);
    EXPECT_GT(dev.callbacks(), 10u);
    ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
    EXPECT_FALSE(dev.isPlaying());
  }
}

}  // namespace
}  // namespace korvane::testing
