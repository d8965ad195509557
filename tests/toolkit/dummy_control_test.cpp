// The dummy control: a stored value reported to its listener as one whole
// edit gesture, and its secondary value passed to an observer.

#include "toolkit/dummy_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

struct SecondaryRecorder : DummyCControlObserver {
  void secondaryValueChanged(CControl*, double v) override { values.push_back(v); }
  void secondaryValueShownChanged(CControl*, bool shown) override { shownFlags.push_back(shown); }
  std::vector<double> values;
  std::vector<bool> shownFlags;
};

TEST(ToolkitDummyControl, ASentValueIsOneGestureForTheListener) {
  GestureLog log;
  DummyCControl control(&log, 12);
  EXPECT_EQ(control.setValueInt(5), 5);
  EXPECT_TRUE(log.calls.empty());
  control.sendValueChanged();
  EXPECT_EQ(log.calls, std::vector<std::string>({"begin", "change", "end"}));
  EXPECT_EQ(log.lastControl, &control);
  EXPECT_EQ(control.getValue(), 5.0);
  EXPECT_EQ(control.getTag(), 12);
  EXPECT_EQ(control.getViewSize(), CRect());

  DummyCControl silent(nullptr, 1);
  silent.sendValueChanged();  // no listener: nothing happens
  for (const char* name : {"DummyCControl", "CControl", "CView"})
    EXPECT_TRUE(control.isTypeOf(name)) << name;
  EXPECT_FALSE(control.isTypeOf("CParamDisplay"));
}

TEST(ToolkitDummyControl, TheObserverHearsSecondaryValuesThatChange) {
  DummyCControl control(nullptr, 0);
  control.setSecondaryValue(0.5);  // no observer yet
  SecondaryRecorder recorder;
  control.setSecondaryObserver(&recorder);
  control.setDirty(false);
  control.setSecondaryValue(0.25);
  control.setDirty(false);
  control.setSecondaryValue(0.25);  // unchanged: the control stays clean
  control.setSecondaryValueShown(true);
  control.setSecondaryValueShown(false);
  EXPECT_EQ(recorder.values, std::vector<double>({0.25}));
  EXPECT_EQ(recorder.shownFlags, std::vector<bool>({true, false}));
}

}  // namespace
