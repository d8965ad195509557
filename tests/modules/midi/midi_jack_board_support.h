#pragma once
// The MIDI modules on real JACK MIDI ports: the suite's private JACK server (dummy back end), the
// peer client with its MIDI ports open, MIDI through JACK, the MIDI kinds bound as at start-up,
// and a board made from the catalogue (device modules on the peer's ports among them), saved
// and opened again as a board file, that plays on the timer driver at 48 kHz, block 256.

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "devices/midi_device.h"
#include "devices/midi_registry.h"
#include "engine/zimble_group.h"
#include "files/xml_serializer.h"
#include "model/parameter_pool.h"
#include "modules/midi/bind_midi.h"
#include "registry/factory.h"
#include "tests/devices/jack_midi_support.h"
#include "tests/devices/jack_support.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/expected_peer.h"

namespace korvane::testing {

class MIDIJackBoardTest : public EngineFixture {
 protected:
  static constexpr int kBlock = 256;
  // One cable of the board: module indices in the kinds' order and their port numbers.
  struct BoardCable {
    size_t from;
    uint32_t output;
    size_t to;
    uint32_t input;
  };

  static void SetUpTestSuite() {
    signal(SIGPIPE, SIG_IGN);  // a peer that died must not take the test program with it
    jack.start();
  }
  static void TearDownTestSuite() { jack.stop(); }
  void SetUp() override {
    if (!jack.up()) SKIP_OR_FAIL_WITHOUT_PEER("jackd") << "no JACK MIDI to test";
    EngineFixture::SetUp();
    DeviceManager::setTimerClock(nullptr);  // cycles at the real block rate
    instance = std::make_unique<ZimbleInstance>();
    instance->setShell(&shell);
    instance->init(48000, kBlock);
    ASSERT_TRUE(peer.start()) << "the peer client (devices_test_peer) did not start";
    ASSERT_EQ(peer.ask("midi open"), "ok");
    useJackMIDIWithKnobs();
    bindMIDIProcessingKinds();
  }
  void TearDown() override {
    if (!jack.up()) return;
    if (instance && DeviceManager::instance()->isPlaying(instance.get(), true))
      DeviceManager::instance()->playStopRequest(instance.get(), false);
    if (instance) instance->setRootModule(nullptr);
    if (loaded) stopDevices(*loaded.get());
    loaded = ZimbleGroupPtr();
    EngineFixture::TearDown();
    MIDIDriverFactory::instance()->setListener(nullptr);
    peer.stop();
  }

  // The catalogue's kinds of the device modules on the peer's ports.
  static std::string peerInputKind() { return midiDeviceKind("zimble_peer:midi_out", true); }
  static std::string peerOutputKind() { return midiDeviceKind("zimble_peer:midi_in", false); }

  // A module of the catalogue put on the board as the board editor puts it.
  Zimble* create(ZimbleGroup& g, const std::string& typeId) {
    Zimble* m = newFromCatalogue<Zimble>(*instance, typeId);
    if (m == nullptr) return nullptr;
    g.addZimble(m);
    m->acquire();
    ParameterPool::instance()->addParameterSource(m);
    return m;
  }

  // The board of these kinds and cables as the document saves it, opened again from its text
  // and set as the instance's board (kept in `loaded`); null on a failure.
  ZimbleGroup* openSavedBoard(const std::vector<std::string>& kinds,
                              const std::vector<BoardCable>& cables) {
    std::string text;
    {
      ZimbleGroupPtr board(new ZimbleGroup(nullptr));
      board->init(instance.get(), instance->getDSPInfo());
      std::vector<Zimble*> made;
      for (const std::string& kind : kinds) {
        made.push_back(create(*board.get(), kind));
        if (made.back() == nullptr) return nullptr;
      }
      for (const BoardCable& c : cables) {
        EXPECT_TRUE(board->linkZimbles(
            ZimbleLink(made[c.from]->getUID(), c.output, made[c.to]->getUID(), c.input), true));
      }
      board->saveAttributes();
      XMLSerializer writer;
      writer.setWholeBoard(true);
      EXPECT_TRUE(writer.saveToText(board.get(), text, instance.get(), false));
      stopDevices(*board.get());
    }
    XMLSerializer reader;
    loaded = reader.loadText(text, instance.get(), nullptr, "jack board");
    if (!loaded) return nullptr;
    EXPECT_FALSE(reader.isIncomplete());
    instance->setMainGroup(loaded.get());
    return loaded.get();
  }

  // The server's cycles that the board's MIDI inputs' JACK clients were not run in (each logged
  // by the driver): what the peer sent in them is lost.
  uint64_t inputMissedCycles() const {
    uint64_t n = 0;
    if (loaded)
      for (const auto& [uid, m] : loaded->getChildren())
        if (auto* d = dynamic_cast<MIDIDevice*>(m); d && !d->isOutput() && d->getDriver())
          n += d->getDriver()->missedCycleCount();
    return n;
  }
  // Those and the cycles the peer's client missed: zero when every message between the peer and
  // the board was carried by JACK.
  uint64_t missedCycles() { return inputMissedCycles() + peerMissedCycles(peer); }

  // Play, once the peer's ports are connected to the board's MIDI devices in the server's graph.
  void playConnected(int peerOuts, int peerIns) {
    ASSERT_TRUE(peerMIDIConnected(peer, peerOuts, peerIns)) << "the peer's ports were not connected";
    xrunsAtPlay_ = peerXRuns(peer);
    ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  }

  // A time through JACK, checked by checkTimes.
  void expectTime(double got, double want, double tolerance, const std::string& what) {
    if (std::fabs(got - want) <= tolerance) return;
    std::ostringstream text;
    text << what << ": " << got << ", not " << want << " within " << tolerance;
    lateTimes_.push_back(text.str());
  }
  // Fails each time of expectTime beyond its tolerance; or, when the server reported late cycles
  // (xruns) since the play began, skips the test: a client that missed its time moved the
  // arrivals by periods. (The caller returns when IsSkipped().)
  void checkTimes() {
    if (lateTimes_.empty()) return;
    const uint64_t xruns = peerXRuns(peer) - xrunsAtPlay_;
    std::string all;
    for (const std::string& t : lateTimes_) all += "\n  " + t;
    lateTimes_.clear();
    if (xruns > 0) GTEST_SKIP() << "the JACK server reported " << xruns << " late cycles:" << all;
    ADD_FAILURE() << "times through JACK:" << all;
  }

  template <class M>
  static M* memberOf(ZimbleGroup& g) {
    for (const auto& [uid, m] : g.getChildren())
      if (auto* typed = dynamic_cast<M*>(m)) return typed;
    return nullptr;
  }

  static inline JackMIDISuiteServer jack;
  uint64_t xrunsAtPlay_ = 0;
  std::vector<std::string> lateTimes_;
  Peer peer;
  ZimbleGroupPtr loaded;

 private:
  static void stopDevices(ZimbleGroup& g) {
    for (const auto& [uid, m] : g.getChildren())
      if (auto* d = dynamic_cast<MIDIDevice*>(m)) d->stop();
  }
};

}  // namespace korvane::testing
