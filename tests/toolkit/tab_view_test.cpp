// Tab views: panes switched by a strip of on/off buttons.

#include "toolkit/tab_view.h"

#include <gtest/gtest.h>

#include "toolkit/tab_button.h"
#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

// A tab view of 400 x 300 with tabs 60 wide and 20 high along the top.
struct TabFixture {
  // The tab size passed is 60 x 40, yet each button comes out 20 high, half of it, which is why
  // the panes start at y 20. The panes and buttons are handed over to the tab view; the vectors
  // only point at them.
  explicit TabFixture(int tabs = 3) : f(CRect(0, 0, 400, 300)) {
    tabView = new CTabView(CRect(0, 0, 400, 300), f.frame, CRect(0, 0, 60, 40));
    f.frame->addView(tabView);
    for (int i = 0; i < tabs; ++i) {
      panes.push_back(new CView(CRect(0, 20, 400, 300)));
      buttons.push_back(new CTabButton(CRect(), nullptr, 0, "tab"));
      EXPECT_TRUE(tabView->addTab(panes.back(), buttons.back()));
    }
  }
  OffscreenFrame f;
  CTabView* tabView;
  std::vector<CView*> panes;
  std::vector<CTabButton*> buttons;
};

TEST(ToolkitTabView, TheFirstTabIsShownAtOnce) {
  TabFixture t;
  EXPECT_EQ(t.tabView->getCurrentTab(), 0);
  EXPECT_TRUE(t.tabView->isChild(t.panes[0]));
  EXPECT_FALSE(t.tabView->isChild(t.panes[1]));
  EXPECT_EQ(t.buttons[0]->getValue(), 1.0);
  EXPECT_EQ(t.buttons[1]->getValue(), 0.0);
  // Tab buttons are tagged 20000 plus their index, so the third one gets 20002. The view later
  // uses the tag to tell which tab was clicked.
  EXPECT_EQ(t.buttons[2]->getTag(), 20002);
  EXPECT_EQ(t.buttons[1]->getViewSize(), CRect(60, 0, 120, 20));
  EXPECT_EQ(t.buttons[1]->getListener(), static_cast<CControlListener*>(t.tabView));
  // A tab without a pane is refused, and the area below the strip stays as it was.
  EXPECT_FALSE(t.tabView->addTab(nullptr, t.buttons[0]));
  CRect area;
  t.tabView->getTabViewSize(area);
  EXPECT_EQ(area, CRect(0, 20, 400, 300));
}

TEST(ToolkitTabView, SelectingSwitchesPanesAndButtons) {
  TabFixture t;
  EXPECT_TRUE(t.tabView->selectTab(2));
  EXPECT_EQ(t.tabView->getCurrentTab(), 2);
  EXPECT_TRUE(t.tabView->isChild(t.panes[2]));
  EXPECT_FALSE(t.tabView->isChild(t.panes[0]));
  EXPECT_EQ(t.buttons[0]->getValue(), 0.0);
  EXPECT_EQ(t.buttons[2]->getValue(), 1.0);
  // The hidden pane is still alive: the tab holds it.
  EXPECT_EQ(t.panes[0]->getNbReference(), 1);

  // The shown tab again keeps it shown and sets its button again.
  t.buttons[2]->setValueSilently(0.0);
  EXPECT_TRUE(t.tabView->selectTab(2));
  EXPECT_EQ(t.buttons[2]->getValue(), 1.0);
  t.buttons[2]->setValueSilently(0.0);
  t.buttons[2]->beginEdit();  // a button inside a gesture ignores it
  t.tabView->selectTab(2);
  EXPECT_EQ(t.buttons[2]->getValue(), 0.0);
  t.buttons[2]->endEdit();

  // With three tabs the valid indexes are 0 to 2; a refused index leaves the selection alone.
  EXPECT_FALSE(t.tabView->selectTab(3));
  EXPECT_FALSE(t.tabView->selectTab(-1));
  EXPECT_EQ(t.tabView->getCurrentTab(), 2);
}

TEST(ToolkitTabView, ClickingATabButtonSelectsItsTab) {
  TabFixture t;
  // x 90 lies in the second button, which spans 60 to 120, and y 10 in the strip of 0 to 20. The
  // click goes through the frame to the button, whose listener is the tab view.
  CPoint onSecond(90, 10);
  t.f.frame->onMouseDown(onSecond, kLButton);
  EXPECT_EQ(t.tabView->getCurrentTab(), 1);
  EXPECT_TRUE(t.tabView->isChild(t.panes[1]));
  // A control with a tag below 20000 selects nothing.
  ColorControl other(CRect(), colorRed, nullptr, 5);
  t.tabView->valueChanged(&other);
  EXPECT_EQ(t.tabView->getCurrentTab(), 1);
  // This one is a tab button, so being of that class is not enough: the tag has to reach 20000.
  CTabButton low(CRect(), nullptr, 19999);
  t.tabView->valueChanged(&low);
  EXPECT_EQ(t.tabView->getCurrentTab(), 1);
}

TEST(ToolkitTabView, RemovingTheShownTabShowsItsNeighbour) {
  TabFixture t;
  t.tabView->selectTab(1);
  bool destroyed = false;
  // The probe sets the flag from its destructor, which shows that removing the tab released the
  // last reference to the pane.
  auto* probe = new ProbeView(CRect(0, 20, 400, 300));
  probe->destroyed = &destroyed;
  auto* extra = new CTabButton(CRect());
  t.tabView->addTab(probe, extra);
  // The fixture took indexes 0 to 2, so the probe is tab 3.
  t.tabView->selectTab(3);
  EXPECT_TRUE(t.tabView->removeTab(probe));
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(t.tabView->isChild(t.panes[2]));  // the one before
  EXPECT_EQ(t.tabView->getNumberOfTabs(), 3);

  t.tabView->selectTab(0);
  EXPECT_TRUE(t.tabView->removeTab(t.panes[0]));
  EXPECT_TRUE(t.tabView->isChild(t.panes[1]));  // the first goes: the next one
  // The pane no longer belongs to a tab, so a second removal reports false.
  EXPECT_FALSE(t.tabView->removeTab(t.panes[0]));
  t.tabView->removeAllTabs();
  EXPECT_EQ(t.tabView->getCurrentTab(), -1);
  EXPECT_EQ(t.tabView->getNumberOfTabs(), 0);
}

TEST(ToolkitTabView, AlignmentPlacesTheButtonsAlongTheStrip) {
  struct Case {
    int32_t alignment;
    double firstLeft;
  };
  // Three tabs of 60 take 180 of the 400 pixels and leave 220 free: centred starts at 110, right
  // at 220, left at 0.
  for (const Case& k : {Case{CTabView::kAlignCenter, 110}, Case{CTabView::kAlignRight, 220},
                        Case{CTabView::kAlignLeft, 0}}) {
    TabFixture t;
    t.tabView->alignTabs(k.alignment);
    EXPECT_EQ(t.buttons[0]->getViewSize().left, k.firstLeft) << k.alignment;
    EXPECT_EQ(t.buttons[1]->getViewSize().left, k.firstLeft + 60) << k.alignment;
    EXPECT_EQ(t.buttons[2]->getMouseableArea().left, k.firstLeft + 120) << k.alignment;
  }
}

TEST(ToolkitTabView, HiddenPanesFollowTheAutosizeRules) {
  TabFixture t;
  t.panes[1]->setAutosizeFlags(kAutosizeAll);
  t.panes[0]->setAutosizeFlags(kAutosizeAll);
  // The view grows by 100 x 50. Panes 0 and 1 follow with their right and bottom edges, whether
  // shown or hidden, while pane 2, given no flags here, keeps its size.
  t.tabView->setViewSize(CRect(0, 0, 500, 350));
  EXPECT_EQ(t.panes[1]->getViewSize(), CRect(0, 20, 500, 350));
  EXPECT_EQ(t.panes[0]->getViewSize(), CRect(0, 20, 500, 350));
  EXPECT_EQ(t.panes[2]->getViewSize(), CRect(0, 20, 400, 300));
}

TEST(ToolkitTabView, ZoomScalesTheTabsAndRealignsThem) {
  TabFixture t;
  t.tabView->alignTabs(CTabView::kAlignLeft);
  // At zoom 2 the second button goes from 60..120 to 120..240 and the strip from 20 to 40 high, so
  // the panes now begin at y 40.
  t.f.frame->setZoom(2);
  EXPECT_EQ(t.buttons[1]->getViewSize(), CRect(120, 0, 240, 40));
  EXPECT_EQ(t.panes[1]->getViewSize(), CRect(0, 40, 800, 600));  // hidden panes zoom too
}

}  // namespace
