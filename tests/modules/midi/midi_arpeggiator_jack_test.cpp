// The arpeggiator on real JACK MIDI ports (a private JACK server on the dummy back end and the
// peer client): a board of MIDI input device -> Arpeggiator -> MIDI output device, made from the
// catalogue, saved and opened again as a board file, plays on the timer driver at 48 kHz. The peer
// holds a chord into the input and finds the arpeggio on the output: C E G in order, one
// sixteenth (6000 frames at 120 bpm) apart within one block on average (each arrival within a
// server period either way), and after the release no note on. What the board's output wrote
// reaches the peer but in the cycles JACK counted; the same board is checked to the frame
// without a server by the stepped board test.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "modules/midi/midi_arpeggiator.h"
#include "tests/support/eventually.h"
#include "tests/modules/midi/midi_jack_board_support.h"

namespace korvane::testing {
namespace {

class ArpeggiatorJackTest : public MIDIJackBoardTest {};

// The keys the arpeggiator holds, read on the board's processing thread after each cycle (the
// engine's list belongs to that thread) and published to the test's.
struct HeldKeys : ClockListener {
  explicit HeldKeys(ZimbleArpeggiator& arp) : arp(arp) {}
  void tick(uint64_t, bool) override {
    count.store(arp.engine().heldCount(), std::memory_order_release);
  }
  ZimbleArpeggiator& arp;
  std::atomic<size_t> count{0};
};

TEST_F(ArpeggiatorJackTest, HeldChordArpeggiatesInSixteenthsThroughJack) {
  ZimbleGroup* board =
      openSavedBoard({peerInputKind(), "com.korvane.Arpeggiator", peerOutputKind()},
                     {{0, 0, 1, 0}, {1, 0, 2, 0}});
  ASSERT_NE(board, nullptr);
  ZimbleArpeggiator* arp = memberOf<ZimbleArpeggiator>(*board);
  ASSERT_NE(arp, nullptr) << "the board file holds the arpeggiator";
  HeldKeys held(*arp);
  instance->addPostClockListener(&held);
  struct Unlisten {
    ZimbleInstance& instance;
    HeldKeys& held;
    ~Unlisten() { instance.removePostClockListener(&held); }
  } unlisten{*instance, held};
  ASSERT_NO_FATAL_FAILURE(playConnected(1, 1));

  // The chord held for about 18 of the peer's arrivals, then released: the arpeggio ends with the
  // note-off of the sounding note. The peer is asked until the arpeggiator holds no key and no
  // note is left on.
  for (const char* key : {"90 3c 64", "90 40 64", "90 43 64"}) peer.ask(std::string("midi send ") + key);
  std::vector<JackMessage> got;
  for (const PeerMIDIMessage& m : receiveFramedFromPeer(peer, 18, 8000)) got.push_back(jackMessage(m));
  for (const char* key : {"80 3c 00", "80 40 00", "80 43 00"}) peer.ask(std::string("midi send ") + key);
  const std::vector<uint64_t> sentAt = peerSentFrames(peer, 6);
  ASSERT_EQ(sentAt.size(), 6u) << "the peer did not send the chord and its release";
  std::set<int> sounding;
  const auto soundingAfter = [&](const std::vector<JackMessage>& all) {
    sounding.clear();
    for (const JackMessage& m : all) {
      if (m.bytes.size() != 3 || ((m.bytes[0] & 0xE0) != 0x80)) continue;
      if ((m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0)
        sounding.insert(m.bytes[1]);
      else
        sounding.erase(m.bytes[1]);
    }
    return sounding.empty();
  };
  testenv::eventually(
      [&] {
        for (const PeerMIDIMessage& m : receiveFramedFromPeer(peer, 1, 20)) got.push_back(jackMessage(m));
        return soundingAfter(got) && held.count.load(std::memory_order_acquire) == 0;
      },
      std::chrono::seconds(3));
  dm().playStopRequest(instance.get(), false);
  // Every message the board's output wrote reached the peer but in cycles JACK counted; a key
  // the board's input did not get is one whose cycle JACK left its client out of.
  // The arpeggio is checked as the board's port wrote it (the watch's hearing; the peer's when
  // the watch too was left out of cycles).
  const std::vector<uint64_t> outLost = expectOutputAccounted(got);
  const std::vector<uint64_t> inLost = inputLosses(sentAt);
  bool whole = false;
  const std::vector<JackMessage> written = boardOutput(got, whole);
  std::vector<JackMessage> ons;
  for (const JackMessage& m : written)
    if (m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0) ons.push_back(m);
  if (!inLost.empty() || (!outLost.empty() && !whole)) {
    // What is checked cannot be told from the loss: a lost key or note changes the arpeggio.
    GTEST_SKIP() << countedReason() << "; lost: " << inLost.size() << " keys, " << outLost.size()
                 << " messages of the arpeggio";
  }
  soundingAfter(written);
  std::string keysAt;
  for (uint64_t f : sentAt) keysAt += (keysAt.empty() ? "" : ", ") + std::to_string(f);
  ASSERT_GE(ons.size(), 7u) << "the arpeggio did not come back (the peer sent its keys at frames "
                            << keysAt << "; " << countedReason() << ")";
  // The messages of a cycle go out after it and reach the peer at the start of a later server
  // period: each arrival may move by up to a period either way, the steps on average not.
  const int order[] = {0x3c, 0x40, 0x43};
  for (size_t i = 0; i < ons.size(); ++i) {
    EXPECT_EQ(ons[i].bytes[1], order[i % 3]) << i;
    if (i == 0) continue;
    const double step = double(ons[i].frame) - double(ons[i - 1].frame);
    expectTime(step, 6000.0, 2.0 * kBlock, "step " + std::to_string(i), ons[i - 1].frame,
               ons[i].frame);
  }
  const double mean =
      (double(ons.back().frame) - double(ons.front().frame)) / double(ons.size() - 1);
  expectTime(mean, 6000.0, double(kBlock), "the mean step", ons.front().frame, ons.back().frame);
  checkTimes();
  if (IsSkipped()) return;
  EXPECT_TRUE(sounding.empty()) << "a note was left on";
  EXPECT_EQ(held.count.load(std::memory_order_acquire), 0u);
}

}  // namespace
}  // namespace korvane::testing
