// The MIDI graph panel in its editor frame under the private X server, with the shell's
// installers: the 128 bars equal the remapper's parameters; the step data's writes set the
// parameters (clamped into 0..127) and the drawing's copy at once, before the next idle tick (so a
// copy right after an arrow key has the edit); "Reset" gives the identity curve; "Func" opens the
// shapes panel and its "Close" hides it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/cz01_step_editor.h"
#include "containers/cz01_view_container1.h"
#include "editors/midi_graph_panel.h"
#include "model/parameter.h"
#include "module_panels_window_fixture.h"
#include "modules/midi/midi_remappers.h"

namespace {

class MIDIGraphPanelWindowTest : public apptest::ModulePanelsWindowFixture {
 protected:
  void SetUp() override {
    ModulePanelsWindowFixture::SetUp();
    if (IsSkipped()) return;
    remapper = new korvane::MIDICCValueRemapper;
    ASSERT_TRUE(remapper->init(instance.get(), instance->getDSPInfo()));
    remapper->setViewRect(0, korvane::WindowRect(0, 60, 0, 0));
    group->addZimble(remapper);
  }
  int32_t parameter(int32_t id) {
    int32_t v = -1;
    remapper->getParameter(id)->getValue(v);
    return v;
  }
  korvane::MIDIGraphGUI* openPanel() {
    open();
    return openPanelOf<korvane::MIDIGraphGUI>(remapper);
  }
  korvane::MIDICCValueRemapper* remapper = nullptr;
};

TEST_F(MIDIGraphPanelWindowTest, BarsFollowTheParametersAndStepWritesAreClampedAndShownAtOnce) {
  remapper->setParameterInt(remapper->getParameter(7), 100);
  remapper->fireParameterUpdate(remapper->getParameter(7), true);
  korvane::MIDIGraphGUI* panel = openPanel();
  ASSERT_NE(panel, nullptr) << "no graph panel in the editor frame";
  for (int32_t i = 0; i < 128; ++i) ASSERT_EQ(panel->shownValue(i), parameter(i)) << i;
  EXPECT_EQ(panel->shownValue(7), 100);

  // Through the step data, as the step editor writes: the parameter and the drawing's copy at
  // once.
  panel->setStepValue(3, 120);
  panel->incrementStepValue(3, 20);
  EXPECT_EQ(parameter(3), 127);
  EXPECT_EQ(panel->shownValue(3), 127);
  panel->setStepValue(4, 5);
  panel->incrementStepValue(4, -10);
  EXPECT_EQ(parameter(4), 0);
  EXPECT_EQ(panel->shownValue(4), 0);

  // A parameter set from elsewhere reaches the drawing's copy on the idle tick.
  remapper->setParameterInt(remapper->getParameter(9), 40);
  remapper->fireParameterUpdate(remapper->getParameter(9), true);
  EXPECT_TRUE(x->pumpUntil([&] { return panel->shownValue(9) == 40; }, 3000));

  // "Reset": the identity curve, shown at once.
  VSTGUI::CControl* reset = panel->getStepEditor()->getRoleControl("clear");
  ASSERT_NE(reset, nullptr);
  reset->setValueSilently(1.0);
  panel->getStepEditor()->valueChanged(reset);
  for (int32_t i = 0; i < 128; ++i) {
    EXPECT_EQ(parameter(i), i) << i;
    EXPECT_EQ(panel->shownValue(i), i) << i;
  }
}

// The keys of a user who clicks the graph and types Right, Up, Ctrl+C quickly: the three come in
// one batch of events, with no idle tick between the Up and the Ctrl+C. The copy has the raised
// step, and so has the drawing.
TEST_F(MIDIGraphPanelWindowTest, AStepRaisedByUpIsInACopyRightAfterBeforeAnIdleTick) {
  korvane::MIDIGraphGUI* panel = openPanel();
  ASSERT_NE(panel, nullptr);
  VSTGUI::CFrame* frame = panel->getFrame();
  VSTGUI::CZ01StepEditor::CZ01StepEditorEditor* surface = panel->getStepEditor()->getSurface();
  ASSERT_NE(surface, nullptr);
  // A click on the last step at the top edge of the graph: it stays at 127.
  const VSTGUI::CRect r = surface->getViewSize();
  VSTGUI::CPoint at(r.right - 10, r.top);
  frame->onMouseMoved(at, 0);
  frame->onMouseDown(at, VSTGUI::kLButton);
  frame->onMouseUp(at, VSTGUI::kLButton);
  ASSERT_EQ(parameter(127), 127);
  ASSERT_EQ(parameter(0), 0);

  VSTGUI::KeyCode right{0, VSTGUI::VKEY_RIGHT, 0}, up{0, VSTGUI::VKEY_UP, 0};
  EXPECT_EQ(frame->onKeyDown(right), 1);
  EXPECT_EQ(frame->onKeyDown(up), 1);
  EXPECT_EQ(parameter(0), 1);
  EXPECT_EQ(panel->shownValue(0), 1);
  // The text Ctrl+C puts on the clipboard.
  std::string expected = "CZ01StepEditor;1;";
  for (int32_t i = 1; i < 128; ++i) expected += std::to_string(i) + ";";
  EXPECT_EQ(surface->stepsText(-1), expected);
}

TEST_F(MIDIGraphPanelWindowTest, FuncOpensTheShapesPanelAndCloseHidesIt) {
  korvane::MIDIGraphGUI* panel = openPanel();
  ASSERT_NE(panel, nullptr);
  VSTGUI::CZ01ViewContainer1* shapes = panel->getShapes();
  EXPECT_FALSE(shapes->isVisible()) << "hidden when the panel opens";
  auto* func = dynamic_cast<VSTGUI::CZ01ExpandViewButton*>(
      panel->getStepEditor()->getRoleControl("shapesExpandView"));
  ASSERT_NE(func, nullptr);
  // A press and release of "Func" through the frame's mouse entry points.
  const VSTGUI::CRect r = func->getViewSize();
  VSTGUI::CPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  panel->getFrame()->onMouseDown(at, VSTGUI::kLButton);
  panel->getFrame()->onMouseUp(at, VSTGUI::kLButton);
  EXPECT_TRUE(shapes->isVisible());
  // "Ramp Down" over the default steps 0..127 and values 0..127.
  VSTGUI::CControl* rampDown = shapes->getRoles().at("rampDown");
  rampDown->setValueSilently(1.0);
  panel->getStepEditor()->roleControlChanged("rampDown", rampDown);
  EXPECT_EQ(parameter(0), 127);
  EXPECT_EQ(parameter(127), 0);
  // "Close" is the shapes panel's button without a role; its listener is the expand button.
  for (VSTGUI::CView* child : shapes->getChildren()) {
    auto* control = dynamic_cast<VSTGUI::CControl*>(child);
    if (control != nullptr && control->getListener() == func) {
      control->setValueSilently(1.0);
      func->valueChanged(control);
    }
  }
  EXPECT_FALSE(shapes->isVisible());
}

}  // namespace
