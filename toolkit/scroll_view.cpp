/*
 * Turns presses, drags and wheel turns into a bar value from 0 to 1, and that value into a shift
 * of the content. A CScrollbar changes its value and calls its listener,
 * CScrollView::valueChanged, which hands tag and value to scrollTo; that computes an offset, and
 * CScrollContainer::setScrollOffset clamps it and moves the children. setContainerSize creates and
 * removes bars as sizes change, so code here tests the bar pointers before use. The wheel settings
 * are one pair for the whole program.
 */
#include "toolkit/scroll_view.h"

#include <algorithm>
#include <cstring>

#include "toolkit/draw_context.h"
#include "toolkit/timer.h"

namespace VSTGUI {

namespace {

int32_t wheelLines = 3;
int32_t wheelChars = 3;

CRect inflated(CRect r, double m) { return r.inset(-m, -m); }

bool inside(const CRect& r, const CPoint& p) { return r.pointInsideInclusive(p); }

double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace

void setWheelScrollSettings(int32_t lines, int32_t characters) {
  wheelLines = lines;
  wheelChars = characters;
}

// ---- CScrollbar ----

CScrollbar::CScrollbar(const CRect& rect, CControlListener* l, int64_t t, int32_t dir,
                       const CRect& scroll, const CColor& thumb, int32_t m)
    : CControl(rect, l, t, nullptr),
      direction(dir),
      scrollSize(scroll),
      scrollerColor(thumb),
      margin(m) {
  scrollerArea = rect;
  scrollerArea.inset(margin, margin);
  setStep(double(0.1f));
  setWheelIncrement(1.0);
  calculateScrollerLength();
}

CScrollbar::~CScrollbar() { deleteTimer(); }

bool CScrollbar::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CScrollbar") == 0) || CControl::isTypeOf(name);
}

void CScrollbar::deleteTimer() {
  if (timer) {
    // The member is cleared before the timer is released, so notify and doStepping already see the
    // repeat as over if they run meanwhile.
    CVSTGUITimer* t = timer;
    timer = nullptr;
    t->forget();
  }
}

void CScrollbar::calculateScrollerLength() {
  const float e = float(direction == kVertical ? size.getHeight() : size.getWidth());
  const float total =
      float(direction == kVertical ? scrollSize.getHeight() : scrollSize.getWidth());
  const float ratio = e / total;
  double length;
  // A bar 100 long over content of 400 gives ratio 0.25 and a thumb of 25. Length 0 means no
  // thumb: the content fits, or the ratio is 0 or not a number, as with 0 / 0. draw then leaves
  // the thumb out and onMouseDown starts nothing.
  if (ratio >= 1 || ratio == 0 || !(ratio == ratio))
    length = 0;
  else {
    length = double(e * ratio);
    // Very long content still leaves a thumb one unit long to draw and grab.
    if (!(length > 1)) length = 1.0;
  }
  if (length != scrollerLength) {
    scrollerLength = length;
    setDirty(true);
  }
}

void CScrollbar::setScrollSize(const CRect& rect) {
  scrollSize = rect;
  calculateScrollerLength();
  setDirty(true);
}

void CScrollbar::setViewSize(const CRect& rect, bool invalidate) {
  scrollerArea = rect;
  scrollerArea.inset(margin, margin);
  CControl::setViewSize(rect, invalidate);
}

CRect CScrollbar::getScrollerRect() const {
  const CRect& a = scrollerArea;
  CRect r;
  if (direction == kVertical) {
    r.left = a.left;
    r.right = a.right;
    // The value spans only the free part of the track: with an area of 100, a thumb of 25 and
    // value 0.5, the thumb starts 37.5 below the area's top.
    r.top = a.top + double(float(a.getHeight() - scrollerLength)) * value;
    r.bottom = r.top + scrollerLength;
  } else {
    r.top = a.top;
    r.bottom = a.bottom;
    r.left = a.left + double(float(a.getWidth() - scrollerLength)) * value;
    r.right = r.left + scrollerLength;
  }
  return r;
}

void CScrollbar::draw(CDrawContext* context) {
  context->setLineWidth(1);
  context->setFillColor(backgroundColor);
  context->setFrameColor(frameColor);
  context->drawRect(size, kDrawFilledAndStroked);
  if (scrollerLength > 0) {
    context->setFillColor(scrollerColor);
    context->drawRect(getScrollerRect(), kDrawFilledAndStroked);
  }
  setDirty(false);
}

void CScrollbar::startRepeat() {
  deleteTimer();
  // The first step comes before the timer exists, because doStepping applies its pointer tests
  // only while there is one. The 250 ms wait then holds until notify shortens it.
  doStepping();
  timer = new CVSTGUITimer(this, 250);
  timer->start(nullptr);
}

CMouseEventResult CScrollbar::onMouseDown(CPoint& where, const int32_t& buttons) {
  if (!(buttons & kLButton) || scrollerLength == 0)
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  startPoint = where;
  pressScrollerRect = getScrollerRect();
  // The order of the tests decides: the thumb, the track, then the thumb and the track widened by
  // the margin. A press in the margin beside the thumb therefore still grabs it, and one elsewhere
  // in the margin pages.
  if (inside(pressScrollerRect, where)) {
    scrolling = true;
    return kMouseEventHandled;
  }
  scrolling = false;
  if (inside(scrollerArea, where)) {
    startRepeat();
    return kMouseEventHandled;
  }
  if (inside(inflated(getScrollerRect(), margin), where)) {
    scrolling = true;
    return kMouseEventHandled;
  }
  scrolling = false;
  if (inside(inflated(scrollerArea, margin), where)) {
    startRepeat();
    return kMouseEventHandled;
  }
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult CScrollbar::onMouseMoved(CPoint& where, const int32_t& buttons) {
  if (!(buttons & kLButton)) return kMouseEventHandled;
  if (scrolling) {
    const bool vertical = direction == kVertical;
    // The thumb keeps its distance from the pointer. With the area from 0 to 100 and a thumb of 25
    // at 0, a press at 10 and a move to 40 put its start at 30, and 30 / 75 gives value 0.4.
    const double newStart = vertical ? where.y - (startPoint.y - pressScrollerRect.top)
                                     : where.x - (startPoint.x - pressScrollerRect.left);
    const double areaStart = vertical ? scrollerArea.top : scrollerArea.left;
    const double range = vertical ? scrollerArea.getHeight() - pressScrollerRect.getHeight()
                                  : scrollerArea.getWidth() - pressScrollerRect.getWidth();
    const double v = clamp01(double(float(newStart - areaStart) / float(range)));
    if (v != value) {
      value = v;
      if (listener) listener->valueChanged(this);
      invalid();
    }
    return kMouseEventHandled;
  }
  // Outside a drag startPoint follows the pointer, since doStepping tests it on each tick. When
  // the pointer leaves the thumb but stays in the bar, a step is taken at once instead of at the
  // next tick.
  const CPoint old = startPoint;
  startPoint = where;
  const CRect r = inflated(getScrollerRect(), margin);
  if (inside(size, where) && inside(r, old) && !inside(r, where)) doStepping();
  return kMouseEventHandled;
}

CMouseEventResult CScrollbar::onMouseUp(CPoint&, const int32_t&) {
  deleteTimer();
  return kMouseEventHandled;
}

CMessageResult CScrollbar::notify(CBaseObject* sender, const char* message) {
  (void)sender;
  if (message == kMsgTimer && timer) {
    doStepping();
    // doStepping runs the listener, which may have ended the repeat, so timer is tested again.
    if (timer) timer->setFireTime(80);
    return kMessageNotified;
  }
  return kMessageUnknown;
}

void CScrollbar::doStepping() {
  const CRect r = getScrollerRect();
  // A tick does nothing while the pointer is outside the bar or over the thumb, but the timer goes
  // on, so stepping can resume. With an area of 100, a thumb of 25, no margin and a press at 80,
  // the value runs from 0 through 0.25 and 0.5 to 0.75; the thumb then spans 56.25 to 81.25 and
  // stops under the pointer.
  if (timer && (!inside(size, startPoint) || inside(inflated(r, margin), startPoint))) return;
  const bool vertical = direction == kVertical;
  // The direction is judged by the thumb's place at the press, so a repeat does not turn round
  // once the thumb has passed the pointer.
  const bool towardsStart =
      vertical ? startPoint.y < pressScrollerRect.top : startPoint.x < pressScrollerRect.left;
  const double areaLength = vertical ? scrollerArea.getHeight() : scrollerArea.getWidth();
  const double stepSize = scrollerLength / areaLength;
  const double v = clamp01(towardsStart ? value - stepSize : value + stepSize);
  if (v == value) return;
  value = v;
  if (listener) listener->valueChanged(this);
  invalid();
}

bool CScrollbar::onWheel(const CPoint&, const int32_t& axis, const float& distance,
                         const int32_t& buttons) {
  if (!mouseEnabled) return false;
  double d = distance;
  if (direction == kHorizontal && axis == 1) d = -d;
  // The distance is subtracted, so a positive one moves towards the start; Shift scales it by
  // fineFactor.
  if (buttons & kShift)
    value -= double(float(d * fineFactor * wheelIncrement));
  else
    value -= double(float(wheelIncrement * d));
  bounceValue();
  if (isDirty() && listener) {
    listener->valueChanged(this);
    invalid();
  }
  // The event counts as used even when the value did not change.
  return true;
}

// ---- CScrollContainer ----

CScrollContainer::CScrollContainer(const CRect& rect, const CRect& cs, CFrame* f)
    : CViewContainer(rect, f, nullptr), unzoomedContainerSize(cs), containerSize(cs) {}

bool CScrollContainer::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CScrollContainer") == 0) || CViewContainer::isTypeOf(name);
}

void CScrollContainer::setScrollOffset(CPoint& p, bool redraw) {
  const CRect& c = containerSize;
  // The axes have opposite signs: for content starting at 0, x falls below zero as the children
  // move left, and y grows as they move up. The clamp knows the content rectangle only; scrollTo
  // takes the visible size into account.
  const double x = p.x > c.right ? c.right : std::max(p.x, c.left - c.getWidth());
  const double y = p.y > c.bottom ? c.bottom : std::max(p.y, c.top);
  p = CPoint(x, y);
  const double dx = x - offset.x;
  const double dy = offset.y - y;
  if (dx == 0 && dy == 0) return;
  for (size_t i = 0; i < children.size(); ++i) {
    CView* child = children[i];
    child->setKeepUnzoomedInSync(true);
    CRect r = child->getViewSize();
    r.offset(dx, dy);
    child->setViewSize(r, false);
    // The mouseable area is held apart from the view's rectangle and has to move by the same
    // amount, or clicks would miss the view.
    CRect m = child->getMouseableArea();
    m.offset(dx, dy);
    child->setMouseableArea(m);
    child->setKeepUnzoomedInSync(false);
  }
  offset = CPoint(x, y);
  // Every scroll with redraw repaints the content, opaque or not: an opaque
  // container left alone would show the old content.
  if (redraw) invalid();
}

bool CScrollContainer::isDirty() const {
  if (dirty) return true;
  for (CView* child : children) {
    if (!child->isDirty()) continue;
    // Children are placed relative to the container, so the child's rectangle is shifted before it
    // is compared with size. A dirty child scrolled out of sight does not count; one that just
    // touches the edge does.
    CRect r = child->getViewSize();
    r.offset(size.left, size.top);
    if (r.left <= size.right && r.right >= size.left && r.top <= size.bottom &&
        r.bottom >= size.top)
      return true;
  }
  return false;
}

void CScrollContainer::setZoom(double factor) {
  CViewContainer::setZoom(factor);
  // Converts the offset from the old zoom to the new, so 150 at zoom 1 becomes 225 at 1.5.
  // offsetZoom must still hold the old factor here.
  offset = CPoint(offset.x / offsetZoom * factor, offset.y / offsetZoom * factor);
  offsetZoom = factor;
  containerSize = unzoomedContainerSize;
  containerSize.scale(factor);
}

// ---- CScrollView ----

CScrollView::CScrollView(const CRect& rect, const CRect& cs, CFrame* f, int32_t s, double barWidth,
                         CBitmap* bg, int32_t margin)
    : CViewContainer(rect, f, bg),
      containerSize(cs),
      style(s),
      scrollbarWidth(barWidth),
      zoomedScrollbarWidth(barWidth),
      scrollbarMargin(margin) {
  const double w = rect.getWidth(), h = rect.getHeight();
  const double sw = zoomedScrollbarWidth;
  // Bars and container are placed from the view's own top left corner. With a frame, one unit
  // stays free at the edges for the line that drawBackgroundRect draws.
  CRect inner(0, 0, w, h);
  if (!(style & kDontDrawFrame)) inner = CRect(1, 1, w - 1, h - 1);
  if (style & kHorizontalScrollbar) {
    CRect r(0, h - sw, w, h);
    // A shortened bar runs one unit into the other bar's strip, so their borders overlap: at width
    // 200 and bar width 16 it ends at 185, and a vertical bar starts at 184.
    if (w < cs.getWidth() - sw) r.right = w - (sw - 1);
    horizontalScrollbar = makeBar(r, CScrollbar::kHorizontal, colorBlue);
    // The call has to name the base class: this class's own addView puts views into
    // scrollContainer, which does not exist yet, and would return false.
    CViewContainer::addView(horizontalScrollbar);
    inner.bottom = h - sw;
  }
  if (style & kVerticalScrollbar) {
    CRect r(w - sw, 0, w, h);
    if (h < cs.getHeight() - sw) r.bottom = h - (sw - 1);
    verticalScrollbar = makeBar(r, CScrollbar::kVertical, colorBlue);
    CViewContainer::addView(verticalScrollbar);
    inner.right = w - sw;
  }
  scrollContainer = new CScrollContainer(inner, cs, f);
  scrollContainer->setAutosizeFlags(kAutosizeAll);
  CViewContainer::addView(scrollContainer);
}

CScrollbar* CScrollView::makeBar(const CRect& rect, int32_t direction, const CColor& thumb) {
  // The tag is the axis that scrollTo expects, 0 for horizontal and 1 for vertical. The bar copies
  // its content size from containerSize, so that must be up to date before the call.
  auto* bar = new CScrollbar(rect, this, direction == CScrollbar::kHorizontal ? 0 : 1, direction,
                             containerSize, thumb, scrollbarMargin);
  bar->setAutosizeFlags(direction == CScrollbar::kHorizontal
                            ? (kAutosizeLeft | kAutosizeRight | kAutosizeBottom)
                            : (kAutosizeTop | kAutosizeRight | kAutosizeBottom));
  bar->setBackgroundColor(scrollbarBackgroundColor);
  bar->setFrameColor(scrollbarFrameColor);
  return bar;
}

bool CScrollView::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CScrollView") == 0) || CViewContainer::isTypeOf(name);
}

// Handles the vertical bar first, then the horizontal one, by the same plan: drop a bar that is no
// longer needed, update one that stays, or create one that the style permits and the content now
// needs. The container's rectangle grows or shrinks with the bars.
void CScrollView::setContainerSize(const CRect& cs, bool keepVisibleArea, bool invalidate) {
  containerSize = cs;
  if (!scrollContainer) return;
  const double w = size.getWidth(), h = size.getHeight();
  const double s = zoomedScrollbarWidth;
  scrollContainer->setContainerSize(cs);
  // A copy is needed: getScrollOffset returns the container's own offset here, and setScrollOffset
  // writes the clamped point into its argument before it computes the move. Passing the reference
  // would make that move zero and leave the children behind.
  CPoint current = scrollContainer->getScrollOffset();
  scrollContainer->setScrollOffset(current, false);
  auto resetOffset = [this] {
    if (scrollContainer->getScrollOffset() != CPoint(0, 0)) {
      CPoint zero(0, 0);
      scrollContainer->setScrollOffset(zero, true);
    }
  };

  if (verticalScrollbar) {
    const double reserve = ((style & kHorizontalScrollbar) && horizontalScrollbar) ? s : 0;
    if (h > cs.getHeight() - reserve) {
      CViewContainer::removeView(verticalScrollbar, true, invalidate);
      verticalScrollbar = nullptr;
      // The remaining bar grows into the freed corner: at width 200 and bar width 16 it ended at
      // 185 and now reaches 200. The container's right edge goes from 184 to 199, which leaves one
      // unit for the frame.
      if (horizontalScrollbar &&
          horizontalScrollbar->getViewSize().right < scrollContainer->getViewSize().right + s - 1) {
        CRect r = horizontalScrollbar->getViewSize();
        r.right += s - 1;
        horizontalScrollbar->setViewSize(r, true);
        horizontalScrollbar->setMouseableArea(r);
      }
      CRect r = scrollContainer->getViewSize();
      r.right += s - 1;
      scrollContainer->setViewSize(r, invalidate);
      scrollContainer->setDirty(true);
      resetOffset();
    } else {
      // Both are read before setScrollSize replaces the old size.
      const double oldH = verticalScrollbar->getScrollSize().getHeight();
      const double oldValue = verticalScrollbar->getValue();
      verticalScrollbar->setScrollSize(cs);
      if (cs.getHeight() < h) {
        verticalScrollbar->setValue(0);
      } else if (keepVisibleArea && oldH != cs.getHeight()) {
        // Holds the offset steady: value 0.5 over height 400 with 100 visible is offset 150, and
        // at height 600 the value becomes 150 / 500 = 0.3. Without keepVisibleArea the value stays
        // 0.5 and other content comes into view.
        const double v = scrollContainer->getViewSize().getHeight();
        verticalScrollbar->setValue(clamp01(oldValue * (oldH - v) / (cs.getHeight() - v)));
      }
      valueChanged(verticalScrollbar);
    }
  } else if (style & kVerticalScrollbar) {
    CRect r(w - s, 0, w, h);
    const double reserve = ((style & kHorizontalScrollbar) && horizontalScrollbar) ? s : 0;
    if (h < cs.getHeight() - reserve) {
      if ((style & kHorizontalScrollbar) && horizontalScrollbar) r.bottom = h - (s - 1);
      verticalScrollbar = makeBar(r, CScrollbar::kVertical, scrollerColor);
      CViewContainer::addView(verticalScrollbar);
      CRect inner = scrollContainer->getViewSize();
      inner.right = r.left;
      scrollContainer->setViewSize(inner, true);
    } else {
      scrollContainer->setViewSize(scrollContainer->getViewSize(), true);
    }
  }

  // verticalScrollbar already has its new state here, which decides whether a new horizontal bar
  // leaves the corner free.
  if (horizontalScrollbar) {
    if (w > cs.getWidth() - s) {
      CViewContainer::removeView(horizontalScrollbar, true, invalidate);
      horizontalScrollbar = nullptr;
      if (verticalScrollbar &&
          verticalScrollbar->getViewSize().bottom < scrollContainer->getViewSize().bottom + s - 1) {
        CRect r = verticalScrollbar->getViewSize();
        r.bottom += s - 1;
        verticalScrollbar->setViewSize(r, true);
        verticalScrollbar->setMouseableArea(r);
      }
      CRect r = scrollContainer->getViewSize();
      r.bottom += s - 1;
      scrollContainer->setViewSize(r, invalidate);
      scrollContainer->setDirty(true);
      resetOffset();
    } else {
      const double oldW = horizontalScrollbar->getScrollSize().getWidth();
      const double oldValue = horizontalScrollbar->getValue();
      horizontalScrollbar->setScrollSize(cs);
      if (cs.getWidth() < w) {
        horizontalScrollbar->setValue(0);
      } else if (keepVisibleArea && oldW != cs.getWidth()) {
        const double v = scrollContainer->getViewSize().getWidth();
        horizontalScrollbar->setValue(clamp01(oldValue * (oldW - v) / (cs.getWidth() - v)));
      }
      valueChanged(horizontalScrollbar);
    }
  } else if (style & kHorizontalScrollbar) {
    CRect r(0, h - s, w, h);
    if (w < cs.getWidth() - s) {
      if ((style & kVerticalScrollbar) && verticalScrollbar) r.right = w - (s - 1);
      horizontalScrollbar = makeBar(r, CScrollbar::kHorizontal, scrollerColor);
      CViewContainer::addView(horizontalScrollbar);
      CRect inner = scrollContainer->getViewSize();
      inner.bottom = r.top;
      scrollContainer->setViewSize(inner, false);
    } else {
      scrollContainer->setViewSize(scrollContainer->getViewSize(), false);
    }
  }
}

void CScrollView::scrollTo(int64_t barTag, double v) {
  if (!scrollContainer) return;
  const CRect& c = scrollContainer->getContainerSize();
  const CRect& visibleRect = scrollContainer->getViewSize();
  const CPoint o = scrollContainer->getScrollOffset();
  CPoint target = o;
  // Value 0.5 with content of 400 starting at 0 and 100 visible gives x = -150 or y = 150.
  if (barTag == 0) {
    if (c.getWidth() > visibleRect.getWidth())
      target.x =
          double(float(c.left)) - double(float(c.getWidth()) - float(visibleRect.getWidth())) * v;
    else if (o.x > 0)
      target.x = 0;
    else
      return;
  } else if (barTag == 1) {
    if (c.getHeight() > visibleRect.getHeight())
      target.y =
          double(float(c.getHeight()) - float(visibleRect.getHeight())) * v + double(float(c.top));
    else if (o.y > 0)
      target.y = 0;
    else
      return;
  } else {
    return;
  }
  scrollContainer->setScrollOffset(target, !noRedrawOnScroll);
}

void CScrollView::valueChanged(CControl* control) {
  if (!control) return;
  scrollTo(control->getTag(), control->getValue());
}

void CScrollView::setHorizontalScrollPosition(float fraction) { scrollTo(0, fraction); }

bool CScrollView::addView(CView* view) {
  if (!view || !scrollContainer) return false;
  const CPoint& o = scrollContainer->getScrollOffset();
  // The rectangle comes in content coordinates and is shifted by the current scroll: with y at
  // 150, a view at top 200 goes to 50. Unshifted, it would sit out of line with the views already
  // there.
  CRect r = view->getViewSize();
  r = CRect(r.left + o.x, r.top - o.y, r.right + o.x, r.bottom - o.y);
  view->setKeepUnzoomedInSync(true);
  view->setViewSize(r, true);
  view->setMouseableArea(r);
  view->setKeepUnzoomedInSync(false);
  return scrollContainer->addView(view);
}

bool CScrollView::addView(CView* view, const CRect& area, bool enabled) {
  return scrollContainer ? scrollContainer->addView(view, area, enabled) : false;
}

bool CScrollView::removeView(CView* view, bool withForget, bool invalidate) {
  return scrollContainer ? scrollContainer->removeView(view, withForget, invalidate) : false;
}

bool CScrollView::removeAll(bool) {
  return scrollContainer ? scrollContainer->removeAll(true) : false;
}

bool CScrollView::isChild(CView* view) const {
  return scrollContainer && scrollContainer->isChild(view);
}

int32_t CScrollView::getNbViews() const {
  return scrollContainer ? scrollContainer->getNbViews() : 0;
}

CView* CScrollView::getView(int32_t index) const {
  return scrollContainer ? scrollContainer->getView(index) : nullptr;
}

void CScrollView::makeRectVisible(const CRect& rect) {
  if (!scrollContainer) return;
  const CPoint o = scrollContainer->getScrollOffset();
  CRect v = scrollContainer->getViewSize();
  if (!(style & kDontDrawFrame)) {
    v.left -= 1;
    v.right += 1;
  }
  const double width = v.getWidth(), height = v.getHeight();
  const CPoint g(containerSize.left + o.x, containerSize.top + o.y);
  double ny, nx;
  // Vertically the move is the least that shows the rectangle: with offset 150 and height 100, 150
  // to 250 is visible, and a rectangle from 260 to 280 needs offset 180.
  if (rect.top < g.y) {
    ny = o.y - (g.y - rect.top);
  } else if (rect.bottom > g.y + height) {
    ny = o.y + (rect.bottom - (g.y + height));
  } else {
    ny = o.y;
    if (rect.left <= g.x && rect.right <= g.x + width) return;
  }
  if (rect.left > g.x)
    nx = o.x + (rect.left - g.x);
  else if (rect.right > g.x + width && rect.left != g.x)
    nx = o.x + (rect.right - (g.x + width));
  else
    nx = o.x;
  if (CPoint(nx, ny) == o) return;
  if (verticalScrollbar) {
    // The scroll goes through the bar's value, so an axis without a bar does not move. With the
    // container's top at 0, offset 180 over a range of 400 - 100 gives 0.6.
    verticalScrollbar->setValue(
        double(float(ny - v.top) / float(containerSize.getHeight() - height)));
    valueChanged(verticalScrollbar);
    verticalScrollbar->invalid();
  }
  if (horizontalScrollbar) {
    horizontalScrollbar->setValue(
        double(float(nx - v.left) / float(containerSize.getWidth() - width)));
    valueChanged(horizontalScrollbar);
    horizontalScrollbar->invalid();
  }
}

bool CScrollView::onWheel(const CPoint& where, const int32_t& axis, const float& distance,
                          const int32_t& buttons) {
  // Views inside get the event first; the bars use what they leave.
  if (CViewContainer::onWheel(where, axis, distance, buttons)) return true;
  if (axis == 1 && verticalScrollbar) {
    // The distance becomes a fraction of the content: distance 1 at 3 lines over a height of 720
    // is 36 / 720 = 0.05. The bar's wheel increment of 1 leaves that unchanged.
    const float d = float(distance * 12 * wheelLines / float(containerSize.getHeight()));
    return verticalScrollbar->onWheel(where, axis, d, buttons);
  }
  if (axis == 0 && horizontalScrollbar) {
    const float d = float(distance * 12 * wheelChars / float(containerSize.getWidth()));
    return horizontalScrollbar->onWheel(where, axis, d, buttons);
  }
  return false;
}

void CScrollView::setViewSize(const CRect& rect, bool invalidate) {
  if (rect == size) return;
  CViewContainer::setViewSize(rect, invalidate);
  if (autosizeFlags != 0) {
    // Bars are dropped here and left for setContainerSize to rebuild from the style bits and the
    // new size. The pointers must be null by then, or it would go on using bars that were removed.
    if (horizontalScrollbar) CViewContainer::removeView(horizontalScrollbar, true, false);
    if (verticalScrollbar) CViewContainer::removeView(verticalScrollbar, true, false);
    horizontalScrollbar = nullptr;
    verticalScrollbar = nullptr;
    setContainerSize(containerSize, true, true);
  }
}

void CScrollView::setZoom(double factor) {
  zoomedScrollbarWidth = factor * scrollbarWidth;
  // Takes the last factor out before the new one goes in: 600 at zoom 1.5 goes back to 400, then
  // to 800 at zoom 2. This and the bar width come before the base call, so that a resize during it
  // finds both current in setContainerSize.
  containerSize.scale(1.0 / containerSizeZoom);
  containerSize.scale(factor);
  containerSizeZoom = factor;
  CViewContainer::setZoom(factor);
}

void CScrollView::drawBackgroundRect(CDrawContext* context, const CRect& localUpdate) {
  CViewContainer::drawBackgroundRect(context, localUpdate);
  if (style & kDontDrawFrame) return;
  context->setFrameColor(colorBlack);
  context->setLineWidth(1);
  context->drawRect(CRect(0, 0, size.getWidth(), size.getHeight()), kDrawStroked);
}

void CScrollView::setMouseableArea(const CRect& rect) {
  CViewContainer::setMouseableArea(rect);
  if (scrollContainer) scrollContainer->setMouseableArea(rect);
}

void CScrollView::setTransparency(bool state) {
  CViewContainer::setTransparency(state);
  if (scrollContainer) scrollContainer->setTransparency(state);
}

void CScrollView::setBackgroundColor(const CColor& color) {
  CViewContainer::setBackgroundColor(color);
  if (scrollContainer) scrollContainer->setBackgroundColor(color);
}

void CScrollView::setScrollerColor(const CColor& color) {
  // Stored as well as passed on, because bars come and go and setContainerSize gives new ones the
  // stored colour.
  scrollerColor = color;
  if (verticalScrollbar) verticalScrollbar->setScrollerColor(color);
  if (horizontalScrollbar) horizontalScrollbar->setScrollerColor(color);
}

void CScrollView::setScrollbarBackgroundColor(const CColor& color) {
  scrollbarBackgroundColor = color;
  if (verticalScrollbar) verticalScrollbar->setBackgroundColor(color);
  if (horizontalScrollbar) horizontalScrollbar->setBackgroundColor(color);
}

void CScrollView::setScrollbarFrameColor(const CColor& color) {
  scrollbarFrameColor = color;
  if (verticalScrollbar) verticalScrollbar->setFrameColor(color);
  if (horizontalScrollbar) horizontalScrollbar->setFrameColor(color);
}

void CScrollView::setContainerTransparency(bool state) {
  // Affects the inner container alone; setTransparency changes the scroll view as well.
  if (scrollContainer) scrollContainer->setTransparency(state);
}

}  // namespace VSTGUI
