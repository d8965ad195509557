// The control base: values, edit gestures, reset click, secondary value,
// overlay modes and the lightness function.

#include "toolkit/control.h"

#include <gtest/gtest.h>

#include <cmath>

#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

// The value is refused while the gesture is open, so a program update can't pull the control away
// from the user. The same listener is registered in both roles, yet one accepted setValue raises
// changes by one, not two.
TEST(ToolkitControl, ProgrammaticValuesWaitForTheUsersGesture) {
  OffscreenFrame f;
  RecordingListener listener;
  auto* control = new ColorControl(CRect(0, 0, 10, 10), colorRed, &listener);
  control->setValueListener(&listener);
  f.frame->addView(control);

  // Focus follows the gesture: beginEdit takes it from the frame and endEdit gives it back, which
  // is why the control is added to a frame first.
  control->beginEdit();
  EXPECT_EQ(listener.begins, 1);
  EXPECT_EQ(f.frame->getFocusView(), control);
  control->setValue(0.3);
  EXPECT_EQ(control->getValue(), 0);
  EXPECT_EQ(listener.changes, 0);
  control->endEdit(true);
  EXPECT_EQ(listener.ends, 1);
  EXPECT_EQ(f.frame->getFocusView(), nullptr);

  control->setValue(0.3);
  EXPECT_EQ(control->getValue(), 0.3);
  EXPECT_EQ(listener.changes, 1);
  control->setValue(0.3);  // unchanged: nobody is told
  EXPECT_EQ(listener.changes, 1);
  // The silent setter stores a new value, 0.9 after 0.3, without a listener call.
  control->setValueSilently(0.9);
  EXPECT_EQ(listener.changes, 1);
}

// There is no separate flag to read: setDirty(false) records the current value as drawn, and a
// later value that differs from it makes the control dirty again.
TEST(ToolkitControl, DirtyStateComparesTheLastDrawnValue) {
  ColorControl control(CRect(0, 0, 10, 10), colorRed);
  control.setDirty(false);
  EXPECT_FALSE(control.isDirty());
  control.setValueSilently(0.5);
  EXPECT_TRUE(control.isDirty());
  control.setDirty(false);
  EXPECT_EQ(control.getLastDrawnValue(), 0.5);
  // Forcing a redraw stores a last drawn value that can't equal the current one: -1 normally, but
  // 0 when the value itself is -1, as otherwise the two would match and the control would look
  // clean.
  control.setDirty(true);
  EXPECT_EQ(control.getLastDrawnValue(), -1.0);
  control.setValueSilently(-1.0);
  control.setDirty(true);
  EXPECT_EQ(control.getLastDrawnValue(), 0.0);
}

TEST(ToolkitControl, ResetClickAppliesOnlyADefaultInRange) {
  OffscreenFrame f;
  RecordingListener listener;
  auto* control = new ColorControl(CRect(0, 0, 10, 10), colorRed, &listener);
  f.frame->addView(control);
  control->setValueSilently(0.9);
  control->setDefaultValue(0.25);
  EXPECT_FALSE(control->handleDefaultClick(kLButton));
  EXPECT_FALSE(control->handleDefaultClick(kLButton | kShift));
  EXPECT_TRUE(control->handleDefaultClick(kLButton | kControl));
  EXPECT_EQ(control->getValue(), 0.25);
  // A reset runs as one complete gesture, so a listener that groups changes by begin and end sees
  // it like a user's edit.
  EXPECT_EQ(listener.begins, 1);
  EXPECT_EQ(listener.changes, 1);
  EXPECT_EQ(listener.ends, 1);

  // The click still counts as handled, but the range check comes before the gesture opens, so the
  // counters stay at 1.
  control->setDefaultValue(2.0);  // outside [0, 1]
  EXPECT_TRUE(control->handleDefaultClick(kLButton | kControl));
  EXPECT_EQ(control->getValue(), 0.25);
  EXPECT_EQ(listener.begins, 1);
  EXPECT_EQ(listener.changes, 1);
}

TEST(ToolkitControl, BounceKeepsTheValueInRange) {
  ColorControl control(CRect(0, 0, 10, 10), colorRed);
  control.setMin(-1);
  control.setMax(2);
  // Each pair is the input and the value expected after the bounce. NaN compares false with both
  // limits, so it needs its own handling and lands on the minimum.
  const double cases[][2] = {{3, 2}, {-4, -1}, {NAN, -1}, {0.5, 0.5}};
  for (const auto& k : cases) {
    control.setValueSilently(k[0]);
    control.bounceValue();
    EXPECT_EQ(control.getValue(), k[1]) << k[0];
  }
  // Over the range -1 to 2, a span of 3, 0.5 maps to -1 + 0.5 * 3 = 0.5, and 2 maps back to (2 +
  // 1) / 3 = 1.
  EXPECT_EQ(control.valueFromNormalized(0.5), 0.5);
  EXPECT_EQ(control.normalizedFromValue(2), 1);
}

TEST(ToolkitControl, SecondaryValueTellsTheValueListener) {
  RecordingListener listener;
  ColorControl control(CRect(0, 0, 10, 10), colorRed);
  control.setValueListener(&listener);
  control.setSecondaryValueShown(false);  // was not shown: nobody is told
  EXPECT_EQ(listener.changes, 0);
  control.setSecondaryValueShown(true);
  control.setSecondaryValueShown(false);
  // Showing and hiding together add one change, not two.
  EXPECT_EQ(listener.changes, 1);
  control.setSecondaryValue(0.4);
  // Repeating 0.4 is no change, so the count stays at 1; secondary values have a counter of their
  // own.
  control.setSecondaryValue(0.4);
  EXPECT_EQ(listener.secondaryChanges, 1);
}

TEST(ToolkitControl, ModeOneWithOverlayReportsReleasesAsNotifications) {
  OffscreenFrame f;
  struct Notified : RecordingListener {
    void controlNotification(CControl*, int32_t v) override { last = v; }
    int32_t last = 0;
  } listener;
  auto* control = new ColorControl(CRect(0, 0, 10, 10), colorRed, &listener);
  f.frame->addView(control);
  control->setOverlayEnabled(true);
  CPoint p(5, 5);
  // In mode 1 the overlay consumes the press: it is reported as handled, though the control's own
  // mouse handler is not reached.
  EXPECT_EQ(control->onModeMouseDown(p, kLButton, 1), kMouseEventHandled);
  EXPECT_EQ(control->downs, 0);
  EXPECT_EQ(control->onModeMouseUp(p, kLButton, 1), kMouseEventHandled);
  EXPECT_TRUE(control->isOverlayHovered());
  EXPECT_EQ(listener.last, 1);
  // Other modes reach the plain handlers.
  control->onModeMouseDown(p, kLButton, 2);
  EXPECT_EQ(control->downs, 1);
}

TEST(ToolkitControl, LightnessShiftsHueKeepingColours) {
  const CColor grey(128, 128, 128, 200);
  EXPECT_EQ(adjustColorLightness(grey, 0), CColor(128, 128, 128, 200));
  // 128 / 255 is about 0.502; adding 0.1 and scaling back gives about 153.5. The tolerance of 1
  // admits either rounding. Alpha passes through unchanged.
  const CColor lighter = adjustColorLightness(grey, 0.1);
  EXPECT_EQ(lighter.red, lighter.green);
  EXPECT_NEAR(lighter.red, 153, 1);
  EXPECT_EQ(lighter.alpha, 200);
  // 0.5 * 255 = 127.5 is cut to 127, not rounded up to 128.
  EXPECT_EQ(adjustColorLightness(colorBlack, 0.5), CColor(127, 127, 127, 255));
  const CColor red = adjustColorLightness(CColor(200, 0, 0, 255), -0.2);
  EXPECT_LT(red.red, 200);
  EXPECT_EQ(red.green, 0);
  EXPECT_EQ(red.blue, 0);
}

}  // namespace
