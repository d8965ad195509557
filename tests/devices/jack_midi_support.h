#pragma once
// The tests of MIDI device modules on the private JACK server's real ports: the suite's server,
// MIDI through JACK with a catalogue of the test knob and the ports as they are now, the
// catalogue's kind of a port, cycling until a knob follows its controller, and messages between
// the peer and the devices that JACK may drop.

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "devices/device_factories.h"
#include "devices/midi_device.h"
#include "devices/midi_registry.h"
#include "model/worker_pool.h"
#include "registry/factory.h"
#include "tests/devices/jack_support.h"
#include "tests/devices/midi_test_support.h"
#include "tests/files/board_files_test_support.h"
#include "tests/support/eventually.h"

namespace korvane::testing {

// A test suite's private JACK server, started in SetUpTestSuite with the DSP work done on the
// cycling thread, and stopped in TearDownTestSuite after the MIDI ports are let go.
class JackMIDISuiteServer {
 public:
  void start() {
    server_ = new JackServer;
    up_ = server_->start();
    DSPWorkerThreadPool::instance()->createWorkers(0);
  }
  void stop() {
    MIDIDriverFactory::instance()->clear();
    delete server_;
    server_ = nullptr;
  }
  bool up() const { return up_; }

 private:
  JackServer* server_ = nullptr;
  bool up_ = false;
};

// MIDI through JACK from a fresh port list, a catalogue of the test knob and the MIDI ports as
// they are now, and the port changes handed to the device modules.
inline void useJackMIDIWithKnobs() {
  MIDIDriverFactory::instance()->setApi("JACK");
  MIDIDriverFactory::instance()->clear();
  Factory::destroy();
  FactoryEnvironment env;
  env.provideFactory = [](FactorySlot slot) {
    if (slot == FactorySlot::Plugin) return ProvidedFactory{new filetest::KnobFactory, nullptr};
    if (slot == FactorySlot::MIDIDevice) return provideDeviceFactory(slot);
    return ProvidedFactory{};
  };
  Factory::setEnvironment(env);
  MIDIDriverFactory::instance()->setListener(MIDIHotPlug::instance());
}

// A module of the catalogue made and initialised for the instance, as the palette makes one; null
// (and a failure) without that kind. The caller puts it on its board.
template <class M>
M* newFromCatalogue(ZimbleInstance& instance, const std::string& typeId) {
  auto* m = dynamic_cast<M*>(Factory::instance()->newInstance(&instance, typeId, ""));
  EXPECT_NE(m, nullptr) << typeId;
  if (m == nullptr) return nullptr;
  EXPECT_TRUE(m->init(&instance, instance.getDSPInfo()));
  return m;
}

// The catalogue's kind for the JACK port of that direction, or "" without one.
inline std::string midiDeviceKind(const std::string& portName, bool input) {
  std::vector<ZimbleInfo> infos;
  MIDIDeviceFactory::instance()->getInfos(infos);
  for (const ZimbleInfo& i : infos) {
    const bool isInput = i.typeId.find("MidiInput_") != std::string::npos;
    if (i.displayName == portName && isInput == input) return i.typeId;
  }
  return {};
}

// Cycles the instance until the knob's level is v (at most 2 s): JACK delivers within a period
// or two.
inline bool cycleUntilLevel(ZimbleInstance& instance, filetest::Knob& knob, double v) {
  for (int i = 0; i < 200; ++i) {
    oneCycle(instance);
    double now = -1;
    knob.level->getValue(now);
    if (now == v) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A JACK server goes on without a client that runs late, and what reached the client's port in a
// cycle it was left out of is lost. The two helpers below repeat a send only after such a cycle
// (counted by the receiving client): any other loss fails at once, and so does a tenth send.

// Has the peer send `bytes` to the input device and waits for arrived() (at most 5 s a send). The
// input's driver counts the cycles its JACK client missed (the program logs them).
inline ::testing::AssertionResult peerSendsTo(Peer& peer, MIDIDevice* in, const std::string& bytes,
                                              const std::function<bool()>& arrived) {
  for (int sends = 1;; ++sends) {
    const uint64_t missedBefore = in->getDriver()->missedCycleCount();
    if (peer.ask("midi send " + bytes) != "ok")
      return ::testing::AssertionFailure() << "the peer did not send " << bytes;
    if (testenv::eventually(arrived, std::chrono::seconds(5))) return ::testing::AssertionSuccess();
    const uint64_t missed = in->getDriver()->missedCycleCount() - missedBefore;
    if (missed == 0 || sends == 10)
      return ::testing::AssertionFailure()
             << bytes << " did not come (sent " << sends << " times); cycles the input's JACK "
             << "client missed meanwhile: " << missed;
  }
}

// Calls send(again) (again is false the first time) and waits until the peer has received
// `wanted` ("b0 10 7f,b1 7b 00"). Sent again only when what came is a part of it, short of
// what a cycle the peer was left out of took.
inline ::testing::AssertionResult peerReceives(Peer& peer, const std::string& wanted,
                                               const std::function<void(bool again)>& send) {
  const size_t count = size_t(std::count(wanted.begin(), wanted.end(), ',')) + 1;
  std::string got;
  for (int sends = 1;; ++sends) {
    const uint64_t missedBefore = peerMissedCycles(peer);
    send(sends > 1);
    got = receiveFromPeer(peer, count);
    if (got == wanted) return ::testing::AssertionSuccess();
    const uint64_t missed = peerMissedCycles(peer) - missedBefore;
    const bool part = wanted.find(got) != std::string::npos;
    if (missed == 0 || !part || sends == 10)
      return ::testing::AssertionFailure()
             << "the peer received \"" << got << "\", not \"" << wanted << "\" (sent " << sends
             << " times); cycles the peer's client missed meanwhile: " << missed;
  }
}

}  // namespace korvane::testing
