// The first board on a machine with a JACK server: the program started on the example board (as
// tools/run starts it) takes the server's JACK device as its "Default Output", runs at the
// server's sample rate, and what its output ports send to a JACK client (the peer) is not
// silence. A server that dies and comes back while the program runs leaves it a clean exit, also
// after many returns under load, each of which it plays on again.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/child_run.h"
#include "tests/app/first_board_jack.h"
#include "tests/app/real_program.h"
#include "tests/app/startup_support.h"
#include "tests/devices/jack_support.h"
#include "tests/support/command_output.h"
#include "tests/support/eventually.h"
#include "tests/support/expected_peer.h"
#include "tests/support/xvfb_display.h"

namespace first_board_jack_test {

using namespace startup_test;

namespace {

TEST_F(FirstBoardJack, ExampleBoardPlaysOnTheJackServerAsItsDefaultOutput) {
  korvane::testing::Peer peer;
  ASSERT_TRUE(peer.start()) << "the peer client did not start";
  std::unique_ptr<Process> zimble = startOnTheExampleBoard();
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 180000)) << readFile(logPath);
  const std::string log = readFile(logPath);
  EXPECT_NE(log.find("Default Output = system(duplex)"), std::string::npos);
  // The dummy server runs at 48000 Hz; no rate was chosen, so the board runs at the server's.
  EXPECT_NE(log.find("No sample rate chosen, using the default output's: 48000"),
            std::string::npos);
  EXPECT_TRUE(inOrder(log, {"XMLSerializer::buildZimble of type: AudioDuplex_0 with ID: out",
                            "AudioDuplex_0(system(duplex)) is acquired",
                            "AudioDuplex_0(system(duplex)), has started Playing"}))
      << log;
  EXPECT_EQ(log.find("SysTimer::startTimer in"), std::string::npos) << "the timer drove the board";

  // The program's first output port into the peer's input.
  ASSERT_EQ(peer.ask("audio PortAudio"), "ok");
  EXPECT_TRUE(testenv::eventually([&] { return nonSilentFrames(peer) >= 48000 / 2; },
                                  std::chrono::seconds(30)))
      << "the peer heard " << nonSilentFrames(peer) << " frames that were not silent";

  peer.stop();
  EXPECT_EQ(zimble->terminate(60000), 0);
  EXPECT_TRUE(endsWithSuccessfulExit(readFile(logPath)));
}

// The JACK server killed and started again under the running program: its device comes back, and
// SIGTERM still ends the program with status 0 and "Zimble successful exit" as the last line (the
// JACK clients of the dead server, the MIDI ports' among them, are never closed through it).
TEST_F(FirstBoardJack, ProgramExitsCleanlyAfterTheJackServerDiedAndCameBack) {
  std::unique_ptr<Process> zimble = startOnTheExampleBoard();
  ASSERT_TRUE(waitForText(logPath, "AudioDuplex_0(system(duplex)), has started Playing", 180000))
      << readFile(logPath);
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 60000)) << readFile(logPath);

  server.kill();
  ASSERT_TRUE(waitForText(logPath, "AudioDuplex_0(system(duplex)) has lost its device, disabled",
                          30000))
      << readFile(logPath);
  ASSERT_TRUE(server.start()) << "the JACK server did not start again";
  ASSERT_TRUE(waitForText(logPath, "AudioDuplex_0(system(duplex)) has its device again, enabled",
                          30000))
      << readFile(logPath);

  EXPECT_EQ(zimble->terminate(60000), 0) << readFile(home.path() + "/zimble.out");
  const std::string log = readFile(logPath);
  EXPECT_TRUE(endsWithSuccessfulExit(log)) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
}

// The server ended and started again many times in a row while every core is busy, by SIGKILL
// and SIGTERM in turn and after 0 to 2 s: after each return the program plays on the new server
// (a peer of that server hears it), so no device call hung, and at the end it quits cleanly. The
// loop's figures (returns, plays after a return, seconds to play again) are printed.
// Its own suite, which runs alone (a suite named "...UnderLoad"): no other suite shares its load.
class FirstBoardJackUnderLoad : public FirstBoardJack {};

TEST_F(FirstBoardJackUnderLoad, PlaysAgainAfterEachOfManyReturnsOfTheJackServerUnderLoad) {
  if (!korvane::testing::programOnPath("stress-ng")) SKIP_OR_FAIL_WITHOUT_PEER("stress-ng");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr int kReturns = 10;
  constexpr auto kHearWithin = std::chrono::seconds(120);
#else
  constexpr int kReturns = 50;
  constexpr auto kHearWithin = std::chrono::seconds(60);
#endif
  pid_t load = korvane::testing::spawnProgram({"stress-ng", "--cpu", "0", "--quiet"});
  struct EndLoad {
    pid_t& pid;
    ~EndLoad() { korvane::testing::stopProgram(pid); }
  } endLoad{load};
  std::unique_ptr<Process> zimble = startOnTheExampleBoard();
  ASSERT_TRUE(waitForText(logPath, kStartedPlaying, 180000)) << readFile(logPath);
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 60000)) << readFile(logPath);
  auto heard = [&] { return FirstBoardJack::heard(kHearWithin); };
  ASSERT_TRUE(heard()) << "the program did not play before the first end of the server";
  auto tail = [&] { return logTail(); };
  // The server's state and the end of what its runs printed, for a round that failed.
  auto serverTail = [&] {
    const bool running = server.running();
    const std::string log = readFile(home.path() + "/jackd.log");
    return std::string("the server ") +
           (running ? "runs" : "has ended, wait status " + std::to_string(server.lastStatus())) +
           "; its log ends:\n" + log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
  };
  std::vector<double> secondsToPlay;
  for (int round = 0; round < kReturns; ++round) {
    const int signal = round % 2 == 0 ? SIGKILL : SIGTERM;
    const int pauseMs = (round * 37 % 21) * 100;  // 0 to 2000 ms, spread over the rounds
    const size_t plays = occurrences(readFile(logPath), kStartedPlaying);
    server.kill(signal);
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    ASSERT_TRUE(server.start()) << "the JACK server did not start again, round " << round;
    const auto back = std::chrono::steady_clock::now();
    // The peer connects to the program's ports once the program has opened them on the new
    // server (it says so when it plays again), then hears what they send.
    const int waitMs = int(std::chrono::milliseconds(kHearWithin).count());
    if (!waitForCount(logPath, kStartedPlaying, plays + 1, waitMs) || !heard()) {
      ADD_FAILURE() << "round " << round << " (" << (signal == SIGKILL ? "SIGKILL" : "SIGTERM")
                    << ", " << pauseMs << " ms): the program did not play again\n"
                    << tail() << "\n" << serverTail();
      break;
    }
    secondsToPlay.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count());
  }
  std::vector<double> sorted = secondsToPlay;
  std::sort(sorted.begin(), sorted.end());
  if (!sorted.empty())
    std::printf("server returns: %d, plays after a return: %zu, seconds to play again: "
                "min %.2f median %.2f max %.2f\n",
                kReturns, sorted.size(), sorted.front(), sorted[sorted.size() / 2], sorted.back());
  EXPECT_EQ(int(secondsToPlay.size()), kReturns);
  EXPECT_EQ(zimble->terminate(60000), 0) << readFile(home.path() + "/zimble.out");
  EXPECT_TRUE(endsWithSuccessfulExit(readFile(logPath))) << tail();
}

// A board whose device refuses the chosen sample rate (the server runs at 48000, the settings
// ask for 44100): the play at start-up starts no driver, and a message window names why.
TEST_F(FirstBoardJack, PlayThatStartsNoDriverShowsAMessageNamingWhy) {
  writeProgramSetting(home, korvane::DSP_sampleRate, 44100);
  std::unique_ptr<Process> zimble = startOnTheExampleBoard();
  const std::string message =
      "Processing did not start: the audio device system(duplex) did not open";
  // The boxes do not hold the start: they wait for its end, then for the user, who answers each
  // as it comes (the device's own about the rate, then the play failure's). The splash is named
  // after the program too: only a dialog is a box.
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 60000)) << readFile(logPath);
  for (int answered = 0; answered < 2; ++answered) {
    const std::string box = realprogram::messageBox(60000);
    ASSERT_FALSE(box.empty()) << "no message window after " << answered << " answered; windows: "
                              << realprogram::visibleWindows() << "\n" << readFile(logPath);
    realprogram::shellRun("xdotool windowfocus --sync " + box +
                          " key --clearmodifiers Return >/dev/null 2>&1");
    // The next box is another window: this one goes first.
    ASSERT_TRUE(realprogram::waitFor(
        [&] { return realprogram::output("xdotool getwindowname " + box + " 2>/dev/null").empty(); },
        15000))
        << "box " << answered + 1 << " stayed";
  }
  ASSERT_TRUE(waitForText(logPath, message, 10000)) << readFile(logPath);
  EXPECT_EQ(zimble->terminate(60000), 0);
  const std::string log = readFile(logPath);
  EXPECT_TRUE(inOrder(log, {"Pa_IsFormatSupported: Error number: -9997 message: Invalid sample rate",
                            "toggle, play failure", "OnInit end: ", message}))
      << log;
  EXPECT_EQ(log.find("has started Playing"), std::string::npos) << "the device played";
  EXPECT_TRUE(endsWithSuccessfulExit(log));
}

// The session's end (SIGTERM) while a box the program showed by itself is up over the main
// window, in a modal loop under the code that showed it: the device's message about the refused
// rate, when the user plays after start-up. The box ends as its close box would end it, the
// window closes once the box's loop has returned, and the program quits cleanly.
TEST_F(FirstBoardJack, TheSessionsEndWhileTheDevicesMessageIsUpQuitsCleanly) {
  // The rate from the command line: the settings store of this process may have been opened
  // for another test's home.
  const std::string board =
      std::filesystem::path(program).parent_path().string() + "/layouts/example.zimble";
  EXPECT_EXIT(
      std::exit(runChild(
          {{board, "-sr", "44100"},
           [](korvane::ZimbleApp& app) {
             // The play at start-up shows the box too, before the signal is the program's to
             // handle: that one closes by itself; the signal comes with the next one.
             app.options().messageAutoCloseMs = 1000;
             app.options().messageShown = [](const std::string& text) {
               static int shown = 0;
               if (text.find("Invalid sample rate") != std::string::npos && ++shown == 2)
                 ::raise(SIGTERM);
             };
           },
           [](korvane::ZimbleApp&) -> std::string {
             korvane::ZimbleMainWindow* window = korvane::ZimbleMainWindow::current();
             if (window == nullptr) return "no main window";
             window->togglePlay(false, false);
             return "";
           }})),
      ::testing::ExitedWithCode(0), "");
  const std::string log = readFile(logPath);
  EXPECT_EQ(occurrences(log, "Pa_IsFormatSupported: Error number: -9997 message: Invalid sample rate"),
            2u)
      << log;
  EXPECT_TRUE(endsWithSuccessfulExit(log)) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
}

}  // namespace
}  // namespace first_board_jack_test
