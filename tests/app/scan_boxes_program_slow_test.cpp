// The real program's first start finding plug-ins of two formats (the VST3 and CLAP test
// plug-ins in ~/.vst3 and ~/.clap): what the scans found is told in one box once the start is
// over, not in a box per format that each waits for an answer before the board can be used.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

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

}  // namespace realprogram::scan_boxes_test
