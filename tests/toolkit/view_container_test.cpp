// View containers: ownership, routing, drawing, autosizing and focus.

#include "toolkit/view_container.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "toolkit/draw_context.h"
#include "toolkit/draw_shape.h"
#include "toolkit/scroll_view.h"
#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

// Builds small view trees, mostly on an offscreen frame, drives them with clicks, wheel turns,
// resizes and idle calls, and reads the outcome from what probe views recorded, from painted
// pixels or from the window's pending rectangles. A child's rectangle is in its parent's
// coordinates, so expected numbers shift by the container's origin at each level. Views are made
// with new and handed to addView with no later forget, because the tree releases them. The repaint
// test empties the pending list first, so that what it finds there comes from the step being
// checked.
TEST(ToolkitContainer, RemovingWithForgetReleasesTheCreatorsReferenceToo) {
  bool destroyed = false;
  auto* container = new CViewContainer(CRect(0, 0, 100, 100));
  auto* view = new ProbeView(CRect(0, 0, 10, 10));
  view->destroyed = &destroyed;
  ASSERT_TRUE(container->addView(view));
  // One reference is the creator's from new, the other the container's. Passing true to removeView
  // drops both, which is why the view is destroyed without a forget here.
  EXPECT_EQ(view->getNbReference(), 2);
  EXPECT_FALSE(container->addView(nullptr));
  EXPECT_TRUE(container->removeView(view, true));
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(container->removeView(view, true));  // no longer a child

  bool destroyedWithContainer = false;
  auto* other = new ProbeView(CRect(0, 0, 10, 10));
  other->destroyed = &destroyedWithContainer;
  container->addView(other);
  // Destroying the container gives up both references of a remaining child, just as removeView
  // with true does. A caller that wants to keep a child past its container needs a further
  // reference of its own.
  container->forget();
  EXPECT_TRUE(destroyedWithContainer);
}

TEST(ToolkitContainer, AnAttachedViewCannotBeAddedTwice) {
  OffscreenFrame f;
  auto* view = new CView(CRect(0, 0, 10, 10));
  ASSERT_TRUE(f.frame->addView(view));
  auto* other = new CViewContainer(CRect(0, 0, 50, 50));
  f.frame->addView(other);
  // The refusal depends on the view being attached somewhere, not on it being a child of this
  // container. The refused call must leave the reference count alone, so it stays at two: the
  // creator's and the frame's.
  EXPECT_FALSE(other->addView(view));
  EXPECT_EQ(view->getNbReference(), 2);
}

TEST(ToolkitContainer, InsertingBeforeAChildPlacesItInDrawAndHitOrder) {
  OffscreenFrame f;
  auto* a = new ProbeView(CRect(0, 0, 100, 100));
  auto* b = new ProbeView(CRect(0, 0, 100, 100));
  auto* c = new ProbeView(CRect(0, 0, 100, 100));
  f.frame->addView(a);
  f.frame->addView(c);
  // The second argument names the child that the new one goes in front of in the list. The order
  // a, c becomes a, b, c, and an index past the end answers null.
  f.frame->addView(b, c);
  EXPECT_EQ(f.frame->getView(0), a);
  EXPECT_EQ(f.frame->getView(1), b);
  EXPECT_EQ(f.frame->getView(2), c);
  EXPECT_EQ(f.frame->getView(3), nullptr);
  // A 'before' that is no child appends.
  auto* d = new ProbeView(CRect(0, 0, 100, 100));
  // The parent of a is the frame, so the condition holds and the frame itself is passed as
  // 'before'. A frame is not its own child, which makes it a non-null view that cannot be found in
  // the list.
  f.frame->addView(d, a->getParentView() ? static_cast<CView*>(f.frame) : nullptr);
  EXPECT_EQ(f.frame->getView(3), d);
  // Hiding the top two leaves b topmost for hits.
  c->setVisible(false);
  d->setVisible(false);
  // All four probes share one rectangle, so the list order alone decides the hit. The search runs
  // from the last child back and passes over hidden ones: d, c, then b, before it could reach a.
  EXPECT_EQ(f.frame->getViewAt(CPoint(50, 50)), b);
}

TEST(ToolkitContainer, TheTopmostHitChildDecidesTheClickAlone) {
  OffscreenFrame f;
  auto* container = new CViewContainer(CRect(10, 10, 110, 110));
  auto* below = new ProbeView(CRect(0, 0, 50, 50));
  // In the container's coordinates the two children share the square from 20 to 50. The upper one
  // answers not handled, so a click there shows whether the container then tries the one beneath.
  auto* above = new ProbeView(CRect(20, 20, 70, 70), kMouseEventNotHandled);
  container->addView(below);
  container->addView(above);
  f.frame->addView(container);

  CPoint inBoth(40, 40);  // frame coordinates: (30, 30) in the container
  // The container takes the point in its parent's coordinates and subtracts its own origin of (10,
  // 10) before passing it on. The refusal of the upper child is returned as it is, with no second
  // try on the lower one.
  EXPECT_EQ(container->onMouseDown(inBoth, kLButton), kMouseEventNotHandled);
  EXPECT_EQ(above->downs, 1);
  EXPECT_EQ(below->downs, 0);
  EXPECT_EQ(above->lastDown, CPoint(30, 30));

  // A handled press makes the child the target of moves, even outside it.
  above->downResult = kMouseEventHandled;
  container->onMouseDown(inBoth, kLButton);
  CPoint far(300, 300);
  // The point lies far outside both views and still reaches the pressed child, translated to 300 -
  // 10 = 290. Dragging a control beyond its edge relies on this.
  EXPECT_EQ(container->onMouseMoved(far, kLButton), kMouseEventHandled);
  EXPECT_EQ(above->lastMove, CPoint(290, 290));
  above->moveResult = kMouseEventNotHandled;
  // A move the child does not handle ends the capture: the container forgets its mouse-down view,
  // so the release that follows has no target and counts as not handled.
  EXPECT_EQ(container->onMouseMoved(far, kLButton), kMouseEventNotHandled);
  EXPECT_EQ(container->getMouseDownView(), nullptr);
  EXPECT_EQ(container->onMouseUp(far, kLButton), kMouseEventNotHandled);
}

TEST(ToolkitContainer, AModifierClickConsumedByTheListenerNeverReachesTheControl) {
  OffscreenFrame f;
  RecordingListener listener;
  listener.consumeModifierClicks = true;
  auto* control = new ColorControl(CRect(0, 0, 50, 50), colorRed, &listener);
  f.frame->addView(control);
  CPoint p(10, 10);
  // The listener is asked before the control sees the press. Its consent makes the click count as
  // handled, and it receives the whole button mask, mouse button and modifier together.
  EXPECT_EQ(f.frame->onMouseDown(p, kLButton | kControl), kMouseEventHandled);
  EXPECT_EQ(control->downs, 0);
  EXPECT_EQ(listener.lastModifierButtons, kLButton | kControl);
  // A plain click goes to the control.
  f.frame->onMouseDown(p, kLButton);
  // The listener is still set to consume modifier clicks, so a count of one shows that a press
  // without a modifier bypasses that question.
  EXPECT_EQ(control->downs, 1);
}

TEST(ToolkitContainer, WheelGoesToTheChildUnderThePoint) {
  OffscreenFrame f;
  auto* container = new CViewContainer(CRect(10, 10, 110, 110));
  auto* child = new ProbeView(CRect(0, 0, 50, 50));
  container->addView(child);
  f.frame->addView(container);
  // The frame point (20, 20) becomes (10, 10) in the container, inside the child. The later point
  // (90, 90) becomes (80, 80), past the child's edge at 50; the container does not take the wheel
  // itself, so the answer is false.
  EXPECT_TRUE(f.frame->onWheel(CPoint(20, 20), 1, 2.0f, 0));
  EXPECT_EQ(child->lastWheel, CPoint(10, 10));
  EXPECT_FLOAT_EQ(child->lastDistance, 2.0f);
  EXPECT_FALSE(f.frame->onWheel(CPoint(90, 90), 1, 1.0f, 0));
}

TEST(ToolkitContainer, TransparencySkipsOnlyOpaqueBackgroundColours) {
  OffscreenFrame f(CRect(0, 0, 100, 50));
  f.frame->setBackgroundColor(colorWhite);
  auto* opaque = new CViewContainer(CRect(0, 0, 50, 50));
  opaque->setBackgroundColor(colorBlue);
  opaque->setTransparency(true);
  auto* half = new CViewContainer(CRect(50, 0, 100, 50));
  // An alpha of 128 makes this ground see-through, and such a ground is still painted with
  // transparency switched on. Blue over white at about half strength leaves red near 127 and blue
  // at 255, which the loose bounds below allow for.
  half->setBackgroundColor(CColor(0, 0, 255, 128));
  half->setTransparency(true);
  f.frame->addView(opaque);
  f.frame->addView(half);
  f.paintAll();
  EXPECT_EQ(f.pixel(25, 25), 0xFFFFFFFFu);  // nothing drawn over the white frame
  const uint32_t p = f.pixel(75, 25);
  EXPECT_LT(redOf(p), 160);
  EXPECT_GT(blueOf(p), 200);
}

TEST(ToolkitContainer, GroundsUnderAnOpaqueChildGroundLeaveTheSamePixelsAsEveryGroundDrawn) {
  // A frame with a scroll view filling it and a container inside, as the scrolling panels are
  // built. The frame is painted whole with one ground colour around the container, then that
  // colour changes and a part is painted again: every pixel must be what a whole paint with
  // the new colour gives, whether the grounds under the container were drawn or not.
  struct Case {
    const char* name;
    double scale;
    CRect inner;   // the container, in the scroll view's coordinates
    CRect update;  // the part painted again
    uint8_t innerAlpha;
  };
  // The rows vary what decides whether an outer ground is fully covered: the scale, whether the
  // painted part is the whole container, whether edges fall between pixels, and whether the inner
  // ground is opaque.
  const Case cases[] = {
      {"whole pixels", 1.0, CRect(0, 0, 120, 80), CRect(0, 0, 120, 80), 255},
      {"scaled", 1.25, CRect(0, 0, 120, 80), CRect(0, 0, 120, 80), 255},
      {"part of it", 1.0, CRect(10, 10, 110, 70), CRect(20, 20, 60, 50), 255},
      {"edges inside pixels", 1.25, CRect(10, 10, 110, 70), CRect(10, 10, 110, 70), 255},
      {"see-through inner ground", 1.0, CRect(0, 0, 120, 80), CRect(0, 0, 120, 80), 200},
  };
  const CColor before(200, 20, 20, 255), after(90, 90, 90, 255);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The frame owns the scroll view once it is added, so scroller is a plain pointer valid as
    // long as f lives. Holding the frame by unique_ptr lets a Board be returned by value without
    // the frame moving.
    struct Board {
      std::unique_ptr<OffscreenFrame> f;
      CScrollView* scroller = nullptr;
      // Both outer grounds get the same colour, so whichever of them ends up visible around the
      // container, the expected pixel is the same.
      void ground(const CColor& colour) {
        f->frame->setBackgroundColor(colour);
        scroller->setBackgroundColor(colour);
      }
    };
    // Makes a fully painted board. The first paint matters for the repainted board: it leaves
    // pixels of the old colour, which show up as differences if the second paint fails to cover
    // them.
    auto build = [&c](const CColor& outer) {
      Board b{std::make_unique<OffscreenFrame>(CRect(0, 0, 120, 80), c.scale)};
      b.scroller = new CScrollView(CRect(0, 0, 120, 80), CRect(0, 0, 120, 80), b.f->frame,
                                   kDontDrawFrame, 8);
      auto* inner = new CViewContainer(c.inner);
      inner->setBackgroundColor(CColor(30, 140, 60, c.innerAlpha));
      inner->addView(new ColorControl(CRect(40, 30, 60, 50), colorBlue));
      b.scroller->addView(inner);
      b.f->frame->addView(b.scroller);
      b.ground(outer);
      b.f->paintAll();
      return b;
    };
    // One board goes from the old colour to the new with a partial paint, the other has the new
    // colour from the start. Comparing the two checks the result without working out any blended
    // colour by hand.
    Board repainted = build(before);
    repainted.ground(after);
    repainted.f->frame->invalidRect(c.update);
    repainted.f->window->paintPending();
    Board whole = build(after);
    const int w = int(120 * c.scale), h = int(80 * c.scale);
    int differing = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The pixels wholly inside the part (a pixel cut by its edge keeps some of before).
        const bool inUpdate = x >= int(std::ceil(c.update.left * c.scale)) &&
                              x < int(c.update.right * c.scale) &&
                              y >= int(std::ceil(c.update.top * c.scale)) &&
                              y < int(c.update.bottom * c.scale);
        // At scale 1.25 an update from 10 to 110 spans 12.5 to 137.5, so columns 13 to 136 are
        // compared. The half-covered columns 12 and 137 are left out.
        if (inUpdate) differing += repainted.f->pixel(x, y) != whole.f->pixel(x, y);
      }
    EXPECT_EQ(differing, 0);
    // The ground around the container shows its new colour, that within it the container's.
    if (c.inner.left > 2 && c.inner.top > 2) {
      // Two boards could agree and both be wrong, so fixed points are also checked against known
      // colours. The point (2, 2) is outside the container only when that starts further in, hence
      // the condition.
      EXPECT_EQ(whole.f->pixel(int(2 * c.scale), int(2 * c.scale)), argb(after));
    }
    if (c.innerAlpha == 255) {
      // The point 20 across and 15 down in the container is clear of the blue control, which
      // begins at (40, 30). A see-through ground is left out because its pixel is a blend.
      EXPECT_EQ(whole.f->pixel(int((c.inner.left + 20) * c.scale), int((c.inner.top + 15) * c.scale)),
                argb(CColor(30, 140, 60, 255)));
    }
  }
}

TEST(ToolkitContainer, ChildrenAreDrawnInOrderAndClippedToTheirRectangles) {
  OffscreenFrame f(CRect(0, 0, 100, 100));
  f.frame->setBackgroundColor(colorWhite);
  auto* container = new CViewContainer(CRect(10, 10, 60, 60));
  container->setBackgroundColor(colorBlack);
  // A child that draws beyond its own rectangle.
  class Spill : public CView {
   public:
    using CView::CView;
    // Enlarges its rectangle by 20 on every side, from 10..20 to -10..40. In the frame that is
    // 0..50, enough to cover both the (45, 45) and the (5, 5) probes if nothing clipped it.
    void draw(CDrawContext* context) override {
      context->setFillColor(colorRed);
      CRect big = size;
      big.inset(-20, -20);
      context->drawRect(big, kDrawFilled);
    }
  };
  container->addView(new Spill(CRect(10, 10, 20, 20)));
  // Covers 25 to 40 in the frame and overlaps the corner of the red child, which occupies 20 to
  // 30. Being added later, it is drawn later.
  container->addView(new ColorControl(CRect(15, 15, 30, 30), colorBlue));
  f.frame->addView(container);
  f.paintAll();
  EXPECT_EQ(f.pixel(22, 22), argb(colorRed));    // the spill inside its own rect
  EXPECT_EQ(f.pixel(35, 35), argb(colorBlue));   // the later child on top
  EXPECT_EQ(f.pixel(45, 45), argb(colorBlack));  // the spill is clipped away here
  EXPECT_EQ(f.pixel(5, 5), 0xFFFFFFFFu);         // and outside the container
}

TEST(ToolkitContainer, HiddenContainersAreNotSearchedOrDrawn) {
  OffscreenFrame f(CRect(0, 0, 100, 100));
  f.frame->setBackgroundColor(colorWhite);
  auto* container = new CViewContainer(CRect(0, 0, 50, 50));
  container->setBackgroundColor(colorRed);
  container->addView(new CView(CRect(0, 0, 10, 10)));
  f.frame->addView(container);
  container->setVisible(false);
  // Hiding is respected from both sides: asked directly, the hidden container finds no child, and
  // a deep search from the frame does not go into it.
  EXPECT_EQ(container->getViewAt(CPoint(5, 5)), nullptr);
  EXPECT_EQ(f.frame->getViewAt(CPoint(5, 5), true), nullptr);
  f.paintAll();
  EXPECT_EQ(f.pixel(20, 20), 0xFFFFFFFFu);
}

TEST(ToolkitContainer, ColumnAutosizeSpreadsTheGrowthOverTheChildren) {
  CViewContainer container(CRect(0, 0, 90, 50));
  // The flag sits on the container, and the children have none of their own. The 30 units of
  // growth are split into 10 for each child, and each also moves by what the ones before it
  // gained: 0, 10, 20.
  container.setAutosizeFlags(kAutosizeColumn);
  CView* kids[3];
  for (int i = 0; i < 3; ++i) {
    kids[i] = new CView(CRect(i * 30, 0, i * 30 + 30, 50));
    container.addView(kids[i]);
  }
  container.setViewSize(CRect(0, 0, 120, 50));
  EXPECT_EQ(kids[0]->getViewSize(), CRect(0, 0, 40, 50));
  EXPECT_EQ(kids[1]->getViewSize(), CRect(40, 0, 80, 50));
  EXPECT_EQ(kids[2]->getViewSize(), CRect(80, 0, 120, 50));
}

TEST(ToolkitContainer, AutosizeFlagsStretchOrMoveChildren) {
  CViewContainer container(CRect(0, 0, 100, 100));
  auto* stretch = new CView(CRect(10, 10, 50, 50));
  stretch->setAutosizeFlags(kAutosizeAll);
  auto* follow = new CView(CRect(10, 10, 50, 50));
  follow->setAutosizeFlags(kAutosizeRight | kAutosizeBottom);
  auto* fixed = new CView(CRect(10, 10, 50, 50));
  container.addView(stretch);
  container.addView(follow);
  container.addView(fixed);
  // The container grows by 30 across and 20 down. With all flags the right and bottom edges
  // follow, giving 80 and 70; with right and bottom alone the whole view shifts to (40, 30);
  // without flags it stays put.
  container.setViewSize(CRect(0, 0, 130, 120));
  EXPECT_EQ(stretch->getViewSize(), CRect(10, 10, 80, 70));
  EXPECT_EQ(follow->getViewSize(), CRect(40, 30, 80, 70));
  EXPECT_EQ(fixed->getViewSize(), CRect(10, 10, 50, 50));

  // The same rectangle again touches nothing.
  stretch->setDirty(false);
  // The dirty mark is cleared just before, so one found afterwards could come only from this call.
  container.setViewSize(CRect(0, 0, 130, 120));
  EXPECT_FALSE(stretch->isDirty());
}

TEST(ToolkitContainer, DirtyChildrenAreInvalidatedThroughTheTree) {
  OffscreenFrame f(CRect(0, 0, 200, 100));
  auto* container = new CViewContainer(CRect(50, 20, 150, 80));
  auto* child = new ColorControl(CRect(10, 10, 30, 30), colorRed);
  container->addView(child);
  f.frame->addView(container);
  f.paintAll();
  f.window->clearPending();
  EXPECT_FALSE(container->isDirty());
  child->setValue(0.7);  // a control with a new value is dirty
  EXPECT_TRUE(container->isDirty());
  // Setting a value only marks the control; idle is what turns the mark into a pending rectangle.
  // That is the child's area alone, moved by the container's origin: (10, 10) plus (50, 20) gives
  // (60, 30).
  f.frame->idle();
  ASSERT_EQ(f.window->pendingRects().size(), 1u);
  EXPECT_EQ(f.window->pendingRects()[0], CRect(60, 30, 80, 50));
  f.window->paintPending();
  EXPECT_FALSE(container->isDirty());

  // A changed draw shape repaints the whole container.
  auto* shape = new CDrawShape(CRect(0, 0, 10, 10));
  container->addDrawShape(shape);
  shape->setVisible(false);
  // Emptied after the shape has changed, so the rectangle found below is the one idle adds. The
  // change is remembered apart from the pending list and survives this call.
  f.window->clearPending();
  f.frame->idle();
  ASSERT_EQ(f.window->pendingRects().size(), 1u);
  EXPECT_EQ(f.window->pendingRects()[0], CRect(50, 20, 150, 80));
}

TEST(ToolkitContainer, CoordinatesTranslateThroughNestedContainers) {
  OffscreenFrame f(CRect(0, 0, 300, 300));
  auto* outer = new CViewContainer(CRect(10, 20, 210, 220));
  auto* inner = new CViewContainer(CRect(5, 5, 105, 105));
  auto* view = new CView(CRect(1, 1, 20, 20));
  inner->addView(view);
  outer->addView(inner);
  f.frame->addView(outer);
  CPoint p(50, 50);
  // Both origins are subtracted on the way in: 50 - 10 - 5 = 35 across and 50 - 20 - 5 = 25 down.
  // The way back must restore the point exactly.
  view->frameToLocal(p);
  EXPECT_EQ(p, CPoint(35, 25));
  view->localToFrame(p);
  EXPECT_EQ(p, CPoint(50, 50));
  EXPECT_EQ(f.frame->getViewAt(CPoint(20, 30), true), view);
  EXPECT_EQ(f.frame->getContainerAt(CPoint(20, 30), true), inner);
  // The visible part of a view partly outside its container.
  auto* wide = new CView(CRect(90, 90, 150, 150));
  inner->addView(wide);
  // The container is 100 by 100, so the view is cut at 100 on both axes. The result stays in the
  // container's coordinates.
  EXPECT_EQ(wide->getVisibleSize(), CRect(90, 90, 100, 100));
}

TEST(ToolkitContainer, FindsControlsByTagTopmostFirst) {
  OffscreenFrame f;
  auto* group = new CViewContainer(CRect(0, 0, 100, 100));
  auto* deep = new ColorControl(CRect(0, 0, 10, 10), colorRed, nullptr, 5);
  group->addView(deep);
  auto* shallow = new ColorControl(CRect(0, 0, 10, 10), colorRed, nullptr, 5);
  f.frame->addView(shallow);
  f.frame->addView(group);
  // A search that is not deep looks at direct children only, and so misses the control in the
  // group. The deep one meets the group first, because it was added last and lies on top.
  EXPECT_EQ(f.frame->findControlByTag(5, false), shallow);
  EXPECT_EQ(f.frame->findControlByTag(5, true), deep);
  std::list<CControl*> all;
  f.frame->collectControlsByTag(5, all, true);
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(all.front(), deep);
  // A hidden control is passed over by the tag search, so the next match below it is found.
  deep->setVisible(false);
  EXPECT_EQ(f.frame->findControlByTag(5, true), shallow);
}

TEST(ToolkitContainer, NotifyRecognisesTheSharedMessageByIdentity) {
  CViewContainer container(CRect(0, 0, 10, 10));
  EXPECT_EQ(container.notify(nullptr, kMsgCheckIfViewContainer), kMessageNotified);
  // The copy has the same characters at another address. The container compares pointers, so
  // senders must pass the shared constant itself.
  const std::string copy = kMsgCheckIfViewContainer;
  EXPECT_EQ(container.notify(nullptr, copy.c_str()), kMessageUnknown);
}

}  // namespace
