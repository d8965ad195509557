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
#include "tests/app/startup_support.h"
#include "tests/devices/jack_support.h"
#include "tests/support/command_output.h"
#include "tests/support/eventually.h"
#include "tests/support/expected_peer.h"
#include "tests/support/x_user.h"
#include "tests/support/xvfb_display.h"

namespace first_board_jack_test {

using namespace startup_test;

namespace {

std::string programBesideTheTests() {
  const std::string program =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() +
      "/app/zimble";
  return std::filesystem::exists(program) ? program : std::string();
}

// The peer's count of frames it received that were not zero.
long nonSilentFrames(korvane::testing::Peer& peer) {
  long frames = 0, delay = 0, matched = 0;
  std::sscanf(peer.ask("report").c_str(), "frames=%ld delay=%ld matched=%ld", &frames, &delay,
              &matched);
  return frames;
}

// The program beside the tests on a fresh settings folder and a private JACK server (dummy back
// end), started on the example board as tools/run starts it.
class FirstBoardJack : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
    if (program.empty()) FAIL() << "program not built";
    quietLibraryLeaks(home);
    server.logTo(home.path() + "/jackd.log");
    if (!server.start()) SKIP_OR_FAIL_WITHOUT_PEER("jackd");
  }
  // A new peer on the server as it is now hears a tenth of a second of the program's output.
  bool heard(std::chrono::seconds within) {
    korvane::testing::Peer peer;
    if (!peer.start() || peer.ask("audio PortAudio") != "ok") return false;
    const bool yes = testenv::eventually([&] { return nonSilentFrames(peer) >= 4800; }, within);
    peer.stop();
    return yes;
  }
  std::string logTail() {
    const std::string log = readFile(logPath);
    return log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
  }
  std::unique_ptr<Process> startOnTheExampleBoard() {
    const std::string board =
        std::filesystem::path(program).parent_path().string() + "/layouts/example.zimble";
    return std::make_unique<Process>(std::vector<std::string>{program, board},
                                     home.path() + "/zimble.out");
  }

  KeptDisplay keptDisplay;
  testenv::XvfbDisplay display;
  const std::string program = programBesideTheTests();
  ScenarioHome home;
  korvane::testing::JackServer server;
  const std::string logPath = home.logFolder() + "/zimble.log";
};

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
TEST_F(FirstBoardJack, PlaysAgainAfterEachOfManyReturnsOfTheJackServerUnderLoad) {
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
  const std::string kStartedPlaying = "AudioDuplex_0(system(duplex)), has started Playing";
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

// After the JACK server ended and came back (killed or ended by its user, at once or after a
// pause), the program plays again, and the user's Stop, Play, Stop (Ctrl+Space) and quitting are
// safe: each play is heard on the new server, and the program ends with status 0 and "Zimble
// successful exit". libjack's threads of the dead server's clients must not outlive its return.
TEST_F(FirstBoardJack, StopPlayStopAndQuitAfterTheJackServerCameBackAreSafe) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr int kPatienceMs = 120000;
#else
  constexpr int kPatienceMs = 60000;
#endif
  constexpr auto kHearWithin = std::chrono::milliseconds(kPatienceMs);
  const std::string kStartedPlaying = "AudioDuplex_0(system(duplex)), has started Playing";
  const std::string kStopped = "AudioDuplex_0(system(duplex)) has Stopped!";
  const std::string kRequestDone = "###### PSR LOCK RELEASED ###### sc:";
  std::unique_ptr<Process> zimble = startOnTheExampleBoard();
  ASSERT_TRUE(waitForText(logPath, kStartedPlaying, 180000)) << readFile(logPath);
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 60000)) << readFile(logPath);
  const std::string mainId = testenv::xWindowShown("example.zimble", kPatienceMs);
  ASSERT_FALSE(mainId.empty()) << "no main window; windows: " << testenv::xVisibleTitles();
  // Ctrl+Space to the main window; the request done (the device stopped or playing) before the
  // next one.
  auto toggle = [&](const std::string& outcome) {
    const std::string log = readFile(logPath);
    const size_t done = occurrences(log, kRequestDone);
    const size_t outcomes = occurrences(log, outcome);
    if (!testenv::xFocus(mainId)) return false;
    testenv::xKeys("ctrl+space");
    return waitForCount(logPath, kRequestDone, done + 1, kPatienceMs) &&
           waitForCount(logPath, outcome, outcomes + 1, kPatienceMs);
  };
  struct Return {
    int signal;
    int pauseMs;
  };
  const std::vector<Return> returns = {{SIGKILL, 0}, {SIGTERM, 400}};
  for (size_t i = 0; i < returns.size(); ++i) {
    const Return& r = returns[i];
    const std::string round = std::string(r.signal == SIGKILL ? "SIGKILL" : "SIGTERM") + ", " +
                              std::to_string(r.pauseMs) + " ms: ";
    const size_t plays = occurrences(readFile(logPath), kStartedPlaying);
    server.kill(r.signal);
    std::this_thread::sleep_for(std::chrono::milliseconds(r.pauseMs));
    ASSERT_TRUE(server.start()) << round << "the JACK server did not start again";
    ASSERT_TRUE(waitForCount(logPath, kStartedPlaying, plays + 1, kPatienceMs) &&
                heard(std::chrono::duration_cast<std::chrono::seconds>(kHearWithin)))
        << round << "the program did not play again\n" << logTail();
    ASSERT_TRUE(toggle(kStopped)) << round << "Stop\n" << logTail();
    ASSERT_TRUE(toggle(kStartedPlaying)) << round << "Play\n" << logTail();
    EXPECT_TRUE(heard(std::chrono::duration_cast<std::chrono::seconds>(kHearWithin)))
        << round << "played again, the program is not heard\n" << logTail();
    ASSERT_TRUE(toggle(kStopped)) << round << "the second Stop\n" << logTail();
    // Playing when the server ends next; stopped when the program quits.
    if (i + 1 < returns.size())
      ASSERT_TRUE(toggle(kStartedPlaying)) << round << "the Play before the next return\n" << logTail();
  }
  EXPECT_EQ(zimble->terminate(60000), 0) << readFile(home.path() + "/zimble.out");
  EXPECT_TRUE(endsWithSuccessfulExit(readFile(logPath))) << logTail();
}

// A board whose device refuses the chosen sample rate (the server runs at 48000, the settings
// ask for 44100): the play at start-up starts no driver, and a message window names why.
TEST_F(FirstBoardJack, PlayThatStartsNoDriverShowsAMessageNamingWhy) {
  writeProgramSetting(home, korvane::DSP_sampleRate, 44100);
  std::unique_ptr<Process> zimble = startOnTheExampleBoard();
  const std::string message =
      "Processing did not start: the audio device system(duplex) did not open";
  ASSERT_TRUE(waitForText(logPath, message, 180000)) << readFile(logPath);
  // The box the line goes with (the device's own message about the rate was closed before).
  EXPECT_FALSE(testenv::trimmedCommandOutput(
                   "timeout 10 xdotool search --sync --onlyvisible --name '^Zimble$' 2>/dev/null")
                   .empty())
      << "no message window";
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 60000)) << readFile(logPath);
  EXPECT_EQ(zimble->terminate(60000), 0);
  const std::string log = readFile(logPath);
  EXPECT_TRUE(inOrder(log, {"Pa_IsFormatSupported: Error number: -9997 message: Invalid sample rate",
                            "toggle, play failure", message}))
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
