// The MIDI graph panel in its editor frame under the private X server, with the shell's
// installers: the 128 bars equal the remapper's parameters; the step data's writes set the
// parameters (clamped into 0..127) and reach the drawing on the next idle tick; "Reset" gives the
// identity curve; "Func" opens the shapes panel and its "Close" hides it.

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

TEST_F(MIDIGraphPanelWindowTest, BarsFollowTheParametersAndWritesAreClampedAndShownAtIdle) {
  remapper->setParameterInt(remapper->getParameter(7), 100);
  remapper->fireParameterUpdate(remapper->getParameter(7), true);
  korvane::MIDIGraphGUI* panel = openPanel();
  ASSERT_NE(panel, nullptr) << "no graph panel in the editor frame";
  for (int32_t i = 0; i < 128; ++i) ASSERT_EQ(panel->shownValue(i), parameter(i)) << i;
  EXPECT_EQ(panel->shownValue(7), 100);

  // Through the step data, as the step editor writes: the parameter at once, the drawing's copy
  // at the next idle tick.
  panel->setStepValue(3, 120);
  panel->incrementStepValue(3, 20);
  EXPECT_EQ(parameter(3), 127);
  panel->setStepValue(4, 5);
  panel->incrementStepValue(4, -10);
  EXPECT_EQ(parameter(4), 0);
  EXPECT_TRUE(x->pumpUntil([&] { return panel->shownValue(3) == 127 && panel->shownValue(4) == 0; },
                           3000));

  // "Reset": the identity curve, shown after the idle tick.
  VSTGUI::CControl* reset = panel->getStepEditor()->getRoleControl("clear");
  ASSERT_NE(reset, nullptr);
  reset->setValueSilently(1.0);
  panel->getStepEditor()->valueChanged(reset);
  for (int32_t i = 0; i < 128; ++i) EXPECT_EQ(parameter(i), i) << i;
  EXPECT_TRUE(x->pumpUntil(
      [&] {
        for (int32_t i = 0; i < 128; ++i)
          if (panel->shownValue(i) != i) return false;
        return true;
      },
      3000));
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
