// A JACK server that ends and comes back while the program plays: the program plays again on
// the new server, and the user's Stop, Play, Stop and quitting afterwards are safe.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/first_board_jack.h"
#include "tests/support/x_user.h"

namespace first_board_jack_test {
namespace {

class JackServerReturn : public FirstBoardJack {};

// After the JACK server ended and came back (killed or ended by its user, at once or after a
// pause), the program plays again, and the user's Stop, Play, Stop (Ctrl+Space) and quitting are
// safe: each play is heard on the new server, and the program ends with status 0 and "Zimble
// successful exit". libjack's threads of the dead server's clients must not outlive its return.
TEST_F(JackServerReturn, StopPlayStopAndQuitAfterTheJackServerCameBackAreSafe) {
  constexpr int kPatienceMs = kServerReturnPatienceMs;
  constexpr auto kHearWithin = std::chrono::milliseconds(kPatienceMs);
  std::unique_ptr<Process> zimble = startOnTheExampleBoard();
  ASSERT_TRUE(waitForText(logPath, kStartedPlaying, 180000)) << readFile(logPath);
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 60000)) << readFile(logPath);
  const std::string mainId = testenv::xWindowShown("example.zimble", kPatienceMs);
  ASSERT_FALSE(mainId.empty()) << "no main window; windows: " << testenv::xVisibleTitles();
  auto toggle = [&](const std::string& outcome) {
    return FirstBoardJack::toggle(mainId, outcome, kPatienceMs);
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
    if (i + 1 < returns.size()) {
      ASSERT_TRUE(toggle(kStartedPlaying)) << round << "the Play before the next return\n" << logTail();
    }
  }
  EXPECT_EQ(zimble->terminate(60000), 0) << readFile(home.path() + "/zimble.out");
  EXPECT_TRUE(endsWithSuccessfulExit(readFile(logPath))) << logTail();
}

}  // namespace
}  // namespace first_board_jack_test
