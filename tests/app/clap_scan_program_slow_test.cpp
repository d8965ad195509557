// The real program finding the CLAP test plug-ins in ~/.clap at its first start, each file
// probed in the probe program, listing them in their menus, and trusting its caches at the
// second start.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/app/startup_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/xvfb_display.h"

using namespace startup_test;

namespace {

// Starts the program twice on one home and compares what the log and the cache file hold after
// each run. The first run must write a cache entry for each of the three copied plug-ins; the
// second must list the same three and leave the cache as it was. The program is found relative to
// the test binary: two levels up, then app/zimble, so build/tests/t gives build/app/zimble.
std::string clapProgramPath() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() +
         "/app/zimble";
}

TEST(CLAPScanProgram, PluginsInTheUsersFolderAreListedAndTheSecondStartProbesNone) {
  KeptDisplay keptDisplay;
  testenv::XvfbDisplay display;
  if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
  const std::string program = clapProgramPath();
  ASSERT_TRUE(std::filesystem::exists(program)) << program;
  ::unsetenv("CLAP_PATH");

  ScenarioHome home;
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(home.path()) / ".clap";
  // Two of the plug-ins go in a subfolder, so a search that stayed at the top level would find one
  // instead of 3.
  fs::create_directories(folder / "more");
  fs::copy_file(std::string(ZIMBLE_CLAP_FIXTURE_DIR) + "/Gain.clap", folder / "Gain.clap");
  fs::copy_file(std::string(ZIMBLE_CLAP_FIXTURE_DIR) + "/more/Synth.clap", folder / "more/Synth.clap");
  fs::copy_file(std::string(ZIMBLE_CLAP_FIXTURE_DIR) + "/more/Arp.clap", folder / "more/Arp.clap");
  const std::string logPath = home.logFolder() + "/zimble.log";
  const std::string cachePath = home.logFolder() + "/clap_x64.cache";

  {
    // The boxes telling what the scans found wait for the user, who answers them.
    startup_test::MessageBoxAnswerer answerer;
    Process zimble({program}, home.path() + "/zimble1.out");
    ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 600000)) << readFile(logPath);
    EXPECT_EQ(zimble.terminate(60000), 0);
  }
  const std::string first = readFile(logPath);
  EXPECT_TRUE(inOrder(first, {"CLAPFactory init",
                              "Updating CLAP cache .. in " + cachePath + " with 3 new entries.",
                              "CLAPFactory size: 3"}))
      << first;
  const std::string cache = readFile(cachePath);
  // Each expected line is searched for on its own, so the order of entries is free, but the line
  // end is part of the search and a further field would fail it.
  for (const std::string& line :
       {(folder / "Gain.clap").string() + ";Gain;Zimble Tests;com.zimble.tests.gain;0;0;1;-1;-1;",
        (folder / "more/Synth.clap").string() + ";Synth;Zimble Tests;com.zimble.tests.synth;1;0;0;0;0;",
        (folder / "more/Arp.clap").string() + ";Arp;Zimble Tests;com.zimble.tests.arp;2;0;0;0;0;"}) {
    EXPECT_NE(cache.find(line + "\r\n"), std::string::npos) << line << "\n" << cache;
  }

  // Without this, the wait below would match the first run's "OnInit end: " at once, and the first
  // run's cache update would be taken for the second's.
  fs::remove(logPath);
  {
    Process zimble({program}, home.path() + "/zimble2.out");
    ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 120000)) << readFile(logPath);
    EXPECT_EQ(zimble.terminate(60000), 0);
  }
  const std::string second = readFile(logPath);
  EXPECT_EQ(second.find("Updating CLAP cache"), std::string::npos) << "a probe ran";
  // Shows the plug-ins were still listed, so the missing update message above can't come from a
  // start that found nothing.
  EXPECT_NE(second.find("CLAPFactory size: 3"), std::string::npos) << second;
  EXPECT_EQ(readFile(cachePath), cache);
}

}  // namespace
