// The small buttons and labels of the toolkit family, driven through the
// frame: what the command kick button, the text button (click and push
// modes) and the MIDI note button report, the drag label's drag, wheel,
// keys and typed entry, and the texts of the configuration and range
// labels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/command_buttons.h"
#include "containers/value_labels.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/num_edit.h"
#include "toolkit/offscreen_window.h"

namespace VSTGUI {
namespace {

using toolkit_test::OffscreenFrame;

// One object serves as both kinds of listener and adds a letter per call to the same string, so
// the order across them can be read off: "bve" is begin, value, end.
struct SmallControlLog : CControlListener, CControlValueListener {
  void valueChanged(CControl* c) override {
    calls += "v";
    // The value is read at the moment of the call, which is how the kick button can be heard at
    // 1.0 although it stands at 0 once the release is over.
    values.push_back(c->getValue());
  }
  void controlBeginEdit(CControl*) override { calls += "b"; }
  void controlEndEdit(CControl*) override { calls += "e"; }
  std::string calls;
  std::vector<double> values;
};

struct SmallControlFrame {
  SmallControlFrame() : f(CRect(0, 0, 120, 60)) {}
  void press(const CPoint& at, int32_t buttons = kLButton) {
    f.frame->handleMouseDown(at, buttons);
  }
  void release(const CPoint& at, int32_t buttons = kLButton) {
    f.frame->handleMouseUp(at, buttons);
  }
  OffscreenFrame f;
  SmallControlLog log;
};

TEST(ContainersSmallButtons, ReleasesReportAsEachButtonKindDoes) {
  struct Case {
    const char* name;
    std::vector<double> heard;
  };
  // Press at (15, 15) and release there, on a 20 x 20 button at (10, 10).
  const Case cases[] = {
      {"CKickButtonCommand", {1.0}},  // the pressed value only
      {"CTextButton click", {0.0}},   // at once, with its value
      {"CTextButton push", {0.0}},    // once after the release, back at 0
      {"CMIDINoteButton", {}},        // no listener call
  };
  for (const Case& c : cases) {
    SmallControlFrame t;
    const CRect r(10, 10, 30, 30);
    // As a std::string the name is compared by its text; comparing the const char pointers would
    // compare addresses.
    const std::string name = c.name;
    CControl* control = nullptr;
    if (name == "CKickButtonCommand") {
      auto* b = new CKickButtonCommand(r, &t.log, 1, nullptr, CPoint(), "play", "a1", nullptr);
      EXPECT_STREQ(b->getCommand(), "play");
      EXPECT_STREQ(b->getArgument1(), "a1");
      EXPECT_STREQ(b->getArgument2(), "");
      EXPECT_TRUE(b->isTypeOf("CKickButtonCommand"));
      // This button does not answer to CKickButton, unlike the note button below, so a type check
      // for that name misses it.
      EXPECT_FALSE(b->isTypeOf("CKickButton"));
      control = b;
    } else if (name == "CMIDINoteButton") {
      auto* b = new CMIDINoteButton(r, &t.log, 1);
      b->setNote(60, 100);
      // The note sits in the high byte and the velocity in the low one: 60 * 256 + 100 = 15460 for
      // note on, and 15360, with velocity 0, for note off.
      EXPECT_EQ(b->getNoteOnWord(), (60 << 8) | 100);
      EXPECT_EQ(b->getNoteOffWord(), 60 << 8);
      EXPECT_TRUE(b->isTypeOf("CKickButton"));
      control = b;
    } else {
      auto* b = new CTextButton(r, &t.log, 1, "Go", nullptr, 0, name == "CTextButton push");
      EXPECT_STREQ(b->getTitle(), "Go");
      EXPECT_TRUE(b->isTypeOf("CTextButton"));
      EXPECT_TRUE(b->isTypeOf("CParamDisplay"));
      control = b;
    }
    t.f.frame->addView(control);
    t.press(CPoint(15, 15));
    // These two kinds stay at 1 until the release. The push button is heard after it, with the 0
    // it falls back to, and the note button not at all.
    if (name == "CMIDINoteButton" || name == "CTextButton push") {
      EXPECT_EQ(control->getValue(), 1.0) << c.name;
    }
    t.release(CPoint(15, 15));
    EXPECT_EQ(t.log.values, c.heard) << c.name;
    EXPECT_EQ(control->getValue(), 0.0) << c.name;
  }
}

TEST(ContainersSmallButtons, APushedTextButtonShowsItsPressedColours) {
  SmallControlFrame t;
  auto* b = new CTextButton(CRect(10, 10, 30, 30), &t.log, 1, "Go", nullptr, 0, 1);
  t.f.frame->addView(b);
  const CColor pressed(200, 10, 10, 255);
  b->setBackColor(CColor(0, 0, 200, 255));
  b->setPressedBackColor(pressed);
  EXPECT_EQ(b->getEffectiveBackColor(), CColor(0, 0, 200, 255));
  t.press(CPoint(15, 15));
  EXPECT_EQ(b->getEffectiveBackColor(), pressed);
  t.f.frame->handleMouseMoved(CPoint(80, 50), kLButton);  // outside: back to the press value
  EXPECT_EQ(b->getValue(), 0.0);
  t.release(CPoint(80, 50));
  EXPECT_TRUE(t.log.values.empty());  // released outside: nothing to report
}

// The range of 0 to 200 makes an unshifted drag step exactly 1 per unit, so the expected values
// can be read from the pointer distances.
struct DragLabelFixture : SmallControlFrame {
  DragLabelFixture() {
    label = new CDragLabel(CRect(10, 10, 60, 30), &log, 4, nullptr, "%.1f");
    label->setMin(0);
    label->setMax(200);
    label->setWheelIncrement(2);
    f.frame->addView(label);
  }
  CDragLabel* label;
};

TEST(ContainersDragLabel, DragsWheelAndKeysMoveTheValueByTheirSteps) {
  struct Case {
    const char* name;
    int32_t buttons;
    CPoint to;
    double value;
  };
  // A left drag steps (max - min) / 200 = 1 per unit, with Shift 1 / 1.5;
  // up and right both increase.
  const Case cases[] = {
      {"up 10", kLButton, CPoint(20, 10), 110},
      {"right 10 and up 5", kLButton, CPoint(30, 15), 115},
      {"down 30", kLButton, CPoint(20, 50), 70},
      {"shift up 15", kLButton | kShift, CPoint(20, 5), 110},
      {"far down clamps", kLButton, CPoint(20, 400), 0},
  };
  // From 100 with the press at (20, 20), right 10 and up 5 gives 115, Shift with up 15 gives 100 +
  // 15 / 1.5 = 110, and down 380 would give -280, which stops at the minimum 0.
  for (const Case& c : cases) {
    DragLabelFixture t;
    // Set without telling the listener, so that the first letter in the log is the drag's own
    // begin.
    t.label->setValueSilently(100);
    t.press(CPoint(20, 20), c.buttons);
    t.f.frame->handleMouseMoved(c.to, c.buttons);
    t.release(c.to, c.buttons);
    EXPECT_NEAR(t.label->getValue(), c.value, 1e-9) << c.name;
    EXPECT_EQ(t.log.calls.front(), 'b') << c.name;
    EXPECT_EQ(t.log.calls.back(), 'e') << c.name;
  }

  DragLabelFixture t;
  t.label->setValueSilently(100);
  t.f.frame->handleWheel(CPoint(20, 20), 1, 0);
  EXPECT_EQ(t.label->getValue(), 102);
  KeyCode key;
  key.virt = VKEY_DOWN;
  EXPECT_EQ(t.label->onKeyDown(key), 1);
  key.modifier = 1;
  key.virt = VKEY_RIGHT;
  EXPECT_EQ(t.label->onKeyDown(key), 1);
  // The two key steps are checked by their sum, 102 to 103. They differ in size: equal steps down
  // and up would have ended at 102 again.
  EXPECT_EQ(t.label->getValue(), 103);
  key.virt = VKEY_RETURN;
  EXPECT_EQ(t.label->onKeyDown(key), -1);
  EXPECT_TRUE(t.label->isTypeOf("CTextLabel2"));
}

TEST(ContainersDragLabel, TheEditSpotOpensANumberFieldWhoseValueIsTaken) {
  DragLabelFixture t;
  // The spot is relative to the label, whose corner is at (10, 10). In the frame it spans (50, 10)
  // to (60, 20), which holds the press at (55, 15).
  t.label->setEditSpot(CRect(40, 0, 50, 10));
  t.press(CPoint(55, 15));
  CNumEdit* field = t.label->getNumberField();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(numEditOwner(field), t.label);
  EXPECT_EQ(field->getViewSize(), CRect(10, 10, 60, 30));
  ASSERT_NE(t.f.window->openTextEdit(), nullptr);
  t.f.window->openTextEdit()->type("42");
  t.f.window->openTextEdit()->pressKey(VKEY_RETURN);
  // Return closes the field and the label lets go of it, so the field pointer must not be used
  // from here on.
  EXPECT_EQ(t.label->getNumberField(), nullptr);
  EXPECT_EQ(t.label->getValue(), 42);
  EXPECT_EQ(t.log.calls, "bve");
}

TEST(ContainersTextLabels, ConfigurationAndRangeLabelsShowTheirTexts) {
  CTextLabel3 three(CRect(0, 0, 50, 20), "start");
  SmallControlLog log;
  three.setValueListener(&log);
  three.viewsConfigurationSet(nullptr, 0, "Mixer");
  EXPECT_STREQ(three.getText(), "Mixer");
  EXPECT_EQ(log.calls, "v");
  EXPECT_TRUE(three.isTypeOf("CTextLabel3"));
  EXPECT_TRUE(three.isTypeOf("CTextLabel"));

  // The rows run against the ranges -10 to 0 and 0 to 1. Both ends count and the first match wins:
  // 0 lies in both and shows "off", 1 still shows "low". 7.25 lies in neither and goes through the
  // format. The last three formats do not print just one double, and the label shows no text for
  // them.
  struct Case {
    const char* format;
    double value;
    const char* shown;
  };
  const Case cases[] = {
      {"%.1f Hz", -5, "off"},   {"%.1f Hz", 0, "off"},     {"%.1f Hz", 0.5, "low"},
      {"%.1f Hz", 1, "low"},    {"%.1f Hz", 7.25, "7.2 Hz"}, {"%s", 7.25, ""},
      {"%d", 7.25, ""},         {"%.0f%n", 3, ""},
  };
  for (const Case& c : cases) {
    CTextLabel4 four(CRect(0, 0, 50, 20), nullptr, c.format);
    four.setRangeTexts({{{-10, 0}, "off"}, {{0, 1}, "low"}});
    four.setValue(c.value);
    // getText may return null for an empty label, and EXPECT_STREQ holds null and "" to be
    // different, so null is mapped first.
    EXPECT_STREQ(four.getText() ? four.getText() : "", c.shown) << c.format << " " << c.value;
    EXPECT_EQ(four.getValue(), 0);  // the value itself is not kept
  }
}

}  // namespace
}  // namespace VSTGUI
