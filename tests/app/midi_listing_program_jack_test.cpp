// The real program started without a JACK server: it asks for one at the start and then every
// few seconds, libjack's reports of each failed connection go to the log once and its standard
// error stays quiet. When a JACK server comes with a MIDI port, the listing finds the port.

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

// What libjack says each time a client of the program finds no server.
const char kNoServer[] = "jack server is not running or cannot be started";
const char kAskedAgain[] = "MIDI port listing: no JACK server, asked again every 5 s";

TEST(MIDIListingProgram, WithoutJackStandardErrorStaysQuietAndJacksPortIsListedWhenItComes) {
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
  // The first question found no server: the log says so once, standard error nothing.
  ASSERT_TRUE(waitForText(logPath, kAskedAgain, 60000)) << readFile(logPath);
  EXPECT_EQ(occurrences(readFile(logPath), std::string("JACK: ") + kNoServer), 1u)
      << readFile(logPath);

  korvane::testing::JackServer jack;
  if (!jack.start()) SKIP_OR_FAIL_WITHOUT_PEER("jackd") << "it did not start";
  pid_t dump = korvane::testing::spawnProgram({"jack_midi_dump"});
  ASSERT_GT(dump, 0);
  EXPECT_TRUE(waitForText(logPath, "Added MIDI Output(s)", 30000))
      << "the listing never found jack_midi_dump's port";
  korvane::testing::stopJackProgram(dump);
  EXPECT_EQ(zimble.terminate(30000), 0);
  const std::string log = readFile(logPath);
  EXPECT_TRUE(endsWithSuccessfulExit(log));
  // Every question without a server (at the start, then on the slower clock until the server
  // came) was said once in the log; the program's standard output and error hold nothing but
  // the exit line.
  EXPECT_EQ(occurrences(log, std::string("JACK: ") + kNoServer), 1u) << log;
  EXPECT_EQ(occurrences(log, kAskedAgain), 1u);
  const std::string out = readFile(outPath);
  EXPECT_EQ(occurrences(out, "\n"), 1u) << out;
  EXPECT_NE(out.find("I:0x"), std::string::npos) << out;
  EXPECT_NE(out.find(":atexit() called. Bye Bye\n"), std::string::npos) << out;
}

}  // namespace
