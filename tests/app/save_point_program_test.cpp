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

#include "tests/app/real_program.h"

namespace realprogram::save_point_program_test {

using startup_test::Process;
using startup_test::readFile;

// The two modules of the board, by their places on it.
struct Spot {
  int x, y;
};
constexpr Spot kClip{-200, 100};
constexpr Spot kCounter{200, 100};

struct Step {
  const Spot* click;  // the module selected first, or none
  const char* keys;
  bool marked;  // the board differs from its file after the step
};

struct Road {
  const char* what;
  std::vector<Step> steps;
  // What the file holds at the end (the board it was opened from when nothing was saved).
  std::vector<std::string> fileHas, fileLacks;
};

size_t clips(const std::string& text) { return count(text, "type=\"com.korvane.Clip\""); }

class SavePointProgram : public BoardProgram {
 protected:
  bool marked() { return boardMarked(mainId); }
  // Ctrl+Q asks (the question is cancelled and the program goes on).
  ::testing::AssertionResult quitAsks() {
    keysTo(mainId, "ctrl+q");
    const std::string box = messageBox(30000);
    if (box.empty())
      return ::testing::AssertionFailure() << "Ctrl+Q did not ask; windows: " << visibleWindows();
    keysTo(box, "Escape");
    if (!waitFor([] { return messageBox(0).empty(); }, 15000))
      return ::testing::AssertionFailure() << "the question stayed";
    return ::testing::AssertionSuccess();
  }
};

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
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    std::ofstream(board, std::ios::trunc) << boardFileText(
        "Song", {{"com.korvane.Clip", "GoneOrKept Clip", kClip.x, kClip.y, ""},
                 {"com.korvane.Counter", "GoneOrKept Counter", kCounter.x, kCounter.y, ""}});
    const std::string opened = readFile(board);
    std::filesystem::remove(logPath());
    std::unique_ptr<Process> zimble;
    ASSERT_NO_FATAL_FAILURE(startOn(board, "song.zimble", zimble));
    ASSERT_FALSE(marked());
    bool saved = false;
    for (size_t i = 0; i < road.steps.size(); ++i) {
      const Step& step = road.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + step.keys);
      if (step.click != nullptr) {
        const auto [x, y] = moduleBodyPoint(main, rows, step.click->x, step.click->y);
        shellRun("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
      }
      keysTo(mainId, step.keys);
      saved = saved || std::string(step.keys) == "ctrl+s";
      if (step.marked) {
        // The question comes after the keys before it: it tells the state they left.
        ASSERT_TRUE(quitAsks());
        EXPECT_TRUE(waitFor([&] { return marked(); }, 30000))
            << "the title shows no mark: " << output("xdotool getwindowname " + mainId);
      } else {
        // Each unmarked step follows a marked one: the mark going shows the step was taken.
        EXPECT_TRUE(waitFor([&] { return !marked(); }, 30000)) << "the board is marked";
      }
    }
    keysTo(mainId, "ctrl+q");
    if (road.steps.back().marked) {
      const std::string box = messageBox(30000);
      ASSERT_FALSE(box.empty()) << "Ctrl+Q did not ask";
      keysTo(box, "alt+n");
    }
    EXPECT_EQ(zimble->wait(60000), 0) << visibleWindows();
    const std::string file = readFile(board);
    if (!saved) EXPECT_EQ(file, opened);
    for (const std::string& text : road.fileHas)
      EXPECT_NE(file.find(text), std::string::npos) << text;
    for (const std::string& text : road.fileLacks)
      EXPECT_EQ(file.find(text), std::string::npos) << text;
    if (std::string(road.what).rfind("an added copy", 0) == 0) EXPECT_EQ(clips(file), 2u) << file;
  }
}

}  // namespace realprogram::save_point_program_test
