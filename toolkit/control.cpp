/*
 * Keeps a control's value, decides when it needs redrawing, and reports changes along two routes.
 * setValue() tells the value listener and is ignored during an edit; user edits run between
 * beginEdit() and endEdit() and go to the control listener. Redrawing rests on comparing the value
 * with the one last drawn, so a silent change shows up as well.
 */
#include "toolkit/control.h"

#include <cmath>
#include <cstring>

#include "toolkit/color_math.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame.h"

namespace VSTGUI {

CControl::CControl(const CRect& rect, CControlListener* l, int64_t t, CBitmap* bg)
    : CView(rect), listener(l), tag(t) {
  setBackground(bg);
}

bool CControl::isDirty() const { return value != lastDrawnValue || CView::isDirty(); }

void CControl::setDirty(bool state) {
  CView::setDirty(state);
  // Picks a last drawn value that is sure to differ from the current one: -1, or 0 if the value is
  // itself -1.
  if (state)
    lastDrawnValue = value == -1.0 ? 0.0 : -1.0;
  else
    lastDrawnValue = value;
}

bool CControl::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CControl") == 0) || CView::isTypeOf(name);
}

// The value isn't limited to the range here; bounceValue() does that.
void CControl::setValue(double x) {
  if (editing || x == value) return;
  value = x;
  if (valueListener) valueListener->valueChanged(this);
}

void CControl::bounceValue() {
  if (value > vmax)
    value = vmax;
  else if (!(value >= vmin))
    value = vmin;
}

bool CControl::handleDefaultClick(int32_t buttons) {
  // An exact match: a further modifier or button makes this return false.
  if (buttons != (kLButton | kControl)) return false;
  if (vmin <= defaultValue && defaultValue <= vmax) {
    beginEdit();
    // Assigned directly because setValue() refuses changes while editing. With a default outside
    // the range no edit takes place, yet the click still counts as handled.
    value = defaultValue;
    if (isDirty() && listener) listener->valueChanged(this);
    endEdit(true);
  }
  return true;
}

void CControl::beginEdit() {
  editing = true;
  if (listener) listener->controlBeginEdit(this);
  if (frame) frame->setFocusView(this);
}

void CControl::endEdit(bool releaseFocus) {
  // Cleared before the listener is told, so a setValue() made from controlEndEdit() takes effect.
  editing = false;
  if (listener) listener->controlEndEdit(this);
  if (releaseFocus && frame) frame->setFocusView(nullptr);
}

void CControl::setOverlayHovered(bool state) {
  overlayHovered = state;
  invalid();
}

void CControl::setOverlayPressed(bool state) {
  overlayPressed = state;
  invalid();
}

void CControl::setSecondaryValueShown(bool state) {
  const bool wasShown = secondaryShown;
  secondaryShown = state;
  // Only going from shown to hidden marks the view dirty and notifies; showing is silent.
  if (wasShown && !state) {
    CView::setDirty(true);
    if (valueListener) valueListener->valueChanged(this);
  }
}

void CControl::setSecondaryValue(double x) {
  const double old = secondaryValue;
  secondaryValue = x;
  if (x != old) {
    if (valueListener) valueListener->secondaryValueChanged(this);
    CView::setDirty(true);
  }
}

CMouseEventResult CControl::onModeMouseDown(CPoint& where, const int32_t& buttons, int32_t mode) {
  if (mode == 1 && overlayEnabled) return kMouseEventHandled;
  return onMouseDown(where, buttons);
}

CMouseEventResult CControl::onModeMouseUp(CPoint& where, const int32_t& buttons, int32_t mode) {
  // With the overlay enabled but not pressed, a release in mode 1 marks it hovered and sends
  // notification 1. Once pressed, the release goes to the normal handler.
  if (mode == 1 && overlayEnabled && !overlayPressed) {
    overlayHovered = true;
    if (listener) listener->controlNotification(this, 1);
    invalid();
    return kMouseEventHandled;
  }
  return onMouseUp(where, buttons);
}

CMouseEventResult CControl::onModeMouseMoved(CPoint& where, const int32_t& buttons, int32_t mode) {
  (void)mode;
  return onMouseMoved(where, buttons);
}

void CControl::drawHighlightOverlay(CDrawContext* context, int32_t pass) {
  if (pass != 1 || !overlayEnabled || !frame) return;
  // Pressed takes precedence over hovered.
  const CColor color = overlayPressed   ? frame->getHighlightColorPressed()
                       : overlayHovered ? frame->getHighlightColorHover()
                                        : frame->getHighlightColor();
  const CColor oldFill = context->getFillColor();
  context->setFillColor(color);
  context->drawRect(size, kDrawFilled);
  context->setFillColor(oldFill);
}

CColor adjustColorLightness(const CColor& color, double delta) {
  double r = color.red / 255.0, g = color.green / 255.0, b = color.blue / 255.0;
  shiftLightness(r, g, b, delta);
  // Truncated to integers and kept in 8 bits.
  return CColor(uint8_t(int(r * 255)), uint8_t(int(g * 255)), uint8_t(int(b * 255)), color.alpha);
}

}  // namespace VSTGUI
