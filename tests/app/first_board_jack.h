#pragma once
// The program beside the tests on the example board with a private JACK server, for the tests
// of the first board on a machine with a JACK server.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/config_keys.h"
#include "tests/app/child_run.h"
#include "tests/app/startup_support.h"
#include "tests/devices/jack_support.h"
#include "tests/support/eventually.h"
#include "tests/support/expected_peer.h"
#include "tests/support/free_port.h"
#include "tests/support/x_user.h"
#include "tests/support/xvfb_display.h"

namespace first_board_jack_test {

using namespace startup_test;

inline std::string programBesideTheTests() {
  const std::string program =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() +
      "/app/zimble";
  return std::filesystem::exists(program) ? program : std::string();
}

// The peer's count of frames it received that were not zero.
inline long nonSilentFrames(korvane::testing::Peer& peer) {
  long frames = 0, delay = 0, matched = 0;
  std::sscanf(peer.ask("report").c_str(), "frames=%ld delay=%ld matched=%ld", &frames, &delay,
              &matched);
  return frames;
}

// The log's lines of the example board's device starting and stopping, and of a play or stop
// request's end.
inline const std::string kStartedPlaying = "AudioDuplex_0(system(duplex)), has started Playing";
inline const std::string kStopped = "AudioDuplex_0(system(duplex)) has Stopped!";
inline const std::string kRequestDone = "###### PSR LOCK RELEASED ###### sc:";

// How long the program may take to play again after the JACK server came back; the sanitizer
// builds are slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kServerReturnPatienceMs = 120000;
#else
inline constexpr int kServerReturnPatienceMs = 60000;
#endif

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
  // Ctrl+Space to the window, then the request done in the log ("###### PSR LOCK RELEASED") with
  // its outcome (the device stopped or playing), so the next request comes after it.
  bool toggle(const std::string& window, const std::string& outcome, int withinMs) {
    const std::string log = readFile(logPath);
    const size_t done = occurrences(log, kRequestDone);
    const size_t outcomes = occurrences(log, outcome);
    if (!testenv::xFocus(window)) return false;
    testenv::xKeys("ctrl+space");
    return waitForCount(logPath, kRequestDone, done + 1, withinMs) &&
           waitForCount(logPath, outcome, outcomes + 1, withinMs);
  }
  // The board saved through OSC, whole, within `withinMs`.
  static bool savedThroughOSC(int port, const std::string& saved, int withinMs) {
    return sendOSC(port, "/file_saveas", saved) && waitForText(saved, "</BoardLayout>", withinMs);
  }
  std::string logTail() {
    const std::string log = readFile(logPath);
    return log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
  }
  // An OSC command to the program, sent.
  static bool sendOSC(int port, const std::string& address, const std::string& path) {
    const std::string command = "/usr/bin/oscsend 127.0.0.1 " + std::to_string(port) + " " +
                                address + " s " + path + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }
  // The program answers OSC on a free port; OSC opens and saves boards in the user's boards
  // folder, which is made and returned.
  std::string withOSC(int& port) {
    port = testenv::freeUdpPort();
    writeProgramSetting(home, korvane::OSC_server, 1);
    writeProgramSetting(home, korvane::OSC_serverPort, port);
    const std::string folder = home.path() + "/docs/Korvane/Zimble";
    std::filesystem::create_directories(folder);
    return folder;
  }
  // The board opened through OSC, and the open's play request over (a request's end follows the
  // open's start of audio).
  bool openedThroughOSC(int port, const std::string& board, int withinMs) {
    const std::string kOpened = "openFile Processing at startup is on, so starting audio";
    const size_t opened = occurrences(readFile(logPath), kOpened);
    if (!sendOSC(port, "/open", board)) return false;
    return testenv::eventually(
        [&] {
          const std::string log = readFile(logPath);
          size_t at = 0;
          for (size_t n = 0; n <= opened; ++n) {
            at = log.find(kOpened, n == 0 ? 0 : at + 1);
            if (at == std::string::npos) return false;
          }
          return log.find(kRequestDone, at) != std::string::npos;
        },
        std::chrono::milliseconds(withinMs));
  }
  std::string exampleBoard() const {
    return std::filesystem::path(program).parent_path().string() + "/layouts/example.zimble";
  }
  std::unique_ptr<Process> startOnTheExampleBoard() {
    return std::make_unique<Process>(std::vector<std::string>{program, exampleBoard()},
                                     home.path() + "/zimble.out");
  }

  KeptDisplay keptDisplay;
  testenv::XvfbDisplay display;
  const std::string program = programBesideTheTests();
  ScenarioHome home;
  korvane::testing::JackServer server;
  const std::string logPath = home.logFolder() + "/zimble.log";
};

}  // namespace first_board_jack_test
