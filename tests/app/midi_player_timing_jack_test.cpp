// The MIDI file player's notes at their own frames, in the real program on a private JACK server:
// the board plays in the server's cycles (its "Default Output" is the server's device, 256 frames
// a period) and the player, looping a scale of quarter notes at 120 bpm, sends through a JACK MIDI
// output device to a JACK client (the peer), which reads each message at the server's frame it
// arrived at. The note-ons arrive exactly 24000 frames apart (48000 Hz), each at the frame of its
// time in the file; written at the starts of periods they were 23808 or 24064 apart.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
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

  // The watch and the peer on the server, and the program playing the board into the peer.
  void startPlaying() {
    watch = std::make_unique<korvane::testing::JackServerWatch>();
    ASSERT_TRUE(watch->open()) << "the server watch did not open";
    peer = std::make_unique<korvane::testing::Peer>();
    ASSERT_TRUE(peer->start()) << "the peer client did not start";
    ASSERT_EQ(peer->ask("midi open"), "ok");
    const std::string board = home.path() + "/timing.zimble";
    std::ofstream(board) << apptest::midiPlayerIntoPeerBoard(song);
    zimble = std::make_unique<Process>(std::vector<std::string>{program, board},
                                       home.path() + "/zimble.out");
    ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 180000)) << readFile(logPath);
    ASSERT_TRUE(korvane::testing::peerMIDIConnected(*peer, 0, 1)) << readFile(logPath);
  }

  // Collects the note-ons the peer read until there are `count` (at most 30 s more).
  bool waitForNoteOns(size_t count) {
    testenv::eventually(
        [&] {
          for (const auto& m : korvane::testing::receiveFramedFromPeer(*peer, 1, 200)) {
            if (m.bytes.rfind("90 ", 0) == 0 && m.bytes.substr(m.bytes.size() - 2) != "00")
              noteOns.push_back(m.frame);
          }
          return noteOns.size() >= count;
        },
        std::chrono::seconds(30));
    return noteOns.size() >= count;
  }

  // Each note-on came exactly 24000 frames after the one before, except where `excused` says
  // (frames of the one before and its own). The server's late cycles: a program late for its
  // cycle has its messages of that cycle come a period later, and only there may a gap be other
  // than the song's (the case is then skipped, with what moved).
  void checkGapsAndEnd(const std::function<bool(uint64_t, uint64_t)>& excused) {
    std::string late;
    for (size_t k = 1; k < noteOns.size(); ++k) {
      const int64_t gap = int64_t(noteOns[k] - noteOns[k - 1]);
      if (gap == 24000 || excused(noteOns[k - 1], noteOns[k])) continue;
      const std::string what = "note-on " + std::to_string(k) + " came " + std::to_string(gap) +
                               " frames after the one before (frames " +
                               std::to_string(noteOns[k - 1]) + "-" +
                               std::to_string(noteOns[k]) + ")";
      if (watch->countedLate(noteOns[k - 1], noteOns[k]))
        late += (late.empty() ? "" : "; ") + what;
      else
        ADD_FAILURE() << what << "; " << korvane::testing::serverCountsText(*watch);
    }
    peer->stop();
    EXPECT_EQ(zimble->terminate(60000), 0);
    EXPECT_TRUE(endsWithSuccessfulExit(readFile(logPath)));
    if (!late.empty() && !HasFailure())
      GTEST_SKIP() << "JACK counted late cycles where a note-on moved: " << late << "; "
                   << korvane::testing::serverCountsText(*watch);
  }

  KeptDisplay keptDisplay;
  testenv::XvfbDisplay display;
  const std::string program = programBesideTests();
  ScenarioHome home;
  korvane::testing::JackServer server;
  const std::string logPath = home.logFolder() + "/zimble.log";
  const std::string song = home.path() + "/scale.mid";
  std::unique_ptr<korvane::testing::JackServerWatch> watch;
  std::unique_ptr<korvane::testing::Peer> peer;
  std::unique_ptr<Process> zimble;
  std::vector<uint64_t> noteOns;
};

TEST_F(MIDIPlayerTimingJack, EachNoteArrivesAtTheFrameOfItsOwnOffsetInTheBlock) {
  ASSERT_NO_FATAL_FAILURE(startPlaying());
  // Twelve note-ons in a row (the loop goes on past the eighth note of the file).
  waitForNoteOns(12);
  ASSERT_GE(noteOns.size(), 12u) << readFile(logPath);
  checkGapsAndEnd([](uint64_t, uint64_t) { return false; });
}

// The board loses cycles: the program is stopped (SIGSTOP) for about three of the server's
// periods (5.3 ms each), as a busy machine stops it, and the server runs those cycles without it.
// From the next note-on on the notes come at the frames of their times again: only the note-on
// after a stop may come at another distance from the one before. Left late, each later note
// came at the start of a period, a multiple of 256 frames from the one before.
TEST_F(MIDIPlayerTimingJack, AfterTheBoardLostCyclesItsNotesArriveAtTheirOwnFramesAgain) {
  ASSERT_NO_FATAL_FAILURE(startPlaying());
  // Each stop comes about 150 ms after a note-on, a third of the way to the next one (500 ms).
  std::vector<std::pair<uint64_t, uint64_t>> stops;  // the server's frames about each stop
  ASSERT_TRUE(waitForNoteOns(2)) << readFile(logPath);
  for (int s = 0; s < 4; ++s) {
    ASSERT_TRUE(waitForNoteOns(noteOns.size() + 2)) << readFile(logPath);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const uint64_t from = watch->frameNow();
    ASSERT_EQ(::kill(zimble->pid(), SIGSTOP), 0);
    std::this_thread::sleep_for(std::chrono::microseconds(16000));
    ASSERT_EQ(::kill(zimble->pid(), SIGCONT), 0);
    stops.emplace_back(from, watch->frameNow());
  }
  ASSERT_TRUE(waitForNoteOns(noteOns.size() + 3)) << readFile(logPath);
  checkGapsAndEnd([&](uint64_t before, uint64_t at) {
    for (const auto& [from, to] : stops)
      if (int64_t(to - before) >= 0 && int64_t(at - from) >= 0) return true;
    return false;
  });
}

}  // namespace
}  // namespace midi_player_timing_jack_test
