// The conditional visibility container: the keywords and their operators, a table of conditions
// with the values that show, hide, enable or disable their targets (views, draw shapes, label
// texts), the forms a keyword does not fit, unknown control names, and the shown views on the
// offscreen frame after a click on a registered button.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/visibility_container.h"
#include "controls/cz01_text_button.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/draw_shape.h"
#include "toolkit/text_label.h"

namespace VSTGUI {
namespace {

using toolkit_test::ColorControl;
using toolkit_test::GestureLog;
using toolkit_test::OffscreenFrame;
using toolkit_test::pixelsNear;

TEST(VisibilityKeywords, NameTheFirstOperatorFoundAndTheAvailabilityPrefix) {
  struct Case {
    const char* keyword;
    int32_t kind;
    bool controlsActive;
  };
  // "gtelte" also contains "gte", "gt", "lte" and "lt", and "gte" contains "gt", so the longer
  // names have to be tried first. Otherwise "gtelte" could come out as 6 or 5 instead of 1. A
  // keyword without an operator gives 0.
  const Case cases[] = {
      {"gtelte", 1, false}, {"gte", 6, false},  {"gt", 5, false},
      {"lte", 4, false},    {"lt", 3, false},   {"eq", 2, false},
      {"diff", 7, false},   {"availability_eq", 2, true},
      {"availability_gtelte", 1, true},       {"show", 0, false},
      {"", 0, false},       {"EQ", 0, false},  // keywords are compared exactly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    const VisibilityKeyword k = parseVisibilityKeyword(c.keyword);
    EXPECT_EQ(k.kind, c.kind);
    EXPECT_EQ(k.controlsActive, c.controlsActive);
  }
}

// Puts a number control, a label and a red target into one container. Only the first two are
// registered, because conditions look up by name the control they read; the target is passed as a
// pointer.
class VisibilityTest : public ::testing::Test {
 protected:
  VisibilityTest() : f(CRect(0, 0, 200, 100)) {
    VisibilityContainerDesc d;
    d.frame = f.frame;
    d.rect = CRect(0, 0, 200, 100);
    d.backgroundColor = colorBlack;
    d.inactiveBackgroundColor = colorBlack;
    box = new VisibilityContainer(d, &forward);
    f.frame->addView(box);
    knob = new ColorControl(CRect(0, 0, 20, 20), colorWhite);
    label = new CTextLabel(CRect(20, 0, 40, 20), "off");
    target = new ColorControl(CRect(100, 50, 150, 100), colorRed);
    // The casts give the list a single element type, which the loop needs to deduce it.
    for (CView* v : {static_cast<CView*>(knob), static_cast<CView*>(label),
                     static_cast<CView*>(target)})
      box->addView(v);
    box->registerControl("knob", knob);
    box->registerControl("label", label);
  }
  OffscreenFrame f;
  GestureLog forward;
  VisibilityContainer* box = nullptr;
  ColorControl* knob = nullptr;
  CTextLabel* label = nullptr;
  ColorControl* target = nullptr;
};

TEST_F(VisibilityTest, NumericConditionsShowOrEnableTheirTargetByTheKnobsValue) {
  struct Case {
    const char* keyword;
    double low, high;
    std::vector<double> list;  // the list form when not empty
    double value;
    bool holds;
  };
  // The values sit on the limits on purpose: "gtelte" includes both ends, so 0.2 and 0.6 hold and
  // 0.7 does not, while "lt" and "gt" fail at exactly 0.5.
  const Case cases[] = {
      {"gtelte", 0.2, 0.6, {}, 0.2, true},   {"gtelte", 0.2, 0.6, {}, 0.6, true},
      {"gtelte", 0.2, 0.6, {}, 0.7, false},  {"eq", 0.5, 0, {}, 0.5, true},
      {"eq", 0.5, 0, {}, 0.4, false},        {"lt", 0.5, 0, {}, 0.4, true},
      {"lt", 0.5, 0, {}, 0.5, false},        {"lte", 0.5, 0, {}, 0.5, true},
      {"gt", 0.5, 0, {}, 0.5, false},        {"gt", 0.5, 0, {}, 0.51, true},
      {"gte", 0.5, 0, {}, 0.5, true},        {"diff", 0.5, 0, {}, 0.5, false},
      {"diff", 0.5, 0, {}, 0.0, true},       {"availability_gt", 0.5, 0, {}, 0.9, true},
      {"availability_gt", 0.5, 0, {}, 0.1, false},
      {"eq", 0, 0, {0.0, 0.25, 1.0}, 0.25, true},
      {"eq", 0, 0, {0.0, 0.25, 1.0}, 0.5, false},
      {"availability_eq", 0, 0, {0.75}, 0.75, true},
      {"nothing", 0.5, 0, {}, 0.5, false},  // no operator: never holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + " at " + std::to_string(c.value));
    // Each case gets its own container, so conditions of earlier cases cannot act on it. It is
    // never added to the frame, so the loop releases it at the end.
    auto* fresh = new VisibilityContainer({f.frame, CRect(0, 0, 10, 10), colorBlack, colorBlack},
                                          nullptr);
    auto* k = new ColorControl(CRect(0, 0, 5, 5), colorWhite);
    auto* t = new ColorControl(CRect(5, 5, 10, 10), colorWhite);
    fresh->addView(k);
    fresh->addView(t);
    fresh->registerControl("k", k);
    if (c.list.empty())
      fresh->addCondition("k", c.keyword, c.low, c.high, static_cast<CView*>(t));
    else
      fresh->addCondition("k", c.keyword, c.list, static_cast<CView*>(t));
    const bool availability = std::string(c.keyword).find("availability_") == 0;
    // Start from the opposite state so that the evaluation must set it.
    t->setVisible(!c.holds || availability);
    // Only the property under test starts out wrong. For an availability case that holds, the view
    // starts visible and inactive, and the evaluation has to activate it.
    t->setActive(!c.holds || !availability);
    // Moves the control away without telling anyone, so that setValue() below is a real change.
    // That change alone must evaluate the condition, as updateAll() is not called here.
    k->setValueSilently(c.value - 1);
    k->setValue(c.value);
    if (availability) {
      EXPECT_EQ(t->isActive(), c.holds);
      // The property the keyword does not control must be left as it was.
      EXPECT_TRUE(t->isVisible());
    } else {
      EXPECT_EQ(t->isVisible(), c.holds);
      EXPECT_TRUE(t->isActive());
    }
    fresh->forget();
  }
}

TEST_F(VisibilityTest, TextConditionsCompareTheLabelsText) {
  struct Case {
    const char* keyword;
    std::string text;
    std::vector<std::string> list;
    const char* labelText;
    bool holds;
  };
  const Case cases[] = {
      {"eq", "on", {}, "on", true},          {"eq", "on", {}, "On", false},
      {"diff", "on", {}, "off", true},       {"diff", "on", {}, "on", false},
      {"eq", "", {"a", "b"}, "b", true},     {"eq", "", {"a", "b"}, "c", false},
      {"availability_eq", "", {"x"}, "x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + " " + c.labelText);
    auto* fresh = new VisibilityContainer({f.frame, CRect(0, 0, 10, 10), colorBlack, colorBlack},
                                          nullptr);
    auto* l = new CTextLabel(CRect(0, 0, 5, 5), c.labelText);
    // The shape lives on the stack and is not owned by the container, so it must outlast it; the
    // container is released before the loop body ends.
    CDrawShape shape(CRect(0, 0, 4, 4));
    fresh->addView(l);
    fresh->registerControl("l", l);
    if (c.list.empty())
      fresh->addCondition("l", c.keyword, c.text, "kept", &shape);
    else
      fresh->addCondition("l", c.keyword, c.list, &shape);
    // A numeric condition on a label never holds.
    auto* numericTarget = new ColorControl(CRect(5, 5, 10, 10), colorWhite);
    fresh->addView(numericTarget);
    // Nearly any number would pass a lower limit of -1e9, so a hidden target shows that a label is
    // not compared as a number at all.
    fresh->addCondition("l", "gte", -1e9, 0, static_cast<CView*>(numericTarget));
    // The label has its text from construction and never changes, so nothing would evaluate the
    // conditions without this call.
    fresh->updateAll();
    const bool availability = std::string(c.keyword).find("availability_") == 0;
    if (availability)
      EXPECT_EQ(shape.isActive(), c.holds);
    else
      EXPECT_EQ(shape.isVisible(), c.holds);
    // A shape is no view and cannot redraw itself, so the change of state has to leave it marked
    // dirty.
    EXPECT_TRUE(shape.isDirty());
    EXPECT_FALSE(numericTarget->isVisible());
    fresh->forget();
  }
}

TEST_F(VisibilityTest, UnknownNamesAndKeywordsTheFormDoesNotTakeAddNothing) {
  // Each call fails for its own reason: an unknown name, a number list with "gt", a single text
  // with "gt", and a text list with "diff". A list is taken with "eq", and a single text also with
  // "diff".
  box->addCondition("no such control", "eq", 0.5, 0, static_cast<CView*>(target));
  box->addCondition("knob", "gt", std::vector<double>{1.0}, static_cast<CView*>(target));
  box->addCondition("label", "gt", "on", "", static_cast<CView*>(target));
  box->addCondition("label", "diff", std::vector<std::string>{"a"}, static_cast<CView*>(target));
  box->registerControl("none", nullptr);
  box->registerControl("knob", target);  // the name keeps its first control
  EXPECT_TRUE(box->getConditions().empty());
  EXPECT_EQ(box->getControls().at("knob"), knob);
  EXPECT_EQ(box->getControls().count("none"), 0u);
  box->updateAll();
  knob->setValue(0.7);
  // With no condition stored, neither updateAll() nor the value change may touch the target, which
  // stays visible.
  EXPECT_TRUE(target->isVisible());
}

TEST_F(VisibilityTest, ConditionsOfOneControlApplyInTheOrderAdded) {
  // Both act on the same view: the later one decides.
  box->addCondition("knob", "gt", 0.5, 0, static_cast<CView*>(target));
  box->addCondition("knob", "lt", 0.8, 0, static_cast<CView*>(target));
  struct Case {
    double value;
    bool visible;
  };
  // At 0.9 the first condition shows the view and the second hides it. At 0.2 the first hides it
  // and the second shows it, so the reverse order would fail both cases. At 0.6 both agree.
  for (const Case c : {Case{0.9, false}, Case{0.6, true}, Case{0.2, true}}) {
    SCOPED_TRACE(c.value);
    knob->setValue(c.value);
    EXPECT_EQ(target->isVisible(), c.visible);
  }
}

TEST_F(VisibilityTest, TheSecondaryValueEvaluatesToo) {
  box->addCondition("knob", "gte", 0.5, 0, static_cast<CView*>(target));
  // Only the secondary value is set, so the target follows the value that changed and not just the
  // primary one.
  knob->setSecondaryValue(0.7);
  EXPECT_TRUE(target->isVisible());
  knob->setSecondaryValue(0.1);
  EXPECT_FALSE(target->isVisible());
}

TEST_F(VisibilityTest, AClickOnARegisteredButtonShowsItsViewAndReachesTheForwardListener) {
  ButtonStyle style;
  style.viewRect = CRect(0, 50, 40, 90);
  style.notifyRelease = true;  // 1 then back to 0
  // The button gets no listener of its own; registering it is what lets the container hear its
  // clicks.
  auto* button = new CZ01TextButton(style, nullptr, 0);
  box->addView(button);
  box->registerControl("button", button);
  // The red view shows while the button is at 0.
  box->addCondition("button", "eq", 0.0, 0, static_cast<CView*>(target));
  box->updateAll();
  f.paintAll();
  EXPECT_EQ(pixelsNear(f, CRect(100, 50, 150, 100), colorRed, 8), 50 * 50);

  box->addCondition("button", "eq", 1.0, 0, static_cast<CView*>(target));
  box->updateAll();
  // Paints only what was marked for redrawing, so the test also proves that hiding the view asked
  // for its area to be painted again.
  f.window->paintPending();
  EXPECT_EQ(pixelsNear(f, CRect(100, 50, 150, 100), colorRed, 8), 0);

  f.frame->handleMouseDown(CPoint(20, 70), kLButton);
  f.frame->handleMouseUp(CPoint(20, 70), kLButton);
  // A second condition hides it again while the button is not at 1; the click ends at 0, and of
  // the two conditions the later one decides.
  EXPECT_FALSE(target->isVisible());
  // The press sets 1 and the release sets 0, and both changes must be passed on to the listener
  // given to the container.
  EXPECT_EQ(forward.calls, (std::vector<std::string>{"change", "change"}));
}

}  // namespace
}  // namespace VSTGUI
