// MIDI input under load: the peer plays 1000 notes, ten in a JACK period and the next ten as soon
// as it wrote them (each on and its off at frames of their own), into a board file of MIDI input device (the peer's output) -> MIDI
// output device (jackd2's jack_midi_dump) on the timer driver at 48 kHz. Every note on and off
// leaves for jack_midi_dump, in the order played. A JACK server on a loaded machine goes on
// without a client that runs late (jack_midi_dump on the peer's port alone misses such cycles
// too): the messages of a cycle the input's client missed are lost, and the driver counts and
// logs that cycle. So all of them come, or no more are lost than the missed cycles held.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "devices/midi_device.h"
#include "tests/modules/midigen/jack_midi_dump_support.h"

namespace korvane::testing {
namespace {

using MIDIInputLoadJackTest = MIDIDumpJackTest;

TEST_F(MIDIInputLoadJackTest, AThousandNotesFromThePeerLeaveInOrderAllButThoseOfCyclesCountedMissed) {
#if defined(__SANITIZE_THREAD__)
  // The output goes through RtMidi's JACK client: RtMidiOut::sendMessage writes libjack's
  // lock-free ring (jack_ringbuffer_write, on the driver's worker) that RtMidi's process callback
  // reads (jack_ringbuffer_peek, JACK's thread); libjack orders them with barriers the thread
  // checker does not see, so it reports a race with only libjack frames on the reading side
  // (see the other JACK MIDI round trips of this folder).
  GTEST_SKIP() << "JACK MIDI round trip not run under ThreadSanitizer";
#endif
  constexpr int kNotes = 1000;
  constexpr int kPerPeriod = 10;
  const std::string dump = dumpKind();
  ASSERT_FALSE(dump.empty()) << "no MIDI output device module for jack_midi_dump";
  ZimbleGroup* board = openSavedBoard({peerInputKind(), dump}, {{0, 0, 1, 0}});
  ASSERT_NE(board, nullptr);
  MIDIDevice* input = memberOf<MIDIDevice>(*board);
  ASSERT_NE(input, nullptr);
  ASSERT_NE(input->getDriver(), nullptr);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  // Note k: key 36 + k % 60, velocity 1 + k % 127; its on at frame 2j, its off at 2j + 1 of the
  // period (j = k % kPerPeriod).
  std::vector<std::vector<int>> played;
  for (int first = 0; first < kNotes; first += kPerPeriod) {
    std::string command = "midi sendat";
    for (int k = first; k < first + kPerPeriod; ++k) {
      const int key = 36 + k % 60, velocity = 1 + k % 127, j = k - first;
      char item[64];
      std::snprintf(item, sizeof item, "%s%d 90 %02x %02x / %d 80 %02x 00", k == first ? " " : " / ",
                    2 * j, key, velocity, 2 * j + 1, key);
      command += item;
      played.push_back({0x90, key, velocity});
      played.push_back({0x80, key, 0});
    }
    ASSERT_EQ(peer.ask(command), "ok");
    // The next period's notes once the peer wrote these (the frames it lists).
    size_t sent = 0;
    for (int i = 0; i < 250 && sent < 2 * kPerPeriod; ++i) {
      const std::string line = peer.ask("midi sent");
      for (size_t at = line.find(' '); at != std::string::npos; at = line.find(',', at + 1))
        ++sent;
      if (sent < 2 * kPerPeriod) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(sent, size_t(2 * kPerPeriod)) << "the peer wrote notes " << first << " on";
  }
  auto notes = [this] {
    std::vector<DumpedMessage> out;
    for (const DumpedMessage& m : readDump())
      if (dumpedNoteOn(m) || dumpedNoteOff(m)) out.push_back(m);
    return out;
  };
  std::vector<DumpedMessage> got = notes();
  for (int i = 0; i < 500 && got.size() < played.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    got = notes();
  }
  dm().playStopRequest(instance.get(), false);
  // In the order played (got is a part of played), and all of them unless the input's JACK
  // client missed cycles: no more lost than those cycles could hold.
  size_t g = 0;
  for (size_t k = 0; k < played.size() && g < got.size(); ++k)
    if (got[g].bytes == played[k]) ++g;
  EXPECT_EQ(g, got.size()) << "message " << g << " came out of the order played";
  const uint64_t missed = input->getDriver()->missedCycleCount();
  const size_t lost = played.size() - got.size();
  if (missed == 0) {
    size_t ons = 0, offs = 0;
    for (const DumpedMessage& m : got) (dumpedNoteOn(m) ? ons : offs) += 1;
    EXPECT_EQ(ons, size_t(kNotes));
    EXPECT_EQ(offs, size_t(kNotes));
  } else {
    EXPECT_LE(lost, 2 * kPerPeriod * missed) << "cycles the input missed: " << missed;
  }
}

}  // namespace
}  // namespace korvane::testing
