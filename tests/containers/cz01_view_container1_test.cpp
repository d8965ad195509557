// The role container on the offscreen frame: clicks on its role controls reach the role listener
// once per edit gesture (and the forward listener as whole gestures), programmatic changes are
// told as value changes, and the on/off control dims the container (overlay pixels) while its
// children stay usable.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/cz01_view_container1.h"
#include "controls/cz01_on_off_button.h"
#include "controls/cz01_text_button.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace VSTGUI {
namespace {

using toolkit_test::ColorControl;
using toolkit_test::GestureLog;
using toolkit_test::OffscreenFrame;
using toolkit_test::pixelsNear;

// The three colours lie far apart, so a pixel count with a tolerance of 8 around the overlay green
// does not pick up the background or a button. The overlay is opaque, so what it covers cannot
// shift its colour.
const CColor kRoleBack{0, 0, 160, 255};
const CColor kRoleOverlay{0, 200, 0, 255};
const CColor kRoleButtonFace{200, 0, 0, 255};

struct RoleReport {
  std::string role;
  CControl* control;
  bool gesture;  // false: a programmatic change
  // The role is compared by its text but the control by identity, so two controls under one role
  // name still count as different.
  bool operator==(const RoleReport& o) const {
    return role == o.role && control == o.control && gesture == o.gesture;
  }
};

struct RoleLog : CZ01RoleControlListener {
  // Both callbacks write to one list and differ just in the flag, so a test sees kind and order
  // together. The role becomes a std::string and therefore must not be null.
  void roleControlChanged(const char* role, CControl* control) override {
    reports.push_back({role, control, true});
  }
  void roleControlValueChanged(const char* role, CControl* control) override {
    reports.push_back({role, control, false});
  }
  std::vector<RoleReport> reports;
};

// The overlay takes the left half of the 200 wide container, which leaves the right half as the
// area that must stay undimmed.
RoleContainerDesc roleDesc(OffscreenFrame& f) {
  RoleContainerDesc d;
  d.frame = f.frame;
  d.rect = CRect(0, 0, 200, 100);
  d.backgroundColor = kRoleBack;
  d.overlayRect = CRect(0, 0, 100, 100);
  d.overlayColor = kRoleOverlay;
  return d;
}

// A push button at x0..x0+40, y 10..40 of the container.
CZ01TextButton* roleButton(double x0) {
  ButtonStyle style;
  style.viewRect = CRect(x0, 10, x0 + 40, 40);
  // Off, on and hover faces are the same, so neither a click nor the pointer's position changes
  // the button's face colour.
  style.offColor = style.offColorHover = kRoleButtonFace;
  style.onColor = style.onColorHover = kRoleButtonFace;
  style.title = "b";
  return new CZ01TextButton(style, nullptr, 0);
}

void clickAt(OffscreenFrame& f, double x, double y) {
  f.frame->handleMouseDown(CPoint(x, y), kLButton);
  f.frame->handleMouseUp(CPoint(x, y), kLButton);
}

class RoleContainerTest : public ::testing::Test {
 protected:
  RoleContainerTest() : f(CRect(0, 0, 200, 100)) {
    // The forward listener is fixed at construction, while the role listener is set later by the
    // tests that want one.
    container = new CZ01ViewContainer1(roleDesc(f), &forward);
    f.frame->addView(container);
  }
  OffscreenFrame f;
  GestureLog forward;
  RoleLog roles;
  CZ01ViewContainer1* container = nullptr;
};

TEST_F(RoleContainerTest, AnswersItsTypeNames) {
  for (const char* name : {"CZ01ViewContainer1", "CViewContainer", "CView"})
    EXPECT_TRUE(container->isTypeOf(name)) << name;
  EXPECT_FALSE(container->isTypeOf("CControl"));
  EXPECT_FALSE(container->isTypeOf(nullptr));
}

TEST_F(RoleContainerTest, AClickReportsItsRoleOnceAndForwardsOneGesture) {
  // The role listener arrives the way the panel's expand-view button hands it over.
  CZ01RoleControlContainer* handedOver = container;
  handedOver->setRoleControlListener(&roles);
  CZ01TextButton* first = roleButton(0);
  CZ01TextButton* again = roleButton(50);    // same role name: listened to, never reported
  CZ01TextButton* unnamed = roleButton(100);  // no role: listened to only
  for (CControl* c : {static_cast<CControl*>(first), static_cast<CControl*>(again),
                      static_cast<CControl*>(unnamed)})
    container->addView(c);
  container->addRoleControl("rampUp", first);
  container->addRoleControl("rampUp", again);
  container->addRoleControl(nullptr, unnamed);
  // roleButton passes no listener; addRoleControl is what makes the container the button's
  // listener.
  EXPECT_EQ(first->getListener(), static_cast<CControlListener*>(container));

  struct Case {
    double x;
    std::vector<RoleReport> reports;
  };
  // The clicks hit the middles of the buttons at 0 to 40, 50 to 90 and 100 to 140. The first
  // holder of a role name keeps it, so the second and third clicks bring no role report, yet they
  // are still forwarded as whole gestures.
  const Case cases[] = {
      {20, {{"rampUp", first, true}}},
      {70, {}},
      {120, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    roles.reports.clear();
    forward.calls.clear();
    clickAt(f, c.x, 25);
    EXPECT_EQ(roles.reports, c.reports);
    EXPECT_EQ(forward.calls, (std::vector<std::string>{"begin", "change", "end"}));
  }
  EXPECT_EQ(container->getRoles().size(), 1u);
}

TEST_F(RoleContainerTest, AProgrammaticChangeIsToldAsAValueChangeWithoutForwarding) {
  container->setRoleControlListener(&roles);
  auto* knob = new ColorControl(CRect(0, 50, 40, 90), colorWhite);
  container->addView(knob);
  container->addRoleControl("amplitude", knob);
  knob->setValue(0.25);
  knob->setValue(0.25);  // unchanged: no one is told
  // A change made outside an edit gesture arrives with the flag false, and the second setValue
  // adds no entry because the value did not move.
  EXPECT_EQ(roles.reports, (std::vector<RoleReport>{{"amplitude", knob, false}}));
  EXPECT_TRUE(forward.calls.empty());
}

TEST_F(RoleContainerTest, WithoutRoleListenerChangesStillReachTheForwardListener) {
  CZ01TextButton* button = roleButton(0);
  container->addView(button);
  container->addRoleControl("rand", button);
  clickAt(f, 20, 25);
  EXPECT_EQ(forward.calls, (std::vector<std::string>{"begin", "change", "end"}));
  // An empty role map reports nothing either.
  auto* plain = new CZ01ViewContainer1(roleDesc(f), nullptr);
  RoleLog none;
  plain->setRoleControlListener(&none);
  auto* knob = new ColorControl(CRect(0, 0, 10, 10), colorWhite);
  plain->addView(knob);
  // "onOff" names the container's own switch. Its control is not treated as an ordinary role, so
  // its change goes unreported even though a role listener is set.
  plain->addRoleControl("onOff", knob);
  knob->setValue(1.0);
  EXPECT_TRUE(none.reports.empty());
  // This container was never added to a frame, so the test itself must release it, and does so
  // while the listener it points to still exists.
  plain->forget();
}

TEST_F(RoleContainerTest, ThePlainOnOffControlSwitchesTheContainer) {
  // One end value switches the container off: 0.0 for "onOff" and 1.0 for "onOffReversed".
  // Anything between counts as on, so 0.5 leaves it active under both names.
  struct Case {
    const char* role;
    double value;
    bool activeAfter;
  };
  // Each row starts from an active container and a fresh control.
  const Case cases[] = {
      {"onOff", 1.0, true},         {"onOff", 0.0, false},         {"onOff", 0.5, true},
      {"onOffReversed", 0.0, true}, {"onOffReversed", 1.0, false}, {"onOffReversed", 0.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " " + std::to_string(c.value));
    auto* box = new CZ01ViewContainer1(roleDesc(f), nullptr);
    auto* control = new ColorControl(CRect(150, 0, 200, 20), colorWhite);
    // Starting at -1, a value no row uses, makes each setValue a real change. A control already at
    // 0.0 would tell no one when set to 0.0 and the row would test nothing.
    control->setValueSilently(-1);
    box->addView(control);
    box->addRoleControl(c.role, control);
    ASSERT_TRUE(box->isActive());
    control->setValue(c.value);
    EXPECT_EQ(box->isActive(), c.activeAfter);
    EXPECT_TRUE(control->isActive());  // the children keep their state
    box->forget();
  }
}

TEST_F(RoleContainerTest, SwitchedOffByItsButtonItDimsAndItsChildrenStillTakeClicks) {
  // With 2 for on and 5 for off the rule for plain controls would fail here: 5 is not 0, so it
  // would count as on.
  OnOffButtonDesc d;
  d.viewRect = CRect(150, 60, 190, 90);
  d.onValue = 2.0;  // the button's own values decide
  d.offValue = 5.0;
  d.initialValue = 2.0f;
  auto* onOff = new CZ01OnOffButton(d, nullptr, 0);
  onOff->setValueSilently(2.0);
  CZ01TextButton* child = roleButton(20);
  auto* dependent = new ColorControl(CRect(110, 60, 140, 90), colorWhite);
  container->addView(onOff);
  container->addView(child);
  container->addView(dependent);
  container->addRoleControl("onOff", onOff);
  container->addRoleControl("startStep", child);
  // A dependent view follows the container's active state; the button added as a plain child does
  // not. Both are checked after the switch.
  container->addDependentView(dependent);
  container->setRoleControlListener(&roles);

  f.paintAll();
  EXPECT_EQ(pixelsNear(f, CRect(0, 50, 100, 100), kRoleOverlay, 8), 0);

  clickAt(f, 170, 75);
  EXPECT_DOUBLE_EQ(onOff->getValue(), 5.0);
  EXPECT_FALSE(container->isActive());
  EXPECT_FALSE(dependent->isActive());
  EXPECT_TRUE(child->isActive());
  f.window->paintPending();
  // The overlay covers its rectangle (over the child too) and nothing else.
  EXPECT_EQ(pixelsNear(f, CRect(0, 0, 100, 100), kRoleOverlay, 8), 100 * 100);
  EXPECT_EQ(pixelsNear(f, CRect(100, 0, 200, 100), kRoleOverlay, 8), 0);

  // A dimmed container does not block the mouse.
  clickAt(f, 40, 25);
  // The list holds the child's click alone, so the earlier click on the on/off button was not
  // reported as a role change.
  EXPECT_EQ(roles.reports, (std::vector<RoleReport>{{"startStep", child, true}}));

  clickAt(f, 170, 75);
  EXPECT_TRUE(container->isActive());
  EXPECT_TRUE(dependent->isActive());
  f.window->paintPending();
  EXPECT_EQ(pixelsNear(f, CRect(0, 0, 100, 100), kRoleOverlay, 8), 0);
}

TEST_F(RoleContainerTest, ActivatedWhileItsControlIsOffItStaysDimmedWithActiveChildren) {
  auto* onOff = new ColorControl(CRect(150, 0, 200, 20), colorWhite);
  auto* dependent = new ColorControl(CRect(150, 50, 200, 70), colorWhite);
  container->addView(onOff);
  container->addView(dependent);
  container->addRoleControl("onOff", onOff);
  container->addDependentView(dependent);
  // The silent change does not reach the container, which learns of the 0 when setActive(true)
  // reads the control.
  onOff->setValueSilently(0.0);
  container->setActive(true);
  EXPECT_FALSE(container->isActive());
  EXPECT_TRUE(onOff->isActive());
  EXPECT_FALSE(dependent->isActive());
  container->setActive(false);
  // Deactivating from outside reaches the children as well, unlike switching off through the
  // control, which leaves them active.
  EXPECT_FALSE(onOff->isActive());
  // Again silent: the container turns active because the next call reads the control, not because
  // it was told of the change.
  onOff->setValueSilently(1.0);
  container->setActive(true);
  EXPECT_TRUE(container->isActive());
  EXPECT_TRUE(onOff->isActive());
}

TEST(RoleContainerOverlay, FillsTheSecondRectangleOnlyWhenSetAndFollowsTheZoom) {
  struct Case {
    CRect second;
    double zoom;
    CRect firstFilled;   // frame pixels
    CRect secondFilled;  // frame pixels, empty when none
  };
  const Case cases[] = {
      {CRect(), 1.0, CRect(0, 0, 100, 100), CRect()},
      {CRect(150, 0, 200, 50), 1.0, CRect(0, 0, 100, 100), CRect(150, 0, 200, 50)},
      {CRect(), 2.0, CRect(0, 0, 200, 200), CRect()},
      {CRect(150, 0, 200, 50), 2.0, CRect(0, 0, 200, 200), CRect(300, 0, 400, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    // The frame is twice the container's size in both directions, so the overlay still fits at
    // zoom 2.
    OffscreenFrame f(CRect(0, 0, 400, 200));
    RoleContainerDesc d = roleDesc(f);
    d.secondOverlayRect = c.second;
    auto* box = new CZ01ViewContainer1(d, nullptr);
    f.frame->addView(box);
    box->setZoom(c.zoom);
    box->setActive(false);
    f.paintAll();
    const int firstArea = int(c.firstFilled.getWidth() * c.firstFilled.getHeight());
    const int secondArea = int(c.secondFilled.getWidth() * c.secondFilled.getHeight());
    EXPECT_EQ(pixelsNear(f, c.firstFilled, kRoleOverlay, 8), firstArea);
    // The count over the whole frame leaves exactly the second area outside the first rectangle.
    // At zoom 2 that is 40000 + 10000 pixels, and an empty second rectangle adds 0.
    EXPECT_EQ(pixelsNear(f, CRect(0, 0, 400, 200), kRoleOverlay, 8), firstArea + secondArea);
  }
}

// The prefix tells which of the two callbacks was used; of the entry's data just the first string
// is kept.
struct ColorLog : CZ01RoleColorListener {
  void colorEntryChosen(const std::string& a, const std::string&,
                        const std::map<std::string, std::string>&) override {
    told.push_back("1:" + a);
  }
  void secondColorEntryChosen(const std::string& a, const std::string&,
                              const std::map<std::string, std::string>&) override {
    told.push_back("2:" + a);
  }
  std::vector<std::string> told;
};

TEST_F(RoleContainerTest, TheColourControlPicksTheFirstRangeHoldingItsValue) {
  auto* selector = new ColorControl(CRect(0, 0, 10, 10), colorWhite);
  container->addView(selector);
  container->addRoleControl("colorChange", selector);
  ColorLog colours;
  container->setColorListener(&colours);
  // The ranges overlap from 0.4 to 0.5. 0.45 lies in both and picks "low", which was added first;
  // 0.8 lies in the second alone. 2.0 lies in no range, so neither set tells anything.
  container->addColorRanges(0.0, 0.5, {{"low", "", {}}});
  container->addColorRanges(0.4, 1.0, {{"high", "", {}}});
  // A range may hold several entries, and they are told one after the other in the order given.
  container->addSecondColorRanges(0.0, 1.0, {{"all", "", {}}, {"both", "", {}}});
  container->setRoleControlListener(&roles);
  struct Case {
    double value;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {0.45, {"1:low", "2:all", "2:both"}},
      {0.45, {}},  // the same value again: nothing
      {0.8, {"1:high", "2:all", "2:both"}},
      {2.0, {}},
  };
  // The rows share one container and must run in this order: the second is silent because the
  // first has already left the selector at 0.45.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    colours.told.clear();
    selector->setValueSilently(c.value);
    // The value was set silently, so it is refresh that notices the difference and tells the
    // colour listener.
    container->refresh();
    EXPECT_EQ(colours.told, c.told);
  }
  EXPECT_TRUE(roles.reports.empty());
}

}  // namespace
}  // namespace VSTGUI
