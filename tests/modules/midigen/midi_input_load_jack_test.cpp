// MIDI input under load: the peer plays 1000 notes, ten in a JACK period and the next ten as soon
// as it wrote them (each on and its off at frames of their own), into a board file of MIDI input
// device (the peer's output) -> MIDI output device (jackd2's jack_midi_dump) on the timer driver
// at 48 kHz. Every note on and off leaves for jack_midi_dump, in the order played.
// A JACK server on a loaded machine goes on without a client that runs late, and what the
// cycles it was left out of carried is lost. So a client of the test's own that does nothing
// else listens to the program's output port too, with the server's frames: every message reaches
// it, but where the server counted late the frame the peer wrote it at (the input was left out)
// or the frames the output wrote it between (the listener was left out); and every message it
// heard reaches jack_midi_dump, but where the server counted the frame it heard it at late (a
// late client reported about it, an xrun, which the server tells every client).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "devices/midi_device.h"
#include "tests/devices/jack_server_watch.h"
#include "tests/devices/jack_support.h"
#include "tests/modules/midigen/jack_midi_dump_support.h"
#include "tests/support/eventually.h"

namespace korvane::testing {
namespace {

using MIDIInputLoadJackTest = MIDIDumpJackTest;

TEST_F(MIDIInputLoadJackTest,
       AThousandNotesFromThePeerLeaveInOrderAllButThoseOfCyclesReportedLate) {
  constexpr int kNotes = 1000;
  constexpr int kPerPeriod = 10;
  JackServerWatch server;
  ASSERT_TRUE(server.open()) << "no client to watch the server";
  const std::string dump = dumpKind();
  ASSERT_FALSE(dump.empty()) << "no MIDI output device module for jack_midi_dump";
  ZimbleGroup* board = openSavedBoard({peerInputKind(), dump}, {{0, 0, 1, 0}});
  ASSERT_NE(board, nullptr);
  MIDIDevice* input = memberOf<MIDIDevice>(*board);
  ASSERT_NE(input, nullptr);
  ASSERT_NE(input->getDriver(), nullptr);
  // The board's connections, and the listener's, take effect at a later cycle of the server:
  // what the peer plays before then goes nowhere.
  ASSERT_TRUE(peerMIDIConnected(peer, 1, 0)) << "the input device did not connect to the peer";
  std::string output;
  testenv::eventually([&] {
    output = server.sourceOf("midi-monitor:input");
    return !output.empty();
  });
  ASSERT_FALSE(output.empty()) << "the output device did not connect to jack_midi_dump";
  ASSERT_TRUE(server.listenTo(output)) << "cannot listen to " << output;
  ASSERT_TRUE(testenv::eventually([&] { return server.listening(); }))
      << "the listener's port was not connected";
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  // Note k: key 36 + k % 60, velocity 1 + k % 127; its on at frame 2j, its off at 2j + 1 of the
  // period (j = k % kPerPeriod).
  std::vector<std::vector<int>> played;
  std::vector<uint64_t> sentAt;  // the server's frame the peer wrote played message k at
  for (int first = 0; first < kNotes; first += kPerPeriod) {
    std::string command = "midi sendat";
    for (int k = first; k < first + kPerPeriod; ++k) {
      const int key = 36 + k % 60, velocity = 1 + k % 127, j = k - first;
      char item[64];
      std::snprintf(item, sizeof item, "%s%d 90 %02x %02x / %d 80 %02x 00",
                    k == first ? " " : " / ", 2 * j, key, velocity, 2 * j + 1, key);
      command += item;
      played.push_back({0x90, key, velocity});
      played.push_back({0x80, key, 0});
    }
    ASSERT_EQ(peer.ask(command), "ok");
    // The next period's notes once the peer wrote these (the frames it lists).
    size_t sent = 0;
    for (int i = 0; i < 250 && sent < 2 * kPerPeriod; ++i) {
      const std::string line = peer.ask("midi sent");
      for (size_t at = line.find(' '); at != std::string::npos; at = line.find(',', at + 1)) {
        sentAt.push_back(std::strtoull(line.c_str() + at + 1, nullptr, 10));
        ++sent;
      }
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
  // Each a part of played, in its order: where played message k is in it, or -1.
  const auto placed = [&](const std::vector<DumpedMessage>& messages, const char* who) {
    std::vector<int> at(played.size(), -1);
    size_t m = 0;
    for (size_t k = 0; k < played.size() && m < messages.size(); ++k)
      if (messages[m].bytes == played[k]) at[k] = int(m++);
    EXPECT_EQ(m, messages.size()) << who << ": message " << m << " came out of the order played";
    return at;
  };
  std::vector<DumpedMessage> heard;
  for (const JackServerWatch::Heard& h : server.heard()) {
    const DumpedMessage m{h.frame, h.bytes};
    if (dumpedNoteOn(m) || dumpedNoteOff(m)) heard.push_back(m);  // not the stop's All Notes Off
  }
  const std::vector<int> inHeard = placed(heard, "the listener"), inDump = placed(got, "the dump");
  ASSERT_EQ(sentAt.size(), played.size());
  size_t notHeardInGaps = 0;
  std::string notHeard, notDumped;
  for (size_t k = 0; k < played.size(); ++k) {
    if (inHeard[k] < 0 && inDump[k] >= 0) continue;  // the listener's loss alone
    if (inHeard[k] < 0) {
      // Lost at the input (the frame the peer wrote it at) or at the output, between the heard
      // messages before and after it.
      uint64_t from = sentAt[k], to = sentAt[k];
      for (size_t b = k; b-- > 0;)
        if (inHeard[b] >= 0) {
          from = heard[size_t(inHeard[b])].frame;
          break;
        }
      for (size_t a = k + 1; a < played.size(); ++a)
        if (inHeard[a] >= 0) {
          to = heard[size_t(inHeard[a])].frame;
          break;
        }
      if (server.countedLate(sentAt[k], sentAt[k]) || server.countedLate(from, to))
        ++notHeardInGaps;
      else if (notHeard.size() < 200)
        notHeard += " " + std::to_string(sentAt[k]);
    } else if (inDump[k] < 0) {
      const uint64_t frame = heard[size_t(inHeard[k])].frame;
      if (!server.countedLate(frame, frame) && notDumped.size() < 200)
        notDumped += " " + std::to_string(frame);
    }
  }
  const std::string counts =
      std::to_string(heard.size()) + " heard, " + std::to_string(got.size()) + " dumped of " +
      std::to_string(played.size()) + " (" + std::to_string(notHeardInGaps) +
      " lost in cycles the server counted late); " + serverCountsText(server);
  EXPECT_TRUE(notHeard.empty())
      << "not heard, sent at frames the server counted in time:" << notHeard << "; " << counts;
  EXPECT_TRUE(notDumped.empty()) << "heard, but not dumped with no late client reported, at frames"
                                 << notDumped << "; " << counts;
}

}  // namespace
}  // namespace korvane::testing
