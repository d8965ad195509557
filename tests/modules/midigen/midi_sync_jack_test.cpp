// Sync To MIDI Clock on a real JACK MIDI port (the suite's private JACK server on the dummy back
// end and the peer client): a board of Sync To MIDI Clock -> MIDI output device, made from the
// catalogue, saved and opened again as a board file, plays on the timer driver at 48 kHz and
// follows a 120 bpm transport. The peer hears Start, then a clock every 1000 frames (24 per
// quarter note), and after a relocation to 8 quarter notes a Song Position Pointer of 32.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "modules/midigen/midi_sync.h"
#include "modules/midigen/midigen_binds.h"
#include "tests/model/support/sync_modules.h"
#include "tests/modules/midi/midi_jack_board_support.h"
#include "tests/modules/midigen/scripted_transport.h"

namespace korvane::testing {
namespace {

class SyncToMIDIJackTest : public MIDIJackBoardTest {
 protected:
  void SetUp() override {
    MIDIJackBoardTest::SetUp();
    bindMIDISyncKinds();
  }
  void TearDown() override {
    if (instance) instance->getSyncSourceManager()->removeSource(&transport);
    MIDIJackBoardTest::TearDown();
  }
  ScriptedTransport transport;
  // Read by the transport's script on the driver's thread.
  std::atomic<bool> jumped{false};
  int64_t jumpAt = -1;  // driver's thread only
};

TEST_F(SyncToMIDIJackTest, ClocksReachTheJackPortAtTheSourcesTempo) {
#if defined(__SANITIZE_THREAD__)
  // See the devices' MIDI round trip test: first messages through a fresh RtMidi JACK output
  // are lost inside JACK under ThreadSanitizer.
  GTEST_SKIP() << "JACK MIDI round trip not run under ThreadSanitizer";
#endif
  ZimbleGroup* board = openSavedBoard({SyncToMIDI::kTypeId, peerOutputKind()}, {{0, 0, 1, 0}});
  ASSERT_NE(board, nullptr);
  SyncToMIDI* module = memberOf<SyncToMIDI>(*board);
  ASSERT_NE(module, nullptr) << "the board file holds the module";
  transport.block = kBlock;
  transport.rate = 48000.0;
  transport.script = [this](TransportInfo& t, int64_t at) {
    steadyPlay(120.0, 48000.0)(t, at);
    if (jumped.load() && jumpAt < 0) jumpAt = at;
    if (jumpAt >= 0) t.ppqPos = 8.0 + double(at - jumpAt) / 24000.0;
    t.barStartPpq = std::trunc(t.ppqPos / 4.0) * 4.0;
  };
  instance->getSyncSourceManager()->addSource(&transport);
  follow(*module, &transport);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  // Let the new JACK clients run a few periods first (slow under sanitizers).
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  const std::vector<PeerMIDIMessage> first = receiveFramedFromPeer(peer, 40, 8000);
  jumped = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<PeerMIDIMessage> later = receiveFramedFromPeer(peer, 10, 4000);

  ASSERT_GE(first.size(), 30u) << "the clock did not come through";
  EXPECT_EQ(first[0].bytes, "fa");
  std::vector<uint64_t> clocks;
  for (const PeerMIDIMessage& m : first)
    if (m.bytes == "f8") clocks.push_back(m.frame);
  ASSERT_GE(clocks.size(), 30u);
  // Each arrival may move by up to a server period either way, the mean spacing not.
  const double mean = (double(clocks.back()) - double(clocks.front())) / double(clocks.size() - 1);
  EXPECT_NEAR(mean, 1000.0, 2.0 * kBlock / double(clocks.size() - 1) + 1.0);
  bool pointer = false;
  for (const PeerMIDIMessage& m : later) pointer = pointer || m.bytes == "f2 20 00";
  EXPECT_TRUE(pointer) << "no Song Position Pointer after the relocation";
}

}  // namespace
}  // namespace korvane::testing
