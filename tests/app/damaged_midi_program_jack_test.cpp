// A damaged MIDI file in the real program on a private JACK server: the board's media pool names
// it and a MIDI file player loops it through a JACK MIDI output device into a JACK client (the
// peer). The file's first track is cut by damage after two note-ons, and its chunk says it is
// long enough to hold the second, good track too. The user is told of the damage in a message
// box; the peer hears the second track's note (it was not lost inside the first chunk) and the
// first track's two notes end at the cut, a quarter note in (24000 frames at 120 bpm), not at
// the end of the file's two bars.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/mido_song.h"
#include "tests/app/real_program.h"
#include "tests/devices/jack_support.h"
#include "tests/support/eventually.h"
#include "tests/support/expected_peer.h"

namespace damaged_midi_program_jack_test {

using realprogram::messageBox;
using realprogram::visibleWindows;

namespace {

void put32(std::string& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(char(v >> (8 * i)));
}

// Format 1 at 480 ticks a quarter note, 120 bpm. Track 1: notes 60 and 62 on at 0 and at one
// quarter, then an event whose velocity is a status byte; its chunk length covers track 2 as
// well. Track 2: note 72 on channel 2 from 0 to 7 quarters, its end at 8.
std::string damagedFile() {
  const std::string first = std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7) +
                            std::string("\x00\x90\x3C\x64", 4) +
                            std::string("\x83\x60\x90\x3E\x64", 5) +
                            std::string("\x83\x60\x90\x40\xF5", 5);
  const std::string second = std::string("\x00\x91\x48\x5A", 4) +
                             std::string("\x9A\x20\x81\x48\x00", 5) +
                             std::string("\x83\x60\xFF\x2F\x00", 5);
  std::string b = "MThd";
  put32(b, 6);
  b += std::string("\x00\x01\x00\x02\x01\xE0", 6);
  b += "MTrk";
  put32(b, uint32_t(first.size() + 8 + second.size()));
  b += first;
  b += "MTrk";
  put32(b, uint32_t(second.size()));
  b += second;
  return b;
}


}  // namespace

class DamagedMIDIProgramJack : public realprogram::RealProgram {
 protected:
  void SetUp() override {
    RealProgram::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!server.start()) SKIP_OR_FAIL_WITHOUT_PEER("jackd");
  }
  korvane::testing::JackServer server;
};

TEST_F(DamagedMIDIProgramJack, TheDamageIsToldAndACutTracksNotesEndAtTheCut) {
  korvane::testing::Peer peer;
  ASSERT_TRUE(peer.start()) << "the peer client did not start";
  ASSERT_EQ(peer.ask("midi open"), "ok");
  const std::string song = home.path() + "/damaged.mid";
  std::ofstream(song, std::ios::binary) << damagedFile();
  const std::string board = home.path() + "/damaged.zimble";
  std::ofstream(board) << apptest::midiPlayerIntoPeerBoard(song);
  startup_test::Process zimble({program, board}, home.path() + "/zimble.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("damaged.zimble", mainId));

  const std::string box = messageBox(30000);
  ASSERT_FALSE(box.empty()) << "no message box; windows: " << visibleWindows() << "\n" << log();
  const std::string told = song + " is damaged: ";
  ASSERT_TRUE(realprogram::waitFor([&] { return log().find(told) != std::string::npos; }, 10000))
      << log();
  const std::string text = log();
  const std::string note = text.substr(text.find(told), text.find('\n', text.find(told)) -
                                                            text.find(told));
  EXPECT_NE(note.find("2 notes it held end where its track was cut"), std::string::npos) << note;
  ASSERT_TRUE(dismissMessageBox(box));
  ASSERT_TRUE(korvane::testing::peerMIDIConnected(peer, 0, 1)) << log();

  // From one note-on of the second track's note to the next: a whole turn of the loop.
  std::vector<korvane::testing::PeerMIDIMessage> heard;
  auto startsOf72 = [&] {
    std::vector<uint64_t> at;
    for (const auto& m : heard)
      if (m.bytes == "91 48 5a") at.push_back(m.frame);
    return at;
  };
  testenv::eventually(
      [&] {
        for (auto& m : korvane::testing::receiveFramedFromPeer(peer, 1, 200)) heard.push_back(m);
        return startsOf72().size() >= 2;
      },
      std::chrono::seconds(30));
  const std::vector<uint64_t> starts = startsOf72();
  ASSERT_GE(starts.size(), 2u) << "the second track's note never came; " << heard.size()
                               << " messages heard";
  const uint64_t from = starts[0];
  EXPECT_EQ(starts[1] - from, 192000u) << "the loop is not the file's two bars";
  // What the turn holds, each message at its frame from the turn's start.
  std::vector<std::pair<uint64_t, std::string>> turn;
  for (const auto& m : heard)
    if (m.frame >= from && m.frame < starts[1]) turn.emplace_back(m.frame - from, m.bytes);
  const std::vector<std::pair<uint64_t, std::string>> expected = {
      {0, "90 3c 64"},      {0, "91 48 5a"},      {24000, "90 3e 64"},
      {24000, "80 3c 00"},  {24000, "80 3e 00"},  {168000, "81 48 00"}};
  std::vector<std::pair<uint64_t, std::string>> sorted = turn;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::pair<uint64_t, std::string>> want = expected;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(sorted, want);
  peer.stop();
  EXPECT_EQ(zimble.terminate(60000), 0);
  EXPECT_TRUE(startup_test::endsWithSuccessfulExit(log()));
}

}  // namespace damaged_midi_program_jack_test
