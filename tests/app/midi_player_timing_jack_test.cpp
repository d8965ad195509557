// The MIDI file player's notes at their own frames, in the real program on a private JACK server:
// the board plays in the server's cycles (its "Default Output" is the server's device, 256 frames
// a period) and the player, looping a scale of quarter notes at 120 bpm, sends through a JACK MIDI
// output device to a JACK client (the peer), which reads each message at the server's frame it
// arrived at. The note-ons arrive exactly 24000 frames apart (48000 Hz), each at the frame of its
// time in the file; written at the starts of periods they were 23808 or 24064 apart.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mido_song.h"
#include "tests/app/child_run.h"
#include "tests/app/startup_support.h"
#include "tests/devices/jack_server_watch.h"
#include "tests/devices/jack_support.h"
#include "tests/support/eventually.h"
#include "tests/support/expected_peer.h"
#include "tests/support/xvfb_display.h"

namespace midi_player_timing_jack_test {

using namespace startup_test;

namespace {

class MIDIPlayerTimingJack : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
    if (program.empty()) FAIL() << "program not built";
    const std::string py = apptest::pythonWithMido();
    if (py.empty()) SKIP_OR_FAIL_WITHOUT_PEER("python3 with mido");
    ASSERT_TRUE(apptest::writeMidoSong(py, song));
    quietLibraryLeaks(home);
    if (!server.start()) SKIP_OR_FAIL_WITHOUT_PEER("jackd");
  }

  KeptDisplay keptDisplay;
  testenv::XvfbDisplay display;
  const std::string program = programBesideTests();
  ScenarioHome home;
  korvane::testing::JackServer server;
  const std::string logPath = home.logFolder() + "/zimble.log";
  const std::string song = home.path() + "/scale.mid";
};

TEST_F(MIDIPlayerTimingJack, EachNoteArrivesAtTheFrameOfItsOwnOffsetInTheBlock) {
  // The server's late cycles: a program late for its cycle has its messages of that cycle come
  // a period later, and only there may a note-on's gap be other than the song's.
  korvane::testing::JackServerWatch watch;
  ASSERT_TRUE(watch.open()) << "the server watch did not open";
  korvane::testing::Peer peer;
  ASSERT_TRUE(peer.start()) << "the peer client did not start";
  ASSERT_EQ(peer.ask("midi open"), "ok");
  const std::string board = home.path() + "/timing.zimble";
  std::ofstream(board) << apptest::midiPlayerIntoPeerBoard(song);
  Process zimble({program, board}, home.path() + "/zimble.out");
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 180000)) << readFile(logPath);
  ASSERT_TRUE(korvane::testing::peerMIDIConnected(peer, 0, 1)) << readFile(logPath);

  // Twelve note-ons in a row (the loop goes on past the eighth note of the file).
  std::vector<uint64_t> noteOns;
  testenv::eventually(
      [&] {
        for (const auto& m : korvane::testing::receiveFramedFromPeer(peer, 1, 200)) {
          if (m.bytes.rfind("90 ", 0) == 0 && m.bytes.substr(m.bytes.size() - 2) != "00")
            noteOns.push_back(m.frame);
        }
        return noteOns.size() >= 12;
      },
      std::chrono::seconds(30));
  ASSERT_GE(noteOns.size(), 12u) << readFile(logPath);
  std::string late;
  for (size_t k = 1; k < noteOns.size(); ++k) {
    const int64_t gap = int64_t(noteOns[k] - noteOns[k - 1]);
    if (gap == 24000) continue;
    const std::string what = "note-on " + std::to_string(k) + " came " + std::to_string(gap) +
                             " frames after the one before (frames " +
                             std::to_string(noteOns[k - 1]) + "-" + std::to_string(noteOns[k]) +
                             ")";
    if (watch.countedLate(noteOns[k - 1], noteOns[k]))
      late += (late.empty() ? "" : "; ") + what;
    else
      ADD_FAILURE() << what << "; " << korvane::testing::serverCountsText(watch);
  }
  peer.stop();
  EXPECT_EQ(zimble.terminate(60000), 0);
  EXPECT_TRUE(endsWithSuccessfulExit(readFile(logPath)));
  if (!late.empty() && !HasFailure())
    GTEST_SKIP() << "JACK counted late cycles where a note-on moved: " << late << "; "
                 << korvane::testing::serverCountsText(watch);
}

}  // namespace
}  // namespace midi_player_timing_jack_test
