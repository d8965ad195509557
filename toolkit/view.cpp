/*
 * Implements the default behaviour of a view: painting its state background, requesting repaints,
 * testing hits and keeping its place in the tree. A repaint request is passed from view to parent,
 * and a view without a parent hands it to the frame. State changes such as setActive only set the
 * dirty flag, whereas invalid passes an area upward and clears the flag. Coordinate and
 * visible-area questions are likewise delegated to a container parent. Edge tables derived from
 * the hit polygon must be rebuilt whenever its points change, which setHitPolygon and setZoom both
 * do.
 */
#include "toolkit/view.h"

#include <cstring>

#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame.h"
#include "toolkit/view_container.h"

namespace VSTGUI {

CView::CView(const CRect& rect)
    : size(rect), unzoomedSize(rect), mouseableArea(rect), unzoomedMouseableArea(rect) {}

CView::~CView() {
  if (background) background->forget();
  if (inactiveBackground) inactiveBackground->forget();
  if (hoverBackground) hoverBackground->forget();
}

void CView::draw(CDrawContext* context) {
  if (CBitmap* bitmap = getDrawBackground()) {
    if (transparency)
      bitmap->drawTransparent(context, size, CPoint(0, 0));
    else
      bitmap->draw(context, size, CPoint(0, 0));
  }
  setDirty(false);
}

void CView::drawRect(CDrawContext* context, const CRect& updateRect) {
  (void)updateRect;
  draw(context);
}

void CView::drawOverlay(CDrawContext* context, const CRect& updateRect, int32_t pass) {
  (void)updateRect;
  if (pass != 8888 || !frame) return;
  context->setFrameColor(frame->getDebugColor());
  context->drawRect(size, kDrawStroked);
}

bool CView::checkUpdate(const CRect& updateRect) const { return rectsOverlap(size, updateRect); }

void CView::invalidRect(const CRect& rect) {
  // A detached or hidden view covers nothing on screen, so the request ends here; the frame is
  // asked directly only when there is no parent.
  if (!isAttached || !visible) return;
  if (parentView)
    parentView->invalidRect(rect);
  else if (frame)
    frame->invalidRect(rect);
}

void CView::invalid() {
  setDirty(false);
  invalidRect(size);
}

void CView::setVisible(bool state) {
  if (state == visible) return;
  if (state) {
    setDirty(true);
    // The view must count as visible before invalid is called, because invalidRect drops the
    // requests of hidden views.
    visible = true;
    invalid();
  } else {
    // Here the order is reversed: the area is requested while the view still counts as visible.
    // The dirty flag is set afterwards because invalid clears it, so a hidden view stays marked.
    invalid();
    setDirty(true);
    visible = false;
  }
}

CMouseEventResult CView::onMouseDown(CPoint&, const int32_t&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseUp(CPoint&, const int32_t&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseMoved(CPoint&, const int32_t&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onModeMouseDown(CPoint&, const int32_t&, int32_t) {
  return kMouseEventNotImplemented;
}
CMouseEventResult CView::onModeMouseUp(CPoint&, const int32_t&, int32_t) {
  return kMouseEventNotImplemented;
}
CMouseEventResult CView::onModeMouseMoved(CPoint&, const int32_t&, int32_t) {
  return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseEntered(CPoint&, const int32_t&) {
  if (!hoverEnabled) return kMouseEventNotImplemented;
  setHighlighted(true);
  return kMouseEventHandled;
}

CMouseEventResult CView::onMouseExited(CPoint&, const int32_t&) {
  if (!hoverEnabled) return kMouseEventNotImplemented;
  setHighlighted(false);
  return kMouseEventHandled;
}

CMouseEventResult CView::onModeMouseEntered(CPoint&, const int32_t&, int32_t) {
  return kMouseEventNotImplemented;
}
CMouseEventResult CView::onModeMouseExited(CPoint&, const int32_t&, int32_t) {
  return kMouseEventNotImplemented;
}

bool CView::hitTest(const CPoint& where, const int32_t& buttons) {
  (void)buttons;
  if (hitPolygon.empty()) return mouseableArea.pointInsideInclusive(where);
  // Even-odd rule over the polygon's edges.
  const size_t n = hitPolygon.size();
  bool inside = false;
  for (size_t i = 0; i < n; ++i) {
    const CPoint& cur = hitPolygon[i];
    // The first point is joined to the last, closing the polygon.
    const CPoint& prev = hitPolygon[i == 0 ? n - 1 : i - 1];
    // True when y is greater than the edge's smaller end and at most its larger one. The half-open
    // range counts a corner passed through once, not twice, and leaves out horizontal edges
    // altogether.
    const bool counts = where.y <= cur.y ? where.y > prev.y : where.y <= prev.y;
    // Each counted edge to the left of the point flips the answer, so an odd number of them means
    // inside.
    if (counts && where.x > edgeIntercepts[i] + where.y * edgeSlopes[i]) inside = !inside;
  }
  return inside;
}

bool CView::onWheel(const CPoint&, const int32_t&, const float&, const int32_t&) { return false; }

void CView::setMouseableArea(const CRect& rect) {
  mouseableArea = rect;
  if (keepUnzoomedInSync) {
    unzoomedMouseableArea = rect;
    unzoomedMouseableArea.scale(1.0 / zoom);
  }
}

bool CView::onDrop(CDragContainer*, const CPoint&) { return false; }
void CView::onDragEnter(CDragContainer*, const CPoint&) {}
void CView::onDragLeave(CDragContainer*, const CPoint&) {}
void CView::onDragMove(CDragContainer*, const CPoint&) {}
void CView::onFilesDropped(const std::set<std::string>&, int32_t, int32_t, int32_t) {}
void CView::onUrlDropped(const std::string&, int32_t, int32_t, int32_t) {}
void CView::onTextDropped(const std::string&, int32_t, int32_t, int32_t) {}

int32_t CView::onKeyDown(KeyCode&) { return -1; }
int32_t CView::onKeyUp(KeyCode&) { return -1; }

void CView::setViewSize(const CRect& rect, bool invalidate) {
  size = rect;
  if (invalidate) setDirty(true);
  // The mouseable area is not moved here; only its unzoomed copy is refreshed from it. At zoom 2 a
  // width of 200 is recorded as 100.
  if (keepUnzoomedInSync) {
    unzoomedSize = size;
    unzoomedSize.scale(1.0 / zoom);
    unzoomedMouseableArea = mouseableArea;
    unzoomedMouseableArea.scale(1.0 / zoom);
  }
}

void CView::setUnzoomedSize(const CRect& rect) {
  unzoomedSize = rect;
  unzoomedMouseableArea = rect;
}

CViewContainer* CView::getParentContainer() const {
  for (CView* p = parentView; p; p = p->getParentView()) {
    if (p->isTypeOf("CViewContainer")) return static_cast<CViewContainer*>(p);
  }
  return nullptr;
}

CRect CView::getVisibleSize() const {
  if (parentView && parentView->isTypeOf("CViewContainer"))
    return static_cast<CViewContainer*>(parentView)->getVisibleSize(size);
  if (frame) return frame->getVisibleSize(size);
  return CRect();
}

CPoint& CView::frameToLocal(CPoint& point) const {
  // The parent does the conversion; without a container parent the point is taken to be in frame
  // coordinates already.
  if (parentView && parentView->isTypeOf("CViewContainer")) return parentView->frameToLocal(point);
  return point;
}

CPoint& CView::localToFrame(CPoint& point) const {
  if (parentView && parentView->isTypeOf("CViewContainer")) return parentView->localToFrame(point);
  return point;
}

void CView::exchangeBitmap(CBitmap*& slot, CBitmap* bitmap) {
  if (slot == bitmap) return;
  // The new reference is taken before the old one is released, and the slot is updated in between,
  // so it never holds a bitmap already given up.
  if (bitmap) bitmap->remember();
  CBitmap* old = slot;
  slot = bitmap;
  if (old) old->forget();
}

void CView::setBackground(CBitmap* bitmap) {
  exchangeBitmap(background, bitmap);
  if (active) setDirty(true);
}

void CView::setInactiveBackground(CBitmap* bitmap) {
  exchangeBitmap(inactiveBackground, bitmap);
  if (!active) setDirty(true);
}

void CView::setHoverBackground(CBitmap* bitmap) {
  exchangeBitmap(hoverBackground, bitmap);
  if (highlighted) setDirty(true);
}

bool CView::removed(CView* parent) {
  (void)parent;
  if (!isAttached) return false;
  // The frame is told while the view still has its parent and frame pointers; they are cleared
  // only afterwards.
  if (frame) frame->onViewRemoved(this);
  parentView = nullptr;
  frame = nullptr;
  isAttached = false;
  return true;
}

bool CView::attached(CView* parent) {
  if (isAttached) return false;
  parentView = parent;
  if (parent) frame = parent->getFrame();
  isAttached = true;
  pendingParent = nullptr;
  return true;
}

bool CView::prepareAttach(CView* parent) {
  if (isAttached) return false;
  pendingParent = parent;
  // Making the frame known early lets getFrame and getEditor answer before the view is attached.
  if (parent) frame = parent->getFrame();
  return true;
}

void* CView::getEditor() const { return frame ? frame->getEditor() : nullptr; }

bool CView::isTypeOf(const char* name) const { return name && strcmp(name, "CView") == 0; }

void CView::setActive(bool state) {
  active = state;
  setDirty(true);
}

void CView::setHighlighted(bool state) {
  if (!active || !hoverEnabled) return;
  highlighted = state;
  setDirty(true);
}

void CView::setZoom(double factor) {
  CRect newSize = unzoomedSize;
  newSize.scale(factor);
  setViewSize(newSize, true);
  mouseableArea = unzoomedMouseableArea;
  mouseableArea.scale(factor);
  if (!hitPolygon.empty()) {
    // Starting from the unzoomed points keeps rounding errors from adding up over repeated zooms.
    for (size_t i = 0; i < hitPolygon.size(); ++i)
      hitPolygon[i] = CPoint(unzoomedHitPolygon[i].x * factor, unzoomedHitPolygon[i].y * factor);
    rebuildEdgeTables();
  }
  if (!shapeRects.empty()) {
    for (size_t i = 0; i < shapeRects.size(); ++i) {
      shapeRects[i] = unzoomedShapeRects[i];
      shapeRects[i].scale(factor);
    }
  }
  zoom = factor;
}

CBitmap* CView::getDrawBackground() const {
  // Inactive is tested first, so a highlighted view that is inactive never shows its hover image.
  // A missing state image falls back to the normal one, which may itself be null.
  if (!active) return inactiveBackground ? inactiveBackground : background;
  if (highlighted) return hoverBackground ? hoverBackground : background;
  return background;
}

void CView::setHitPolygon(const std::vector<CPoint>& points) {
  hitPolygon = points;
  unzoomedHitPolygon = points;
  rebuildEdgeTables();
}

void CView::rebuildEdgeTables() {
  const size_t n = hitPolygon.size();
  edgeIntercepts.assign(n, 0);
  edgeSlopes.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const CPoint& cur = hitPolygon[i];
    const CPoint& prev = hitPolygon[i == 0 ? n - 1 : i - 1];
    if (prev.y != cur.y) {
      // The edge is stored as x = intercept + y * slope. From (0,0) to (10,20) the slope is 0.5
      // and the intercept 0, so at y 10 the edge lies at x 5.
      edgeSlopes[i] = (prev.x - cur.x) / (prev.y - cur.y);
      edgeIntercepts[i] = cur.x - cur.y * edgeSlopes[i];
    } else {
      // A horizontal edge would divide by zero above; hitTest never counts one, so its values do
      // not affect the result.
      edgeSlopes[i] = 0;
      edgeIntercepts[i] = cur.x;
    }
  }
}

void CView::setShapeRects(const std::vector<CRect>& rects) {
  shapeRects = rects;
  unzoomedShapeRects = rects;
}

bool CView::getAttribute(int32_t id, int32_t capacity, void* buffer, int32_t& outSize) const {
  for (const Attribute& a : attributes) {
    if (a.id != id) continue;
    // A buffer that is too small gets nothing, not a part, and outSize stays unchanged;
    // getAttributeSize tells the size needed.
    if (capacity < a.size) return false;
    if (a.size > 0) memcpy(buffer, a.data.data(), size_t(a.size));
    outSize = a.size;
    return true;
  }
  return false;
}

bool CView::setAttribute(int32_t id, int32_t byteCount, const void* data) {
  if (byteCount < 0) return false;
  for (Attribute& a : attributes) {
    if (a.id != id) continue;
    // A larger value gets a new buffer; a smaller one overwrites the first
    // bytes and the node keeps its recorded size.
    if (byteCount > a.size) {
      a.data.assign(size_t(byteCount), 0);
      a.size = byteCount;
    }
    // After 4 bytes are written over 8, the recorded size is still 8 and the last 4 bytes are the
    // old ones.
    if (byteCount > 0) memcpy(a.data.data(), data, size_t(byteCount));
    return true;
  }
  // An unknown id gets a new entry even with a byteCount of 0, so its presence can still be
  // queried.
  Attribute a{id, byteCount, std::vector<uint8_t>(size_t(byteCount))};
  if (byteCount > 0) memcpy(a.data.data(), data, size_t(byteCount));
  attributes.push_back(std::move(a));
  return true;
}

bool CView::removeAttribute(int32_t id) {
  for (auto it = attributes.begin(); it != attributes.end(); ++it) {
    if (it->id == id) {
      attributes.erase(it);
      return true;
    }
  }
  return false;
}

bool CView::getAttributeSize(int32_t id, int32_t& outSize) const {
  for (const Attribute& a : attributes) {
    if (a.id == id) {
      outSize = a.size;
      return true;
    }
  }
  return false;
}

}  // namespace VSTGUI
