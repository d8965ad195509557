/*
 * Passes drawing, input, resizing and tree changes from a container on to its child views. The
 * container's size is in its parent's coordinates, while children use coordinates starting at its
 * top left, so input going down subtracts that corner and invalidation going up adds it. Drawing
 * walks the list forwards and point searches walk it backwards, so the view painted last is hit
 * first. A press handled by a child sets mouseDownChild, which then gets the moves and the
 * release; dragOverChild does the same for drags. Both pointers must be cleared when their view
 * leaves the list.
 */
#include "toolkit/view_container.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "toolkit/bitmap.h"
#include "toolkit/control.h"
#include "toolkit/draw_context.h"
#include "toolkit/draw_shape.h"
#include "toolkit/frame.h"

namespace VSTGUI {

namespace {

bool isContainer(const CView* view) { return view && view->isTypeOf("CViewContainer"); }

// Takes a point in the parent's coordinates to child coordinates: with the container's corner at
// (10, 20), the point (15, 50) becomes (5, 30).
CPoint toLocal(const CPoint& where, const CRect& size) {
  return CPoint(where.x - size.left, where.y - size.top);
}

}  // namespace

// The frame may still be null here; attached and prepareAttach take it over from the parent later.
CViewContainer::CViewContainer(const CRect& rect, CFrame* f, CBitmap* bg) : CView(rect) {
  frame = f;
  setBackground(bg);
}

CViewContainer::~CViewContainer() { detachChildrenForDestruction(); }

void CViewContainer::detachChildrenForDestruction() {
  mouseDownChild = nullptr;
  dragOverChild = nullptr;
  std::vector<CView*> kids;
  // The list is emptied before any callback runs, so code called from onViewRemoved or removed
  // finds no children here and cannot remove one a second time.
  kids.swap(children);
  for (CView* view : kids) {
    if (frame) frame->onViewRemoved(view);
    if (view->isAttachedToTree()) view->removed(this);
    // The creator's reference and the list's.
    view->forget();
    view->forget();
  }
  removeAllDrawShapes();
}

CMessageResult CViewContainer::notify(CBaseObject*, const char* message) {
  return message == kMsgCheckIfViewContainer ? kMessageNotified : kMessageUnknown;
}

bool CViewContainer::isTypeOf(const char* name) const {
  // The null test must come first, since strcmp on a null pointer is undefined; a null name goes
  // on to the base class.
  return (name && strcmp(name, "CViewContainer") == 0) || CView::isTypeOf(name);
}

// ---- Children ----

bool CViewContainer::addView(CView* view) {
  // An attached view is refused, so a view cannot sit in two attached containers; it has to be
  // removed from its old parent first.
  if (!view || view->isAttachedToTree()) return false;
  children.push_back(view);
  if (dynamic_cast<CViewContainer*>(view) != nullptr) ++containerChildren;
  // This reference belongs to the list. The creator's own reference stays, and removeView gives
  // back both unless withForget is false.
  view->remember();
  if (isAttached) {
    view->attached(this);
    view->setDirty(true);
  } else {
    // Without an attached parent the view is only prepared; the real attach follows when this
    // container's own attached walks the list.
    view->prepareAttach(this);
  }
  return true;
}

bool CViewContainer::addView(CView* view, CView* before) {
  if (!view || view->isAttachedToTree()) return false;
  // If `before` is null or not a child, find returns end() and the view is appended. With children
  // A and B and `before` B the order becomes A, view, B, so the view is drawn under B and hit
  // after it.
  auto at = std::find(children.begin(), children.end(), before);
  children.insert(at, view);
  if (dynamic_cast<CViewContainer*>(view) != nullptr) ++containerChildren;
  view->remember();
  if (isAttached) {
    view->attached(this);
    view->invalid();
  } else {
    view->prepareAttach(this);
  }
  return true;
}

bool CViewContainer::addView(CView* view, const CRect& area, bool enabled) {
  // On refusal the view's mouse settings stay untouched.
  if (!addView(view)) return false;
  view->setMouseEnabled(enabled);
  view->setMouseableArea(area);
  return true;
}

// Takes a child out of the list and drops its references. The view is told while it is still
// listed, and its references go last because the final forget may destroy it. Returns false for
// null or for a view that is not a child.
bool CViewContainer::removeView(CView* view, bool withForget, bool invalidate) {
  // Cleared before anything else, so that no later mouse or drag event reaches a view that may be
  // gone.
  if (mouseDownChild == view) mouseDownChild = nullptr;
  if (dragOverChild == view) dragOverChild = nullptr;
  auto at = std::find(children.begin(), children.end(), view);
  if (at == children.end() || !view) return false;
  if (invalidate)
    view->invalid();
  else
    view->setDirty(true);
  if (frame) frame->onViewRemoved(view);
  if (isAttached) view->removed(this);
  // The position is looked up again because the callbacks above may have changed the list, which
  // would make the iterator `at` invalid.
  children.erase(std::find(children.begin(), children.end(), view));
  // Must mirror the count made in addView, and must run before forget, as the cast reads the live
  // object.
  if (dynamic_cast<CViewContainer*>(view) != nullptr) --containerChildren;
  // With withForget the creator's reference goes too; without it the caller keeps the view alive
  // and can add it again.
  if (withForget) view->forget();
  view->forget();
  return true;
}

bool CViewContainer::removeAll(bool withForget) {
  while (!children.empty()) removeView(children.front(), withForget, false);
  // Shapes are deleted along with the views, so a container emptied this way needs its shapes
  // added anew.
  removeAllDrawShapes();
  return true;
}

bool CViewContainer::isChild(CView* view) const {
  return view && std::find(children.begin(), children.end(), view) != children.end();
}

int32_t CViewContainer::getNbViews() const { return int32_t(children.size()); }

CView* CViewContainer::getView(int32_t index) const {
  if (index < 0 || size_t(index) >= children.size()) return nullptr;
  return children[size_t(index)];
}

// Finds the topmost visible child whose mouseable area holds the point, edges included. The point
// is in the parent's coordinates. Mouse enabling plays no part here, unlike in childForMouseDown.
CView* CViewContainer::getViewAt(const CPoint& where, bool deep, bool includeSelf) const {
  if (!frame || !visible) return nullptr;
  const CPoint local = toLocal(where, size);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    CView* child = *it;
    if (!child || !child->isVisible()) continue;
    if (!child->getMouseableArea().pointInsideInclusive(local)) continue;
    // The search commits to the topmost container hit: if nothing inside it matches, siblings
    // underneath are not tried, and the result is that container itself or null, depending on
    // includeSelf.
    if (deep && isContainer(child))
      return static_cast<CViewContainer*>(child)->getViewAt(local, deep, includeSelf);
    return child;
  }
  return includeSelf ? const_cast<CViewContainer*>(this) : nullptr;
}

// Finds the innermost container under the point. When no child is hit, or the topmost hit is a
// plain view, the answer is this container, so null comes back only when a container on the way
// has no frame.
CViewContainer* CViewContainer::getContainerAt(const CPoint& where, bool deep) const {
  if (!frame) return nullptr;
  auto* self = const_cast<CViewContainer*>(this);
  const CPoint local = toLocal(where, size);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    CView* child = *it;
    if (!child || !child->isVisible()) continue;
    if (!child->getMouseableArea().pointInsideInclusive(local)) continue;
    if (!deep || !isContainer(child)) return self;
    return static_cast<CViewContainer*>(child)->getContainerAt(local, deep);
  }
  return self;
}

// Returns the first match from the top of the list down. Hidden views are passed over together
// with their contents, and without a frame nothing is found.
CControl* CViewContainer::findControlByTag(int64_t t, bool deep) {
  if (!visible || !frame) return nullptr;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    CView* child = *it;
    if (!child || !child->isVisible()) continue;
    // A nested container's contents are searched before its own tag is compared, so a match inside
    // wins over the container itself.
    if (deep && isContainer(child)) {
      if (CControl* found = static_cast<CViewContainer*>(child)->findControlByTag(t, deep))
        return found;
    }
    if (child->isTypeOf("CControl") && static_cast<CControl*>(child)->getTag() == t)
      return static_cast<CControl*>(child);
  }
  return nullptr;
}

CView* CViewContainer::findViewByTag(int64_t t, bool deep) {
  if (!visible || !frame) return nullptr;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    CView* child = *it;
    if (!child || !child->isVisible()) continue;
    if (deep && isContainer(child)) {
      if (CView* found = static_cast<CViewContainer*>(child)->findViewByTag(t, deep)) return found;
    }
    if (child->isTypeOf("CControl") && static_cast<CControl*>(child)->getTag() == t) return child;
    if (child->isTypeOf("CTextEditor")) {
      // CTextEditorIdentity is not related to CView by inheritance, so only a dynamic_cast can
      // cross over to it; a view that claims the type name but lacks the interface gives null and
      // is passed over.
      auto* identity = dynamic_cast<CTextEditorIdentity*>(child);
      if (identity && identity->getTextEditorId() == t) return child;
    }
  }
  return nullptr;
}

// Appends to the list without clearing it, so results of several calls can be gathered; within one
// container the topmost match comes first.
void CViewContainer::collectControlsByTag(int64_t t, std::list<CControl*>& list, bool deep) {
  if (!visible || !frame) return;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    CView* child = *it;
    if (!child || !child->isVisible()) continue;
    if (deep && isContainer(child))
      static_cast<CViewContainer*>(child)->collectControlsByTag(t, list, deep);
    if (child->isTypeOf("CControl") && static_cast<CControl*>(child)->getTag() == t)
      list.push_back(static_cast<CControl*>(child));
  }
}

// ---- Colours and shapes ----

void CViewContainer::setBackgroundColor(const CColor& color) {
  backgroundColor = color;
  // A redraw is needed only if this state's colour can be showing; otherwise the new colour is
  // picked up at the next draw.
  if (active) setDirty(true);
}

void CViewContainer::setInactiveBackgroundColor(const CColor& color) {
  inactiveBackgroundColor = color;
  if (!active) setDirty(true);
}

void CViewContainer::setHoverBackgroundColor(const CColor& color) {
  hoverBackgroundColor = color;
  if (highlighted) setDirty(true);
}

// The container takes ownership: removeAllDrawShapes deletes the shape, so it must come from new
// and must not be added twice. Null is ignored.
void CViewContainer::addDrawShape(CDrawShape* shape) {
  if (shape) drawShapes.push_back(shape);
}

void CViewContainer::removeAllDrawShapes() {
  for (CDrawShape* shape : drawShapes) delete shape;
  drawShapes.clear();
}

// ---- Drawing ----

DrawOffsetRecord CViewContainer::pushDrawOffset(CDrawContext* context) const {
  DrawOffsetRecord record{context->offset};
  context->offset.offset(size.left, size.top);
  return record;
}

void CViewContainer::popDrawOffset(CDrawContext* context, const DrawOffsetRecord& record) const {
  // Restores the saved value instead of subtracting the corner, so no rounding error builds up.
  context->offset = record.offset;
}

void CViewContainer::draw(CDrawContext* context) { drawRect(context, size); }

bool CViewContainer::checkChildUpdate(CView* child, const CRect& rect) const {
  return child->checkUpdate(rect) && child->isVisible();
}

template <class Draw>
void CViewContainer::forEachChildClipped(CDrawContext* context, const CRect& local,
                                         const CRect& newClip, Draw draw) {
  // The context's offset must already be this container's, as it is used to turn the absolute clip
  // into local coordinates and the result back again.
  CRect newClipLocal = newClip;
  newClipLocal.offset(-context->offset.x, -context->offset.y);
  for (size_t i = 0; i < children.size(); ++i) {
    CView* child = children[i];
    if (!checkChildUpdate(child, local)) continue;
    CRect clip = child->getViewSize();
    clip.bound(newClipLocal);
    // A child scrolled or clipped out of sight is not drawn at all. After the loop the context
    // keeps the last child's clip, so the caller has to set its own again.
    if (clip.getWidth() > 0 && clip.getHeight() > 0) {
      clip.offset(context->offset.x, context->offset.y);
      context->setAbsoluteClipRect(clip);
      draw(child);
    }
  }
}

// Draws the ground, then shapes and children in the order set by drawShapesFirst. The update
// rectangle is in the parent's coordinates; children get it cut to this container and moved to
// local ones. Clip and offset are put back before returning.
void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
  const DrawOffsetRecord saved = pushDrawOffset(context);
  const CRect oldClip = context->getClipRect();
  CRect local = updateRect;
  local.bound(size);
  local.offset(-size.left, -size.top);
  CRect newClip = local;
  newClip.offset(context->offset.x, context->offset.y);
  // Cutting with the incoming clip keeps the container from painting outside the area its parent
  // allowed.
  newClip.bound(oldClip);
  if (newClip != oldClip) context->setAbsoluteClipRect(newClip);

  // The ground is drawn only where no child's opaque ground paints over it (the views of a
  // scrolling panel would otherwise fill the whole panel three times): outside such a child,
  // strip by strip, each clipped to its strip.
  CRect cover;
  if (!opaqueChildGround(context, local, cover)) {
    drawBackgroundRect(context, local);
  } else if (!(cover.left <= local.left && cover.top <= local.top && local.right <= cover.right &&
               local.bottom <= cover.bottom)) {
    // For an update area of (0, 0, 100, 100) and a cover of (20, 30, 80, 60) the strips are (0, 0,
    // 100, 30), (0, 60, 100, 100), (0, 30, 20, 60) and (80, 30, 100, 60). They do not overlap,
    // which matters for a half-transparent ground: painting a spot twice would darken it.
    const CRect strips[4] = {
        CRect(local.left, local.top, local.right, cover.top),
        CRect(local.left, cover.bottom, local.right, local.bottom),
        CRect(local.left, std::max(local.top, cover.top), cover.left,
              std::min(local.bottom, cover.bottom)),
        CRect(cover.right, std::max(local.top, cover.top), local.right,
              std::min(local.bottom, cover.bottom)),
    };
    for (const CRect& strip : strips) {
      // The cover may reach past the update area. A cover starting at -10 makes the top strip -10
      // high, and such strips are dropped.
      if (strip.getWidth() <= 0 || strip.getHeight() <= 0) continue;
      CRect clip = strip;
      clip.offset(context->offset.x, context->offset.y);
      clip.bound(newClip);
      if (clip.getWidth() <= 0 || clip.getHeight() <= 0) continue;
      context->setAbsoluteClipRect(clip);
      drawBackgroundRect(context, strip);
    }
    // The last strip's clip would otherwise cut off the shapes drawn next.
    context->setAbsoluteClipRect(newClip);
  }
  if (drawShapesFirst) {
    for (CDrawShape* shape : drawShapes)
      if (rectsOverlap(shape->getRect(), local)) shape->draw(context);
  }
  forEachChildClipped(context, local, newClip,
                      [&](CView* child) { child->drawRect(context, local); });
  if (!drawShapesFirst) {
    // Shapes on top span several children, so the clip left by the last child has to be widened
    // again.
    context->setAbsoluteClipRect(newClip);
    for (CDrawShape* shape : drawShapes)
      if (rectsOverlap(shape->getRect(), local)) shape->draw(context);
  }
  context->setAbsoluteClipRect(oldClip);
  popDrawOffset(context, saved);
  setDirty(false);
}

bool CViewContainer::groundIsOpaque(CDrawContext* context, const CPoint& origin) const {
  // This choice must match the one in drawBackgroundRect, or a ground could be reported opaque in
  // a colour that is not the one painted.
  const CColor color = !active       ? inactiveBackgroundColor
                       : highlighted ? hoverBackgroundColor
                                     : backgroundColor;
  if (getDrawBackground() != nullptr || transparency || color.alpha != 255 || !isVisible())
    return false;
  cairo_t* cr = context->getCairo();
  // Only the plain OVER operator makes an opaque colour replace what lies below; another operator
  // may let it show through.
  if (cr == nullptr || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER) return false;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // With rotation or shear the edges no longer run along the pixel grid, so coverage cannot be
  // told from the corners alone.
  if (m.xy != 0 || m.yx != 0) return false;
  // An edge inside a device pixel is antialiased and lets the ground below shine through. At a
  // scale of 1.5 without translation, an origin of 10 lands on 15 and passes, while 11 lands on
  // 16.5 and fails. The tolerance absorbs floating-point error.
  auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-9; };
  const double x0 = m.xx * origin.x + m.x0, y0 = m.yy * origin.y + m.y0;
  const double x1 = m.xx * (origin.x + size.getWidth()) + m.x0;
  const double y1 = m.yy * (origin.y + size.getHeight()) + m.y0;
  return whole(x0) && whole(y0) && whole(x1) && whole(y1);
}

bool CViewContainer::opaqueChildGround(CDrawContext* context, const CRect& local,
                                       CRect& cover) const {
  // The count spares a walk over the list in containers that hold plain views only.
  if (local.isEmpty() || containerChildren == 0) return false;
  for (CView* child : children) {
    // Cheap rectangle test first, so casts and matrix work are spent only on children that touch
    // the area.
    const CRect& r = child->getViewSize();
    if (r.right <= local.left || r.bottom <= local.top || r.left >= local.right ||
        r.top >= local.bottom)
      continue;
    auto* box = dynamic_cast<CViewContainer*>(child);
    if (box != nullptr && checkChildUpdate(child, local) &&
        box->groundIsOpaque(context, CPoint(context->offset.x + r.left, context->offset.y + r.top))) {
      // The whole child rectangle is returned, not cut to `local`, so callers must compare the
      // edges themselves. Later children are not considered, even if one covers more.
      cover = r;
      return true;
    }
  }
  return false;
}

bool CViewContainer::childGroundCovers(CDrawContext* context, const CRect& local) const {
  CRect cover;
  return opaqueChildGround(context, local, cover) && cover.left <= local.left &&
         cover.top <= local.top && local.right <= cover.right && local.bottom <= cover.bottom;
}

// Follows the same offset and clip steps as drawRect but paints nothing itself; it only carries
// the pass number down to the children.
void CViewContainer::drawOverlay(CDrawContext* context, const CRect& updateRect, int32_t pass) {
  const DrawOffsetRecord saved = pushDrawOffset(context);
  const CRect oldClip = context->getClipRect();
  CRect local = updateRect;
  local.bound(size);
  local.offset(-size.left, -size.top);
  CRect newClip = local;
  newClip.offset(context->offset.x, context->offset.y);
  newClip.bound(oldClip);
  context->setAbsoluteClipRect(newClip);
  forEachChildClipped(context, local, newClip,
                      [&](CView* child) { child->drawOverlay(context, local, pass); });
  context->setAbsoluteClipRect(oldClip);
  popDrawOffset(context, saved);
}

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& localUpdate) {
  CBitmap* bitmap = getDrawBackground();
  const CColor color = !active       ? inactiveBackgroundColor
                       : highlighted ? hoverBackgroundColor
                                     : backgroundColor;
  // The full container is always the target and the clip limits what is painted, so bitmap and
  // border keep their place during partial updates.
  const CRect bounds(0, 0, size.getWidth(), size.getHeight());
  if (bitmap) {
    const CRect oldClip = context->getClipRect();
    CRect clip = localUpdate;
    clip.offset(context->offset.x, context->offset.y);
    clip.bound(oldClip);
    context->setAbsoluteClipRect(clip);
    if (transparency)
      bitmap->drawTransparent(context, bounds, backgroundOffset);
    else
      bitmap->draw(context, bounds, backgroundOffset);
    context->setAbsoluteClipRect(oldClip);
    return;
  }
  // In transparent mode a fully opaque colour is not painted, border included, while a colour with
  // alpha below 255 still is.
  if (color.alpha == 255 && transparency) return;
  context->setFillColor(color);
  if (frameWidth != 0) context->setLineWidth(frameWidth * zoom);
  // A transparent frame colour means no separate border: the outline is stroked in the fill
  // colour.
  context->setFrameColor(frameColor == colorTransparent ? color : frameColor);
  context->drawRect(bounds, kDrawFilledAndStroked);
}

// ---- Invalidation ----

bool CViewContainer::isDirty() const {
  if (dirty) return true;
  // A changed shape needs the container redrawn too, or the parent's idle
  // pass would never reach it.
  for (const CDrawShape* shape : drawShapes)
    if (shape->isDirty()) return true;
  const CRect bounds(0, 0, size.getWidth(), size.getHeight());
  for (CView* child : children) {
    if (!child->isDirty()) continue;
    CRect r = child->getViewSize();
    // A dirty child wholly outside the container does not count, since redrawing could not show
    // it.
    r.bound(bounds);
    if (r.getWidth() > 0 && r.getHeight() > 0) return true;
  }
  return false;
}

void CViewContainer::invalidRect(const CRect& rect) {
  if (!visible || !isAttached) return;
  CRect r = rect;
  // Each level adds its own corner and cuts to its own size. For a container at (10, 20), the
  // child rectangle (5, 5, 15, 15) goes up as (15, 25, 25, 35).
  r.offset(size.left, size.top);
  r.bound(size);
  if (r.isEmpty()) return;
  if (parentView)
    parentView->invalidRect(r);
  else if (frame)
    frame->invalidRect(r);
}

void CViewContainer::invalid() {
  if (!visible || !isAttached) return;
  if (parentView)
    parentView->invalidRect(size);
  else if (frame)
    frame->invalidRect(size);
}

// Idle pass that turns dirty flags into invalid rectangles. A dirty container reports its whole
// area and skips its children, as they lie inside it; otherwise only the dirty children report.
bool CViewContainer::invalidateDirtyViews() {
  if (!visible) return true;
  auto passUp = [this] {
    if (parentView)
      parentView->invalidRect(size);
    else if (frame)
      frame->invalidRect(size);
  };
  if (dirty && isAttached) {
    passUp();
    return true;
  }
  for (size_t i = 0; i < children.size(); ++i) {
    CView* child = children[i];
    if (!child->isDirty() || !child->isVisible() || !child->isAttachedToTree()) continue;
    if (isContainer(child))
      static_cast<CViewContainer*>(child)->invalidateDirtyViews();
    else
      child->invalid();
  }
  for (CDrawShape* shape : drawShapes) {
    if (shape->isDirty()) {
      passUp();
      // One changed shape already reports the whole container, so the rest need no look.
      break;
    }
  }
  return true;
}

CRect CViewContainer::getVisibleSize(const CRect& rect) const {
  CRect r = rect;
  r.offset(size.left, size.top);
  r.bound(size);
  if (!isTypeOf("CFrame")) {
    // Ancestors cut the rectangle one after another in their own coordinates; each call undoes its
    // offset on return, so the result here only needs this container's corner taken off.
    if (CViewContainer* parent = getParentContainer())
      r = parent->getVisibleSize(r);
    else if (frame && frame != static_cast<const CView*>(this))
      r = static_cast<CViewContainer*>(frame)->getVisibleSize(r);
  }
  r.offset(-size.left, -size.top);
  return r;
}

// Changes the caller's point in place and returns the same reference. The corners of all parent
// containers are subtracted on the way up; localToFrame adds the same ones, so the two cancel out.
CPoint& CViewContainer::frameToLocal(CPoint& point) const {
  point.offset(-size.left, -size.top);
  if (CViewContainer* parent = getParentContainer()) return parent->frameToLocal(point);
  return point;
}

CPoint& CViewContainer::localToFrame(CPoint& point) const {
  point.offset(size.left, size.top);
  if (CViewContainer* parent = getParentContainer()) return parent->localToFrame(point);
  return point;
}

// ---- Mouse ----

CMouseEventResult CViewContainer::routeMouseDown(CView* child, CPoint& local,
                                                 const int32_t& buttons, bool& endedByListener) {
  endedByListener = false;
  if (child->isTypeOf("CControl") && isModifierClick(buttons)) {
    auto* control = static_cast<CControl*>(child);
    if (CControlListener* l = control->getListener()) {
      // A listener that takes the modifier click ends the press here: the control gets no
      // onMouseDown and mouseDownChild is not set to it, so this press starts no drag.
      if (l->controlModifierClicked(control, buttons)) {
        endedByListener = true;
        return kMouseEventHandled;
      }
    }
  }
  const CMouseEventResult result = child->onMouseDown(local, buttons);
  // Set only for a handled press, since moves and the release go to this child without a further
  // hit test, even when the pointer has left it.
  if (result == kMouseEventHandled) mouseDownChild = child;
  return result;
}

// Returns only the topmost child hit. If that child then declines the press, the views beneath it
// are not asked.
CView* CViewContainer::childForMouseDown(const CPoint& local, const int32_t& buttons) const {
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    CView* child = *it;
    if (!child || !child->isVisible() || !child->getMouseEnabled()) continue;
    if (child->hitTest(local, buttons)) return child;
  }
  return nullptr;
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const int32_t& buttons) {
  CPoint local = toLocal(where, size);
  CView* child = childForMouseDown(local, buttons);
  if (!child) return kMouseEventNotHandled;
  bool ended = false;
  return routeMouseDown(child, local, buttons, ended);
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const int32_t& buttons) {
  if (!mouseDownChild) return kMouseEventNotHandled;
  CPoint local = toLocal(where, size);
  // Copied because the handler may remove the child, and removeView then clears mouseDownChild.
  CView* child = mouseDownChild;
  child->onMouseUp(local, buttons);
  mouseDownChild = nullptr;
  return kMouseEventHandled;
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const int32_t& buttons) {
  if (!mouseDownChild) return kMouseEventNotHandled;
  CPoint local = toLocal(where, size);
  if (mouseDownChild->onMouseMoved(local, buttons) == kMouseEventHandled) return kMouseEventHandled;
  // A child that declines a move loses the capture, so later moves and the release no longer reach
  // it.
  mouseDownChild = nullptr;
  return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onModeMouseDown(CPoint& where, const int32_t& buttons,
                                                  int32_t mode) {
  CPoint local = toLocal(where, size);
  CView* child = childForMouseDown(local, buttons);
  if (!child) return kMouseEventNotHandled;
  // Mode presses skip the modifier-click listener of routeMouseDown, but share mouseDownChild with
  // ordinary ones.
  const CMouseEventResult result = child->onModeMouseDown(local, buttons, mode);
  if (result == kMouseEventHandled) mouseDownChild = child;
  return result;
}

CMouseEventResult CViewContainer::onModeMouseUp(CPoint& where, const int32_t& buttons,
                                                int32_t mode) {
  if (!mouseDownChild) return kMouseEventNotHandled;
  CPoint local = toLocal(where, size);
  CView* child = mouseDownChild;
  child->onModeMouseUp(local, buttons, mode);
  mouseDownChild = nullptr;
  return kMouseEventHandled;
}

CMouseEventResult CViewContainer::onModeMouseMoved(CPoint& where, const int32_t& buttons,
                                                   int32_t mode) {
  if (!mouseDownChild) return kMouseEventNotHandled;
  CPoint local = toLocal(where, size);
  if (mouseDownChild->onModeMouseMoved(local, buttons, mode) == kMouseEventHandled)
    return kMouseEventHandled;
  mouseDownChild = nullptr;
  return kMouseEventNotHandled;
}

bool CViewContainer::hitTest(const CPoint& where, const int32_t& buttons) {
  return CView::hitTest(where, buttons);
}

bool CViewContainer::hitTestSubViews(const CPoint& where, const int32_t& buttons) {
  const CPoint local = toLocal(where, size);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    CView* child = *it;
    if (child && child->getMouseEnabled() && child->hitTest(local, buttons)) return true;
  }
  return false;
}

bool CViewContainer::onWheel(const CPoint& where, const int32_t& axis, const float& distance,
                             const int32_t& buttons) {
  // The wheel goes to the topmost child under the pointer only; its refusal is passed up, not
  // offered to a sibling.
  CView* child = getViewAt(where, false, false);
  if (!child) return false;
  return child->onWheel(toLocal(where, size), axis, distance, buttons);
}

// ---- Keys and focus ----

int32_t CViewContainer::onKeyDown(KeyCode& key) {
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    const int32_t result = (*it)->onKeyDown(key);
    // -1 means not handled; the first other value stops the walk, so the last child in the list
    // gets the first chance.
    if (result != -1) return result;
  }
  return -1;
}

int32_t CViewContainer::onKeyUp(KeyCode& key) {
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    const int32_t result = (*it)->onKeyUp(key);
    if (result != -1) return result;
  }
  return -1;
}

void CViewContainer::looseFocus() {
  for (size_t i = 0; i < children.size(); ++i) children[i]->looseFocus();
}

void CViewContainer::takeFocus() {
  for (size_t i = 0; i < children.size(); ++i) children[i]->takeFocus();
}

// Gives focus to the next willing view after oldFocus, going into nested containers. Null starts
// at the beginning, and false tells the caller that nothing was found here.
bool CViewContainer::advanceNextFocusView(CView* oldFocus, bool reverse) {
  if (children.empty()) return false;
  std::vector<CView*> order(children.begin(), children.end());
  if (reverse) std::reverse(order.begin(), order.end());
  // When the old focus is the last one the walk visits, start over.
  bool found = oldFocus && oldFocus == order.back();
  for (CView* child : order) {
    if (oldFocus && !found) {
      if (child == oldFocus) found = true;
      continue;
    }
    if (child->getWantsFocus() && child->isActive()) {
      if (frame) frame->setFocusView(child);
      child->takeFocus();
      return true;
    }
    if (isContainer(child) &&
        static_cast<CViewContainer*>(child)->advanceNextFocusView(nullptr, reverse))
      return true;
  }
  return false;
}

// ---- Geometry and tree ----

void CViewContainer::setViewSize(const CRect& rect, bool invalidate) {
  if (rect == size) return;
  // The base class overwrites size, so the old one is kept to work out the growth.
  const CRect old = size;
  CView::setViewSize(rect, invalidate);
  const double dw = rect.getWidth() - old.getWidth();
  const double dh = rect.getHeight() - old.getHeight();
  // A pure move leaves the children alone, because their coordinates are relative to this
  // container's corner.
  if (dw == 0 && dh == 0) return;
  const double n = double(children.size());
  const bool columns = (autosizeFlags & kAutosizeColumn) != 0;
  const bool rows = (autosizeFlags & kAutosizeRow) != 0;
  for (size_t i = 0; i < children.size(); ++i) {
    CView* child = children[i];
    const int32_t f = child->getAutosizeFlags();
    CRect r = child->getViewSize();
    // The mouseable area can differ from the view rectangle, so it is adjusted by the same amounts
    // instead of being copied from it.
    CRect m = child->getMouseableArea();
    const CRect before = r;
    // Columns share the growth evenly. With three children and 30 more in width, each becomes 10
    // wider and they move right by 0, 10 and 20, so neighbours still meet.
    if (columns) {
      if (i > 0) {
        r.offset(double(i) * dw / n, 0);
        m.offset(double(i) * dw / n, 0);
      }
      r.right += dw / n;
      m.right += dw / n;
    } else if (dw != 0 && (f & kAutosizeRight)) {
      r.right += dw;
      m.right += dw;
      // Right together with left stretches the child; right alone also moves the left edge, so the
      // child keeps its width and follows the right side.
      if (!(f & kAutosizeLeft)) {
        r.left += dw;
        m.left += dw;
      }
    }
    if (rows) {
      if (i > 0) {
        r.offset(0, double(i) * dh / n);
        m.offset(0, double(i) * dh / n);
      }
      r.bottom += dh / n;
      m.bottom += dh / n;
    } else if (dh != 0 && (f & kAutosizeBottom)) {
      r.bottom += dh;
      m.bottom += dh;
      if (!(f & kAutosizeTop)) {
        r.top += dh;
        m.top += dh;
      }
    }
    if (r != before) {
      child->setViewSize(r, true);
      // Set after setViewSize so that the area computed here is the one that stays.
      child->setMouseableArea(m);
    }
  }
  updateLayout();
}

void CViewContainer::updateLayout() {
  for (size_t i = 0; i < children.size(); ++i) children[i]->updateLayout();
}

bool CViewContainer::attached(CView* parent) {
  if (isAttached) return false;
  // The frame has to be known before the children are attached, because a nested container asks
  // its parent for it.
  if (parent) frame = parent->getFrame();
  for (size_t i = 0; i < children.size(); ++i) children[i]->attached(this);
  return CView::attached(parent);
}

bool CViewContainer::removed(CView* parent) {
  // Children are told first, while this container is still attached itself.
  for (size_t i = 0; i < children.size(); ++i) children[i]->removed(this);
  return CView::removed(parent);
}

bool CViewContainer::prepareAttach(CView* parent) {
  if (isAttached) return false;
  if (parent) frame = parent->getFrame();
  for (size_t i = 0; i < children.size(); ++i) children[i]->prepareAttach(this);
  return CView::prepareAttach(parent);
}

void CViewContainer::broadcast(int32_t value, bool recursive) {
  // A container does nothing with the value itself, so a call that is not recursive has no effect.
  if (!recursive) return;
  for (size_t i = 0; i < children.size(); ++i) children[i]->broadcast(value, recursive);
}

void CViewContainer::setActive(bool state) {
  CView::setActive(state);
  for (size_t i = 0; i < children.size(); ++i) children[i]->setActive(state);
}

void CViewContainer::setZoom(double factor) {
  CView::setZoom(factor);
  for (size_t i = 0; i < children.size(); ++i) children[i]->setZoom(factor);
  // Shapes are not views and are not reached through the child list, so they need their own call.
  for (CDrawShape* shape : drawShapes) shape->setZoom(factor);
}

void CViewContainer::applySettings(const SettingsMap& settings) {
  for (size_t i = 0; i < children.size(); ++i) children[i]->applySettings(settings);
}

// ---- Drag and drop ----

void CViewContainer::onDragEnter(CDragContainer* drag, const CPoint& where) {
  if (!frame) return;
  // A child left over from an earlier drag gets its leave before the new one gets its enter.
  if (dragOverChild) dragOverChild->onDragLeave(drag, toLocal(where, size));
  CView* child = getViewAt(where, false, false);
  dragOverChild = child;
  if (child && child != this) child->onDragEnter(drag, toLocal(where, size));
}

void CViewContainer::onDragMove(CDragContainer* drag, const CPoint& where) {
  if (!frame) return;
  const CPoint local = toLocal(where, size);
  CView* child = getViewAt(where, false, false);
  // On a change of child the old one gets leave, then the new one enter; a move is sent only while
  // the child stays the same. A pointer going from child A to empty ground gives A a leave and
  // sets dragOverChild to null.
  if (child != dragOverChild) {
    if (dragOverChild && dragOverChild != this) dragOverChild->onDragLeave(drag, local);
    if (child && child != this) child->onDragEnter(drag, local);
    dragOverChild = child;
  } else if (dragOverChild && dragOverChild != this) {
    dragOverChild->onDragMove(drag, local);
  }
}

void CViewContainer::onDragLeave(CDragContainer* drag, const CPoint& where) {
  if (!frame) return;
  if (dragOverChild && dragOverChild != this)
    dragOverChild->onDragLeave(drag, toLocal(where, size));
  dragOverChild = nullptr;
}

bool CViewContainer::onDrop(CDragContainer* drag, const CPoint& where) {
  if (!frame) return false;
  const CPoint local = toLocal(where, size);
  CView* child = getViewAt(where, false, false);
  if (child != dragOverChild && dragOverChild && dragOverChild != this)
    dragOverChild->onDragLeave(drag, local);
  if (!child) {
    dragOverChild = nullptr;
    return false;
  }
  const bool result = child->onDrop(drag, local);
  // The leave after the drop closes the enter/leave pair, so a child can reset its drag state in
  // one place.
  child->onDragLeave(drag, local);
  dragOverChild = nullptr;
  return result;
}

bool CViewContainer::acceptsFileDrops() {
  // Without a listener the container refuses drops; the handlers below likewise ignore what is
  // dropped.
  return dropListener ? dropListener->acceptsFileDrops() : false;
}
bool CViewContainer::acceptsFileType(const char* type) {
  return dropListener ? dropListener->acceptsFileType(type) : false;
}
bool CViewContainer::acceptsTextDrops() {
  return dropListener ? dropListener->acceptsTextDrops() : false;
}
bool CViewContainer::acceptsUrlDrops() {
  return dropListener ? dropListener->acceptsUrlDrops() : false;
}
void CViewContainer::onFilesDropped(const std::set<std::string>& paths, int32_t x, int32_t y,
                                    int32_t effect) {
  if (dropListener) dropListener->onFilesDropped(paths, x, y, effect);
}
void CViewContainer::onUrlDropped(const std::string& url, int32_t x, int32_t y, int32_t effect) {
  if (dropListener) dropListener->onUrlDropped(url, x, y, effect);
}
void CViewContainer::onTextDropped(const std::string& text, int32_t x, int32_t y, int32_t effect) {
  if (dropListener) dropListener->onTextDropped(text, x, y, effect);
}

}  // namespace VSTGUI
