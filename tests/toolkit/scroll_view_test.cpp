// Scroll views, their inner container and bars, wheel and track repeat.

#include "toolkit/scroll_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "toolkit/timer.h"
#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

// A view that counts how often it is moved.
class CountingView : public CView {
 public:
  using CView::CView;
  // Counts the call even if the rectangle is the same, then passes it on so that the view really
  // moves.
  void setViewSize(const CRect& rect, bool invalidate) override {
    ++moves;
    CView::setViewSize(rect, invalidate);
  }
  int moves = 0;
};

// A vertical-only scroll view (style 12) of 100 x 200 over 1000 of content.
struct ScrollFixture {
  ScrollFixture() : f(CRect(0, 0, 300, 300)) {
    // The last argument is the bar's width, so 92 of the 100 units across are left for content.
    // Down the view, 1000 of content in a window of 200 leaves 800 to scroll.
    scroll = new CScrollView(CRect(0, 0, 100, 200), CRect(0, 0, 100, 1000), f.frame,
                             kVerticalScrollbar | kDontDrawFrame, 8);
    f.frame->addView(scroll);
    child = new CountingView(CRect(0, 500, 50, 520));
    scroll->addView(child);
  }
  // Sets the bar and then calls valueChanged by hand, as the bar does with its listener, so that
  // the content follows. The value runs from 0 to 1 over the scrollable 800 units.
  void scrollTo(double v) {
    scroll->getVerticalScrollbar()->setValue(v);
    scroll->valueChanged(scroll->getVerticalScrollbar());
  }
  OffscreenFrame f;
  CScrollView* scroll;
  CountingView* child;
};

TEST(ToolkitScrollView, ChildrenGoToTheInnerContainer) {
  ScrollFixture t;
  // The count covers the content only; the inner container and the bar are not reported as
  // children.
  EXPECT_EQ(t.scroll->getNbViews(), 1);
  EXPECT_EQ(t.scroll->getView(0), t.child);
  EXPECT_TRUE(t.scroll->isChild(t.child));
  EXPECT_TRUE(t.scroll->getScrollContainer()->isChild(t.child));
  EXPECT_TRUE(t.scroll->isTypeOf("CScrollView"));
  EXPECT_TRUE(t.scroll->isTypeOf("CViewContainer"));
  EXPECT_TRUE(t.scroll->getScrollContainer()->isTypeOf("CViewContainer"));
  EXPECT_TRUE(t.scroll->getVerticalScrollbar()->isTypeOf("CControl"));
  EXPECT_EQ(t.scroll->getHorizontalScrollbar(), nullptr);
  EXPECT_EQ(t.scroll->getVisibleArea(), CRect(0, 0, 92, 200));
  // The bar takes the right 8 units and ends at 193, which is 200 - (8 - 1).
  EXPECT_EQ(t.scroll->getVerticalScrollbar()->getViewSize(), CRect(92, 0, 100, 193));
  // The second argument also gives up the reference to the child, so the fixture's pointer must
  // not be used afterwards.
  EXPECT_TRUE(t.scroll->removeView(t.child, true));
  EXPECT_EQ(t.scroll->getNbViews(), 0);
}

TEST(ToolkitScrollView, TheBarMovesTheContentAndGoesWhenItFits) {
  ScrollFixture t;
  t.scrollTo(0.5);
  // 0.5 x (1000 - 200) = 400. The child's top moves from 500 to 100, and its mouse area has to
  // move along or clicks would miss it.
  EXPECT_EQ(t.scroll->getScrollOffset(), CPoint(0, 400));
  EXPECT_EQ(t.child->getViewSize(), CRect(0, 100, 50, 120));
  EXPECT_EQ(t.child->getMouseableArea(), CRect(0, 100, 50, 120));

  // 150 units fit in the window of 200, so the bar is removed and the content returns to offset 0.
  t.scroll->setContainerSize(CRect(0, 0, 100, 150));
  EXPECT_EQ(t.scroll->getVerticalScrollbar(), nullptr);
  EXPECT_EQ(t.scroll->getVisibleArea(), CRect(0, 0, 99, 200));  // widened by s - 1
  EXPECT_EQ(t.scroll->getScrollOffset(), CPoint(0, 0));
  EXPECT_EQ(t.child->getViewSize(), CRect(0, 500, 50, 520));
  // Growing again brings the bar back.
  t.scroll->setContainerSize(CRect(0, 0, 100, 1000));
  // Bars come and go with the content size, so the pointer is fetched again each time instead of
  // being kept.
  ASSERT_NE(t.scroll->getVerticalScrollbar(), nullptr);
  EXPECT_EQ(t.scroll->getVisibleArea().right, 92);
}

TEST(ToolkitScrollView, KeepVisibleAreaRescalesTheBarValue) {
  ScrollFixture kept;
  kept.scrollTo(0.5);
  kept.scroll->setContainerSize(CRect(0, 0, 100, 2000), true);
  // The range grows from 800 to 1800. Offset 400 is then 400 / 1800, about 0.222, so the value
  // must shrink for the view to stand still.
  EXPECT_NEAR(kept.scroll->getVerticalScrollbar()->getValue(), 0.5 * 800 / 1800, 1e-9);
  EXPECT_NEAR(kept.scroll->getScrollOffset().y, 400, 1e-3);  // the same content stays in view

  ScrollFixture moved;
  moved.scrollTo(0.5);
  moved.scroll->setContainerSize(CRect(0, 0, 100, 2000), false);
  EXPECT_EQ(moved.scroll->getVerticalScrollbar()->getValue(), 0.5);
  // Here the value is kept instead, and the content jumps to 0.5 x 1800 = 900.
  EXPECT_EQ(moved.scroll->getScrollOffset(), CPoint(0, 900));
}

TEST(ToolkitScrollView, ScrollOffsetsAreClamped) {
  ScrollFixture t;
  CScrollContainer* inner = t.scroll->getScrollContainer();
  // setScrollOffset writes the clamped offset back into its argument, which is why each call needs
  // a variable and the checks read it afterwards.
  CPoint below(0, -50);
  inner->setScrollOffset(below);
  EXPECT_EQ(below, CPoint(0, 0));
  CPoint beyond(500, 0);
  inner->setScrollOffset(beyond);
  EXPECT_EQ(beyond, CPoint(100, 0));
  CPoint far(-500, 5000);
  inner->setScrollOffset(far);
  // The limits follow the content size of 100 x 1000: x stays within -100 and 100, y within 0 and
  // 1000.
  EXPECT_EQ(far, CPoint(-100, 1000));
  // Setting the offset already in force must not move the children again.
  const int moves = t.child->moves;
  CPoint same = inner->getScrollOffset();
  inner->setScrollOffset(same);
  EXPECT_EQ(t.child->moves, moves);
}

TEST(ToolkitScrollView, ViewsAddedWhileScrolledLandWhereTheyWouldUnscrolled) {
  ScrollFixture t;
  t.scrollTo(0.125);  // 100 down
  ASSERT_EQ(t.scroll->getScrollOffset().y, 100);
  // The rectangle is given in content coordinates. addView takes off the current offset, 300 - 100
  // = 200, and scrolling back to 0 restores 300.
  auto* late = new CView(CRect(0, 300, 20, 320));
  t.scroll->addView(late);
  EXPECT_EQ(late->getViewSize(), CRect(0, 200, 20, 220));
  t.scrollTo(0);
  EXPECT_EQ(late->getViewSize(), CRect(0, 300, 20, 320));
}

TEST(ToolkitScrollView, AScrollRepaintsEvenAnOpaqueContainer) {
  ScrollFixture t;
  // The case depends on an opaque container, so the test stops here if that default ever changes.
  ASSERT_FALSE(t.scroll->getScrollContainer()->getTransparency());
  t.f.paintAll();
  // Drops what painting and setup left pending, so the rectangles examined below come from the
  // scroll alone.
  t.f.window->clearPending();
  t.scrollTo(0.5);
  bool covered = false;
  // A single rectangle must contain the whole visible area; several partial ones would not pass.
  for (const CRect& r : t.f.window->pendingRects())
    if (r.rectInside(CRect(0, 0, 92, 200))) covered = true;
  EXPECT_TRUE(covered);
}

TEST(ToolkitScrollView, WheelOverContentMovesTheBarByTwelveUnitsALine) {
  ScrollFixture t;
  t.scrollTo(0.5);
  EXPECT_TRUE(t.scroll->onWheel(CPoint(20, 20), 1, 1.0f, 0));
  // One notch is 3 lines of 12 units, 36 in all, divided by the content height of 1000. A positive
  // notch goes up, from 0.5 to 0.464.
  EXPECT_NEAR(t.scroll->getVerticalScrollbar()->getValue(), 0.5 - 36.0 / 1000, 1e-6);
  t.scrollTo(0.5);
  // Shift cuts the step to a tenth, from 0.036 to 0.0036.
  t.scroll->onWheel(CPoint(20, 20), 1, 1.0f, kShift);
  EXPECT_NEAR(t.scroll->getVerticalScrollbar()->getValue(), 0.5 - 0.1 * 36.0 / 1000, 1e-6);
  // Six lines a notch double the step to 72 units.
  setWheelScrollSettings(6, 3);
  t.scrollTo(0.5);
  t.scroll->onWheel(CPoint(20, 20), 1, 1.0f, 0);
  EXPECT_NEAR(t.scroll->getVerticalScrollbar()->getValue(), 0.5 - 72.0 / 1000, 1e-6);
  // The settings are shared beyond this scroll view, so they are put back or later tests would
  // scroll by six lines.
  setWheelScrollSettings(3, 3);
}

TEST(ToolkitScrollView, WheelOverABarTakesTheRawNotch) {
  ScrollFixture t;
  t.scrollTo(0.5);
  // x = 95 lies on the bar, which starts at 92. The notch is taken as a whole value step: 0.5 - 1
  // is clamped to 0.
  t.scroll->onWheel(CPoint(95, 20), 1, 1.0f, 0);
  EXPECT_EQ(t.scroll->getVerticalScrollbar()->getValue(), 0);
  // A horizontal bar turns a vertical notch the other way.
  RecordingListener listener;
  CScrollbar bar(CRect(0, 0, 200, 8), &listener, 0, CScrollbar::kHorizontal, CRect(0, 0, 1000, 8),
                 colorBlue, 0);
  // Setting the value silently keeps the listener's count at 0, so the single change below comes
  // from the wheel.
  bar.setValueSilently(0.5);
  EXPECT_TRUE(bar.onWheel(CPoint(), 1, 1.0f, 0));
  EXPECT_EQ(bar.getValue(), 1.0);
  EXPECT_EQ(listener.changes, 1);
  // The second argument of onWheel is the axis. On axis 0 a positive notch lowers the value, where
  // on axis 1 it raised it.
  bar.setValueSilently(0.5);
  bar.onWheel(CPoint(), 0, 1.0f, 0);
  EXPECT_EQ(bar.getValue(), 0.0);
  bar.setMouseEnabled(false);
  EXPECT_FALSE(bar.onWheel(CPoint(), 0, 1.0f, 0));
}

TEST(ToolkitScrollbar, ABarWithoutThumbIgnoresPresses) {
  CScrollbar bar(CRect(0, 0, 8, 200), nullptr, 1, CScrollbar::kVertical, CRect(0, 0, 8, 150),
                 colorBlue, 0);
  // 150 units of content fit in the track of 200, so there is no thumb, nothing to drag and no
  // reason to start a repeat timer.
  EXPECT_EQ(bar.getScrollerLength(), 0);
  CPoint p(4, 100);
  EXPECT_EQ(bar.onMouseDown(p, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(bar.getTimer(), nullptr);
}

TEST(ToolkitScrollbar, HoldingTheTrackRepeatsUntilTheThumbReachesThePointer) {
  // Timers run only when the test fires them, so the repeat is checked without waiting. The
  // backend comes before the bar so that it outlives it.
  ManualTimerBackend time;
  RecordingListener listener;
  CScrollbar bar(CRect(0, 0, 8, 200), &listener, 1, CScrollbar::kVertical, CRect(0, 0, 8, 1000),
                 colorBlue, 0);
  // The thumb is 200 x 200 / 1000 = 40 long, which leaves 160 units of free track. The press at
  // 150 is therefore below it.
  ASSERT_EQ(bar.getScrollerLength(), 40);
  CPoint press(4, 150);
  EXPECT_EQ(bar.onMouseDown(press, kLButton), kMouseEventHandled);
  EXPECT_NEAR(bar.getValue(), 0.2, 1e-9);  // one page at the press
  ASSERT_NE(bar.getTimer(), nullptr);
  EXPECT_EQ(time.running.begin()->second, 250);
  time.fireAll();
  EXPECT_NEAR(bar.getValue(), 0.4, 1e-9);
  EXPECT_EQ(time.running.begin()->second, 80);  // then every 80 ms
  time.fireAll();
  time.fireAll();
  // At 0.6 the thumb spans 96 to 136 and misses 150; at 0.8 it spans 128 to 168 and covers it, so
  // further ticks change nothing.
  EXPECT_NEAR(bar.getValue(), 0.8, 1e-9);  // the thumb now covers the pointer
  time.fireAll();
  EXPECT_NEAR(bar.getValue(), 0.8, 1e-9);
  // One change for the press and three for the ticks that moved the thumb; the last tick is not
  // reported.
  EXPECT_EQ(listener.changes, 4);
  bar.onMouseUp(press, 0);
  EXPECT_EQ(bar.getTimer(), nullptr);
  EXPECT_TRUE(time.running.empty());
  EXPECT_TRUE(liveTimers().empty());
}

TEST(ToolkitScrollbar, DraggingTheThumbSetsTheValue) {
  RecordingListener listener;
  CScrollbar bar(CRect(0, 0, 8, 200), &listener, 1, CScrollbar::kVertical, CRect(0, 0, 8, 1000),
                 colorBlue, 0);
  // 10 lies within the thumb's 0 to 40, so the press starts a drag instead of paging.
  CPoint grab(4, 10);
  EXPECT_EQ(bar.onMouseDown(grab, kLButton), kMouseEventHandled);
  EXPECT_TRUE(bar.isScrolling());
  CPoint down(4, 90);  // 80 of 160 free units
  bar.onMouseMoved(down, kLButton);
  EXPECT_NEAR(bar.getValue(), 0.5, 1e-6);
  CPoint beyond(4, 500);
  // 490 units from the grab is far more than the free 160, so the value stops at 1 and the thumb
  // rests against the end, from 160 to 200.
  bar.onMouseMoved(beyond, kLButton);
  EXPECT_EQ(bar.getValue(), 1.0);
  EXPECT_EQ(listener.changes, 2);
  EXPECT_EQ(bar.getScrollerRect(), CRect(0, 160, 8, 200));
}

TEST(ToolkitScrollView, MakeRectVisibleScrollsJustEnough) {
  ScrollFixture t;
  // 520 - 200 = 320 is the smallest offset that shows the whole rectangle.
  t.scroll->makeRectVisible(CRect(0, 500, 50, 520));
  // The rectangle's bottom is brought to the bottom of the visible window.
  EXPECT_NEAR(t.scroll->getScrollOffset().y, 320, 1e-3);
  EXPECT_NEAR(t.child->getViewSize().bottom, 200, 1e-3);
  const CPoint before = t.scroll->getScrollOffset();
  // At offset 320 this rectangle appears at 80 to 100, inside the window, so nothing may move.
  t.scroll->makeRectVisible(CRect(0, 400, 50, 420));  // already visible
  EXPECT_EQ(t.scroll->getScrollOffset(), before);
}

TEST(ToolkitScrollView, BothBarsShareTheCorner) {
  OffscreenFrame f(CRect(0, 0, 300, 300));
  auto* scroll = new CScrollView(CRect(0, 0, 100, 100), CRect(0, 0, 500, 500), f.frame, 14, 8);
  f.frame->addView(scroll);
  ASSERT_NE(scroll->getHorizontalScrollbar(), nullptr);
  ASSERT_NE(scroll->getVerticalScrollbar(), nullptr);
  // Each bar takes 8 units from its side, so the visible area shrinks to 92 both ways.
  EXPECT_EQ(scroll->getVisibleArea(), CRect(0, 0, 92, 92));
  scroll->getHorizontalScrollbar()->setValue(1);
  scroll->valueChanged(scroll->getHorizontalScrollbar());
  // Horizontal offsets are negative when the content moves left, unlike the vertical ones. The
  // full range is 500 - 92 = 408.
  EXPECT_NEAR(scroll->getScrollOffset().x, -(500 - 92), 1e-3);
  scroll->setHorizontalScrollPosition(0);
  EXPECT_EQ(scroll->getScrollOffset().x, 0);
}

}  // namespace
