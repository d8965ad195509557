// The program on the example board while its JACK server ends inside the close or the start of
// its audio stream: the user's Stop, a board's open, the user's Play and the session's end
// (SIGTERM to the program). The server is ended exactly before one of the calls to it (or once
// one has returned), by the tests' hook between the program and libjack (preloaded into the
// program): killed (SIGKILL) or told to end (SIGTERM: a server that ends answers nothing for as
// long as it waits for the requests it took). The program lives, the Stop, the Play and the quit
// end within the device's bound, and after each return of the server the program plays again and
// is heard.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/first_board_jack.h"
#include "tests/app/real_program.h"
#include "tests/support/thread_states.h"
#include "tests/support/x_user.h"

namespace first_board_jack_test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kPatienceMs = 120000;
#else
constexpr int kPatienceMs = 60000;
#endif
// The close's own bound (the audio device's, 5 s) and the rest of the Stop or the quit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kEndMs = 30000;
#else
constexpr int kEndMs = 15000;
#endif

class CloseServerLoss : public FirstBoardJack {
 protected:
  // The program on the example board with the hook preloaded; the servers and other clients the
  // test starts later run without it.
  std::unique_ptr<Process> startWithTheHook() {
    const std::string hook =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() +
        "/devices/libzimble_jack_step_hook.so";
    if (!std::filesystem::exists(hook)) return nullptr;
    home.setEnv("ZIMBLE_JACK_STEP_FILE", stepFile);
    home.setEnv("LD_PRELOAD", hook);
#if defined(__SANITIZE_ADDRESS__)
    const char* asan = std::getenv("ASAN_OPTIONS");
    home.setEnv("ASAN_OPTIONS",
                std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
#endif
    std::unique_ptr<Process> zimble = startOnTheExampleBoard();
    home.unsetEnv("LD_PRELOAD");
    home.unsetEnv("ZIMBLE_JACK_STEP_FILE");
    return zimble;
  }
  // From the program's next call to the server on, before the step-th (or, `after`, once it has
  // returned) the server gets `signal` (step 0: never); the calls are listed.
  void arm(int signal, int step, bool after = false) {
    std::filesystem::remove(stepFile + ".calls");
    const std::string temporary = stepFile + ".new";
    std::ofstream(temporary) << (step > 0 ? server.pid() : 0) << " " << signal << " " << step
                             << (after ? " after" : "") << "\n";
    std::filesystem::rename(temporary, stepFile);
  }
  std::vector<std::string> disarm() {
    std::filesystem::remove(stepFile);
    std::vector<std::string> calls;
    std::ifstream in(stepFile + ".calls");
    for (std::string line; std::getline(in, line);) calls.push_back(line);
    return calls;
  }
  // Writes out what each thread of the program does, when it did not come back.
  static void reportThreads(const Process& zimble) {
    std::fprintf(stderr, "%s", testenv::threadStates(zimble.pid()).c_str());
  }
  bool toggle(const std::string& outcome, int withinMs) {
    return FirstBoardJack::toggle(mainId, outcome, withinMs);
  }
  // The program started and playing, its main window shown.
  bool playingOnStart(std::unique_ptr<Process>& zimble) {
    zimble = startWithTheHook();
    if (zimble == nullptr) return false;
    if (!waitForText(logPath, kStartedPlaying, 180000) ||
        !waitForText(logPath, "OnInit end: ", 60000))
      return false;
    mainId = testenv::xWindowShown("example.zimble", kPatienceMs);
    return !mainId.empty();
  }
  // The program started and playing; the calls of a Stop on a server that stays are counted,
  // and the program plays again.
  void startAndCountTheStepsOfAStop(std::unique_ptr<Process>& zimble,
                                    std::vector<std::string>& steps) {
    ASSERT_TRUE(playingOnStart(zimble)) << readFile(logPath);
    arm(0, 0);
    ASSERT_TRUE(toggle(kStopped, kPatienceMs)) << "the first Stop\n" << logTail();
    steps = disarm();
    ASSERT_GE(steps.size(), 3u) << "the Stop made no calls to the server";
    ASSERT_TRUE(toggle(kStartedPlaying, kPatienceMs)) << "the first Play\n" << logTail();
  }
  static bool alive(const Process& zimble) { return ::kill(zimble.pid(), 0) == 0; }
  // A point's outcome, printed and counted.
  static void tell(const std::string& point, bool passedIt, int& passed) {
    if (passedIt) ++passed;
    std::printf("%s%s\n", point.c_str(), passedIt ? "passed" : "FAILED");
    std::fflush(stdout);
  }

  const std::string stepFile = home.path() + "/jack_steps";
  std::string mainId;
};

// The user's Stop with the server ended before each of the Stop's calls to it in turn (killed at
// every one, told to end at the first, the deactivation and the last): the program lives, the
// Stop ends within its bound, and once the server is back the user's Play is heard.
TEST_F(CloseServerLoss, TheServerEndingAtAnyStepOfTheUsersStopLeavesTheProgramPlayingAgain) {
  std::unique_ptr<Process> zimble;
  std::vector<std::string> steps;
  ASSERT_NO_FATAL_FAILURE(startAndCountTheStepsOfAStop(zimble, steps));

  struct Point {
    int signal;
    int step;
  };
  std::vector<Point> points;
  for (int step = 1; step <= int(steps.size()); ++step) points.push_back({SIGKILL, step});
  for (const std::string& call :
       {std::string("jack_port_disconnect"), std::string("jack_deactivate"), steps.back()})
    for (int step = 1; step <= int(steps.size()); ++step)
      if (steps[size_t(step - 1)] == call) {
        points.push_back({SIGTERM, step});
        break;
      }
  int passed = 0;
  for (const Point& p : points) {
    const std::string point = std::string(p.signal == SIGKILL ? "SIGKILL" : "SIGTERM") +
                              " before step " + std::to_string(p.step) + " (" +
                              steps[size_t(p.step - 1)] + "): ";
    arm(p.signal, p.step);
    const bool stopped = toggle(kStopped, kEndMs);
    const std::vector<std::string> calls = disarm();
    EXPECT_TRUE(stopped) << point << "the Stop did not end within its bound\n" << logTail();
    EXPECT_GE(int(calls.size()), p.step) << point << "the Stop did not reach the step";
    ASSERT_TRUE(alive(*zimble)) << point << "the program died\n"
                                << readFile(home.path() + "/zimble.out") << logTail();
    // The server has gone (one told to end is killed: it may wait for tens of seconds) and
    // comes back.
    server.kill(SIGKILL);
    ASSERT_TRUE(server.start()) << point << "the JACK server did not start again";
    const bool again =
        toggle(kStartedPlaying, kPatienceMs) && heard(std::chrono::seconds(kPatienceMs / 1000));
    if (!again) reportThreads(*zimble);
    EXPECT_TRUE(again) << point << "the program did not play again\n" << logTail();
    tell(point, stopped && again, passed);
    if (!again) break;
  }
  std::printf("points passed: %d of %zu\n", passed, points.size());
  EXPECT_EQ(zimble->terminate(kPatienceMs), 0) << readFile(home.path() + "/zimble.out");
  EXPECT_TRUE(endsWithSuccessfulExit(readFile(logPath))) << logTail();
}

// The user's Play with the server ended as it starts the stream: once the start's last call to
// the server has returned (the stream started, its first callback not come yet), killed
// (SIGKILL) or told to end (SIGTERM), and killed before its first call. The Play ends at once
// with no message box, and once the server is back the program is heard again by itself, with
// no Stop and Play.
TEST_F(CloseServerLoss, TheServerEndingAsTheUsersPlayStartsTheStreamLeavesTheProgramPlayingAgain) {
  // The device's own bound for a call to its server; the first callback's is twice as long.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr long kStartMs = 8000;
#else
  constexpr long kStartMs = 5000;
#endif
  std::unique_ptr<Process> zimble;
  ASSERT_TRUE(playingOnStart(zimble)) << readFile(logPath);
  ASSERT_TRUE(toggle(kStopped, kPatienceMs)) << "the first Stop\n" << logTail();
  // The calls of a Play on a server that stays.
  arm(0, 0);
  ASSERT_TRUE(toggle(kStartedPlaying, kPatienceMs)) << "the first Play\n" << logTail();
  const std::vector<std::string> steps = disarm();
  ASSERT_GE(steps.size(), 1u) << "the Play made no calls to the server";

  struct Point {
    int signal;
    int step;
    bool after;
  };
  const int last = int(steps.size());
  const Point points[] = {{SIGKILL, last, true}, {SIGTERM, last, true}, {SIGKILL, 1, false}};
  int passed = 0;
  for (const Point& p : points) {
    const std::string point = std::string(p.signal == SIGKILL ? "SIGKILL" : "SIGTERM") +
                              (p.after ? " after step " : " before step ") +
                              std::to_string(p.step) + " (" + steps[size_t(p.step - 1)] + "): ";
    ASSERT_TRUE(toggle(kStopped, kPatienceMs)) << point << "the Stop\n" << logTail();
    arm(p.signal, p.step, p.after);
    const auto begun = std::chrono::steady_clock::now();
    const bool ended = toggle(kRequestDone, kEndMs);
    const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - begun)
                             .count());
    const std::vector<std::string> calls = disarm();
    EXPECT_TRUE(ended && ms < kStartMs)
        << point << "the Play took " << ms << " ms\n" << logTail();
    EXPECT_GE(int(calls.size()), p.step) << point << "the Play did not reach the step";
    ASSERT_TRUE(alive(*zimble)) << point << "the program died\n"
                                << readFile(home.path() + "/zimble.out") << logTail();
    server.kill(SIGKILL);
    ASSERT_TRUE(server.start()) << point << "the JACK server did not start again";
    const bool again = heard(std::chrono::seconds(kPatienceMs / 1000));
    if (!again) reportThreads(*zimble);
    EXPECT_TRUE(again) << point << "the program was not heard again by itself\n" << logTail();
    const std::vector<std::string> boxes = realprogram::messageBoxes();
    EXPECT_TRUE(boxes.empty()) << point << "a message box is shown\n" << logTail();
    tell(point, ended && ms < kStartMs && again && boxes.empty(), passed);
    if (!again) break;
  }
  std::printf("points passed: %d of %zu\n", passed, std::size(points));
  EXPECT_EQ(zimble->terminate(kPatienceMs), 0) << readFile(home.path() + "/zimble.out");
  EXPECT_TRUE(endsWithSuccessfulExit(readFile(logPath))) << logTail();
}

// A board opened (through the OSC port) while the board that plays stops for it, the server
// killed before each of the open's calls to it in turn: the old board's close, then the new
// board's start. The program lives, the open ends within the bound, and once the server is back
// the opened board plays through its device by itself (no Stop and Play) and is heard.
TEST_F(CloseServerLoss, TheServerKilledAtAnyStepOfABoardsOpenLeavesTheOpenedBoardPlayingAgain) {
  int port = 0;
  const std::string board = withOSC(port) + "/opened.zimble";
  std::filesystem::copy_file(exampleBoard(), board);
  std::unique_ptr<Process> zimble;
  ASSERT_TRUE(playingOnStart(zimble)) << readFile(logPath);
  // The calls of an open on a server that stays.
  arm(0, 0);
  size_t plays = occurrences(readFile(logPath), kStartedPlaying);
  ASSERT_TRUE(openedThroughOSC(port, board, kPatienceMs)) << "the first open\n" << logTail();
  ASSERT_TRUE(waitForCount(logPath, kStartedPlaying, plays + 1, kPatienceMs)) << logTail();
  const std::vector<std::string> steps = disarm();
  ASSERT_GE(steps.size(), 3u) << "the open made no calls to the server";

  int passed = 0;
  for (int step = 1; step <= int(steps.size()); ++step) {
    const std::string point = "SIGKILL before step " + std::to_string(step) + " (" +
                              steps[size_t(step - 1)] + "): ";
    arm(SIGKILL, step);
    const bool opened = openedThroughOSC(port, board, kEndMs);
    const std::vector<std::string> calls = disarm();
    EXPECT_TRUE(opened) << point << "the open did not end within its bound\n" << logTail();
    EXPECT_GE(int(calls.size()), step) << point << "the open did not reach the step";
    ASSERT_TRUE(alive(*zimble)) << point << "the program died\n"
                                << readFile(home.path() + "/zimble.out") << logTail();
    // The opened board has started on the server before it went, or waits for its device: it
    // starts once the server is back.
    plays = occurrences(readFile(logPath), kStartedPlaying);
    server.kill(SIGKILL);
    ASSERT_TRUE(server.start()) << point << "the JACK server did not start again";
    const bool again = waitForCount(logPath, kStartedPlaying, plays + 1, kPatienceMs) &&
                       heard(std::chrono::seconds(kPatienceMs / 1000));
    if (!again) reportThreads(*zimble);
    EXPECT_TRUE(again) << point << "the opened board did not play again\n" << logTail();
    tell(point, opened && again, passed);
    if (!again) break;
  }
  std::printf("points passed: %d of %zu\n", passed, steps.size());
  EXPECT_EQ(zimble->terminate(kPatienceMs), 0) << readFile(home.path() + "/zimble.out");
  const std::string log = readFile(logPath);
  EXPECT_EQ(log.find("buildZimble nothing found for name"), std::string::npos) << logTail();
  EXPECT_TRUE(endsWithSuccessfulExit(log)) << logTail();
}

// The session ends (SIGTERM to the program) while the program plays, and the server is told to
// end at the quit's deactivation of the stream's client, as a logout ends both: the program
// quits within its bound with status 0 and "Zimble successful exit", however long the server
// takes to end.
TEST_F(CloseServerLoss, QuittingWhileTheServerEndsEndsWithinTheBound) {
  std::unique_ptr<Process> zimble;
  std::vector<std::string> steps;
  ASSERT_NO_FATAL_FAILURE(startAndCountTheStepsOfAStop(zimble, steps));
  int deactivation = 0;
  for (int step = 1; step <= int(steps.size()) && deactivation == 0; ++step)
    if (steps[size_t(step - 1)] == "jack_deactivate") deactivation = step;
  ASSERT_GT(deactivation, 0) << "the close does not take the client out of the graph";

  arm(SIGTERM, deactivation);
  const auto start = std::chrono::steady_clock::now();
  const int status = zimble->terminate(kEndMs);
  const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count());
  const std::vector<std::string> calls = disarm();
  std::printf("quit with the server ending at the deactivation: %ld ms, status %d\n", ms, status);
  EXPECT_GE(int(calls.size()), deactivation) << "the quit did not reach the deactivation";
  EXPECT_EQ(status, 0) << "the quit did not end within " << kEndMs << " ms\n"
                       << readFile(home.path() + "/zimble.out") << logTail();
  EXPECT_TRUE(endsWithSuccessfulExit(readFile(logPath))) << logTail();
  // The server is ended for good (killed, should it still wait), and its name's entry in JACK's
  // registry of servers given back by a server under that name that ends as its user ends it.
  server.kill(SIGKILL);
  if (server.start()) server.stop();
}

// Clients of other processes the server waits for as it ends, for longer than any bound of the
// program: they are stopped (SIGSTOP) and answer nothing.
class StoppedPeers {
 public:
  bool start() {
    for (int i = 0; i < 4; ++i) {
      peers_.push_back(std::make_unique<korvane::testing::Peer>());
      if (!peers_.back()->start()) return false;
    }
    for (const auto& peer : peers_)
      if (::kill(peer->pid(), SIGSTOP) != 0) return false;
    return true;
  }
  ~StoppedPeers() {
    for (const auto& peer : peers_) {
      ::kill(peer->pid(), SIGCONT);
      peer->stop();
    }
  }

 private:
  std::vector<std::unique_ptr<korvane::testing::Peer>> peers_;
};

// The server is told to end while clients it waits for answer nothing, so it answers no one for
// longer than any bound of the program. Meanwhile the user's Stop and Play (whose start of the
// audio library opens a client on that server) end within their bounds, the program answers OSC
// (a board saved), and once a new server runs the program plays through it and is heard. The
// server ends so once more, and the session's end (SIGTERM to the program) ends within its bound
// with status 0 and "Zimble successful exit".
TEST_F(CloseServerLoss, StopPlayAndQuitWhileTheServerEndsWaitingForClientsThatDoNotAnswer) {
  const std::string kFoundAgain = "has its device again, enabled";
  const std::string kOpening = "About to call Pa_OpenStream";
  const std::string kDeclined = "the device is not available until it is found again";
  int port = 0;
  const std::string folder = withOSC(port);
  std::unique_ptr<Process> zimble;
  ASSERT_TRUE(playingOnStart(zimble)) << readFile(logPath);
  ASSERT_TRUE(savedThroughOSC(port, folder + "/before.zimble", kPatienceMs)) << logTail();
  // The server told to end; true once it has taken the signal.
  auto endWithStoppedPeers = [&](StoppedPeers& peers) {
    if (!peers.start()) return false;
    ::kill(server.pid(), SIGTERM);
    return testenv::eventually([&] { return server.tookTheSignal(); }, std::chrono::seconds(10));
  };
  {
    StoppedPeers peers;
    ASSERT_TRUE(endWithStoppedPeers(peers)) << "the server did not take the signal";
    const size_t found = occurrences(readFile(logPath), kFoundAgain);
    const bool stopped = toggle(kStopped, kEndMs);
    const bool played = stopped && toggle(kRequestDone, kEndMs);
    const bool answered = savedThroughOSC(port, folder + "/while.zimble", kEndMs);
    // The ending server still lists the device: the program's next device check finds it again
    // and tries to play it. The server goes while that play opens its stream or once it has
    // declined to, as it may on a loaded machine.
    if (waitForCount(logPath, kFoundAgain, found + 1, kEndMs)) {
      const std::string log = readFile(logPath);
      const size_t opens = occurrences(log, kOpening);
      const size_t declined = occurrences(log, kDeclined);
      testenv::eventually(
          [&] {
            const std::string now = readFile(logPath);
            return occurrences(now, kOpening) > opens || occurrences(now, kDeclined) > declined;
          },
          std::chrono::milliseconds(kEndMs));
    }
    server.kill(SIGKILL);
    EXPECT_TRUE(stopped) << "the Stop did not end within its bound\n" << logTail();
    EXPECT_TRUE(played) << "the Play did not end within its bound\n" << logTail();
    EXPECT_TRUE(answered) << "the program did not answer OSC while the server ended\n"
                          << logTail();
    ASSERT_TRUE(alive(*zimble)) << readFile(home.path() + "/zimble.out") << logTail();
  }
  const size_t started = occurrences(readFile(logPath), kStartedPlaying);
  ASSERT_TRUE(server.start()) << "the JACK server did not start again";
  // The Play made while the server ended plays by itself once the device is back.
  EXPECT_TRUE(waitForCount(logPath, kStartedPlaying, started + 1, kPatienceMs))
      << "the Play made while the server ended did not play on the new server\n"
      << logTail();
  EXPECT_TRUE(heard(std::chrono::seconds(kPatienceMs / 1000)))
      << "the program was not heard on the new server\n"
      << logTail();

  StoppedPeers peers;
  ASSERT_TRUE(endWithStoppedPeers(peers)) << "the server did not take the signal";
  const auto start = std::chrono::steady_clock::now();
  const int status = zimble->terminate(kEndMs);
  const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count());
  server.kill(SIGKILL);
  std::printf("quit while the server ends: %ld ms, status %d\n", ms, status);
  EXPECT_EQ(status, 0) << "the quit did not end within " << kEndMs << " ms\n"
                       << readFile(home.path() + "/zimble.out") << logTail();
  EXPECT_TRUE(endsWithSuccessfulExit(readFile(logPath))) << logTail();
  if (server.start()) server.stop();
}

// A board with JACK MIDI devices on a peer's ports (an input from its output, an output to its
// input) beside the server's audio device.
std::string boardWithMIDIDevices() {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout scaleFactor=\"1\">\n"
         "<ZimbleGroup id=\"main\" displayName=\"MIDI\" zoom=\"1\" processingMode=\"process\" "
         "version=\"1.0\">\n<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\n" +
         boardModuleText("min", "MidiInput_0", "zimble_peer:midi_out", -200, 0, 0, 0, 1) +
         boardModuleText("mout", "MidiOutput_0", "zimble_peer:midi_in", 100, 0, 0, 1, 0) +
         boardModuleText("out", "AudioDuplex_0", "Default Output", 300, 2, 2, 0, 0) +
         "<Link producerId=\"min\" producerChannel=\"0\" listenerId=\"mout\" listenerChannel=\"0\"/>\n"
         "</ZimbleGroup>\n</BoardLayout>\n";
}

// The program plays a board whose JACK MIDI devices are connected to a peer's ports; the server is
// told to end while clients it waits for answer nothing, and the session ends (SIGTERM to the
// program) meanwhile: the closes of the MIDI devices' clients end within their bound, and the
// program exits with status 0 and "Zimble successful exit".
TEST_F(CloseServerLoss, QuittingABoardWithJackMIDIDevicesWhileTheServerEndsWaitingForClientsThatDoNotAnswer) {
  korvane::testing::Peer midiPeer;
  ASSERT_TRUE(midiPeer.start()) << "the MIDI peer did not start";
  ASSERT_EQ(midiPeer.ask("midi open"), "ok");
  const std::string board = home.path() + "/midi.zimble";
  std::ofstream(board) << boardWithMIDIDevices();
  Process zimble({program, board}, home.path() + "/zimble.out");
  ASSERT_TRUE(waitForText(logPath, kStartedPlaying, 180000)) << logTail();
  ASSERT_TRUE(testenv::eventually([&] { return midiPeer.ask("midi connected") == "connected 1 1"; },
                                  std::chrono::milliseconds(kPatienceMs)))
      << "the board's MIDI devices are not connected to the peer's ports\n"
      << logTail();

  StoppedPeers peers;
  ASSERT_TRUE(peers.start()) << "the stopped peers did not start";
  ::kill(server.pid(), SIGTERM);
  ASSERT_TRUE(
      testenv::eventually([&] { return server.tookTheSignal(); }, std::chrono::seconds(10)))
      << "the server did not take the signal";
  const auto start = std::chrono::steady_clock::now();
  const int status = zimble.terminate(kEndMs);
  const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count());
  server.kill(SIGKILL);
  std::printf("quit with JACK MIDI devices while the server ends: %ld ms, status %d\n", ms,
              status);
  EXPECT_EQ(status, 0) << "the quit did not end within " << kEndMs << " ms\n"
                       << readFile(home.path() + "/zimble.out") << logTail();
  EXPECT_TRUE(endsWithSuccessfulExit(readFile(logPath))) << logTail();
  midiPeer.stop();
  if (server.start()) server.stop();
}

}  // namespace
}  // namespace first_board_jack_test
