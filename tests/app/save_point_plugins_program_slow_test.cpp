// The changed mark in the real program with a plug-in module holding a state of its own (the
// VST3 view fixture, its gain moved from the default): deleted, saved, undone and redone, the
// board reads changed exactly when it differs from its file, as with the built-in modules.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/save_point_roads.h"

namespace realprogram::save_point_plugins_program_test {

constexpr Spot kGain{-100, 100};
constexpr Spot kCounter{200, 100};

using SavePointPluginsProgram = SavePointRoads;

TEST_F(SavePointPluginsProgram, AVST3ModulesEditsReadChangedExactlyWhenTheBoardDiffersFromItsFile) {
  namespace fs = std::filesystem;
  fs::create_directories(fs::path(home.path()) / ".vst3");
  fs::copy(std::string(ZIMBLE_VST3_FIXTURE_DIR) + "/view/GainView.vst3",
           fs::path(home.path()) / ".vst3/GainView.vst3", fs::copy_options::recursive);
  // The first start scans the fixture; the box telling what it found waits for the user, who
  // answers it. The roads' starts find it in the cache.
  {
    startup_test::MessageBoxAnswerer answerer;
    startup_test::Process zimble({program}, home.path() + "/scan.out");
    std::string mainId;
    ASSERT_TRUE(startedWith("Untitled", mainId));
    EXPECT_EQ(zimble.terminate(60000), 0);
  }
  const std::vector<Road> roads = {
      {"the module deleted, saved, undone, redone and undone again",
       {{&kGain, "Delete", true},
        {nullptr, "ctrl+s", false},
        {nullptr, "ctrl+z", true},
        {nullptr, "ctrl+y", false},
        {nullptr, "ctrl+z", true}},
       {"KeptCounter"},
       {"StatefulGain"}},
      {"the module deleted and undone back to the opened board",
       {{&kGain, "Delete", true},
        {nullptr, "ctrl+z", false},
        {nullptr, "ctrl+y", true},
        {nullptr, "ctrl+z", false}},
       {"StatefulGain", "KeptCounter"},
       {}},
  };
  const std::string board = boards + "/gain.zimble";
  const std::string text =
      boardFileText("Gain", {{"{5A474E33-0000-0000-5A69-6D626C654733}_2_2",
                              "StatefulGain",
                              kGain.x,
                              kGain.y,
                              "",
                              {{0, "0.3"}}},
                             {"com.korvane.Counter", "KeptCounter", kCounter.x, kCounter.y, ""}});
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    drive(road, board, text);
    ASSERT_FALSE(HasFatalFailure());
  }
}

}  // namespace realprogram::save_point_plugins_program_test
