// The changed mark in the real program, driven like a user: after each edit, save, undo and redo
// the title marks the board changed, and Ctrl+Q asks, exactly when the board differs from its
// file. Edits through the undo history count while it stands away from the last save; an edit
// outside it (a module's processing mode) counts until the next save, whatever Undo does.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/save_point_roads.h"

namespace realprogram::save_point_program_test {

constexpr Spot kClip{-200, 100};
constexpr Spot kCounter{200, 100};

size_t clips(const std::string& text) { return count(text, "type=\"com.korvane.Clip\""); }

using SavePointProgram = SavePointRoads;

TEST_F(SavePointProgram, TheBoardReadsChangedExactlyWhenItDiffersFromItsFile) {
  const std::vector<Road> roads = {
      {"a delete saved, undone, redone and undone again",
       {{&kClip, "Delete", true},
        {nullptr, "ctrl+s", false},
        {nullptr, "ctrl+z", true},
        {nullptr, "ctrl+y", false},
        {nullptr, "ctrl+z", true}},
       {"GoneOrKept Counter"},
       {"GoneOrKept Clip"}},
      {"an added copy saved, undone, redone and undone again",
       {{&kClip, "ctrl+d", true},
        {nullptr, "ctrl+s", false},
        {nullptr, "ctrl+z", true},
        {nullptr, "ctrl+y", false},
        {nullptr, "ctrl+z", true}},
       {},
       {}},
      {"a delete undone back to the opened board",
       {{&kClip, "Delete", true},
        {nullptr, "ctrl+z", false},
        {nullptr, "ctrl+y", true},
        {nullptr, "ctrl+z", false}},
       {"GoneOrKept Clip", "GoneOrKept Counter", "processingMode=\"process\""},
       {"mute"}},
      {"an edit outside the history stays until the save",
       {{&kClip, "Delete", true},
        {&kCounter, "ctrl+2", true},
        {nullptr, "ctrl+z", true},
        {nullptr, "ctrl+s", false},
        {nullptr, "ctrl+y", true},
        {nullptr, "ctrl+z", false}},
       {"GoneOrKept Clip", "GoneOrKept Counter", "mute"},
       {}},
      {"a save point that a new edit dropped",
       {{&kClip, "Delete", true},
        {nullptr, "ctrl+s", false},
        {nullptr, "ctrl+z", true},
        {&kCounter, "Delete", true},
        {nullptr, "ctrl+z", true}},
       {"GoneOrKept Counter"},
       {"GoneOrKept Clip"}},
  };
  const std::string board = boards + "/song.zimble";
  const std::string text = boardFileText(
      "Song", {{"com.korvane.Clip", "GoneOrKept Clip", kClip.x, kClip.y, ""},
               {"com.korvane.Counter", "GoneOrKept Counter", kCounter.x, kCounter.y, ""}});
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    const std::string file = drive(road, board, text);
    ASSERT_FALSE(HasFatalFailure());
    if (std::string(road.what).rfind("an added copy", 0) == 0) { EXPECT_EQ(clips(file), 2u) << file; }
  }
}

}  // namespace realprogram::save_point_program_test
