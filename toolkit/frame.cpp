/*
 * Runs the root of a view tree: it connects one native window to the views, shapes and listeners
 * inside. Native events enter through the handle methods, which turn pixels into frame units by
 * dividing by pixelScale and pass them to the on methods; these choose between modal view, overlay
 * views, pressed child and view under the mouse. Painting goes from handlePaint through drawRect
 * to the views, on a render target when one is in use. The frame remembers views by bare pointer
 * for focus, hover, press and drag, so removing a view must also clear those pointers.
 */
#include "toolkit/frame.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/log.h"
#include "toolkit/bitmap.h"
#include "toolkit/control.h"
#include "toolkit/drag_drop.h"
#include "toolkit/draw_context.h"
#include "toolkit/draw_shape.h"
#include "toolkit/font.h"
#include "toolkit/render_target.h"
#include "toolkit/text_edit.h"

namespace VSTGUI {

namespace {

int32_t frameCount = 0;
// Frames that made a native window.
int32_t windowClassUsers = 0;
// Process-wide re-entry guard of setFocusView.
bool inSetFocusView = false;

// Truncates toward zero: 101 at scale 1.5 is 151.5 and gives 151. Window and render target sizes
// both go through here, so they agree.
int32_t toPixels(double v, double scale) { return int32_t(v * scale); }

// A rectangle's edges in window pixels, rounded outward: a view at a fractional place covers
// the pixels its edges cross in part, and those must be drawn again with it.
int32_t pixelsBelow(double v, double scale) { return int32_t(std::floor(v * scale)); }
int32_t pixelsAbove(double v, double scale) { return int32_t(std::ceil(v * scale)); }

}  // namespace

int32_t CFrame::getFrameCount() { return frameCount; }

CFrame::CFrame(const CRect& rect, IPlatformParent* parentWindow, void* ownerObject,
               int32_t reserved, int32_t styleFlags, double scale)
    : CViewContainer(rect, nullptr, nullptr),
      owner(ownerObject),
      pixelScale(scale),
      initialSize(rect) {
  (void)reserved;
  frameFont = kFontNormal;
  useDirect2D = (styleFlags & kFrameStyleDirect2D) != 0;
  softwareRenderTarget = (styleFlags & kFrameStyleSoftwareTarget) != 0;
  ++frameCount;
  // Set before the window is made, because createFrameWindow is handed this frame and may use it
  // at once.
  frame = this;
  isAttached = true;
  createWindow(parentWindow);
}

bool CFrame::createWindow(IPlatformParent* parent) {
  if (!parent) return false;
  // Counted before the window is made and taken back on failure, so a lasting count always goes
  // with a non-null window, which the destructor relies on when it counts down.
  ++windowClassUsers;
  window = parent->createFrameWindow(this, toPixels(size.getWidth(), pixelScale),
                                     toPixels(size.getHeight(), pixelScale));
  if (!window) {
    --windowClassUsers;
    return false;
  }
  if (useDirect2D) makeRenderTarget(true);
  setDropActive(true);
  return true;
}

bool CFrame::makeRenderTarget(bool logFailures) {
  const int32_t w = toPixels(size.getWidth(), pixelScale);
  const int32_t h = toPixels(size.getHeight(), pixelScale);
  // Both attempts ask for the same target; only the log text differs. A target counts as usable
  // when it is valid and takes bitmaps of at least 8192.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto target =
        std::make_unique<RenderTarget>(w, h, pixelScale, window ? window->getDeviceScale() : 1.0);
    if (target->isValid() && target->getMaximumBitmapSize() >= 8192) {
      renderTarget = std::move(target);
      return true;
    }
    if (logFailures)
      korvane::logError(attempt == 0 ? "CreateHwndRenderTarget1 failed"
                                     : "CreateHwndRenderTarget1a failed");
  }
  // With no usable target the frame gives up this way of drawing, and handlePaint no longer
  // touches renderTarget.
  useDirect2D = false;
  return false;
}

CFrame::~CFrame() {
  // The modal view is taken out without a forget, as in setModalView, so the reference its
  // provider holds is left alone.
  if (CView* modal = modalView) {
    modalView = nullptr;
    CViewContainer::removeView(modal, false, true);
  }
  for (CView* view : overlayViews) view->setVisible(false);
  overlayViews.clear();
  if (window) window->setCursor(cursorRemembered ? defaultCursor : kCursorDefault);
  // The window must let go of the drop target before it is deleted.
  if (dropActive && window) window->setDropTarget(nullptr);
  delete dropTarget;
  dropTarget = nullptr;
  focusView = nullptr;
  mouseOverView = nullptr;
  mouseDownChild = nullptr;
  dragOverChild = nullptr;
  detachChildrenForDestruction();
  frame = nullptr;
  // Listeners are told while the target still exists, so they can release what they made from it.
  if (renderTarget) {
    tellRenderTargetLost();
    renderTarget.reset();
  }
  if (window) {
    window.reset();
    --windowClassUsers;
  }
  --frameCount;
}

bool CFrame::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CFrame") == 0) || CViewContainer::isTypeOf(name);
}

void* CFrame::getSystemWindow() const { return window ? window->getNativeHandle() : nullptr; }

CPoint CFrame::getWindowScreenOrigin() const {
  return window ? window->getScreenOrigin() : CPoint();
}

CDrawContext* CFrame::createDrawContext(bool create) {
  // A new context is the caller's to forget; with create false there is none.
  return create ? new CDrawContext(this, nullptr, getSystemWindow(), 0) : nullptr;
}

// ---- Drawing ----

void CFrame::draw(CDrawContext* context) { drawRect(context, size); }

void CFrame::drawRect(CDrawContext* context, const CRect& updateRect) {
  // Either branch leaves one reference for this call, which the forget at the end gives back, so a
  // caller's own context survives and a temporary one goes.
  if (context)
    context->remember();
  else
    context = new CDrawContext(this, nullptr, getSystemWindow(), useDirect2D ? 1 : 0);
  const CRect oldClip = context->getClipRect();
  context->setClipRect(updateRect);
  CViewContainer::drawRect(context, updateRect);

  // Limits drawing to the part of the view inside the update rectangle.
  auto drawClipped = [&](CView* view, bool overlay) {
    CRect clip = view->getViewSize();
    clip.bound(updateRect);
    if (clip.getWidth() <= 0 && clip.getHeight() <= 0) return;
    context->setClipRect(clip);
    if (overlay)
      view->drawOverlay(context, updateRect, overlayPass);
    else
      view->drawRect(context, updateRect);
  };
  // Drawn after the children so that they lie on top, with the modal view above them. Later
  // overlay views cover earlier ones, which is why mouse searches run through the list backwards.
  for (CView* view : overlayViews)
    if (checkChildUpdate(view, updateRect)) drawClipped(view, false);
  if (modalView && checkChildUpdate(modalView, updateRect)) drawClipped(modalView, false);
  // A second pass over the children and overlay views, made only while setOverlayPass holds a pass
  // other than 0.
  if (overlayPass != 0 && !updateRect.isEmpty()) {
    context->setClipRect(updateRect);
    CViewContainer::drawOverlay(context, updateRect, overlayPass);
    for (CView* view : overlayViews)
      if (checkChildUpdate(view, updateRect)) drawClipped(view, true);
  }
  context->setAbsoluteClipRect(oldClip);
  context->forget();
}

void CFrame::handlePaint(const std::vector<CRect>& pixelRects, const CRect& paintPixelRect) {
  if (pixelRects.empty() && paintPixelRect.isEmpty()) return;
  auto* context = new CDrawContext(this, nullptr, getSystemWindow(), useDirect2D ? 1 : 0);
  const bool drawing = useDirect2D && renderTarget;
  if (drawing) {
    renderTarget->beginDraw();
    renderTarget->setIdentityTransform();
  }
  auto paintOne = [&](const CRect& pixels) {
    CRect r = pixels;
    // From window pixels to frame units: at scale 1.5 a pixel edge of 150 becomes 100.
    r.scale(1.0 / pixelScale);
    if (drawing) {
      // Fresh ground under the views.
      cairo_t* cr = renderTarget->getCairo();
      const CRect oldClip = context->getClipRect();
      context->setClipRect(r);
      // Not where the frame's own ground, or a child's, paints every pixel opaquely anyway.
      const bool covered = groundIsOpaque(context, CPoint(size.left, size.top)) ||
                           childGroundCovers(context, r);
      if (!r.isEmpty() && !covered) {
        cairo_save(cr);
        cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
        cairo_clip(cr);
        // The source operator replaces the old pixels, alpha included, instead of blending over
        // them.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_paint(cr);
        cairo_restore(cr);
      }
      context->setAbsoluteClipRect(oldClip);
    }
    drawRect(context, r);
  };
  // The enclosing rectangle is used only without a list; otherwise each piece is painted by itself
  // and the gaps between them are left untouched.
  if (pixelRects.empty())
    paintOne(paintPixelRect);
  else
    for (const CRect& pixels : pixelRects) paintOne(pixels);
  ++paintCount;
  // The target was lost along with what was just drawn, so a new one is made and the whole window
  // is asked to paint again.
  if (drawing && renderTarget->endDraw() == RenderTarget::kRecreateTarget) {
    recreateRenderTarget();
    if (window)
      window->invalidatePixels(0, 0, toPixels(size.getWidth(), pixelScale),
                               toPixels(size.getHeight(), pixelScale));
  }
  context->forget();
}

void CFrame::invalidRect(const CRect& rect) {
  if (!visible || !window) return;
  window->invalidatePixels(pixelsBelow(std::max(rect.left, 0.0), pixelScale),
                           pixelsBelow(rect.top, pixelScale), pixelsAbove(rect.right, pixelScale),
                           pixelsAbove(rect.bottom, pixelScale));
}

void CFrame::invalid() {
  // The whole area is requested at once, so the frame's own dirty mark is no longer needed.
  invalidRect(size);
  setDirty(false);
}

bool CFrame::idle() {
  if (!openFlag) return false;
  return invalidateDirtyViews();
}

void CFrame::setOverlayPass(int32_t pass) {
  overlayPass = pass;
  invalid();
}

void CFrame::markDirtyIn(const CRect& rect) {
  // Looks at direct children only; a container that overlaps is marked as a whole.
  for (CView* child : children)
    if (rectsOverlap(child->getViewSize(), rect)) child->setDirty(true);
}

// ---- Render target ----

void CFrame::tellRenderTargetLost() {
  RenderTarget* target = renderTarget.get();
  // Works on a copy, since a listener may add or remove entries while being told. A true result
  // means it wants no more calls; it is looked up afresh because it may already have left the
  // list.
  std::vector<D2DRenderTargetLifeCycleListener*> listeners = renderTargetListeners;
  for (D2DRenderTargetLifeCycleListener* l : listeners) {
    if (l->renderTargetLost(target)) {
      auto at = std::find(renderTargetListeners.begin(), renderTargetListeners.end(), l);
      if (at != renderTargetListeners.end()) renderTargetListeners.erase(at);
    }
  }
}

void CFrame::recreateRenderTarget() {
  if (renderTarget) {
    // The order matters: listeners receive the old target's pointer, which is gone after the
    // reset.
    tellRenderTargetLost();
    renderTarget.reset();
  }
  if (!makeRenderTarget(false)) useDirect2D = false;
}

void CFrame::addRenderTargetListener(D2DRenderTargetLifeCycleListener* listener) {
  // A listener is kept once, so adding it twice still means one call and one removal.
  if (!hasRenderTargetListener(listener)) renderTargetListeners.push_back(listener);
}

void CFrame::removeRenderTargetListener(D2DRenderTargetLifeCycleListener* listener) {
  auto at = std::find(renderTargetListeners.begin(), renderTargetListeners.end(), listener);
  if (at != renderTargetListeners.end()) renderTargetListeners.erase(at);
}

bool CFrame::hasRenderTargetListener(D2DRenderTargetLifeCycleListener* listener) const {
  return std::find(renderTargetListeners.begin(), renderTargetListeners.end(), listener) !=
         renderTargetListeners.end();
}

// ---- Mouse ----

CView* CFrame::childUnder(const CPoint& where, const int32_t& buttons) const {
  // Children are placed relative to the frame's corner: with size starting at (10, 20), the point
  // (30, 50) becomes (20, 30).
  return childForMouseDown(CPoint(where.x - size.left, where.y - size.top), buttons);
}

CMouseEventResult CFrame::onMouseDown(CPoint& where, const int32_t& buttons) {
  mouseDownPoint = where;
  mouseDownChild = nullptr;
  // The old focus view loses the focus before any view sees the press, so its looseFocus has run
  // by the time the press is handled.
  if (focusView) setFocusView(nullptr);
  if (mouseObserver) mouseObserver->onMouseDown(this, where);
  CPoint local(where.x - size.left, where.y - size.top);
  // A modal view shuts out all others: a press beside it, or one it does not handle, ends here.
  if (modalView) {
    if (modalView->isVisible() && modalView->hitTest(local, buttons)) {
      if (modalView->onMouseDown(local, buttons) == kMouseEventHandled) {
        mouseDownChild = modalView;
        return kMouseEventHandled;
      }
    }
    return kMouseEventNotHandled;
  }
  // Topmost first. The first overlay view hit decides the result, even when it does not handle the
  // press, so nothing beneath it is tried. It receives the point in frame coordinates.
  for (auto it = overlayViews.rbegin(); it != overlayViews.rend(); ++it) {
    CView* view = *it;
    if (!view->hitTest(where, buttons)) continue;
    CPoint p = where;
    const CMouseEventResult result = view->onMouseDown(p, buttons);
    if (result == kMouseEventHandled) mouseDownChild = view;
    return result;
  }
  if (CView* child = childUnder(where, buttons)) {
    // In a mouse mode the child gets the mode call instead of the normal press, and its answer is
    // final.
    if (mouseMode != 0) {
      const CMouseEventResult result = child->onModeMouseDown(local, buttons, mouseMode);
      if (result == kMouseEventHandled) mouseDownChild = child;
      return result;
    }
    bool ended = false;
    const CMouseEventResult result = routeMouseDown(child, local, buttons, ended);
    if (result != kMouseEventNotHandled) return result;
  }
  if (autosizeFlags == 0) return kMouseEventNotHandled;
  const double w = size.getWidth(), h = size.getHeight();
  // A press that no child took may grab the 15-unit corner: in a 400 by 300 frame, from 385 to 400
  // across and 285 to 300 down.
  if (where.x >= w - 15 && where.x <= w && where.y >= h - 15 && where.y <= h) {
    resizing = true;
    resizeStart = where;
    return kMouseEventHandled;
  }
  if (backgroundClickObserver) backgroundClickObserver->onMouseDown(this, where);
  return kMouseEventNotHandled;
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const int32_t& buttons) {
  // Leave notice is requested once per visit; onMouseExited clears the flag so that the next move
  // asks again.
  if (!trackingMouseLeave) {
    if (window) window->requestMouseLeave();
    trackingMouseLeave = true;
  }
  if (mouseObserver) mouseObserver->onMouseMoved(this, where);
  CPoint local(where.x - size.left, where.y - size.top);
  if (modalView) return modalView->onMouseMoved(local, buttons);
  if (resizing) {
    const double dx = where.x - resizeStart.x, dy = where.y - resizeStart.y;
    // Small moves are swallowed without moving resizeStart, so they add up: after two steps of 2
    // to the right, dx is 4 and the frame grows by 4.
    if (std::fabs(dx) < 4 && std::fabs(dy) < 4) return kMouseEventHandled;
    resizeStart = where;
    setSize(size.getWidth() + dx, size.getHeight() + dy);
    return kMouseEventHandled;
  }
  if (mouseDownChild) {
    const CMouseEventResult result =
        mouseMode ? mouseDownChild->onModeMouseMoved(local, buttons, mouseMode)
                  : mouseDownChild->onMouseMoved(local, buttons);
    if (result == kMouseEventHandled) return kMouseEventHandled;
    // A pressed child that stops handling moves loses its hold, and this same move goes on to the
    // hover logic.
    mouseDownChild = nullptr;
  }
  CView* view = getViewAt(where, true, false);
  // Still over the same view: it gets the move in its own coordinates, with no buttons reported.
  if (view == mouseOverView) {
    if (!view) return kMouseEventNotHandled;
    CPoint p = where;
    view->frameToLocal(p);
    return view->onMouseMoved(p, 0);
  }
  // The old view is told of the exit before the new one hears of the entry, and mouseOverView
  // changes in between. The new view gets no onMouseMoved until the next move.
  if (CView* old = mouseOverView) {
    CPoint p = where;
    old->frameToLocal(p);
    if (mouseMode)
      old->onModeMouseExited(p, buttons, mouseMode);
    else
      old->onMouseExited(p, buttons);
    if (mouseObserver) mouseObserver->onMouseExited(old, this);
  }
  mouseOverView = view;
  if (view) {
    CPoint p = where;
    view->frameToLocal(p);
    if (mouseMode)
      view->onModeMouseEntered(p, buttons, mouseMode);
    else
      view->onMouseEntered(p, buttons);
    if (mouseObserver) mouseObserver->onMouseEntered(view, this);
  }
  return kMouseEventHandled;
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const int32_t& buttons) {
  resizing = false;
  if (!mouseDownChild) return kMouseEventNotHandled;
  CPoint local(where.x - size.left, where.y - size.top);
  CView* child = mouseDownChild;
  // Cleared before the child is called, so a view that removes itself on release leaves no stale
  // pointer behind. The release counts as handled whatever the child answers.
  mouseDownChild = nullptr;
  if (mouseMode)
    child->onModeMouseUp(local, buttons, mouseMode);
  else
    child->onMouseUp(local, buttons);
  return kMouseEventHandled;
}

CMouseEventResult CFrame::onMouseExited(CPoint& where, const int32_t& buttons) {
  if (CView* view = mouseOverView) {
    CPoint p = where;
    view->frameToLocal(p);
    if (mouseMode)
      view->onModeMouseExited(p, buttons, mouseMode);
    else
      view->onMouseExited(p, buttons);
    if (mouseObserver) mouseObserver->onMouseExited(view, this);
  }
  mouseOverView = nullptr;
  trackingMouseLeave = false;
  return kMouseEventHandled;
}

bool CFrame::onWheel(const CPoint& where, const int32_t& axis, const float& distance,
                     const int32_t& buttons) {
  // The wheel is ignored while a child holds the mouse, so it cannot disturb a drag.
  if (mouseDownChild) return false;
  CView* target = modalView ? modalView : getViewAt(where, false, false);
  if (!target) return false;
  return target->onWheel(where, axis, distance, buttons);
}

CView* CFrame::getViewAt(const CPoint& where, bool deep, bool includeSelf) const {
  for (auto it = overlayViews.rbegin(); it != overlayViews.rend(); ++it) {
    CView* view = *it;
    if (!view->getMouseableArea().pointInsideInclusive(where)) continue;
    // A container overlay counts only where it has a view of its own at the point; elsewhere the
    // search goes on to what lies beneath.
    if (view->isTypeOf("CViewContainer")) {
      if (CView* inner = static_cast<CViewContainer*>(view)->getViewAt(where, true, includeSelf))
        return inner;
      continue;
    }
    return view;
  }
  return CViewContainer::getViewAt(where, deep, includeSelf);
}

bool CFrame::getCurrentMouseLocation(CPoint& where) const {
  where = window ? window->getMouseLocation() : CPoint();
  // Reports success even without a window, with the point (0, 0). The position is in pixels, so
  // handleMouseLeave scales it.
  return true;
}

int32_t CFrame::getCurrentMouseButtons() const { return window ? window->getMouseButtons() : 0; }

void CFrame::setCursor(int32_t type) {
  if (!cursorRemembered) {
    cursorRemembered = true;
    defaultCursor = kCursorDefault;
  }
  switch (type) {
    case kCursorWait:
    case kCursorHSize:
    case kCursorVSize:
    case kCursorSizeAll:
    case kCursorNESWSize:
    case kCursorNWSESize:
    case kCursorNotAllowed:
    case kCursorHand:
    case kCursorHand2:
      break;
    // Any type not listed falls back to the default cursor.
    default:
      type = defaultCursor;
  }
  if (window) window->setCursor(type);
}

// ---- Native entry points ----

CMouseEventResult CFrame::handleMouseDown(const CPoint& pixel, int32_t buttons) {
  if (window) window->setKeyboardFocus();
  CPoint where(pixel.x / pixelScale, pixel.y / pixelScale);
  const CMouseEventResult result = onMouseDown(where, buttons);
  // The press took the focus away; unless it gave it to a view itself (a field it opened), the
  // view it landed on keeps the keys when it takes the focus.
  if (result != kMouseEventNotHandled && !focusView && !modalView) {
    CView* pressed = getViewAt(where, true);
    if (pressed && pressed->getWantsFocus()) setFocusView(pressed);
  }
  // Captured only when something handled the press. handleMouseUp releases it whatever its own
  // result.
  if (result == kMouseEventHandled && window) {
    window->captureMouse();
    captured = true;
  }
  return result;
}

CMouseEventResult CFrame::handleMouseUp(const CPoint& pixel, int32_t buttons) {
  CPoint where(pixel.x / pixelScale, pixel.y / pixelScale);
  const CMouseEventResult result = onMouseUp(where, buttons);
  if (captured && window) {
    captured = false;
    window->releaseMouse();
  }
  return result;
}

CMouseEventResult CFrame::handleMouseMoved(const CPoint& pixel, int32_t buttons) {
  CPoint where(pixel.x / pixelScale, pixel.y / pixelScale);
  return onMouseMoved(where, buttons);
}

void CFrame::handleMouseLeave() {
  CPoint where;
  getCurrentMouseLocation(where);
  where = CPoint(where.x / pixelScale, where.y / pixelScale);
  onMouseExited(where, getCurrentMouseButtons());
}

bool CFrame::handleWheel(const CPoint& pixel, float distance, int32_t buttons) {
  return onWheel(CPoint(pixel.x / pixelScale, pixel.y / pixelScale), 1, distance, buttons);
}

int32_t CFrame::handleKey(bool down, int32_t virt, int32_t character, int32_t modifiers) {
  KeyCode key;
  key.virt = virt;
  // A virtual key takes precedence: the character is kept only when virt is 0.
  key.character = virt ? 0 : character;
  key.modifier = modifiers;
  return down ? onKeyDown(key) : onKeyUp(key);
}

// Only marks the frame as closed, after which idle, setSize, getSize and getPosition refuse to
// work.
void CFrame::handleWindowDestroyed() { setOpenFlag(false); }

// ---- Keys and focus ----

int32_t CFrame::onKeyDown(KeyCode& key) {
  // The key is offered in turn to the focus view, the modal view, Tab handling, the view under the
  // mouse and the listener; -1 means not handled and passes it on. Since Tab comes third, a
  // focused view can use it for itself.
  if (focusView) {
    const int32_t result = focusView->onKeyDown(key);
    if (result != -1) return result;
  }
  if (modalView) {
    const int32_t result = modalView->onKeyDown(key);
    if (result != -1) return result;
  }
  if (key.virt == VKEY_TAB && advanceNextFocusView(focusView, (key.modifier & 1) != 0)) return 1;
  if (mouseOverView) {
    const int32_t result = mouseOverView->onKeyDown(key);
    if (result != -1) return result;
  }
  if (keyDownListener) return keyDownListener->onKeyDown(key);
  return -1;
}

int32_t CFrame::onKeyUp(KeyCode& key) {
  // Same order as for key down, but without Tab handling or the listener. A view that holds two of
  // these roles may be asked twice.
  for (CView* view : {focusView, modalView, mouseOverView}) {
    if (!view) continue;
    const int32_t result = view->onKeyUp(key);
    if (result != -1) return result;
  }
  return -1;
}

void CFrame::setFocusView(CView* view) {
  // The guard makes nested calls do nothing, so a view that sets the focus from within a
  // notification or looseFocus has no effect.
  if (view == focusView || inSetFocusView) return;
  inSetFocusView = true;
  CView* old = focusView;
  // Switched before anyone is told, so handlers already see the new focus view. The parents of
  // both views hear of it, up to but not including the frame.
  focusView = view;
  if (view && view->getWantsFocus()) {
    view->setDirty(true);
    for (CView* p = view->getParentView(); p && p != this; p = p->getParentView())
      p->notify(view, kMsgNewFocusView);
  }
  if (old) {
    if (old->getWantsFocus()) {
      old->setDirty(true);
      for (CView* p = old->getParentView(); p && p != this; p = p->getParentView())
        p->notify(old, kMsgOldFocusView);
    }
    old->looseFocus();
  }
  inSetFocusView = false;
}

bool CFrame::takeFocusQuietly(CView* view) {
  if (!view || !view->getWantsFocus()) return false;
  // Unlike setFocusView, this tells neither the old focus view nor any parent; only the new view
  // hears of it, through takeFocus.
  focusView = view;
  view->takeFocus();
  return true;
}

void CFrame::onViewRemoved(CView* view) {
  // Just drops the pointers; the leaving view gets no exit or focus call.
  if (mouseOverView == view) mouseOverView = nullptr;
  if (focusView == view) focusView = nullptr;
}

bool CFrame::advanceNextFocusView(CView* oldFocus, bool reverse) {
  // A modal view keeps the focus order to itself. A focus outside it is passed as null, since it
  // has no place among the modal container's children.
  if (modalView) {
    if (modalView->isTypeOf("CViewContainer")) {
      auto* modal = static_cast<CViewContainer*>(modalView);
      return modal->advanceNextFocusView(modal->isChild(oldFocus) ? oldFocus : nullptr, reverse);
    }
    if (modalView == oldFocus) return false;
    setFocusView(modalView);
    return true;
  }
  if (!oldFocus) oldFocus = focusView;
  // A field that a view opened over itself stands in that view's place in the focus order.
  if (oldFocus && oldFocus->isTypeOf("CTextEdit"))
    if (CView* opener = static_cast<CTextEdit*>(oldFocus)->getFocusNotifyTarget()) oldFocus = opener;
  if (!oldFocus) return CViewContainer::advanceNextFocusView(nullptr, reverse);
  // For a direct child, finding no further view clears the focus and returns false.
  if (isChild(oldFocus)) {
    if (CViewContainer::advanceNextFocusView(oldFocus, reverse)) return true;
    setFocusView(nullptr);
    return false;
  }
  CView* child = oldFocus;
  CViewContainer* parent = child->getParentContainer();
  // Climbs from a nested view: its container looks for the next one after it, then the parent
  // looks for the one after that container, until the frame itself is reached.
  while (parent && parent != this) {
    if (parent->advanceNextFocusView(child, reverse)) return true;
    child = parent;
    parent = parent->getParentContainer();
  }
  return CViewContainer::advanceNextFocusView(child, reverse);
}

// ---- Modal and overlay views ----

int32_t CFrame::setModalView(CView* view) {
  // Refused with 0 when a modal view is already set or the new one sits in a tree. Past this test,
  // an existing modal view means view is null, so the next block only ever closes.
  if (view && (modalView || view->isAttachedToTree())) return 0;
  if (modalView) {
    CView* old = modalView;
    modalView = nullptr;
    // Removed without a forget, so whoever supplied the view still has its reference to release.
    CViewContainer::removeView(old, false, true);
  }
  if (!view) return 1;
  modalView = view;
  return addView(view) ? 1 : 0;
}

bool CFrame::removeView(CView* view, bool withForget, bool invalidate) {
  // Pointers are dropped first, because the base call may forget the view and so delete it.
  if (view == modalView) modalView = nullptr;
  if (view == mouseDownChild) mouseDownChild = nullptr;
  if (view == dragOverChild) dragOverChild = nullptr;
  return CViewContainer::removeView(view, withForget, invalidate);
}

bool CFrame::removeAll(bool withForget) {
  modalView = nullptr;
  mouseDownChild = nullptr;
  dragOverChild = nullptr;
  focusView = nullptr;
  mouseOverView = nullptr;
  return CViewContainer::removeAll(withForget);
}

void CFrame::addOverlayView(CView* view) {
  if (!view) return;
  // Listed once however often it is added, but shown each time. The list takes no reference, so
  // the view must be removed before it is destroyed.
  if (std::find(overlayViews.begin(), overlayViews.end(), view) == overlayViews.end())
    overlayViews.push_back(view);
  view->setVisible(true);
}

void CFrame::removeOverlayView(CView* view) {
  auto at = std::find(overlayViews.begin(), overlayViews.end(), view);
  if (at == overlayViews.end()) return;
  view->setVisible(false);
  overlayViews.erase(std::find(overlayViews.begin(), overlayViews.end(), view));
  if (mouseDownChild == view) mouseDownChild = nullptr;
  if (mouseOverView == view) mouseOverView = nullptr;
}

// ---- Size, position, zoom ----

bool CFrame::setPosition(double, double) { return false; }

bool CFrame::getPosition(double& x, double& y) const {
  // On any failure x and y keep the values they had.
  if (!openFlag || !window) return false;
  CPoint p;
  if (!window->getPosition(p)) return false;
  x = p.x;
  y = p.y;
  return true;
}

bool CFrame::setSize(double width, double height) {
  if (!openFlag) return false;
  // An unchanged size returns false and notifies nobody.
  if (width == size.getWidth() && height == size.getHeight()) return false;
  const int32_t pw = toPixels(width, pixelScale), ph = toPixels(height, pixelScale);
  if (window) window->resizePixels(pw, ph);
  CViewContainer::setViewSize(CRect(size.left, size.top, size.left + width, size.top + height));
  // The listener is given window pixels, not frame units: a width of 400 at scale 1.5 is reported
  // as 600.
  if (viewSizeChangedListener) viewSizeChangedListener->viewSizeChanged(this, pw, ph);
  if (useDirect2D && window) {
    if (renderTarget) {
      // Listeners must let go of what they hold for the target before it changes size; this also
      // drops those that answer true.
      tellRenderTargetLost();
      renderTarget->resize(pw, ph);
    } else {
      recreateRenderTarget();
    }
  }
  invalid();
  return true;
}

bool CFrame::getSize(CRect* rect) const { return rect ? getSize(*rect) : false; }

bool CFrame::getSize(CRect& rect) const {
  if (!openFlag || !window) return false;
  // Comes from the window's parent, not from the frame's own size member.
  return window->getParentRect(rect);
}

bool CFrame::getInitialSize(CRect& rect) const {
  // The rectangle given at construction, which later calls of setSize do not alter.
  rect = initialSize;
  return true;
}

void CFrame::setZoom(double factor) {
  zoomFactor = factor;
  // The child count is read again on each round, so the loop follows a list that changes length
  // during setZoom. The window keeps its size here; only children and shapes receive the factor.
  for (size_t i = 0; i < children.size(); ++i) children[i]->setZoom(factor);
  for (CDrawShape* shape : drawShapes) shape->setZoom(factor);
}

}  // namespace VSTGUI
