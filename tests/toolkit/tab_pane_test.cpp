// Tab panes as the pages of a tab view: each holds its controls, the
// selected one is shown with its children drawn, and the pane answers its
// class names.

#include "toolkit/tab_pane.h"

#include <gtest/gtest.h>

#include "toolkit/tab_button.h"
#include "toolkit/tab_view.h"
#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

TEST(ToolkitTabPane, PanesArePagesOfATabViewShowingTheirControls) {
  OffscreenFrame f(CRect(0, 0, 200, 120));
  auto* tabs = new CTabView(CRect(0, 0, 200, 120), f.frame, CRect(0, 0, 60, 40));
  f.frame->addView(tabs);
  const CColor colors[] = {colorRed, colorBlue};
  TabPane* panes[2];
  for (int i = 0; i < 2; ++i) {
    panes[i] = new TabPane(CRect(0, 20, 200, 120), f.frame);
    EXPECT_EQ(panes[i]->getOwnerFrame(), f.frame);
    panes[i]->addView(new ColorControl(CRect(10, 10, 50, 50), colors[i]));
    ASSERT_TRUE(tabs->addTab(panes[i], new CTabButton(CRect(), nullptr, 0, "tab")));
  }
  for (int selected = 0; selected < 2; ++selected) {
    tabs->selectTab(selected);
    EXPECT_EQ(tabs->getCurrentPane(), panes[selected]);
    f.paintAll();
    EXPECT_EQ(f.pixel(30, 50), argb(colors[selected])) << selected;  // pane origin 0,20
  }
  for (const char* name : {"TabPane", "CViewContainer", "CView"})
    EXPECT_TRUE(panes[0]->isTypeOf(name)) << name;
  for (const char* name : {"CTabView", "CControl", "CFrame"})
    EXPECT_FALSE(panes[0]->isTypeOf(name)) << name;
}

}  // namespace
