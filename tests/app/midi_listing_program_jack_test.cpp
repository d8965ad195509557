// The real program started without a JACK server lists the MIDI ports every second and RtMidi
// warns at each listing that there is no server: the log has each warning once. When a JACK
// server comes with a MIDI port, the listing finds the port and the warning is not said again.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/app/child_run.h"
#include "tests/app/startup_support.h"
#include "tests/devices/jack_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/xvfb_display.h"

using namespace startup_test;

namespace {

const char kInWarning[] = "MidiInJack::initialize: JACK server not running?";
const char kOutWarning[] = "MidiOutJack::initialize: JACK server not running?";
// What libjack writes on the error stream each time a client of the program finds no server.
const char kNoServer[] = "jack server is not running or cannot be started";

TEST(MIDIListingProgram, WithoutJackEachWarningIsSaidOnceAndJacksPortIsListedWhenItComes) {
  KeptDisplay keptDisplay;
  testenv::XvfbDisplay display;
  if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
  const std::string program = programBesideTests();
  if (program.empty()) FAIL() << "program not built";
  for (const char* tool : {"jackd", "jack_midi_dump"}) {
    if (!korvane::testing::programOnPath(tool)) SKIP_OR_FAIL_WITHOUT_PEER(tool);
  }

  ScenarioHome home;
  quietLibraryLeaks(home);
  // The server name the test's server takes later; nothing answers under it yet.
  home.setEnv("JACK_DEFAULT_SERVER", "zimble-test-" + std::to_string(::getpid()));
  home.setEnv("JACK_NO_AUDIO_RESERVATION", "1");
  const std::string logPath = home.logFolder() + "/zimble.log";
  const std::string outPath = home.path() + "/zimble.out";
  const std::string board =
      std::filesystem::path(program).parent_path().string() + "/layouts/example.zimble";
  Process zimble({program, board}, outPath);
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 90000)) << readFile(logPath);
  // Both listing clients have asked for a server at least five times over.
  ASSERT_TRUE(waitForCount(outPath, kNoServer, 12, 60000)) << readFile(outPath);
  std::string log = readFile(logPath);
  EXPECT_EQ(occurrences(log, kInWarning), 1u) << log;
  EXPECT_EQ(occurrences(log, kOutWarning), 1u);

  korvane::testing::JackServer jack;
  if (!jack.start()) SKIP_OR_FAIL_WITHOUT_PEER("jackd") << "it did not start";
  pid_t dump = korvane::testing::spawnProgram({"jack_midi_dump"});
  ASSERT_GT(dump, 0);
  EXPECT_TRUE(waitForText(logPath, "Added MIDI Output(s)", 30000))
      << "the listing never found jack_midi_dump's port";
  log = readFile(logPath);
  EXPECT_EQ(occurrences(log, kInWarning), 1u);
  EXPECT_EQ(occurrences(log, kOutWarning), 1u);
  korvane::testing::stopJackProgram(dump);
  EXPECT_EQ(zimble.terminate(30000), 0);
  EXPECT_TRUE(endsWithSuccessfulExit(readFile(logPath)));
}

}  // namespace
