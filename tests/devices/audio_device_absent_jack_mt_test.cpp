// An audio device module whose JACK device is not there when it is asked to play or when it is
// made: the server went a moment ago (the once-a-second check has not run yet), or the program
// already knows it is away. The module waits for its device without a message, the board plays
// on its timer meanwhile, and when a server runs again the module takes its device and the board
// sounds through it without the user's Stop and Play.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "devices/audio_device.h"
#include "devices/audio_device_watch.h"
#include "devices/audio_enumeration.h"
#include "devices/device_factories.h"
#include "files/board_file_services.h"
#include "tests/devices/jack_device_board.h"
#include "tests/devices/jack_support.h"
#include "tests/support/eventually.h"

namespace korvane::testing {
namespace {

class AudioDeviceAbsentTest : public JackDeviceBoardTest {
 protected:
  static void SetUpTestSuite() { startSuite(false); }
  void TearDown() override {
    // The server runs for the next test; the module's device is back.
    if (!server->running()) server->start();
    AudioDeviceWatcher::instance()->check();
  }
  // The table's entry of the server's own device ("system").
  int systemIndex() {
    AudioDeviceEnumerator* e = AudioDeviceEnumerator::instance();
    for (int index = 0; index < e->detailsCount(); ++index) {
      const AudioDeviceDetails* d = e->details(index);
      if (d->offered && d->kind != 0 && d->uniqueName == "system") return index;
    }
    return -1;
  }
  // The module on the board (as the board's loading puts it there), acquired.
  AudioDevice& onTheBoard(std::unique_ptr<Zimble> module) {
    auto* dev = dynamic_cast<AudioDevice*>(module.get());
    EXPECT_NE(dev, nullptr);
    EXPECT_TRUE(dev->init(instance.get(), instance->getDSPInfo()));
    board.push_back(std::move(module));
    root->members.push_back(dev);
    dev->acquire();
    return *dev;
  }
  // The watcher's checks, until the module plays on the new server.
  bool playsAgain(AudioDevice& dev) {
    return testenv::eventually(
        [&] {
          AudioDeviceWatcher::instance()->check();
          return dev.isPlaying() && dev.callbacks() > 4;
        },
        std::chrono::seconds(60));
  }
  // The board's cycles go on (a cycle driver runs it).
  bool cyclesRun() {
    const uint64_t before = stamp();
    return testenv::eventually([&] { return stamp() > before + 512; }, std::chrono::seconds(10));
  }
};

// The server killed and at once, before any check of the watcher, Play: the play starts the
// board on its timer, the module waits for its device with no message, and the server's return
// alone brings the board back to the device.
TEST_F(AudioDeviceAbsentTest, APlayInTheMomentAfterTheServerWentWaitsForTheDevice) {
  const int index = systemIndex();
  ASSERT_GE(index, 0) << "the library lists no device for the server";
  AudioDeviceEntry* entry = dm().getAudioDevice(index);
  ASSERT_TRUE(dm().claimAudioDevice(instance.get(), index));
  AudioDevice& dev = onTheBoard(std::make_unique<AudioDevice>(
      "AudioDuplex_0", index, uint32_t(entry->inputChannels), uint32_t(entry->outputChannels), 2));
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  ASSERT_TRUE(dev.isPlaying());
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));

  server->kill();
  EXPECT_TRUE(dm().playStopRequest(instance.get(), true)) << "the board stayed stopped";
  EXPECT_TRUE(dm().isPlaying(instance.get(), true));
  EXPECT_FALSE(dev.isPlaying());
  EXPECT_TRUE(dev.isDeviceLost()) << "the module does not wait for its device";
  EXPECT_FALSE(dev.isEnabled());
  EXPECT_TRUE(shell.errors.empty()) << shell.errors.front();
  EXPECT_TRUE(cyclesRun()) << "nothing runs the board";

  ASSERT_TRUE(server->start());
  EXPECT_TRUE(playsAgain(dev)) << "the board does not play through the device again";
  EXPECT_TRUE(dev.isEnabled());
  EXPECT_NE(otherJackPorts(), "") << "no port of the program on the new server";
  EXPECT_TRUE(dm().playStopRequest(instance.get(), false));
}

// With the server gone and the program's table showing its device away, a board that holds the
// "Default Output" (the server's device) gets its module, waiting for the device; the board plays
// on its timer and takes the device when a server runs again.
TEST_F(AudioDeviceAbsentTest, AModuleMadeWhileTheDeviceIsAwayTakesItWhenItComes) {
  const int index = systemIndex();
  ASSERT_GE(index, 0) << "the library lists no device for the server";
  server->kill();
  AudioDeviceWatcher* watcher = AudioDeviceWatcher::instance();
  ASSERT_TRUE(testenv::eventually(
      [&] {
        watcher->check();
        return !AudioDeviceEnumerator::instance()->details(index)->present;
      },
      std::chrono::seconds(30)))
      << "the table still shows the device";
  AudioDeviceFactory factory;
  std::vector<ZimbleInfo> offered;
  factory.getInfos(offered);
  for (const ZimbleInfo& record : offered)
    EXPECT_NE(record.info, kDefaultOutputName) << "a device away is offered: " << record.displayName;

  Zimble* made = factory.newInstanceAwaiting(instance.get(), kDefaultOutputName, "AudioDuplex_0");
  ASSERT_NE(made, nullptr) << "no module for the board's device";
  AudioDevice& dev = onTheBoard(std::unique_ptr<Zimble>(made));
  EXPECT_EQ(dev.getEntryIndex(), index);
  EXPECT_TRUE(dev.isDeviceLost());
  EXPECT_FALSE(dev.isEnabled()) << "the module is not shown waiting for its device";
  EXPECT_TRUE(dm().playStopRequest(instance.get(), true)) << "the board does not play";
  EXPECT_FALSE(dev.isPlaying());
  EXPECT_TRUE(cyclesRun()) << "nothing runs the board";
  EXPECT_TRUE(shell.errors.empty()) << shell.errors.front();

  ASSERT_TRUE(server->start());
  EXPECT_TRUE(playsAgain(dev)) << "the board does not play through the device";
  EXPECT_NE(otherJackPorts(), "") << "no port of the program on the new server";
  EXPECT_TRUE(dm().playStopRequest(instance.get(), false));
}

}  // namespace
}  // namespace korvane::testing
