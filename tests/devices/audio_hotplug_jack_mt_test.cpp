// An audio device that goes away while the board plays: the peer client is a
// JACK audio device of its own (PortAudio lists every JACK client with audio
// ports); when it quits its ports close, the module is disabled and the board
// goes on under its timer; when it runs again the module drives the board and
// the signal passes through once more.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "devices/audio_device.h"
#include "devices/audio_device_watch.h"
#include "devices/audio_enumeration.h"
#include "devices/audio_library.h"
#include "tests/devices/jack_support.h"
#include "tests/devices/jack_device_board.h"
#include "tests/support/expected_peer.h"

namespace korvane::testing {
namespace {

class AudioHotPlugTest : public JackDeviceBoardTest {
 protected:
  static void SetUpTestSuite() { startSuite(true); }
  // The duplex entry of the peer client.
  int peerDevice() {
    AudioDeviceEnumerator* e = AudioDeviceEnumerator::instance();
    for (int i = 0; i < e->detailsCount(); ++i) {
      const AudioDeviceDetails* d = e->details(i);
      if (d->offered && d->kind == 2 && d->uniqueName == "zimble_peer") return i;
    }
    return -1;
  }
  long matchedAfter(int waitMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    long frames = 0, delay = -1, matched = 0;
    std::sscanf(peer->ask("report").c_str(), "frames=%ld delay=%ld matched=%ld", &frames, &delay,
                &matched);
    return matched;
  }
};

TEST_F(AudioHotPlugTest, VanishedDeviceIsDisabledAndComesBack) {
  const int index = peerDevice();
  ASSERT_GE(index, 0) << "the library lists no device for the peer";
  AudioDeviceEntry* entry = dm().getAudioDevice(index);
  auto owned =
      std::make_unique<AudioDevice>("AudioDuplex_peer", index, uint32_t(entry->inputChannels),
                                    uint32_t(entry->outputChannels), 2);
  AudioDevice& dev = *owned;
  ASSERT_TRUE(dev.init(instance.get(), instance->getDSPInfo()));
  board.push_back(std::move(owned));
  root->members.push_back(&dev);
  ASSERT_TRUE(dm().claimAudioDevice(instance.get(), index));
  dev.acquire();
  connectModules(dev, 0, dev, 0);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  ASSERT_TRUE(dev.isPlaying());
  ASSERT_EQ(peer->ask("audio PortAudio"), "ok");
  EXPECT_EQ(matchedAfter(800), 2048);
  AudioDeviceWatcher* watcher = AudioDeviceWatcher::instance();
  watcher->check();
  EXPECT_TRUE(dev.isEnabled()) << "a present device must stay enabled";

  // The peer quits: its ports are gone at the next check.
  peer->stop();
  watcher->onGuiIdle(AudioDeviceWatcher::kPeriodMs);
  EXPECT_FALSE(dev.isEnabled());
  EXPECT_FALSE(dev.isPlaying());
  ASSERT_TRUE(dm().isPlaying(instance.get(), true)) << "the board stopped with its device";
  const uint64_t before = stamp();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_GT(stamp(), before) << "the timer does not run the board";
  double* out = nullptr;
  dev.pull(&dev.getPorts(kSideOutput)[0], int64_t(stamp()), &out, nullptr, nullptr, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0], 0.0) << "a lost device's outputs must be silent";

  // It runs again: the module takes its device back and the signal passes.
  ASSERT_TRUE(peer->start());
  watcher->onGuiIdle(AudioDeviceWatcher::kPeriodMs);
  EXPECT_TRUE(dev.isEnabled());
  EXPECT_TRUE(dev.isPlaying());
  ASSERT_EQ(peer->ask("audio PortAudio"), "ok");
  EXPECT_EQ(matchedAfter(800), 2048);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
}

// The identifier of the library's device of that name, or -1.
int idOf(const std::string& name) {
  for (int id : AudioLibrary::deviceIds()) {
    const PaDeviceInfo* info = AudioLibrary::getDeviceInfoById(id);
    if (info != nullptr && info->name != nullptr && name == info->name) return id;
  }
  return -1;
}

TEST_F(AudioHotPlugTest, ReinitialiseSeesDevicesComeAndGoAndKeepsIdentifiers) {
  ASSERT_TRUE(AudioLibrary::reinitialise());
  const int system = idOf("system");
  const int peerId = idOf("zimble_peer");
  ASSERT_GE(system, 0);
  ASSERT_GE(peerId, 0);
  peer->stop();
  ASSERT_TRUE(AudioLibrary::reinitialise());
  EXPECT_EQ(idOf("zimble_peer"), -1) << "a device that went is still listed";
  EXPECT_EQ(idOf("system"), system);
  ASSERT_TRUE(peer->start());
  ASSERT_TRUE(AudioLibrary::reinitialise());
  EXPECT_EQ(idOf("zimble_peer"), peerId) << "a device seen before takes its old identifier";
  EXPECT_EQ(idOf("system"), system);

  // Never while a stream is open: ending the library would close it under its module.
  AudioLibrary::noteStreamOpened();
  EXPECT_FALSE(AudioLibrary::reinitialise());
  AudioLibrary::noteStreamClosed();
  EXPECT_EQ(AudioLibrary::openStreamCount(), 0);
}

}  // namespace
}  // namespace korvane::testing
