// The frame: input routing, focus, modal and overlay views, resizing,
// invalidation in pixels and the render target's life.

#include "toolkit/frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/render_target.h"
#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

// A view that takes the keyboard focus.
class FocusView : public ProbeView {
 public:
  // Without this flag takeFocusQuietly refuses a view, as the plain ProbeView in the focus
  // notification test shows.
  explicit FocusView(const CRect& r) : ProbeView(r) { setWantsFocus(true); }
};

TEST(ToolkitFrame, WindowAndRenderTargetFollowThePixelScale) {
  OffscreenFrame f(CRect(0, 0, 200, 100), 1.5);
  // View units times the scale give pixels: 200 * 1.5 = 300 and 100 * 1.5 = 150. The window and
  // the render target have to agree on them.
  EXPECT_EQ(f.window->width, 300);
  EXPECT_EQ(f.window->height, 150);
  RenderTarget* target = f.frame->getRenderTarget();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->getPixelWidth(), 300);
  EXPECT_EQ(target->getPixelHeight(), 150);
  EXPECT_DOUBLE_EQ(target->getScale(), 1.5);  // 144 dots per inch
  EXPECT_TRUE(f.frame->isUsingDirect2D());
  EXPECT_TRUE(f.frame->isDropActive());

  // Without a parent window there is neither window nor render target.
  CFrame* bare = new CFrame(CRect(0, 0, 10, 10), nullptr);
  EXPECT_EQ(bare->getPlatformWindow(), nullptr);
  EXPECT_EQ(bare->getRenderTarget(), nullptr);
  bare->forget();
}

TEST(ToolkitFrame, InvalidRectMapsToWindowPixels) {
  OffscreenFrame f(CRect(0, 0, 100, 100), 2.0);
  f.window->clearPending();
  // The rectangle is first cut to the frame, so -10 becomes 0, and then doubled: 5, 20 and 30
  // become 10, 40 and 60.
  f.frame->invalidRect(CRect(-10, 5, 20, 30));
  ASSERT_EQ(f.window->pendingRects().size(), 1u);
  EXPECT_EQ(f.window->pendingRects()[0], CRect(0, 10, 40, 60));
  // Fractional edges round outward: every pixel the rectangle touches is drawn again.
  struct Case {
    CRect units, pixels;
  };
  // In the first case the doubled edges 2.5 and 99.2 round down to 2 and 99, while 21.5 and 139.2
  // round up to 22 and 140. In the last, 8.4 to 8.6 is a fifth of a pixel high and still claims
  // the whole row from 8 to 9.
  for (const Case& c : {Case{CRect(1.25, 49.6, 10.75, 69.6), CRect(2, 99, 22, 140)},
                        Case{CRect(0.5, 0.5, 1.5, 1.5), CRect(1, 1, 3, 3)},
                        Case{CRect(3, 4.2, 5, 4.3), CRect(6, 8, 10, 9)}}) {
    f.window->clearPending();
    f.frame->invalidRect(c.units);
    ASSERT_EQ(f.window->pendingRects().size(), 1u);
    EXPECT_EQ(f.window->pendingRects()[0], c.pixels);
  }
  // A hidden frame invalidates nothing.
  f.window->clearPending();
  f.frame->setVisible(false);
  // Hiding the frame may itself queue a rectangle, so the list is emptied again and only the next
  // call is judged.
  f.window->clearPending();
  f.frame->invalidRect(CRect(0, 0, 10, 10));
  EXPECT_TRUE(f.window->pendingRects().empty());
}

TEST(ToolkitFrame, PaintingDrawsTheTreeOnWhiteGround) {
  OffscreenFrame f(CRect(0, 0, 100, 50), 2.0);
  // With a transparent background and frame colour, the white found below can only come from the
  // ground laid under the tree.
  f.frame->setBackgroundColor(CColor(0, 0, 0, 0));
  f.frame->setFrameColor(CColor(0, 0, 0, 0));
  f.frame->addView(new ColorControl(CRect(10, 10, 20, 20), colorRed));
  f.paintAll();
  // Pixel (30, 30) is unit (15, 15), inside the control. Pixel (60, 60) is unit (30, 30), outside
  // it.
  EXPECT_EQ(f.pixel(30, 30), argb(colorRed));  // view units times the scale
  EXPECT_EQ(f.pixel(60, 60), 0xFFFFFFFFu);
  EXPECT_EQ(f.frame->getPaintCount(), 1);
}

// A view at a fractional place, changed and redrawn alone, leaves the pixels a full paint of
// the frame would draw: none of its partly covered edge pixels keeps its earlier drawing.
TEST(ToolkitFrame, AViewRedrawnAloneDrawsWhatAFullPaintDraws) {
  for (const double scale : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE(scale);
    OffscreenFrame f(CRect(0, 0, 100, 100), scale);
    f.frame->setBackgroundColor(CColor(0, 0, 0, 0));
    f.frame->setFrameColor(CColor(0, 0, 0, 0));
    // No edge meets a pixel border at any of the three scales. The left edge, for one, falls at
    // 10.3, 15.45 and 20.6, so each side has partly covered pixels.
    auto* view = new ColorControl(CRect(10.3, 49.609375, 60.6, 69.609375), colorRed);
    f.frame->addView(view);
    f.paintAll();
    // Writing the member directly queues nothing. After clearPending the view's own invalid() is
    // the only reason to paint, so the next paint is limited to the area the view asks for.
    view->color = colorBlue;
    f.window->clearPending();
    view->invalid();
    ASSERT_TRUE(f.window->paintPending());
    // The pixels are copied out row by row before the full paint overwrites them. Pixel (x, y) is
    // therefore found again at y * pixels + x.
    std::vector<uint32_t> alone;
    const int pixels = int(100 * scale);
    for (int y = 0; y < pixels; ++y)
      for (int x = 0; x < pixels; ++x) alone.push_back(f.pixel(x, y));
    f.paintAll();
    int differing = 0;
    for (int y = 0; y < pixels; ++y)
      for (int x = 0; x < pixels; ++x) differing += alone[size_t(y * pixels + x)] != f.pixel(x, y);
    EXPECT_EQ(differing, 0);
  }
}

TEST(ToolkitFrame, ACornerDragResizesAResizableFrameFromFourUnits) {
  OffscreenFrame f(CRect(0, 0, 200, 100));
  // The flags are what make the corner a grip; the frame without them, at the end of this test,
  // ignores the same click.
  f.frame->setAutosizeFlags(kAutosizeAll);
  CPoint corner(195, 95);
  ASSERT_EQ(f.frame->onMouseDown(corner, kLButton), kMouseEventHandled);
  EXPECT_TRUE(f.frame->isResizing());
  // Three units from where the drag began, one short of the threshold, so the width stays at 200.
  CPoint small(198, 95);
  f.frame->onMouseMoved(small, kLButton);
  EXPECT_EQ(f.frame->getViewSize().getWidth(), 200);
  // Four units from the start is enough, and the whole distance is applied: 200 + 4 = 204. The
  // native window follows.
  CPoint enough(199, 95);
  f.frame->onMouseMoved(enough, kLButton);
  EXPECT_EQ(f.frame->getViewSize().getWidth(), 204);
  EXPECT_EQ(f.window->width, 204);
  f.frame->onMouseUp(enough, kLButton);
  EXPECT_FALSE(f.frame->isResizing());

  // Elsewhere the click goes to the background observer.
  struct Observer : IMouseObserver {
    void onMouseDown(CFrame*, const CPoint& where) override { last = where; }
    CPoint last;
  } observer;
  f.frame->setBackgroundClickObserver(&observer);
  CPoint middle(50, 50);
  // The observer is told of the click, yet the frame still reports it as not handled.
  EXPECT_EQ(f.frame->onMouseDown(middle, kLButton), kMouseEventNotHandled);
  EXPECT_EQ(observer.last, CPoint(50, 50));

  // A frame without autosize flags never starts a drag.
  OffscreenFrame fixed(CRect(0, 0, 200, 100));
  CPoint c(195, 95);
  EXPECT_EQ(fixed.frame->onMouseDown(c, kLButton), kMouseEventNotHandled);
}

TEST(ToolkitFrame, EveryClickFirstTakesTheFocusAway) {
  OffscreenFrame f;
  auto* field = new FocusView(CRect(0, 0, 50, 20));
  f.frame->addView(field);
  f.frame->setFocusView(field);
  ASSERT_EQ(f.frame->getFocusView(), field);
  // The point is outside the field, so the field loses the focus without being clicked itself.
  CPoint elsewhere(150, 50);
  f.frame->onMouseDown(elsewhere, kLButton);
  EXPECT_EQ(f.frame->getFocusView(), nullptr);
  EXPECT_EQ(field->looseFocusCount, 1);
}

TEST(ToolkitFrame, TabMovesTheFocusAndWraps) {
  OffscreenFrame f;
  FocusView* views[3];
  for (int i = 0; i < 3; ++i) {
    views[i] = new FocusView(CRect(i * 50, 0, i * 50 + 40, 20));
    f.frame->addView(views[i]);
  }
  f.frame->addView(new CView(CRect(0, 50, 10, 60)));  // not focusable, last

  // Builds a new KeyCode for each press, since onKeyDown takes it by reference and could alter it.
  auto tab = [&](bool shift) {
    KeyCode key;
    key.virt = VKEY_TAB;
    key.modifier = shift ? kModifierShift : 0;
    return f.frame->onKeyDown(key);
  };
  EXPECT_EQ(tab(false), 1);  // from nothing to the first
  EXPECT_EQ(f.frame->getFocusView(), views[0]);
  EXPECT_EQ(views[0]->takeFocusCount, 1);
  tab(false);
  EXPECT_EQ(f.frame->getFocusView(), views[1]);
  tab(true);
  // Shift reverses the walk, from the second view back to the first.
  EXPECT_EQ(f.frame->getFocusView(), views[0]);
  EXPECT_EQ(views[1]->looseFocusCount, 1);

  // From the last child of the walk the search starts over.
  CViewContainer row(CRect(0, 0, 100, 20));
  OffscreenFrame g;
  auto* a = new FocusView(CRect(0, 0, 10, 10));
  auto* b = new FocusView(CRect(20, 0, 30, 10));
  g.frame->addView(a);
  g.frame->addView(b);
  // The focus starts on the last child, so the only way on is around to the first.
  g.frame->setFocusView(b);
  KeyCode key;
  key.virt = VKEY_TAB;
  g.frame->onKeyDown(key);
  EXPECT_EQ(g.frame->getFocusView(), a);
}

TEST(ToolkitFrame, FocusChangesNotifyTheAncestors) {
  OffscreenFrame f;
  class Listening : public CViewContainer {
   public:
    using CViewContainer::CViewContainer;
    CMessageResult notify(CBaseObject* sender, const char* message) override {
      // Compares the message pointers, not their text, so the sender has to pass these same
      // constants. The base class still gets the message afterwards.
      if (message == kMsgNewFocusView) newFocus = sender;
      if (message == kMsgOldFocusView) oldFocus = sender;
      return CViewContainer::notify(sender, message);
    }
    CBaseObject* newFocus = nullptr;
    CBaseObject* oldFocus = nullptr;
  };
  auto* group = new Listening(CRect(0, 0, 100, 100));
  auto* field = new FocusView(CRect(0, 0, 10, 10));
  group->addView(field);
  f.frame->addView(group);
  f.frame->setFocusView(field);
  // The sender is the view whose focus changes, and the container around it is the one that hears
  // of it.
  EXPECT_EQ(group->newFocus, field);
  EXPECT_EQ(field->takeFocusCount, 0);  // only traversal and takeFocusQuietly give it
  f.frame->setFocusView(nullptr);
  EXPECT_EQ(group->oldFocus, field);
  // Unlike setFocusView, this also calls the view's takeFocus, which is why the count now rises to
  // 1.
  EXPECT_TRUE(f.frame->takeFocusQuietly(field));
  EXPECT_EQ(field->takeFocusCount, 1);
  auto* plain = new ProbeView(CRect(0, 0, 5, 5));
  f.frame->addView(plain);
  // The plain view is in the frame but does not want the focus, so the request is refused.
  EXPECT_FALSE(f.frame->takeFocusQuietly(plain));
}

TEST(ToolkitFrame, KeysGoToFocusThenModalThenHoverThenTheListener) {
  OffscreenFrame f;
  auto* focus = new FocusView(CRect(0, 0, 10, 10));
  auto* hover = new ProbeView(CRect(50, 50, 100, 100));
  f.frame->addView(focus);
  f.frame->addView(hover);
  f.frame->setFocusView(focus);
  CPoint over(60, 60);
  // A move with no button pressed is what makes the view the hover view. Without it the key would
  // have no second stop.
  f.frame->onMouseMoved(over, 0);
  ASSERT_EQ(f.frame->getMouseOverView(), hover);

  struct Listener : CFrameKeyDownListener {
    int32_t onKeyDown(KeyCode&) override {
      ++calls;
      return answer;
    }
    int calls = 0;
    int32_t answer = -1;
  } listener;
  f.frame->setKeyDownListener(&listener);
  KeyCode key;
  // Return is used because Tab would move the focus instead of travelling along the chain.
  key.virt = VKEY_RETURN;
  // An answer of -1 means not handled and passes the key on, so the focus view, the hover view and
  // the listener are each asked once.
  EXPECT_EQ(f.frame->onKeyDown(key), -1);
  EXPECT_EQ(focus->keyDowns, 1);
  EXPECT_EQ(hover->keyDowns, 1);
  EXPECT_EQ(listener.calls, 1);
  // An answer of 1 ends the chain at the focus view. The other two counts stay at 1.
  focus->keyResult = 1;
  EXPECT_EQ(f.frame->onKeyDown(key), 1);
  EXPECT_EQ(hover->keyDowns, 1);
  EXPECT_EQ(listener.calls, 1);
}

TEST(ToolkitFrame, HoverTracksEnterAndExit) {
  OffscreenFrame f;
  struct Observer : IMouseObserver {
    void onMouseEntered(CView* v, CFrame*) override { entered = v; }
    void onMouseExited(CView* v, CFrame*) override { exited = v; }
    CView* entered = nullptr;
    CView* exited = nullptr;
  } observer;
  f.frame->setMouseObserver(&observer);
  auto* a = new ProbeView(CRect(0, 0, 50, 50));
  // Set on the first view alone, whose highlight is then expected to follow the mouse in and out.
  a->setHoverEnabled(true);
  auto* b = new ProbeView(CRect(100, 0, 150, 50));
  f.frame->addView(a);
  f.frame->addView(b);
  CPoint inA(10, 10), inB(110, 10), nowhere(80, 80);
  EXPECT_EQ(f.frame->onMouseMoved(inA, 0), kMouseEventHandled);
  EXPECT_EQ(a->enters, 1);
  EXPECT_TRUE(a->isHighlighted());
  EXPECT_EQ(observer.entered, a);
  EXPECT_EQ(f.frame->onMouseMoved(inA, 0), kMouseEventHandled);  // a's own move answer
  // Two moves were sent but one counted: the move that enters a view is delivered as an enter, not
  // as a move as well.
  EXPECT_EQ(a->moves, 1);
  // One move both ends the old hover and begins the new one.
  f.frame->onMouseMoved(inB, 0);
  EXPECT_EQ(a->exits, 1);
  EXPECT_FALSE(a->isHighlighted());
  EXPECT_EQ(observer.exited, a);
  EXPECT_EQ(b->enters, 1);
  f.frame->onMouseMoved(nowhere, 0);
  EXPECT_EQ(f.frame->getMouseOverView(), nullptr);
  // The second move over empty ground has no view to leave or enter, so nothing handles it.
  EXPECT_EQ(f.frame->onMouseMoved(nowhere, 0), kMouseEventNotHandled);
  // The frame has asked the window at least once to report the mouse leaving.
  EXPECT_GE(f.window->leaveRequests, 1);
}

TEST(ToolkitFrame, AModalViewTakesEveryClick) {
  OffscreenFrame f;
  auto* below = new ProbeView(CRect(0, 0, 200, 100));
  f.frame->addView(below);
  auto* modal = new ProbeView(CRect(50, 25, 150, 75));
  ASSERT_EQ(f.frame->setModalView(modal), 1);
  auto* second = new ProbeView(CRect(0, 0, 10, 10));
  EXPECT_EQ(f.frame->setModalView(second), 0);  // one modal view at a time
  EXPECT_EQ(f.frame->setModalView(below), 0);   // attached views are refused

  // The point is over the view below but outside the modal one. The click is dropped and not
  // passed down.
  CPoint outside(10, 10);
  EXPECT_EQ(f.frame->onMouseDown(outside, kLButton), kMouseEventNotHandled);
  EXPECT_EQ(below->downs, 0);
  CPoint inside(60, 30);
  EXPECT_EQ(f.frame->onMouseDown(inside, kLButton), kMouseEventHandled);
  EXPECT_EQ(modal->downs, 1);
  // Passing null ends the modal state and also takes the view out of the frame.
  EXPECT_EQ(f.frame->setModalView(nullptr), 1);
  EXPECT_EQ(f.frame->getModalView(), nullptr);
  EXPECT_FALSE(f.frame->isChild(modal));
  // The frame never released the creator's reference.
  EXPECT_EQ(modal->getNbReference(), 1);
  // The test still owns both views: the modal one came back with its single reference, and the
  // second was never accepted.
  modal->forget();
  second->forget();
}

TEST(ToolkitFrame, OverlayViewsAreHitAndDrawnAboveTheTree) {
  OffscreenFrame f(CRect(0, 0, 100, 100));
  f.frame->addView(new ColorControl(CRect(0, 0, 100, 100), colorBlue));
  ColorControl overlay(CRect(40, 40, 60, 60), colorRed);
  // The overlay lives on the stack. The extra reference keeps a forget() by the frame from
  // reaching zero and deleting it.
  overlay.remember();
  f.frame->addOverlayView(&overlay);
  EXPECT_EQ(f.frame->getViewAt(CPoint(50, 50)), &overlay);
  CPoint p(50, 50);
  f.frame->onMouseDown(p, kLButton);
  EXPECT_EQ(overlay.downs, 1);
  f.paintAll();
  EXPECT_EQ(f.pixel(50, 50), argb(colorRed));
  // Must happen before the scope ends, because the overlay is declared after the frame and
  // destroyed before it. Removal also hides the view.
  f.frame->removeOverlayView(&overlay);
  EXPECT_FALSE(overlay.isVisible());
  EXPECT_NE(f.frame->getViewAt(CPoint(50, 50)), &overlay);
}

TEST(ToolkitFrame, WheelIsRefusedWhileAViewHoldsTheMouse) {
  OffscreenFrame f;
  auto* view = new ProbeView(CRect(0, 0, 100, 100));
  f.frame->addView(view);
  CPoint p(10, 10);
  // The view handles the press and holds the mouse until the release, and in between the wheel is
  // refused.
  f.frame->onMouseDown(p, kLButton);
  EXPECT_FALSE(f.frame->onWheel(p, 1, 1, 0));
  f.frame->onMouseUp(p, kLButton);
  EXPECT_TRUE(f.frame->onWheel(p, 1, 1, 0));
  // Only the wheel turn after the release arrived; the refused one never reached the view.
  EXPECT_EQ(view->wheels, 1);
}

TEST(ToolkitFrame, NativeEntryPointsScaleAndCaptureTheMouse) {
  OffscreenFrame f(CRect(0, 0, 100, 100), 2.0);
  auto* view = new ProbeView(CRect(10, 10, 50, 50));
  f.frame->addView(view);
  // Native entry points take window pixels, which are divided by the scale: 40 / 2 = 20 in view
  // units.
  EXPECT_EQ(f.frame->handleMouseDown(CPoint(40, 40), kLButton), kMouseEventHandled);
  EXPECT_EQ(view->lastDown, CPoint(20, 20));
  EXPECT_TRUE(f.window->captured);
  EXPECT_TRUE(f.window->hasKeyboardFocus);
  f.frame->handleMouseUp(CPoint(40, 40), kLButton);
  EXPECT_FALSE(f.window->captured);
  // No view has the focus, and no mouse move has made this one the hover view, so the key finds no
  // taker.
  EXPECT_EQ(f.frame->handleKey(true, 0, 65, false), -1);
  EXPECT_EQ(view->keyDowns, 0);
}

TEST(ToolkitFrame, SetSizeNeedsAnOpenFrameAndANewSize) {
  OffscreenFrame f(CRect(0, 0, 100, 50));
  struct Listener : CFrameViewSizeChangedListener {
    void viewSizeChanged(CFrame*, int32_t w, int32_t h) override {
      width = w;
      height = h;
    }
    int32_t width = 0, height = 0;
  } listener;
  f.frame->setViewSizeChangedListener(&listener);
  // The size is the one the frame already has, so the call is refused.
  EXPECT_FALSE(f.frame->setSize(100, 50));
  EXPECT_TRUE(f.frame->setSize(120, 60));
  EXPECT_EQ(listener.width, 120);
  EXPECT_EQ(f.frame->getRenderTarget()->getPixelWidth(), 120);
  // With the flag off, setSize, idle and setPosition all answer false, even for a size that is
  // new.
  f.frame->setOpenFlag(false);
  EXPECT_FALSE(f.frame->setSize(130, 60));
  EXPECT_FALSE(f.frame->idle());
  EXPECT_FALSE(f.frame->setPosition(5, 5));
}

TEST(ToolkitFrame, ARenderTargetLossRebuildsOnceAndRepaintsEverything) {
  TempFolder temp;
  const std::string svg =
      temp.write("box.svg",
                 "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'>"
                 "<rect width='20' height='20' fill='#00ff00'/></svg>");
  OffscreenFrame f(CRect(0, 0, 40, 40));
  auto* bitmap = new CBitmap(svg.c_str());
  auto* view = new CView(CRect(0, 0, 20, 20));
  view->setBackground(bitmap);
  f.frame->addView(view);
  f.paintAll();
  // Painting made the bitmap's device copy and enrolled the bitmap with the frame, which has to
  // tell it when the target goes.
  EXPECT_TRUE(f.frame->hasRenderTargetListener(bitmap));
  RenderTarget* before = f.frame->getRenderTarget();
  EXPECT_EQ(bitmap->getDeviceBitmapCount(), 1u);

  // Marking the target lost does nothing by itself. The small rectangle below only serves to bring
  // on the paint that notices it.
  before->markLost();
  f.frame->invalidRect(CRect(0, 0, 5, 5));
  f.window->paintPending();
  // That paint dropped the device copy and the listener with it. It also widened the pending area
  // from 5 by 5 units to the whole window.
  EXPECT_EQ(bitmap->getDeviceBitmapCount(), 0u);
  EXPECT_FALSE(f.frame->hasRenderTargetListener(bitmap));
  ASSERT_EQ(f.window->pendingRects().size(), 1u);  // the whole window
  EXPECT_EQ(f.window->pendingRects()[0], CRect(0, 0, 40, 40));
  // The second paint draws on the new target, so the bitmap makes its device copy and enrols
  // again.
  f.window->paintPending();
  EXPECT_EQ(f.frame->getRenderTargetListenerCount(), 1u);
  EXPECT_EQ(bitmap->getDeviceBitmapCount(), 1u);
  EXPECT_EQ(greenOf(f.pixel(10, 10)), 255);
  EXPECT_TRUE(f.window->pendingRects().empty());  // exactly one rebuild
  // Gives up the reference held since the bitmap was created.
  bitmap->forget();
}

TEST(ToolkitFrame, ZoomScalesTheTreeButNotTheFrame) {
  OffscreenFrame f(CRect(0, 0, 100, 100));
  auto* view = new CView(CRect(10, 10, 20, 20));
  f.frame->addView(view);
  f.frame->setZoom(2);
  // Each edge is doubled, position as well as size, so (10, 10, 20, 20) becomes (20, 20, 40, 40).
  EXPECT_EQ(view->getViewSize(), CRect(20, 20, 40, 40));
  EXPECT_EQ(f.frame->getViewSize(), CRect(0, 0, 100, 100));
  EXPECT_DOUBLE_EQ(f.frame->getZoom(), 2);
}

TEST(ToolkitFrame, RemovingAViewForgetsItAsHoverAndFocus) {
  OffscreenFrame f;
  auto* view = new FocusView(CRect(0, 0, 50, 50));
  f.frame->addView(view);
  f.frame->setFocusView(view);
  CPoint p(10, 10);
  f.frame->onMouseMoved(p, 0);
  // The removal may delete the view, so the pointer is not used again below.
  f.frame->removeView(view, true);
  EXPECT_EQ(f.frame->getFocusView(), nullptr);
  EXPECT_EQ(f.frame->getMouseOverView(), nullptr);
  // The same point hit the view before. A hover pointer kept by mistake would be used here.
  EXPECT_EQ(f.frame->onMouseMoved(p, 0), kMouseEventNotHandled);
}

TEST(ToolkitFrame, FrameCountFollowsLiveFrames) {
  // The count is taken relative to the start, so frames alive elsewhere do not matter.
  const int32_t before = CFrame::getFrameCount();
  {
    // The inner block destroys the frame before the last check reads the count.
    OffscreenFrame f;
    EXPECT_EQ(CFrame::getFrameCount(), before + 1);
  }
  EXPECT_EQ(CFrame::getFrameCount(), before);
}

}  // namespace
