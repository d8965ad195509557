// Keys reach the step editor of a panel in the real program as a user gives them: after a click
// on the CC value remapper's graph, with the pointer resting on it, the right arrow puts the
// cursor on the first step and the up arrow raises that step by one; Ctrl+C then puts the steps
// on the clipboard as text (read with xclip), and Ctrl+V sets a text another program put there,
// which File > Save writes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/midi_panels_program.h"

namespace realprogram::module_panels_midi_keys_test {

using namespace realprogram::midi_panels;

// The steps' text of a curve.
std::string stepsText(const std::vector<int>& steps) {
  std::string text = "CZ01StepEditor;";
  for (int v : steps) text += std::to_string(v) + ";";
  return text;
}

TEST_F(MIDIPanelsProgram, ArrowKeysAndCtrlCAndCtrlVReachTheStepEditorAfterAClickOnIt) {
  const PanelModule cc{"ccv", "com.korvane.MIDICCValueRemapper", "CCRemap", -300, 150};
  std::ofstream(boards + "/keys.zimble", std::ios::binary) << boardText({cc}, 1, 1);
  ASSERT_TRUE(startOn("keys.zimble"));
  const std::string id = openPanel(*onScreen, cc, shot);
  ASSERT_FALSE(id.empty()) << "no graph panel; windows: " << visibleWindows() << "\n" << log();
  const Geometry g = geometryOf(id);
  const Graph graph = graphIn(shot, g, home.path());

  // A click on the last step at the top of the graph sets it to 127, which it already is: the
  // curve stays the identity.
  const int x = g.x + graph.right - 2, y = g.y + graph.top;
  shellRun("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  ASSERT_TRUE(settledScreenshot(shot));

  std::vector<int> steps(128);
  for (int i = 0; i < 128; ++i) steps[size_t(i)] = i;
  steps[0] = 1;
  const std::string raised = stepsText(steps);
  auto clipboard = [] { return output("xclip -selection clipboard -o 2>/dev/null"); };
  // Right: the cursor on step 0; Up: step 0 from 0 to 1; Ctrl+C copies the steps.
  shellRun("xdotool key --clearmodifiers Right Up ctrl+c");
  std::string copied;
  EXPECT_TRUE(waitFor(
      [&] {
        copied = clipboard();
        return copied == raised;
      },
      30000))
      << "copied: " << copied;

  // A falling curve put on the clipboard by another program, pasted with Ctrl+V.
  for (int i = 0; i < 128; ++i) steps[size_t(i)] = 127 - i;
  const std::string falling = stepsText(steps);
  shellRun("printf '%s' '" + falling + "' | xclip -selection clipboard -i");
  ASSERT_TRUE(waitFor([&] { return clipboard() == falling; }, 30000));
  shellRun("xdotool key --clearmodifiers ctrl+v");
  EXPECT_TRUE(waitFor([&] { return fallingGraphShown(shot, g, home.path()); }, 60000))
      << "the pasted falling curve is not shown";
  keysTo(mainId, "ctrl+s");
  EXPECT_TRUE(waitFor([&] { return savedCurveFalls(boards + "/keys.zimble", cc.id); }, 30000))
      << "the pasted curve was not saved";
  EXPECT_EQ(zimble->terminate(30000), 0);
}

}  // namespace realprogram::module_panels_midi_keys_test
