#pragma once
// The MIDI modules on real JACK MIDI ports: the suite's private JACK server (dummy back end), the
// peer client with its MIDI ports open, MIDI through JACK, the MIDI kinds bound as at start-up,
// and a board made from the catalogue (device modules on the peer's ports among them), saved
// and opened again as a board file, that plays on the timer driver at 48 kHz, block 256.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
#include "tests/devices/jack_server_watch.h"
#include "tests/devices/jack_support.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/eventually.h"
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
    watch = std::make_unique<JackServerWatch>();
    ASSERT_TRUE(watch->open()) << "no client to watch the server's cycles";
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
    watch.reset();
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

  // Play, once the peer's ports are connected to the board's MIDI devices in the server's graph;
  // with a board output on the peer's input, the watch listens to that output's port as well.
  void playConnected(int peerOuts, int peerIns) {
    ASSERT_TRUE(peerMIDIConnected(peer, peerOuts, peerIns)) << "the peer's ports were not connected";
    if (peerIns > 0) {
      const std::string port = watch->sourceOf("zimble_peer:midi_in");
      ASSERT_FALSE(port.empty()) << "nothing sends to the peer's input";
      ASSERT_TRUE(watch->listenTo(port)) << "the watch cannot listen to " << port;
      ASSERT_TRUE(testenv::eventually([&] { return watch->listening(); }))
          << "the watch's port was not connected";
    }
    ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  }

  // ---- JACK's own counts, at their frames ----
  // The cycles about a late client the server reported (see JackServerWatch::countedLate).
  static constexpr uint32_t kXRunBefore = JackServerWatch::kXRunBefore,
                            kXRunAfter = JackServerWatch::kXRunAfter;
  struct CountedRun {
    uint32_t from, to;  // server frames [from, to)
    std::string who;
  };
  // The cycles JACK counted: those the peer, the board's MIDI inputs or the watch were left out
  // of, and those about each late cycle the server reported.
  std::vector<CountedRun> countedRuns() {
    std::vector<CountedRun> runs;
    const std::string line = peer.ask("midi missed");
    const size_t list = line.find(' ', std::string("missed ").size());
    for (size_t at = list; at != std::string::npos && at + 1 < line.size();
         at = line.find(',', at + 1)) {
      unsigned long from = 0, to = 0;
      if (std::sscanf(line.c_str() + at + 1, "%lu-%lu", &from, &to) == 2)
        runs.push_back({uint32_t(from), uint32_t(to), "the peer"});
    }
    if (loaded)
      for (const auto& [uid, m] : loaded->getChildren())
        if (auto* d = dynamic_cast<MIDIDevice*>(m); d && !d->isOutput() && d->getDriver())
          for (const MIDIDriver::MissedRun& r : d->getDriver()->missedRuns())
            runs.push_back({r.from, r.to, "the board's input"});
    for (const auto& [from, to] : watch->gapRuns()) runs.push_back({from, to, "every client"});
    for (uint32_t x : watch->xrunFrames())
      runs.push_back({x - kXRunBefore, x + kXRunAfter, "a late client"});
    return runs;
  }
  // True when a cycle JACK counted meets the server's frames [from, to] (they wrap).
  bool jackCounted(uint64_t from, uint64_t to) {
    const uint32_t f = uint32_t(from), t = uint32_t(to);
    for (const CountedRun& r : countedRuns())
      if (uint32_t(f - r.from) < uint32_t(r.to - r.from) || uint32_t(r.from - f) <= uint32_t(t - f))
        return true;
    return false;
  }
  // The machine reason of a skip: "JACK counted N late cycles at frames ...".
  std::string countedReason() {
    const std::vector<CountedRun> runs = countedRuns();
    uint64_t cycles = 0;
    std::string at;
    size_t listed = 0;
    for (const CountedRun& r : runs) {
      cycles += std::max<uint64_t>(1, (uint32_t(r.to - r.from) + kBlock - 1) / kBlock);
      if (++listed <= 12)
        at += (at.empty() ? "" : ", ") + std::to_string(r.from) + "-" + std::to_string(r.to) +
              " (" + r.who + ")";
    }
    if (listed > 12) at += " and " + std::to_string(listed - 12) + " more runs";
    return "JACK counted " + std::to_string(cycles) + " late cycles at frames " + at;
  }

  // A message through JACK with the server's frame it arrived at.
  struct JackMessage {
    uint64_t frame = 0;
    std::vector<int> bytes;
  };
  static JackMessage jackMessage(const PeerMIDIMessage& m) {
    JackMessage j{m.frame, {}};
    std::istringstream hex(m.bytes);
    for (std::string word; hex >> word;) j.bytes.push_back(std::stoi(word, nullptr, 16));
    return j;
  }
  // The peer's sends at these server frames that reached the board's input in cycles JACK left
  // its client out of (its driver counted them, and the server counted that run late): their
  // frames. The server reports a late client once, about the first cycle it leaves it out of,
  // however many follow, and the report reaches the watch when the server's and the watch's
  // threads get to it: on a loaded machine many periods later. So a run the driver counted is
  // confirmed by a cycle the watch too was left out of, or by a report of its own that came after
  // the run began: the runs in order, each takes the first report no other run took.
  std::vector<uint64_t> inputLosses(const std::vector<uint64_t>& sentAt) {
    std::vector<uint64_t> lost;
    if (!loaded) return lost;
    std::vector<MIDIDriver::MissedRun> runs;
    for (const auto& [uid, m] : loaded->getChildren())
      if (auto* d = dynamic_cast<MIDIDevice*>(m); d && !d->isOutput() && d->getDriver())
        for (const MIDIDriver::MissedRun& r : d->getDriver()->missedRuns()) runs.push_back(r);
    // Frames wrap: ordered by their distance, as a test's frames lie well within 2^31.
    const auto before = [](uint32_t a, uint32_t b) { return int32_t(a - b) < 0; };
    std::stable_sort(runs.begin(), runs.end(),
                     [&](const auto& a, const auto& b) { return before(a.from, b.from); });
    const std::vector<uint32_t> reports = watch->xrunFrames();  // in the order they came
    size_t next = 0;
    for (const MIDIDriver::MissedRun& r : runs) {
      bool confirmed = watch->skippedBetween(r.from, r.to - 1);
      if (!confirmed) {
        while (next < reports.size() && before(reports[next], r.from - kXRunAfter)) ++next;
        confirmed = next < reports.size();
        if (confirmed) ++next;
      }
      if (!confirmed) continue;
      for (uint64_t f : sentAt)
        if (uint32_t(uint32_t(f) - r.from) < uint32_t(r.to - r.from)) lost.push_back(f);
    }
    return lost;
  }
  // After the board stopped: the board's output port wrote what its driver counts sent (none
  // refused), as the watch heard it but in cycles the watch was left out of; `received` (all the
  // peer got, with more asked of it until the count is reached) is what the port wrote at the
  // same frames, but the messages of cycles JACK left the peer out of. Sent is what the watch
  // heard and what the peer received in the cycles the watch missed, and more only where the
  // server left both out of a cycle. The frames of the messages lost in cycles the peer missed.
  std::vector<uint64_t> expectOutputAccounted(std::vector<JackMessage>& received) {
    MIDIDriver* out = nullptr;
    if (loaded)
      for (const auto& [uid, m] : loaded->getChildren())
        if (auto* d = dynamic_cast<MIDIDevice*>(m); d && d->isOutput() && d->getDriver())
          out = d->getDriver();
    std::vector<uint64_t> lost;
    if (out == nullptr) {
      ADD_FAILURE() << "no MIDI output device module on the board";
      return lost;
    }
    const auto inPeerGap = [](const std::vector<CountedRun>& runs, uint32_t f) {
      for (const CountedRun& r : runs)
        if (r.who == "the peer" && uint32_t(f - r.from) < uint32_t(r.to - r.from)) return true;
      return false;
    };
    // The stop's All Notes Off, and what was due after the last block, go out in the port's
    // next periods: asked until the port wrote all it was handed, and every message the driver
    // sent reached the watch or the peer (in cycles the watch missed), but those of cycles the
    // peer missed.
    std::vector<JackServerWatch::Heard> heard;
    std::vector<CountedRun> runs;
    testenv::eventually([&] {
      if (out->jackOutputPending()) return false;
      const std::string line = peer.ask("midi received");
      if (line.size() > 9)
        for (const PeerMIDIMessage& m : parsePeerMIDI(line.substr(9)))
          received.push_back(jackMessage(m));
      heard = watch->heard();
      runs = countedRuns();
      size_t gone = 0, unheard = 0;
      for (const JackServerWatch::Heard& h : heard) gone += inPeerGap(runs, h.frame) ? 1 : 0;
      for (const JackMessage& m : received) unheard += watch->skipped(m.frame, 0) ? 1 : 0;
      return heard.size() + unheard >= out->sentCount() && received.size() + gone >= heard.size();
    });
    EXPECT_EQ(out->rejectedCount(), 0u) << "the output driver refused messages";
    heardWhole_ = heard.size() == out->sentCount();
    // Heard and received, in order at the same frames: each heard message the peer lacks must
    // lie in a cycle it was left out of; each it received must have been heard, or lie in a
    // cycle the watch was left out of.
    size_t r = 0, unheard = 0;
    for (const JackServerWatch::Heard& h : heard) {
      // What the peer received in cycles the watch was left out of, the watch did not hear.
      while (r < received.size() && uint32_t(received[r].frame) != h.frame &&
             watch->skipped(received[r].frame, 0)) {
        ++r;
        ++unheard;
      }
      if (r < received.size() && uint32_t(received[r].frame) == h.frame &&
          received[r].bytes == h.bytes) {
        ++r;
        continue;
      }
      if (inPeerGap(runs, h.frame)) {
        lost.push_back(h.frame);
        continue;
      }
      // A client that ran late stamps the messages of its cycle with the frames of a later one.
      if (r < received.size() && received[r].bytes == h.bytes &&
          jackCounted(std::min<uint64_t>(h.frame, received[r].frame) - kXRunBefore,
                      std::max<uint64_t>(h.frame, received[r].frame))) {
        ++r;
        continue;
      }
      ADD_FAILURE() << "the board's port wrote a message at frame " << h.frame
                    << " that the peer did not receive there, in a cycle it ran in (next received "
                    << (r < received.size() ? std::to_string(received[r].frame) : "none")
                    << "); " << countedReason();
      return lost;
    }
    for (; r < received.size(); ++r) {
      if (!watch->skipped(received[r].frame, 0)) {
        ADD_FAILURE() << "the peer received a message at frame " << received[r].frame
                      << " that the board's port did not write";
        return lost;
      }
      ++unheard;
    }
    // Neither heard nor received: only what the port wrote in a cycle the server ran neither the
    // watch nor the peer in.
    const uint64_t sent = out->sentCount();
    const uint64_t accounted = received.size() + lost.size();
    bool bothLeftOut = false;
    for (const auto& [from, to] : watch->gapRuns())
      for (const CountedRun& p : runs)
        if (p.who == "the peer" && (uint32_t(from - p.from) < uint32_t(p.to - p.from) ||
                                    uint32_t(p.from - from) < uint32_t(to - from)))
          bothLeftOut = true;
    if (accounted < sent && bothLeftOut) return lost;
    EXPECT_EQ(accounted, sent)
        << "sent: what the peer received and what was lost in cycles JACK left it out of ("
        << heard.size() << " heard by the watch, " << unheard
        << " received in cycles the watch missed); " << countedReason();
    return lost;
  }

  // After expectOutputAccounted: what the board's output port wrote, with the server's frames:
  // as the watch heard it when it heard all the driver sent (`whole`), else what the peer
  // received.
  std::vector<JackMessage> boardOutput(const std::vector<JackMessage>& received, bool& whole) {
    whole = heardWhole_;
    if (!whole) return received;
    std::vector<JackMessage> out;
    for (const JackServerWatch::Heard& h : watch->heard()) out.push_back({h.frame, h.bytes});
    return out;
  }

  // A time through JACK between the messages at server frames `from` and `to`, checked by
  // checkTimes.
  void expectTime(double got, double want, double tolerance, const std::string& what,
                  uint64_t from, uint64_t to) {
    if (std::fabs(got - want) <= tolerance) return;
    std::ostringstream text;
    text << what << ": " << got << ", not " << want << " within " << tolerance << " (frames "
         << from << " to " << to << ")";
    lateTimes_.push_back({text.str(), from, to});
  }
  // Fails each time of expectTime beyond its tolerance unless a cycle JACK counted lies between
  // its messages (a client that missed its time moved them by periods); when every such time is
  // one of those, skips the test with JACK's counts. (The caller returns when IsSkipped().)
  void checkTimes() {
    if (lateTimes_.empty()) return;
    std::string counted, other;
    for (const LateTime& t : lateTimes_)
      (jackCounted(t.from - kXRunBefore, t.to) ? counted : other) += "\n  " + t.text;
    lateTimes_.clear();
    if (!other.empty()) {
      ADD_FAILURE() << "times through JACK outside the cycles JACK counted:" << other
                    << (counted.empty() ? "" : "\nand beside cycles it counted:" + counted);
      return;
    }
    GTEST_SKIP() << countedReason() << "; times beside them:" << counted;
  }

  template <class M>
  static M* memberOf(ZimbleGroup& g) {
    for (const auto& [uid, m] : g.getChildren())
      if (auto* typed = dynamic_cast<M*>(m)) return typed;
    return nullptr;
  }

  static inline JackMIDISuiteServer jack;
  struct LateTime {
    std::string text;
    uint64_t from, to;
  };
  std::vector<LateTime> lateTimes_;
  std::unique_ptr<JackServerWatch> watch;
  bool heardWhole_ = false;  // the watch heard every message the board's output port wrote
  Peer peer;
  ZimbleGroupPtr loaded;

 private:
  static void stopDevices(ZimbleGroup& g) {
    for (const auto& [uid, m] : g.getChildren())
      if (auto* d = dynamic_cast<MIDIDevice*>(m)) d->stop();
  }
};

}  // namespace korvane::testing
