// The expand-view button: showing and hiding its target through a parent or as an overlay of the
// frame, closing the panel as another control's listener or when removed, placing the panel's
// content from "EXPANDX" / "EXPANDY", handing a role listener on, and its pressed face.

#include "controls/cz01_expand_view_button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/toolkit_test_support.h"

namespace VSTGUI {
namespace {

using toolkit_test::argb;
using toolkit_test::OffscreenFrame;

// Records what it is asked to show and hide, and does it.
struct FakeExpandParent : CZ01ExpandViewParent {
  // With a parent set, the button leaves showing and hiding to it. The fake therefore has to
  // change the visibility itself, so that tests can read the outcome on the panel.
  void expandView(CView* view) override {
    calls.push_back("expand");
    view->setVisible(true);
  }
  void collapseView(CView* view) override {
    calls.push_back("collapse");
    view->setVisible(false);
  }
  std::vector<std::string> calls;
};

// Both a view and a role container, so it can be the button's target or sit among a panel's
// children.
struct FakeRoleContainer : CViewContainer, CZ01RoleControlContainer {
  using CViewContainer::CViewContainer;
  void setRoleControlListener(CZ01RoleControlListener* l) override { listener = l; }
  CZ01RoleControlListener* listener = nullptr;
};

struct NullRoleListener : CZ01RoleControlListener {
  void roleControlChanged(const char*, CControl*) override {}
};

// A hidden panel holding one content view at (5, 5).
CViewContainer* hiddenPanel(CFrame* frame, CView** content = nullptr) {
  // The caller owns the returned panel and must forget() it. The frame is only passed to the
  // constructor; the panel is not added to it. The content pointer is borrowed and lives as long
  // as the panel.
  auto* panel = new CViewContainer(CRect(0, 50, 200, 100), frame);
  auto* inner = new CView(CRect(5, 5, 45, 25));
  panel->addView(inner);
  panel->setVisible(false);
  if (content) *content = inner;
  return panel;
}

ExpandViewButtonDesc expandDesc(CView* target, CZ01ExpandViewParent* parent) {
  ExpandViewButtonDesc d;
  d.viewRect = CRect(10, 10, 50, 30);
  d.roundRatio = 0;
  // Hover and normal colours are equal so that the pointer's position cannot change the sampled
  // pixels.
  d.offColor = d.offColorHover = CColor(0, 0, 200, 255);
  d.onColor = d.onColorHover = CColor(0, 200, 0, 255);
  d.target = target;
  d.parent = parent;
  d.title = "Func";
  return d;
}

// Calls the handlers directly, so it also works for a button that is in no frame.
void clickExpandButton(CView* button) {
  CPoint p(20, 20);
  button->onMouseDown(p, kLButton);
  button->onMouseUp(p, kLButton);
}

TEST(ExpandViewButton, ClicksExpandAndCollapseThroughTheParent) {
  FakeExpandParent parent;
  auto* panel = hiddenPanel(nullptr);
  auto* button = new CZ01ExpandViewButton(expandDesc(panel, &parent), nullptr, 1);
  // One reference is the test's, the other the button's. Forgetting the button brings the count
  // back to 1, and the last forget() then frees the panel.
  EXPECT_EQ(panel->getNbReference(), 2);  // the button holds the target
  clickExpandButton(button);
  EXPECT_TRUE(panel->isVisible());
  clickExpandButton(button);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(parent.calls, (std::vector<std::string>{"expand", "collapse"}));
  // As the listener of another control every change collapses, shown or not.
  button->valueChanged(nullptr);
  // The panel was already hidden by the second click, so this third call shows that the button
  // does not check visibility first. The null control shows that the sender is not needed.
  EXPECT_EQ(parent.calls.back(), "collapse");
  EXPECT_EQ(parent.calls.size(), 3u);
  // Right presses and inactive buttons do nothing.
  CPoint p(20, 20);
  EXPECT_EQ(button->onMouseDown(p, kRButton), kMouseEventNotHandled);
  button->setActive(false);
  // Deactivating blocks the release as well, so no further call reaches the parent.
  EXPECT_EQ(button->onMouseUp(p, kLButton), kMouseEventNotHandled);
  EXPECT_EQ(parent.calls.size(), 3u);
  button->forget();
  EXPECT_EQ(panel->getNbReference(), 1);
  panel->forget();
}

TEST(ExpandViewButton, WithoutAParentTheTargetBecomesAnOverlayOfItsFrame) {
  OffscreenFrame frame;
  auto* panel = hiddenPanel(frame.frame);
  auto* button = new CZ01ExpandViewButton(expandDesc(panel, nullptr), nullptr, 1);
  frame.frame->addView(button);
  // These clicks go through the frame, so finding the view under the pointer is covered too. The
  // panel expands on the release, not on the press.
  frame.frame->handleMouseDown(CPoint(20, 20), kLButton);
  EXPECT_TRUE(button->isPressed());
  frame.frame->handleMouseUp(CPoint(20, 20), kLButton);
  EXPECT_FALSE(button->isPressed());
  EXPECT_EQ(frame.frame->getOverlayViews(), std::vector<CView*>{panel});
  EXPECT_TRUE(panel->isVisible());
  // The second click still reaches the button because the overlay starts at y = 50, below the
  // button's bottom edge at 30.
  frame.frame->handleMouseDown(CPoint(20, 20), kLButton);
  frame.frame->handleMouseUp(CPoint(20, 20), kLButton);
  EXPECT_TRUE(frame.frame->getOverlayViews().empty());
  EXPECT_FALSE(panel->isVisible());
  // Gives up the test's reference only; the button, still in the frame, holds its own.
  panel->forget();

  // A target outside any frame stays as it is.
  auto* loose = hiddenPanel(nullptr);
  auto* other = new CZ01ExpandViewButton(expandDesc(loose, nullptr), nullptr, 2);
  clickExpandButton(other);
  EXPECT_FALSE(loose->isVisible());
  other->forget();
  loose->forget();
}

TEST(ExpandViewButton, RemovingTheButtonCollapsesAShownTargetOnlyWhenAsked) {
  for (bool collapseOnRemove : {false, true}) {
    SCOPED_TRACE(collapseOnRemove);
    OffscreenFrame frame;
    auto* panel = hiddenPanel(frame.frame);
    ExpandViewButtonDesc d = expandDesc(panel, nullptr);
    d.collapseOnRemove = collapseOnRemove;
    auto* button = new CZ01ExpandViewButton(d, nullptr, 1);
    frame.frame->addView(button);
    clickExpandButton(button);
    ASSERT_TRUE(panel->isVisible());
    // The frame's reference was the only one to the button, so the pointer must not be used after
    // this.
    frame.frame->removeView(button);
    EXPECT_EQ(panel->isVisible(), !collapseOnRemove);
    // Needed when collapseOnRemove is false: the panel is then still shown as an overlay and has
    // to leave the frame before the test lets go of it.
    frame.frame->removeOverlayView(panel);
    panel->forget();
  }
}

TEST(ExpandViewButton, AttributesPlaceThePanelContentAndFollowTheZoom) {
  struct Case {
    SettingsMap attributes;
    CRect placed;
  };
  // The content starts as 40 x 20 at (5, 5). Placing it moves the top left corner and keeps the
  // size: "30" and "12.5" give a right edge of 30 + 40 = 70 and a bottom of 12.5 + 20 = 32.5. Both
  // attributes must be present for a move, but an unreadable one counts as present with the value
  // 0.
  const Case cases[] = {
      {{{"EXPANDX", "30"}, {"EXPANDY", "12.5"}}, CRect(30, 12.5, 70, 32.5)},
      {{{"EXPANDY", "12"}}, CRect(5, 5, 45, 25)},           // no EXPANDX: nothing
      {{{"EXPANDX", "30"}}, CRect(5, 5, 45, 25)},           // EXPANDX alone moves nothing
      {{{"EXPANDX", "x"}, {"EXPANDY", "8"}}, CRect(0, 8, 40, 28)},  // unreadable reads 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.placed.left);
    CView* content = nullptr;
    auto* panel = hiddenPanel(nullptr, &content);
    auto* button = new CZ01ExpandViewButton(expandDesc(panel, nullptr), nullptr, 1);
    button->applySettings(c.attributes);
    EXPECT_EQ(content->getViewSize(), c.placed);
    // The mouse area has to move along with the view, or clicks would still be taken at the old
    // place.
    EXPECT_EQ(content->getMouseableArea(), c.placed);
    button->forget();
    panel->forget();
  }
  CView* content = nullptr;
  auto* panel = hiddenPanel(nullptr, &content);
  auto* button = new CZ01ExpandViewButton(expandDesc(panel, nullptr), nullptr, 1);
  button->applySettings({{"EXPANDX", "30"}, {"EXPANDY", "10"}});
  button->setZoom(2.0);
  // Only the position is scaled: 30 x 2 = 60 and 10 x 2 = 20. The content keeps its 40 x 20 size,
  // which gives the edges 100 and 40.
  EXPECT_EQ(content->getViewSize(), CRect(60, 20, 100, 40));
  button->forget();
  panel->forget();
}

TEST(ExpandViewButton, ARoleListenerGoesToTheTargetOrItsFirstRoleContainerOnly) {
  NullRoleListener roles;
  // The target itself is one.
  auto* own = new FakeRoleContainer(CRect(0, 0, 10, 10));
  auto* button = new CZ01ExpandViewButton(expandDesc(own, nullptr), nullptr, 1);
  button->setTargetRoleControlListener(&roles);
  EXPECT_EQ(own->listener, &roles);
  button->forget();
  own->forget();
  // A plain panel holding a plain view and two role containers: the first container gets it.
  auto* panel = new CViewContainer(CRect(0, 0, 100, 100));
  auto* first = new FakeRoleContainer(CRect(0, 0, 10, 10));
  auto* second = new FakeRoleContainer(CRect(0, 0, 10, 10));
  // The plain view comes first so that the search has to pass over a child that is no role
  // container.
  panel->addView(new CView(CRect(0, 0, 5, 5)));
  panel->addView(first);
  panel->addView(second);
  button = new CZ01ExpandViewButton(expandDesc(panel, nullptr), nullptr, 1);
  button->setTargetRoleControlListener(&roles);
  EXPECT_EQ(first->listener, &roles);
  // The search stops at the first match; later containers are left without a listener.
  EXPECT_EQ(second->listener, nullptr);
  button->forget();
  panel->forget();
  // No target: nothing.
  button = new CZ01ExpandViewButton(expandDesc(nullptr, nullptr), nullptr, 1);
  // No expectations follow: the point is that neither this call nor a full click touches the
  // absent target.
  button->setTargetRoleControlListener(&roles);
  clickExpandButton(button);
  button->forget();
}

TEST(ExpandViewButton, DrawsThePressedFaceWhilePressedWhenAsked) {
  for (bool showPressed : {true, false}) {
    SCOPED_TRACE(showPressed);
    OffscreenFrame frame;
    ExpandViewButtonDesc d = expandDesc(nullptr, nullptr);
    d.showPressed = showPressed;
    auto* button = new CZ01ExpandViewButton(d, nullptr, 1);
    frame.frame->addView(button);
    frame.paintAll();
    // A spot near the corner, away from the title. The zero roundRatio in the record keeps the
    // corner filled with the face colour.
    EXPECT_EQ(frame.pixel(12, 12), argb(d.offColor));
    CPoint p(20, 20);
    button->onMouseDown(p, kLButton);
    frame.paintAll();
    EXPECT_EQ(frame.pixel(12, 12), argb(showPressed ? d.onColor : d.offColor));
    // No release was sent, so the button goes inactive in the middle of a press, and the inactive
    // colour must win over the pressed face.
    button->setActive(false);
    frame.paintAll();
    EXPECT_EQ(frame.pixel(12, 12), argb(d.inactiveColor));
  }
  EXPECT_TRUE(CZ01ExpandViewButton(ExpandViewButtonDesc(), nullptr, 0).isTypeOf("CZ01ExpandViewButton"));
}

}  // namespace
}  // namespace VSTGUI
