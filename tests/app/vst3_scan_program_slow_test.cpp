// The real program finding the VST3 test bundles in ~/.vst3 at its first start, each probed in
// the probe program, listing their classes and bus configurations, and trusting its caches at
// the second start.

#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/config_keys.h"
#include "tests/app/startup_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/xvfb_display.h"

using namespace startup_test;

namespace {

std::string vst3ProgramPath() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() +
         "/app/zimble";
}

// The program beside the tests, on an X server of its own, in a fresh scenario home.
class VST3ScanProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
  }
  KeptDisplay keptDisplay;
  testenv::XvfbDisplay display;
  const std::string program = vst3ProgramPath();
  ScenarioHome home;
};

TEST_F(VST3ScanProgram, BundlesInTheUsersFolderAreListedAndTheSecondStartProbesNone) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(home.path()) / ".vst3";
  fs::create_directories(folder / "Instruments");
  fs::copy(std::string(ZIMBLE_VST3_FIXTURE_DIR) + "/Gain.vst3", folder / "Gain.vst3",
           fs::copy_options::recursive);
  fs::copy(std::string(ZIMBLE_VST3_FIXTURE_DIR) + "/Instruments/Synth.vst3",
           folder / "Instruments/Synth.vst3", fs::copy_options::recursive);
  const std::string logPath = home.logFolder() + "/zimble.log";
  const std::string cachePath = home.logFolder() + "/vst3_x64.cache";

  {
    // The boxes telling what the scans found wait for the user, who answers them.
    startup_test::MessageBoxAnswerer answerer;
    Process zimble({program}, home.path() + "/zimble1.out");
    ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 600000)) << readFile(logPath);
    EXPECT_EQ(zimble.terminate(60000), 0);
  }
  const std::string first = readFile(logPath);
  EXPECT_TRUE(inOrder(
      first, {"VST3Factory init", "Updating VST3 cache .. in " + cachePath + " with 2 new entries.",
              "VST3Factory size: 6"}))
      << first;
  const std::string cache = readFile(cachePath);
  EXPECT_NE(cache.find(
                (folder / "Gain.vst3").string() +
                ";Fixture Gain;Zimble Tests;{5A474E31-0000-0000-5A69-6D626C654731}_2_2;0;0;1;2;2;"),
            std::string::npos)
      << cache;
  EXPECT_NE(
      cache.find(";Fixture Synth;Zimble Tests;{5A53594E-0000-0000-5A69-6D626C655331};1;0;0;0;0;"),
      std::string::npos)
      << cache;
  EXPECT_EQ(readFile(home.logFolder() + "/vst2_to_vst3_x64.cache"),
            "1516724590;Zgan;{5A474E31-0000-0000-5A69-6D626C654731}\r\n");

  fs::remove(logPath);
  {
    Process zimble({program}, home.path() + "/zimble2.out");
    ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 120000)) << readFile(logPath);
    EXPECT_EQ(zimble.terminate(60000), 0);
  }
  const std::string second = readFile(logPath);
  EXPECT_EQ(second.find("Updating VST3 cache"), std::string::npos) << "a probe ran";
  EXPECT_NE(second.find("VST3Factory size: 6"), std::string::npos) << second;
  EXPECT_EQ(readFile(cachePath), cache);
}

// VST3.path moved from one folder to another: the bundle of the first folder, still on the disk,
// leaves the list without being named as a file that is gone.
TEST_F(VST3ScanProgram, APathMovedToAnotherFolderNamesNoFileThereAsGone) {
  namespace fs = std::filesystem;
  const fs::path first = fs::path(home.path()) / "first", second = fs::path(home.path()) / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  fs::copy(std::string(ZIMBLE_VST3_FIXTURE_DIR) + "/Gain.vst3", first / "Gain.vst3",
           fs::copy_options::recursive);
  fs::copy(std::string(ZIMBLE_VST3_FIXTURE_DIR) + "/Instruments/Synth.vst3", second / "Synth.vst3",
           fs::copy_options::recursive);
  const std::string logPath = home.logFolder() + "/zimble.log";
  for (const fs::path& folder : {first, second}) {
    writeProgramSetting(home, korvane::VST3_path, folder.string());
    fs::remove(logPath);
    startup_test::MessageBoxAnswerer answerer;
    Process zimble({program}, home.path() + "/zimble.out");
    ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 600000)) << readFile(logPath);
    EXPECT_EQ(zimble.terminate(60000), 0);
  }
  const std::string log = readFile(logPath);
  EXPECT_NE(log.find("with 1 new entries."), std::string::npos) << log;
  EXPECT_EQ(log.find("the file is gone"), std::string::npos) << log;
}

}  // namespace
