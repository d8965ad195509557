// Expanding views and their containers: the child or size a selector's value picks, the list,
// column and row layouts after an expand or a collapse, and the states read and set in bulk.

#include "controls/cz01_expanding_views.h"

#include <gtest/gtest.h>

#include <vector>

#include "controls/cz01_multi_state_button.h"
#include "gesture_recorder.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/scroll_view.h"

namespace VSTGUI {
namespace {

using controls_test::GestureRecorder;

// A two-state selector (values 0 and 1) at the top of an expanding view.
CZ01MultiStateButton* expandingSelector(CControlListener* listener = nullptr) {
  MultiStateButtonDesc d;
  d.viewRect = CRect(0, 0, 20, 10);
  for (double v : {0.0, 1.0}) {
    ButtonStateDesc s;
    s.value = v;
    d.states.push_back(s);
  }
  return new CZ01MultiStateButton(d, listener, 1);
}

// An expanding view of 100 x 20 at top whose state 1 shows a child 100 x 60.
CZ01ExpandingView* expandingRow(double top, CControlListener* forward = nullptr,
                                CView** child = nullptr) {
  auto* view = new CZ01ExpandingView(CRect(0, top, 100, top + 20), nullptr, forward);
  auto* selector = expandingSelector();
  view->addView(selector);
  view->setSelector(selector);
  auto* open = new CView(CRect(0, 0, 100, 60));
  view->addStateView(1, open);
  if (child) *child = open;
  return view;
}

void clickSelectorOf(CZ01ExpandingView* view) {
  CPoint p(5, 5);
  view->getSelector()->onMouseDown(p, kLButton);
  view->getSelector()->onMouseUp(p, kLButton);
}

TEST(ExpandingView, TheSelectorsStatePicksTheChildAndTheHeight) {
  GestureRecorder forwarded;
  CView* child = nullptr;
  CZ01ExpandingView* view = expandingRow(0, &forwarded, &child);
  view->remember();
  clickSelectorOf(view);  // to state 1: the child shows and the view grows to its bottom
  EXPECT_EQ(view->getState(), 1);
  EXPECT_EQ(view->getShownView(), child);
  EXPECT_TRUE(view->isChild(child));
  EXPECT_EQ(view->getViewSize(), CRect(0, 0, 100, 60));
  EXPECT_EQ(forwarded.calls, "bve");  // the selector's gesture reaches the forwarding listener
  clickSelectorOf(view);  // back to 0: no view for it, the initial height returns
  EXPECT_EQ(view->getState(), 0);
  EXPECT_EQ(view->getShownView(), nullptr);
  EXPECT_FALSE(view->isChild(child));
  EXPECT_EQ(view->getViewSize(), CRect(0, 0, 100, 20));
  // A programmatic state change updates too, without telling the forwarding listener.
  forwarded.clear();
  view->setState(1);
  EXPECT_EQ(view->getShownView(), child);
  EXPECT_EQ(forwarded.calls, "");
  // A second view for a state is dropped; the first stays.
  view->addStateView(1, new CView(CRect(0, 0, 10, 10)));
  view->setState(0);
  view->setState(1);
  EXPECT_EQ(view->getShownView(), child);
  EXPECT_TRUE(view->isTypeOf("CZ01ExpandingView"));
  view->forget();
  view->forget();
}

TEST(ExpandingView, WithoutViewsTheStateSizesApplyTimesTheZoom) {
  auto* view = new CZ01ExpandingView(CRect(10, 5, 110, 25), nullptr, nullptr);
  auto* selector = expandingSelector();
  view->addView(selector);
  view->setSelector(selector);
  view->addStateSize(1, CRect(0, 0, 150, 40));
  view->addStateSize(1, CRect(0, 0, 1, 1));  // the first size stays
  view->setState(1);
  EXPECT_EQ(view->getViewSize(), CRect(10, 5, 160, 45));
  EXPECT_EQ(view->getMouseableArea(), CRect(10, 5, 160, 45));
  view->setState(0);  // no size for state 0: the size stays
  EXPECT_EQ(view->getViewSize(), CRect(10, 5, 160, 45));
  view->forget();
}

ExpandingViewsContainerDesc expandingListDesc(int32_t columns) {
  ExpandingViewsContainerDesc d;
  d.viewRect = CRect(0, 0, 400, 300);
  d.scrollViewRect = CRect(0, 0, 400, 300);
  d.columns = columns;
  d.horizontalSpacing = 6;
  d.verticalSpacing = 4;
  return d;
}

TEST(ExpandingViewsContainer, AListRestacksOnEveryExpandAndCollapse) {
  auto* container = new CZ01ExpandingViewsContainer(expandingListDesc(0));
  std::vector<CZ01ExpandingView*> rows;
  for (int i = 0; i < 3; ++i) {
    rows.push_back(expandingRow(i * 24));
    container->addExpandingView(rows.back());
    container->addExpandingView(rows.back());  // once only
  }
  EXPECT_EQ(container->getExpandingViews().size(), 3u);
  EXPECT_DOUBLE_EQ(container->getScrollView()->getContainerSize().getHeight(), 72.0);
  struct Step {
    int row;
    std::vector<double> tops;
    double scrollable;
  };
  const Step steps[] = {
      {0, {0, 64, 88}, 112},   // the first opens to 60: the others move down
      {1, {0, 64, 128}, 152},  // the second opens too
      {0, {0, 24, 88}, 112},   // the first closes again
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.row);
    clickSelectorOf(rows[size_t(s.row)]);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]->getViewSize().top, s.tops[i]) << i;
    EXPECT_DOUBLE_EQ(container->getScrollView()->getContainerSize().getHeight(), s.scrollable);
  }
  std::vector<int32_t> states;
  container->getStates(states);
  EXPECT_EQ(states, (std::vector<int32_t>{0, 1, 0}));
  // Fewer states than views set only the first views.
  container->setStates({1});
  states.clear();
  container->getStates(states);
  EXPECT_EQ(states, (std::vector<int32_t>{1, 1, 0}));
  container->removeExpandingView(rows[2]);
  EXPECT_EQ(container->getExpandingViews().size(), 2u);
  EXPECT_TRUE(container->isTypeOf("CZ01ExpandingViewsContainer"));
  container->forget();
}

TEST(ExpandingViewsContainer, ColumnsStackDownEachColumnAndRowsStartAtTheirLeft) {
  auto* container = new CZ01ExpandingViewsContainer(expandingListDesc(2));
  std::vector<CZ01ExpandingView*> views;
  for (int i = 0; i < 4; ++i) {
    views.push_back(expandingRow(0));
    container->addExpandingView(views.back());
  }
  clickSelectorOf(views[0]);  // the first grows to 60
  const CRect expected[] = {CRect(0, 0, 100, 60), CRect(106, 0, 206, 20), CRect(0, 64, 100, 84),
                            CRect(106, 24, 206, 44)};
  for (size_t i = 0; i < views.size(); ++i) EXPECT_EQ(views[i]->getViewSize(), expected[i]) << i;
  EXPECT_DOUBLE_EQ(container->getScrollView()->getContainerSize().getWidth(), 206.0);
  EXPECT_DOUBLE_EQ(container->getScrollView()->getContainerSize().getHeight(), 88.0);
  container->forget();
}

TEST(ExpandingViewsContainer01, RowsOfThreeWithTheFourthStartingANewRow) {
  auto* container = new CZ01ExpandingViewsContainer01(expandingListDesc(0));
  const CRect sizes[] = {CRect(5, 8, 45, 38), CRect(0, 0, 40, 50), CRect(0, 0, 40, 20),
                         CRect(7, 0, 47, 20)};
  std::vector<CView*> views;
  for (const CRect& r : sizes) {
    views.push_back(new CView(r));
    EXPECT_EQ(container->addListedView(views.back()), int32_t(views.size() - 1));
  }
  EXPECT_EQ(container->addListedView(views[1]), 1);  // already listed: its place
  container->layoutRows();
  const CRect expected[] = {CRect(5, 8, 45, 38), CRect(65, 8, 105, 58), CRect(125, 8, 165, 28),
                            CRect(7, 68, 47, 88)};
  for (size_t i = 0; i < views.size(); ++i) EXPECT_EQ(views[i]->getViewSize(), expected[i]) << i;
  EXPECT_DOUBLE_EQ(container->getScrollView()->getContainerSize().getHeight(), 98.0);
  container->removeListedView(views[3]);
  EXPECT_EQ(container->getListedViews().size(), 3u);
  EXPECT_TRUE(container->isTypeOf("CZ01ExpandingViewsContainer01"));
  container->forget();
}

}  // namespace
}  // namespace VSTGUI
