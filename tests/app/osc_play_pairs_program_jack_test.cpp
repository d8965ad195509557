// The program on the example board, playing through a private JACK server, with its OSC port on:
// a controller sends two play commands back to back with liblo's oscsend ("/play i 0" then
// "/play i 1", a restart, and "/play i 1" then "/play i 0" while stopped). Each takes effect in
// the order it came: the board stops and plays again (a JACK peer hears it), or plays and stops
// again (no port of the program sounds for the peer).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/app/first_board_jack.h"

namespace first_board_jack_test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kPatienceMs = 60000;
#else
constexpr int kPatienceMs = 20000;
#endif

class OSCPlayPairs : public FirstBoardJack {
 protected:
  // Two play commands, each by its own oscsend, the second as soon as the first is sent.
  bool sendPair(int port, int first, int second) {
    const std::string send = "/usr/bin/oscsend 127.0.0.1 " + std::to_string(port) + " /play i ";
    const std::string command = send + std::to_string(first) + " >/dev/null 2>&1 && " + send +
                                std::to_string(second) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }
  // A JACK peer hears nothing of the program: the program has no port on the server (its
  // stream's ports are there while it plays).
  bool silent() {
    korvane::testing::Peer peer;
    if (!peer.start()) return false;
    const std::string ports = peer.ask("ports");
    peer.stop();
    return ports.rfind("ports", 0) == 0 && ports.find(" PortAudio:") == std::string::npos;
  }
};

TEST_F(OSCPlayPairs, PlayCommandsSentTogetherTakeEffectInTheOrderTheyCame) {
  int port = 0;
  withOSC(port);
  std::unique_ptr<Process> zimble = startOnTheExampleBoard();
  ASSERT_TRUE(waitForText(logPath, kStartedPlaying, 180000)) << readFile(logPath);
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 60000)) << readFile(logPath);
  ASSERT_TRUE(heard(std::chrono::seconds(kPatienceMs / 1000))) << "the board is not heard";
  ASSERT_FALSE(silent()) << "the peer sees no port of the playing program";

  struct Pair {
    int first, second;
    const char* what;
  };
  // From playing: stop and play (playing again); then from playing, a stop alone and, from
  // stopped, play and stop (stopped again); then a play alone for the next round.
  constexpr int kRounds = 5;
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string log = readFile(logPath);
    size_t stops = occurrences(log, kStopped);
    size_t plays = occurrences(log, kStartedPlaying);
    size_t requests = occurrences(log, kRequestDone);
    ASSERT_TRUE(sendPair(port, 0, 1)) << "oscsend failed";
    // Both requests are carried out: the stop, then the play.
    const bool both = waitForCount(logPath, kRequestDone, requests + 2, kPatienceMs) &&
                      waitForCount(logPath, kStopped, stops + 1, kPatienceMs) &&
                      waitForCount(logPath, kStartedPlaying, plays + 1, kPatienceMs);
    EXPECT_TRUE(both) << "Stop and Play sent together did not both take effect\n" << logTail();
    ASSERT_TRUE(heard(std::chrono::seconds(kPatienceMs / 1000)))
        << "the board is not heard after Stop and Play sent together\n"
        << logTail();

    // A stop alone, then play and stop together: the board ends stopped.
    log = readFile(logPath);
    stops = occurrences(log, kStopped);
    requests = occurrences(log, kRequestDone);
    ASSERT_EQ(std::system(("/usr/bin/oscsend 127.0.0.1 " + std::to_string(port) +
                           " /play i 0 >/dev/null 2>&1")
                              .c_str()),
              0);
    ASSERT_TRUE(waitForCount(logPath, kRequestDone, requests + 1, kPatienceMs) &&
                waitForCount(logPath, kStopped, stops + 1, kPatienceMs))
        << logTail();
    log = readFile(logPath);
    stops = occurrences(log, kStopped);
    plays = occurrences(log, kStartedPlaying);
    requests = occurrences(log, kRequestDone);
    ASSERT_TRUE(sendPair(port, 1, 0)) << "oscsend failed";
    const bool bothAgain = waitForCount(logPath, kRequestDone, requests + 2, kPatienceMs) &&
                           waitForCount(logPath, kStartedPlaying, plays + 1, kPatienceMs) &&
                           waitForCount(logPath, kStopped, stops + 1, kPatienceMs);
    EXPECT_TRUE(bothAgain) << "Play and Stop sent together did not both take effect\n"
                           << logTail();
    ASSERT_TRUE(silent()) << "the board sounds after Play and Stop sent together\n" << logTail();

    // Playing again for the next round.
    plays = occurrences(readFile(logPath), kStartedPlaying);
    ASSERT_EQ(std::system(("/usr/bin/oscsend 127.0.0.1 " + std::to_string(port) +
                           " /play i 1 >/dev/null 2>&1")
                              .c_str()),
              0);
    ASSERT_TRUE(waitForCount(logPath, kStartedPlaying, plays + 1, kPatienceMs)) << logTail();
    ASSERT_TRUE(heard(std::chrono::seconds(kPatienceMs / 1000))) << logTail();
  }
  EXPECT_EQ(zimble->terminate(60000), 0) << readFile(home.path() + "/zimble.out");
  EXPECT_TRUE(endsWithSuccessfulExit(readFile(logPath))) << logTail();
}

}  // namespace
}  // namespace first_board_jack_test
