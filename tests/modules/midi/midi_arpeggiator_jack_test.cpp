// The arpeggiator on real JACK MIDI ports (a private JACK server on the dummy back end and the
// peer client): a board of MIDI input device -> Arpeggiator -> MIDI output device, made from the
// catalogue, saved and opened again as a board file, plays on the timer driver at 48 kHz. The peer
// holds a chord into the input and finds the arpeggio on the output: C E G in order, one
// sixteenth (6000 frames at 120 bpm) apart within one block on average (each arrival within a
// server period either way), and after the release no note on.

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

bool arpJackNoteOn(const PeerMIDIMessage& m) {
  return m.bytes.size() == 8 && m.bytes.compare(0, 1, "9") == 0 && m.bytes.substr(6) != "00";
}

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

  // A JACK server goes on without a client that runs late: the messages of a cycle the board's
  // input or the peer missed are lost (the driver logs the input's). Only after such a cycle is
  // the chord held again, at most ten times; an arpeggio that is not whole otherwise fails below.
  const char* order[] = {"90 3c 64", "90 40 64", "90 43 64"};
  std::vector<PeerMIDIMessage> ons;
  std::set<std::string> sounding;
  uint64_t missed = 0;
  for (int holds = 1;; ++holds) {
    const uint64_t missedBefore = missedCycles();
    for (const char* key : {"90 3c 64", "90 40 64", "90 43 64"})
      peer.ask(std::string("midi send ") + key);
    const std::vector<PeerMIDIMessage> got = receiveFramedFromPeer(peer, 18, 8000);
    ons.clear();
    for (const PeerMIDIMessage& m : got)
      if (arpJackNoteOn(m)) ons.push_back(m);
    // Released, the arpeggio ends with the note-off of the sounding note: the peer is asked until
    // the arpeggiator holds no key and no note is left on.
    for (const char* key : {"80 3c 00", "80 40 00", "80 43 00"})
      peer.ask(std::string("midi send ") + key);
    sounding.clear();
    auto follow = [&](const PeerMIDIMessage& m) {
      if (m.bytes.size() < 5) return;
      const std::string note = m.bytes.substr(3, 2);
      if (arpJackNoteOn(m))
        sounding.insert(note);
      else if (m.bytes[0] == '8' || m.bytes[0] == '9')
        sounding.erase(note);
    };
    for (const PeerMIDIMessage& m : got) follow(m);
    testenv::eventually(
        [&] {
          for (const PeerMIDIMessage& m : receiveFramedFromPeer(peer, 1, 20)) follow(m);
          return sounding.empty() && held.count.load(std::memory_order_acquire) == 0;
        },
        std::chrono::seconds(3));
    bool inOrder = true;
    for (size_t i = 0; i < ons.size(); ++i) inOrder = inOrder && ons[i].bytes == order[i % 3];
    const bool whole =
        ons.size() >= 7 && sounding.empty() && inOrder &&
        double(ons.back().frame - ons.front().frame) < 6000.0 * (double(ons.size()) - 0.5);
    missed = missedCycles() - missedBefore;
    if (whole || missed == 0 || holds == 10) break;
  }
  SCOPED_TRACE("cycles JACK left the board's input or the peer out of, in the last hold: " +
               std::to_string(missed));
  ASSERT_GE(ons.size(), 7u) << "the arpeggio did not come back";
  // The messages of a cycle go out after it and reach the peer at the start of a later server
  // period: each arrival may move by up to a period either way, the steps on average not.
  for (size_t i = 0; i < ons.size(); ++i) {
    EXPECT_EQ(ons[i].bytes, order[i % 3]) << i;
    if (i == 0) continue;
    const double step = double(ons[i].frame) - double(ons[i - 1].frame);
    expectTime(step, 6000.0, 2.0 * kBlock, "step " + std::to_string(i));
  }
  const double mean =
      (double(ons.back().frame) - double(ons.front().frame)) / double(ons.size() - 1);
  expectTime(mean, 6000.0, double(kBlock), "the mean step");
  checkTimes();
  if (IsSkipped()) return;
  EXPECT_TRUE(sounding.empty()) << "a note was left on";
  EXPECT_EQ(held.count.load(std::memory_order_acquire), 0u);
}

}  // namespace
}  // namespace korvane::testing
