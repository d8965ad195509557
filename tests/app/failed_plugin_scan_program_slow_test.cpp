// The real program's Edit > Update plugins and groups and Edit > Scan plugins while a CLAP
// plug-in that loaded has its file damaged: the summary names the plug-in as failed, with its
// file and why, at every update (the one that probes the changed file and the next, which finds
// no file changed) and every scan until the file loads again; then it is no longer named. A
// plug-in that failed in a folder the setting no longer names is not named by the scans of the
// folder it names now.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "runtime/config_keys.h"
#include "tests/app/real_program.h"
#include "tests/app/startup_support.h"

namespace {

namespace fs = std::filesystem;

class FailedPluginScan : public realprogram::RealProgram {
 protected:
  // The log from offset on.
  std::string logFrom(size_t offset) const {
    const std::string all = log();
    return offset < all.size() ? all.substr(offset) : "";
  }
  // The Edit menu's item of that mnemonic ("s": Scan plugins, "u": Update plugins and groups)
  // from the keyboard; gives the log the scan wrote, once the catalogue took what the CLAP
  // factory found (it lists the factory's kinds before and after the factory's scan).
  ::testing::AssertionResult scanned(const std::string& mainId, const std::string& item,
                                     std::string& written) {
    const size_t offset = log().size();
    keysTo(mainId, "alt+e");
    if (!realprogram::waitFor(realprogram::menuShown, 10000))
      return ::testing::AssertionFailure() << "no Edit menu";
    realprogram::shellRun("xdotool key --clearmodifiers " + item + " >/dev/null 2>&1");
    const bool done = realprogram::waitFor(
        [&] {
          written = logFrom(offset);
          return static_cast<bool>(
              startup_test::inOrder(written, {"CLAPFactory size: ", "CLAPFactory size: "}));
        },
        120000);
    if (!done) return ::testing::AssertionFailure() << "the scan did not end:\n" << written;
    return ::testing::AssertionSuccess();
  }
  // Edit > Scan plugins probes that many CLAP files, names no plug-in as failed and tells what
  // it found in a box.
  void scanNamesNoFailedPlugin(const std::string& mainId,
                               const startup_test::MessageBoxAnswerer& answerer, int probed) {
    const int boxes = answerer.answered();
    std::string written;
    ASSERT_TRUE(scanned(mainId, "s", written));
    EXPECT_NE(written.find(" with " + std::to_string(probed) + " new entries."), std::string::npos)
        << written;
    EXPECT_EQ(written.find("cannot be loaded"), std::string::npos) << written;
    EXPECT_TRUE(realprogram::waitFor([&] { return answerer.answered() > boxes; }, 30000))
        << "no box";
  }
};

TEST_F(FailedPluginScan, AFailedPluginIsNamedWithItsReasonAtEveryScanUntilItLoadsAgain) {
  ::unsetenv("CLAP_PATH");
  const std::string folder = home.path() + "/.clap";
  const std::string gain = folder + "/Gain.clap";
  fs::copy_file(std::string(ZIMBLE_CLAP_FIXTURE_DIR) + "/Gain.clap", gain);
  // A plug-in that loads throughout: the summary box is shown when a probe found something.
  fs::copy_file(std::string(ZIMBLE_CLAP_FIXTURE_DIR) + "/stateless/Stateless.clap",
                folder + "/Stateless.clap");
  const std::string named = "\"Gain\" (" + gain + ") cannot be loaded: LoadLibrary failed for ";

  // The boxes that tell what the scans found wait for the user, who answers them.
  startup_test::MessageBoxAnswerer answerer;
  startup_test::Process zimble({program, realprogram::exampleBoard()}, home.path() + "/zimble.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("example.zimble", mainId));
  ASSERT_EQ(log().find("cannot be loaded"), std::string::npos) << log();
  // The first start's scan tells what it found once the start is over; the user answers that
  // box before going to the menu.
  ASSERT_TRUE(realprogram::waitFor([&] { return answerer.answered() > 0; }, 30000))
      << "no box of the first start's scan";
  ASSERT_TRUE(realprogram::waitFor([] { return realprogram::messageBox(0).empty(); }, 10000));

  // The summary is logged as its box shows it.
  struct Scan {
    const char* what;
    const char* item;    // the Edit menu item's mnemonic
    const char* probed;  // the CLAP files the scan probed
    const char* found;   // the summary's count of the plug-ins there (Stateless, found before)
  };
  const Scan scans[] = {
      {"update, the file changed", "u", "1", "1"},
      {"update, no file changed", "u", "0", "1"},
      {"scan", "s", "2", "1"},
      {"scan again", "s", "2", "1"},
  };
  std::ofstream(gain, std::ios::trunc | std::ios::binary) << "damaged, not a library";
  for (const Scan& scan : scans) {
    SCOPED_TRACE(scan.what);
    const int boxes = answerer.answered();
    std::string written;
    ASSERT_TRUE(scanned(mainId, scan.item, written));
    EXPECT_TRUE(startup_test::inOrder(
        written,
        {"Updating CLAP cache .. in ", std::string(" with ") + scan.probed + " new entries.",
         std::string(scan.found) +
             " CLAP plugin(s) found\n\nThese CLAP problems were encountered: \n\n" + named,
         "CLAPFactory size: "}))
        << written;
    EXPECT_TRUE(realprogram::waitFor([&] { return answerer.answered() > boxes; }, 30000))
        << "no box";
  }

  // The file loads again: the scan names no failed plug-in.
  fs::remove(gain);
  fs::copy_file(std::string(ZIMBLE_CLAP_FIXTURE_DIR) + "/Gain.clap", gain);
  scanNamesNoFailedPlugin(mainId, answerer, 2);
  EXPECT_EQ(zimble.terminate(60000), 0);
}

// CLAP.path moved from a folder holding a plug-in kept as failed to another: that plug-in's file
// is on the disk but is none of the scanned folder's, so neither the start's scan nor a later scan
// names it; the other folder's plug-in is found.
TEST_F(FailedPluginScan, APluginThatFailedInTheFolderLeftIsNotNamedByTheScansOfTheNewFolder) {
  ::unsetenv("CLAP_PATH");
  const fs::path first = fs::path(home.path()) / "first", second = fs::path(home.path()) / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  const std::string gain = (first / "Gain.clap").string();
  fs::copy_file(std::string(ZIMBLE_CLAP_FIXTURE_DIR) + "/Gain.clap", gain);
  fs::copy_file(std::string(ZIMBLE_CLAP_FIXTURE_DIR) + "/more/Synth.clap", second / "Synth.clap");
  writeProgramSetting(home, korvane::CLAP_path, first.string());
  // The first start finds Gain; the second finds it damaged and keeps it as failed.
  for (const char* start : {"finds Gain", "finds it damaged"}) {
    SCOPED_TRACE(start);
    fs::remove(logPath());
    startup_test::MessageBoxAnswerer answerer;
    startup_test::Process zimble({program}, home.path() + "/zimble.out");
    ASSERT_TRUE(startup_test::waitForText(logPath(), "OnInit end: ", 600000)) << log();
    EXPECT_EQ(zimble.terminate(60000), 0);
    std::ofstream(gain, std::ios::trunc | std::ios::binary) << "damaged, not a library";
  }
  ASSERT_NE(log().find("\"Gain\" (" + gain + ") cannot be loaded: "), std::string::npos) << log();

  writeProgramSetting(home, korvane::CLAP_path, second.string());
  fs::remove(logPath());
  startup_test::MessageBoxAnswerer answerer;
  startup_test::Process zimble({program, realprogram::exampleBoard()}, home.path() + "/zimble.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("example.zimble", mainId));
  EXPECT_NE(log().find("Updating CLAP cache .. in "), std::string::npos) << log();
  EXPECT_EQ(log().find("cannot be loaded"), std::string::npos) << log();
  // What the start's scan found is told in its box (Synth found), which the user answers.
  ASSERT_TRUE(realprogram::waitFor([&] { return answerer.answered() > 0; }, 30000)) << "no box";
  ASSERT_TRUE(realprogram::waitFor([] { return realprogram::messageBox(0).empty(); }, 10000));
  scanNamesNoFailedPlugin(mainId, answerer, 1);
  EXPECT_EQ(zimble.terminate(60000), 0);
}

}  // namespace
