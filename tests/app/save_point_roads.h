#pragma once
// Roads of edits, saves, undos and redos in the real program, each step with whether the board
// then differs from its file: the title marks it changed and Ctrl+Q asks exactly then.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/real_program.h"

namespace realprogram {

// A module's place on the board.
struct Spot {
  int x, y;
};

struct RoadStep {
  const Spot* click;  // the module selected first, or none
  const char* keys;
  bool marked;  // the board differs from its file after the step
};

struct Road {
  const char* what;
  std::vector<RoadStep> steps;
  // What the file holds at the end (the board it was opened from when nothing was saved).
  std::vector<std::string> fileHas, fileLacks;
};

class SavePointRoads : public BoardProgram {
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
  // The program started on the board text written to board, the road driven, Ctrl+Q answered
  // No when it asks; the file at the end. Each unmarked step of a road follows a marked one.
  std::string drive(const Road& road, const std::string& board, const std::string& text) {
    std::ofstream(board, std::ios::trunc) << text;
    std::filesystem::remove(logPath());
    std::unique_ptr<startup_test::Process> zimble;
    startOn(board, std::filesystem::path(board).filename().string(), zimble);
    if (::testing::Test::HasFatalFailure()) return {};
    EXPECT_FALSE(marked()) << "marked once opened";
    bool saved = false;
    for (size_t i = 0; i < road.steps.size(); ++i) {
      const RoadStep& step = road.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + step.keys);
      if (step.click != nullptr) {
        const auto [x, y] = moduleBodyPoint(main, rows, step.click->x, step.click->y);
        shellRun("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
      }
      keysTo(mainId, step.keys);
      saved = saved || std::string(step.keys) == "ctrl+s";
      if (step.marked) {
        // The question comes after the keys before it: it tells the state they left.
        if (::testing::AssertionResult asked = quitAsks(); !asked) {
          ADD_FAILURE() << asked.message();
          return {};
        }
        EXPECT_TRUE(waitFor([&] { return marked(); }, 30000))
            << "the title shows no mark: " << output("xdotool getwindowname " + mainId);
      } else {
        // The mark going shows the step was taken.
        EXPECT_TRUE(waitFor([&] { return !marked(); }, 30000)) << "the board is marked";
      }
    }
    keysTo(mainId, "ctrl+q");
    if (road.steps.back().marked) {
      const std::string box = messageBox(30000);
      EXPECT_FALSE(box.empty()) << "Ctrl+Q did not ask";
      keysTo(box, "alt+n");
    }
    EXPECT_EQ(zimble->wait(60000), 0) << visibleWindows();
    const std::string file = startup_test::readFile(board);
    if (!saved) { EXPECT_EQ(file, text) << "the file changed without a save"; }
    for (const std::string& part : road.fileHas)
      EXPECT_NE(file.find(part), std::string::npos) << part;
    for (const std::string& part : road.fileLacks)
      EXPECT_EQ(file.find(part), std::string::npos) << part;
    return file;
  }
};

}  // namespace realprogram
