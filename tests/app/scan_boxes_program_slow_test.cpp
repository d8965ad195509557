// The real program's first start finding plug-ins of two formats (the VST3 and CLAP test
// plug-ins in ~/.vst3 and ~/.clap): what the scans found is told in one box once the start is
// over, not in a box per format that each waits for an answer before the board can be used. A
// start that finds a plug-in beside one found at an earlier start counts both in its box (read
// back from the box's pixels).

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/app/drawn_words.h"
#include "tests/app/real_program.h"
#include "tests/app/road_support.h"

namespace realprogram::scan_boxes_test {

using startup_test::Process;

class ScanBoxesProgram : public RealProgram {};

TEST_F(ScanBoxesProgram, TheFirstStartTellsWhatItsScansFoundInOneBox) {
  namespace fs = std::filesystem;
  ::unsetenv("CLAP_PATH");
  const fs::path vst3 = fs::path(home.path()) / ".vst3", clap = fs::path(home.path()) / ".clap";
  fs::create_directories(vst3);
  fs::create_directories(clap);
  fs::copy(std::string(ZIMBLE_VST3_FIXTURE_DIR) + "/Gain.vst3", vst3 / "Gain.vst3",
           fs::copy_options::recursive);
  fs::copy_file(std::string(ZIMBLE_CLAP_FIXTURE_DIR) + "/Gain.clap", clap / "Gain.clap");
  startup_test::MessageBoxAnswerer answerer;
  Process zimble({program}, home.path() + "/zimble.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("\\[ Untitled \\]$", mainId));
  ASSERT_TRUE(startup_test::inOrder(log(), {"Updating VST3 cache", "Updating CLAP cache"})) << log();
  ASSERT_TRUE(waitFor([&] { return answerer.answered() >= 1; }, 60000)) << "no box told it";
  // The board takes the keyboard again (no box holds it): its File menu opens (a menu's popup,
  // named "zimble", not a box named "Zimble").
  ASSERT_TRUE(waitFor(
      [&] {
        keysTo(mainId, "alt+f");
        return waitFor([] { return !roadtest::popupMenus().empty(); }, 1000);
      },
      60000))
      << visibleWindows();
  shellRun("xdotool key --clearmodifiers Escape");
  EXPECT_EQ(answerer.answered(), 1) << "a box per format";
  ::kill(zimble.pid(), SIGTERM);
  EXPECT_EQ(zimble.wait(60000), 0) << outputEnd();
}

TEST_F(ScanBoxesProgram, TheBoxCountsThePluginsFoundAtAnEarlierStartToo) {
  namespace fs = std::filesystem;
  ::unsetenv("CLAP_PATH");
  const fs::path vst3 = fs::path(home.path()) / ".vst3";
  const fs::path fixtures = ZIMBLE_VST3_FIXTURE_DIR;
  struct Start {
    const char* what;
    fs::path added;       // the bundle put into the folder before the start
    const char* probed;   // how many files the start's scan probes
    const char* counted;  // the box's count: every kind, each bus configuration one
  };
  // The gain plug-in offers five bus configurations, the synth one.
  const Start starts[] = {
      {"the first start, one plug-in", fixtures / "Gain.vst3", "1", "5"},
      {"a start that finds a second plug-in beside the cached one",
       fixtures / "Instruments" / "Synth.vst3", "1", "6"},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(start.what);
    fs::copy(start.added, vst3 / start.added.filename(), fs::copy_options::recursive);
    fs::remove(logPath());
    Process zimble({program}, home.path() + "/zimble.out");
    std::string mainId;
    ASSERT_TRUE(startedWith("\\[ Untitled \\]$", mainId));
    EXPECT_NE(log().find(std::string(" with ") + start.probed + " new entries."),
              std::string::npos)
        << log();
    const std::string box = messageBox(60000);
    ASSERT_FALSE(box.empty()) << "no box told what the scan found: " << visibleWindows();
    const std::string shot = home.path() + "/box.png";
    ASSERT_TRUE(waitFor([&] { return testenv::xWindowDrawn(box, shot); }, 20000));
    ASSERT_TRUE(testenv::xSettledScreenshot(shot, 20000));
    const std::string read = textRead(shot, cropOf(geometryOf(box)), home.path() + "/box");
    std::smatch count;
    EXPECT_TRUE(std::regex_search(read, count, std::regex("([0-9]+) VST3 plugin")) &&
                count[1] == start.counted)
        << "the box reads: " << read;
    ASSERT_TRUE(dismissMessageBox(box));
    ::kill(zimble.pid(), SIGTERM);
    EXPECT_EQ(zimble.wait(60000), 0) << outputEnd();
  }
}

}  // namespace realprogram::scan_boxes_test
