// MIDI learn from the edits of a VST3 plug-in's own view under a private X server: xdotool
// presses "MIDI Learn" on the window's bar, then clicks in the view fixture's view, whose click
// is the plug-in's edit of its gain (performEdit); a "CC To Params" module is the MIDI input and
// the next controller moved is linked to that gain. The Sync choice of the same window lists the
// board's transports, attaches the module to the one chosen and follows their removal.
// "Random" and "Mutate", clicked on the bar, move the parameters the plug-in's MIDI mapping
// leaves free and only those; a view narrower than the bars leaves them whole.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/hosts/windows/vst3_window_fixture.h"

namespace korvane::testing {
namespace {

using VST3WindowLearnTest = VST3WindowFixture;

TEST_F(VST3WindowLearnTest, AnEditInTheViewWhileLearningIsLinkedToTheNextControllerMoved) {
  MIDICCToParams& input = member<MIDICCToParams>(*root);
  VST3GUI* window = open();
  ASSERT_NE(window, nullptr);
  click(window, 10003, [&] { return window->isLearning(); });
  ASSERT_TRUE(window->isLearning());
  EXPECT_TRUE(dialogs.learnChoices.empty()) << "one source needs no choice";

  // A left click in the view is the plug-in's edit of its gain.
  const std::string press = "xdotool mousemove --window " +
                            std::to_string(window->viewHostHandle()) + " 100 150 click 1";
  ASSERT_EQ(std::system(press.c_str()), 0);
  ASSERT_TRUE(toolkit_test::XvfbSession::get()->pumpUntil([&] { return gain() == 0.25; }, 10000))
      << gain();
  moveController(input, 7, 100);
  window->onGuiIdle(30.0);
  Parameter* controller = input.getParameter(7);
  ASSERT_NE(controller, nullptr);
  EXPECT_TRUE(linkedInPool(controller, module->getParameter(1)));
  EXPECT_TRUE(window->isLearning()) << "learning goes on until the toggle is released";

  click(window, 10003, [&] { return !window->isLearning(); });
  EXPECT_FALSE(window->isLearning());
}

TEST_F(VST3WindowLearnTest, SyncChoiceAttachesTheModuleAndFollowsTheTransports) {
  place();
  ASSERT_NE(module, nullptr);
  checkSyncChoiceFollowsTransports(*module, [&] { return open(); });
}

// The mapped bundle's MIDI mapping drives "Bend" (4), "Pressure" (5) and "Width" (7, controller
// 1 of channel 0); the gain (1), "Tone" (3) and "Mix" (6) are free.
TEST_F(VST3WindowLearnTest, RandomAndMutateMoveTheUnmappedParametersAndLeaveTheMappedOnes) {
  place(kGainMappedClass, "mapped/GainMapped.vst3");
  VST3GUI* window = open(900);
  ASSERT_NE(window, nullptr);
  const std::vector<int32_t> freeIds{1, 3, 6}, mappedIds{4, 5, 7};
  for (int button : {200, 204}) {
    SCOPED_TRACE(button == 200 ? "Random" : "Mutate");
    std::map<int32_t, double> before;
    for (int32_t id : freeIds) before[id] = value(id);
    click(window, button, [&] {
      for (int32_t id : freeIds)
        if (value(id) == before[id]) return false;
      return true;
    });
    for (int32_t id : freeIds) EXPECT_NE(value(id), before[id]) << id;
    for (int32_t id : mappedIds) EXPECT_EQ(value(id), 0.5) << id;
  }
}

// The view fixture's view (400 wide) is narrower than the bars: the window is as wide as the
// bars, so every control of theirs shows whole, and "Mutate", the last one, works.
TEST_F(VST3WindowLearnTest, AViewNarrowerThanTheBarsLeavesEveryBarControlWholeInTheWindow) {
  VST3GUI* window = open();
  ASSERT_NE(window, nullptr);
  const wxRect client(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
  for (int id : {9999, 201, 10000, 10001, 203, 202, 200, 204, 10002, 10003, 10004, 205}) {
    wxWindow* control = window->FindWindow(id);
    ASSERT_NE(control, nullptr) << id;
    const wxRect r = control->GetScreenRect();
    EXPECT_GT(r.GetWidth(), 0) << id;
    EXPECT_TRUE(client.Contains(r)) << id << " at " << r.x << "+" << r.width << " in "
                                    << client.x << "+" << client.width;
  }
  const double before = gain();
  click(window, 204, [&] { return gain() != before; });
  EXPECT_NE(gain(), before);
}

}  // namespace
}  // namespace korvane::testing
