#pragma once
// The audio device tests that play through a JACK server: one server (and,
// when asked, the peer client) per suite, listed by the audio library, and per
// test a board at 48000 Hz, block 256, whose timer runs on the system clock
// while its device is gone.

#include <memory>

#include "devices/audio_device.h"
#include "devices/audio_enumeration.h"

#include "tests/devices/jack_support.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/expected_peer.h"

namespace korvane::testing {

class JackDeviceBoardTest : public EngineFixture {
 protected:
  // The peer, when wanted, runs before the library starts, so the library
  // lists it as a device.
  static void startSuite(bool withPeer) {
    useTemporarySettings();
    server = new JackServer;
    serverUp = server->start();
    if (!serverUp) return;
    if (withPeer) {
      peer = new Peer;
      serverUp = peer->start();
    }
    if (serverUp) startJackAudioDevices();
  }
  static void TearDownTestSuite() {
    stopAudioDevices(serverUp);
    delete peer;
    peer = nullptr;
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    if (!serverUp) SKIP_OR_FAIL_WITHOUT_PEER("jackd") << "no JACK device to test";
    startBoard();
  }

  // The server's own device ("system") as a module on the board, claimed and acquired; null
  // when the library lists none.
  AudioDevice* placeSystemDevice() {
    AudioDeviceEnumerator* e = AudioDeviceEnumerator::instance();
    int index = 0;
    const AudioDeviceDetails* d = nullptr;
    for (; index < e->detailsCount(); ++index) {
      d = e->details(index);
      if (d->offered && d->kind != 0 && d->uniqueName == "system") break;
      d = nullptr;
    }
    if (d == nullptr) return nullptr;
    AudioDeviceEntry* entry = dm().getAudioDevice(index);
    const bool duplex = d->kind == 2;
    auto owned = std::make_unique<AudioDevice>(
        duplex ? "AudioDuplex_system" : "AudioOutput_system", index,
        duplex ? uint32_t(entry->inputChannels) : 0, uint32_t(entry->outputChannels),
        duplex ? 2 : 1);
    AudioDevice* dev = owned.get();
    if (!dev->init(instance.get(), instance->getDSPInfo())) return nullptr;
    board.push_back(std::move(owned));
    root->members.push_back(dev);
    if (!dm().claimAudioDevice(instance.get(), index)) return nullptr;
    dev->acquire();
    return dev;
  }

  static inline JackServer* server = nullptr;
  static inline Peer* peer = nullptr;
  static inline bool serverUp = false;

 private:
  void startBoard() {
    EngineFixture::SetUp();
    DeviceManager::setTimerClock(nullptr);
    instance = std::make_unique<ZimbleInstance>();
    instance->setShell(&shell);
    instance->init(48000, 256);
    root = &add<TestRoot>();
    instance->setRootModule(root);
  }
};

}  // namespace korvane::testing
