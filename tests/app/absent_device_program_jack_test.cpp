// The real program and a JACK device that is not there when the user meets it: a board opened
// while the server is away (at once after it went, once the program shows the device away, or
// once the server is back but not yet listed) keeps its device module, waits for the device and
// plays through it once the server runs (a peer of the new server hears it), with no message
// box; the board saved then, or while the module waits, still holds the module, and the program
// quits cleanly while it waits. A device's error box never holds the play lock that
// the OSC threads and the device watcher wait on.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include "engine/device_manager.h"
#include "engine/zimble_instance.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/app/child_run.h"
#include "tests/app/first_board_jack.h"
#include "tests/app/startup_support.h"
#include "tests/support/eventually.h"
#include "tests/support/free_port.h"

namespace first_board_jack_test {
namespace {

std::atomic<bool> gUsersBoxUp{false};

class AbsentDeviceProgram : public FirstBoardJack {
 protected:
  // Saved through OSC, the board holds the text (its device module).
  bool savedHolding(int port, const std::string& saved, const std::string& text) {
    return savedThroughOSC(port, saved, kServerReturnPatienceMs) &&
           readFile(saved).find(text) != std::string::npos;
  }
};

TEST_F(AbsentDeviceProgram, ABoardOpenedWhileItsDeviceIsAwayPlaysThroughItWhenItComes) {
  constexpr int kPatienceMs = kServerReturnPatienceMs;
  int port = 0;
  const std::string folder = withOSC(port);
  const std::string board = folder + "/away.zimble";
  std::filesystem::copy_file(exampleBoard(), board);
  std::unique_ptr<Process> zimble = startOnTheExampleBoard();
  ASSERT_TRUE(waitForText(logPath, kStartedPlaying, 180000)) << readFile(logPath);
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 60000)) << readFile(logPath);

  // Whether the program's table shows the device away (its last word on it is "gone").
  auto shownAway = [&] {
    const std::string log = readFile(logPath);
    const size_t gone = log.rfind("Audio device gone: JACK Audio Connection Kit - system(duplex)");
    const size_t back = log.rfind("Audio device back: JACK Audio Connection Kit - system(duplex)");
    return gone != std::string::npos && (back == std::string::npos || back < gone);
  };
  auto opensAndPlays = [&] { return openedThroughOSC(port, board, kPatienceMs); };
  auto savedWithItsDevice = [&](const std::string& saved) {
    return savedHolding(port, saved, "type=\"AudioDuplex_0\"");
  };
  struct Round {
    const char* what;
    bool awayShown;   // the board opens once the table shows the device away
    bool serverBack;  // ... and once the server runs again, before the program lists it
  };
  for (const Round& r : {Round{"opened at once after the server went", false, false},
                         Round{"opened while the program shows the device away", true, false},
                         Round{"opened once the server is back, before it is listed", true, true}}) {
    SCOPED_TRACE(r.what);
    const size_t plays = occurrences(readFile(logPath), kStartedPlaying);
    server.kill();
    if (r.awayShown) {
      ASSERT_TRUE(testenv::eventually(shownAway, std::chrono::milliseconds(kPatienceMs))) << logTail();
    }
    if (r.serverBack) {
      ASSERT_TRUE(server.start()) << "the JACK server did not start again";
    }
    ASSERT_TRUE(opensAndPlays()) << logTail();
    // The server's return alone brings the board back to its device.
    if (!r.serverBack) {
      ASSERT_TRUE(server.start()) << "the JACK server did not start again";
    }
    ASSERT_TRUE(waitForCount(logPath, kStartedPlaying, plays + 1, kPatienceMs) &&
                heard(std::chrono::seconds(kPatienceMs / 1000)))
        << "the board does not play through its device again\n" << logTail();
  }

  EXPECT_TRUE(savedWithItsDevice(folder + "/saved.zimble")) << logTail();
  // Saved and quit while the module waits for its device.
  server.kill();
  ASSERT_TRUE(testenv::eventually(shownAway, std::chrono::milliseconds(kPatienceMs))) << logTail();
  ASSERT_TRUE(opensAndPlays()) << logTail();
  EXPECT_TRUE(savedWithItsDevice(folder + "/saved-away.zimble")) << logTail();

  EXPECT_EQ(zimble->terminate(60000), 0) << readFile(home.path() + "/zimble.out");
  const std::string log = readFile(logPath);
  EXPECT_EQ(log.find("buildZimble nothing found for name"), std::string::npos) << logTail();
  EXPECT_EQ(log.find("Portaudio error"), std::string::npos) << "a box about the device";
  EXPECT_EQ(log.find("Processing did not start"), std::string::npos) << "a box about the play";
  EXPECT_TRUE(endsWithSuccessfulExit(log)) << logTail();
}

// The program started while no JACK server runs, on a board saved with the server's "system"
// device: the board keeps the device module, which waits for its device (a board saved then still
// holds it), and once a server starts at the program's rate the board plays through the device with
// no Stop and Play of the user (a peer of the server hears it).
TEST_F(AbsentDeviceProgram, ABoardOfAJackDeviceOpenedBeforeAnyServerPlaysThroughItWhenOneStarts) {
  constexpr int kPatienceMs = kServerReturnPatienceMs;
  int port = 0;
  const std::string folder = withOSC(port);
  // The example board as the program saves it once it played through the server's device.
  std::string text = readFile(exampleBoard());
  const std::string defaultOutput = "type=\"AudioDuplex_0\" displayName=\"Default Output\"";
  const std::string systemDevice = "type=\"AudioDuplex_0\" displayName=\"system(duplex)\"";
  ASSERT_NE(text.find(defaultOutput), std::string::npos);
  text.replace(text.find(defaultOutput), defaultOutput.size(), systemDevice);
  const std::string board = folder + "/system.zimble";
  std::ofstream(board) << text;
  auto savedWithItsDevice = [&](const std::string& saved) {
    return savedHolding(port, saved, systemDevice);
  };

  server.kill(SIGTERM);
  std::unique_ptr<Process> zimble = std::make_unique<Process>(
      std::vector<std::string>{program, board}, home.path() + "/zimble.out");
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 180000)) << readFile(logPath);
  EXPECT_TRUE(savedWithItsDevice(folder + "/saved-before-server.zimble")) << logTail();
  EXPECT_NE(readFile(logPath).find("AudioDuplex_0(system(duplex)) waits for its device"),
            std::string::npos)
      << logTail();

  // The server runs at the rate the program started with (no rate chosen: the engine's own).
  ASSERT_TRUE(server.start(korvane::DSP_sampleRateDefault)) << "the JACK server did not start";
  ASSERT_TRUE(waitForText(logPath, kStartedPlaying, kPatienceMs) &&
              heard(std::chrono::seconds(kPatienceMs / 1000)))
      << "the board does not play through the device of the server that started\n" << logTail();
  EXPECT_TRUE(savedWithItsDevice(folder + "/saved-with-server.zimble")) << logTail();

  EXPECT_EQ(zimble->terminate(60000), 0) << readFile(home.path() + "/zimble.out");
  const std::string log = readFile(logPath);
  EXPECT_EQ(log.find("buildZimble nothing found for name"), std::string::npos) << logTail();
  EXPECT_EQ(log.find("Portaudio error"), std::string::npos) << "a box about the device";
  EXPECT_TRUE(endsWithSuccessfulExit(log)) << logTail();
}

// The user's Play after start-up on a device that refuses the board's rate: while the device's
// box is up, another thread's question of the play state (an OSC command's, under the play lock)
// is answered.
TEST_F(AbsentDeviceProgram, TheDevicesBoxLeavesThePlayLockFree) {
  EXPECT_EXIT(
      std::exit(runChild(
          {{exampleBoard(), "-sr", "44100"},
           [settings = home.path() + "/config/KorvaneZimble"](korvane::ZimbleApp& app) {
             // No play at start-up: the user's is the only one. The program of this child keeps
             // its settings in this test's home (the process's store may have been opened for
             // another test's).
             platform::setSettingsFolder(settings);
             korvane::writeRegistryInt(korvane::settingsRoot, korvane::Application_autoProcess, 0);
             app.options().messageAutoCloseMs = 1000;
             app.options().messageShown = [&app](const std::string& text) {
               if (text.find("Invalid sample rate") == std::string::npos) return;
               korvane::ZimbleInstance* instance = app.getZimbleInstance();
               auto answer = std::async(std::launch::async, [instance] {
                 return korvane::DeviceManager::instance()->isPlaying(instance, true);
               });
               if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
                 std::fprintf(stderr, "the play lock is held while the box is up\n");
                 std::_Exit(93);
               }
               gUsersBoxUp = true;
             };
           },
           [](korvane::ZimbleApp&) -> std::string {
             korvane::ZimbleMainWindow* window = korvane::ZimbleMainWindow::current();
             if (window == nullptr) return "no main window";
             window->togglePlay(false, false);
             // The device's box comes from the event loop once the play request is over.
             if (!pumpUntil([] { return gUsersBoxUp.load(); }, 60000)) return "no box for the play";
             return "";
           }})),
      ::testing::ExitedWithCode(0), "");
  const std::string log = readFile(logPath);
  EXPECT_EQ(occurrences(log, "Pa_IsFormatSupported: Error number: -9997 message: Invalid sample rate"),
            1u)
      << log;
  EXPECT_TRUE(endsWithSuccessfulExit(log)) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
}

}  // namespace
}  // namespace first_board_jack_test
