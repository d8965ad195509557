#pragma once
// The tests of MIDI device modules on the private JACK server's real ports: the suite's server,
// MIDI through JACK with a catalogue of the test knob and the ports as they are now, the
// catalogue's kind of a port, cycling until a knob follows its controller, and messages between
// the peer and the devices, with the server's counts of the late cycles in which JACK may drop
// them.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "devices/device_factories.h"
#include "devices/midi_device.h"
#include "devices/midi_registry.h"
#include "model/worker_pool.h"
#include "registry/factory.h"
#include "tests/devices/jack_server_watch.h"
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
// cycle it was left out of is lost. A message through JACK came, or was lost in cycles the server
// counted late (the test then cannot check what the message was for), or was lost elsewhere: a
// fault of the program. Nothing is sent again.
struct JackDelivery {
  enum Outcome { Came, LostLate, Lost };
  Outcome outcome = Lost;
  std::string text;  // what was lost, at which frames, and what the server counted
};

// Ends the test at a delivery that did not come: skipped with the server's counts when it counted
// the delivery's frames late, failed otherwise. Further text may be streamed to it.
#define ASSERT_JACK_DELIVERED(delivery)                                                   \
  if (const ::korvane::testing::JackDelivery zimbleDelivery_ = (delivery);              \
      zimbleDelivery_.outcome == ::korvane::testing::JackDelivery::LostLate)             \
    GTEST_SKIP() << "JACK counted late cycles where it was lost: " << zimbleDelivery_.text; \
  else                                                                                  \
    ASSERT_TRUE(zimbleDelivery_.outcome == ::korvane::testing::JackDelivery::Came)      \
        << zimbleDelivery_.text

// Has the peer run `command` ("midi send b0 10 40", "midi sendat 0 ... / 1 ..."), which writes
// `messages` messages, and waits for arrived() (at most 5 s). Not come: lost where the server
// counted the frames the peer wrote them at late, or a fault.
inline JackDelivery peerDelivers(Peer& peer, const JackServerWatch& server,
                                 const std::string& command, size_t messages,
                                 const std::function<bool()>& arrived) {
  // The peer's earlier messages written first: the frames asked for next are this command's.
  if (!testenv::eventually([&] { return peer.ask("midi queued") == "queued 0"; }))
    return {JackDelivery::Lost, "the peer did not write its earlier messages"};
  peer.ask("midi sent");
  if (peer.ask(command) != "ok") return {JackDelivery::Lost, "the peer refused " + command};
  const std::vector<uint64_t> at = peerSentFrames(peer, messages);
  if (at.size() != messages)
    return {JackDelivery::Lost, "the peer wrote " + std::to_string(at.size()) + " messages of " +
                                    command};
  if (testenv::eventually(arrived, std::chrono::seconds(5))) return {JackDelivery::Came, {}};
  const std::string text = command + ", written at frames " + std::to_string(at.front()) + "-" +
                           std::to_string(at.back()) + ", did not come; " +
                           serverCountsText(server);
  return {server.countedLate(at.front(), at.back()) ? JackDelivery::LostLate : JackDelivery::Lost,
          text};
}

// Has the peer send `bytes` ("b0 10 40") to the input device and waits for arrived().
inline JackDelivery peerSendsTo(Peer& peer, const JackServerWatch& server, const std::string& bytes,
                                const std::function<bool()>& arrived) {
  return peerDelivers(peer, server, "midi send " + bytes, 1, arrived);
}

// Calls send() and waits until the peer has received `wanted` ("b0 10 7f,b1 7b 00"). The program
// writes it in the first cycle of its output after send(): short of it only where the server
// counted that cycle late (the peer, or a client it waited for, was left out).
inline JackDelivery peerReceives(Peer& peer, const JackServerWatch& server,
                                 const std::string& wanted, const std::function<void()>& send) {
  const size_t count = size_t(std::count(wanted.begin(), wanted.end(), ',')) + 1;
  const uint32_t before = server.frameNow();
  send();
  const std::string got = receiveFromPeer(peer, count);
  if (got == wanted) return {JackDelivery::Came, {}};
  // The output's cycle then: the one running at `before`, or one of the next two.
  const uint64_t from = uint64_t(before) - 256, to = uint64_t(before) + 2 * 256;
  bool peerLeftOut = false;
  const std::string missed = peer.ask("midi missed");
  const size_t list = missed.find(' ', std::string("missed ").size());
  for (size_t at = list; at != std::string::npos && at + 1 < missed.size();
       at = missed.find(',', at + 1)) {
    unsigned long a = 0, b = 0;
    if (std::sscanf(missed.c_str() + at + 1, "%lu-%lu", &a, &b) == 2 &&
        (uint32_t(uint32_t(from) - a) < uint32_t(b - a) ||
         uint32_t(a - uint32_t(from)) <= uint32_t(to - from)))
      peerLeftOut = true;
  }
  const bool part = wanted.find(got) != std::string::npos;
  const std::string text = "the peer received \"" + got + "\", not \"" + wanted +
                           "\", sent about frame " + std::to_string(before) + "; " + missed +
                           "; " + serverCountsText(server);
  return {part && (peerLeftOut || server.countedLate(from, to)) ? JackDelivery::LostLate
                                                                : JackDelivery::Lost,
          text};
}

}  // namespace korvane::testing
