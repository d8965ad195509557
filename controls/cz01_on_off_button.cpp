/*
 * Runs a two-valued control whose on state is read from its value by isOn, while a separate flag
 * holds just the look of a button being held down. The mouse, wheel and key handlers change the
 * value, report it to the listener and then ask for a redraw through invalid. The record decides
 * whether a click acts on press or on release, and whether a momentary button goes back to its off
 * value when released. Areas are derived from the unscaled record, shapeArea with the view's
 * position included and titleArea without it.
 */
#include "controls/cz01_on_off_button.h"

#include <cmath>
#include <cstring>

#include "toolkit/draw_context.h"

namespace VSTGUI {

namespace {
CRect offsetBy(const CRect& r, const CPoint& p) {
  return CRect(r.left + p.x, r.top + p.y, r.right + p.x, r.bottom + p.y);
}
CRect scaled(const CRect& r, double z) { return CRect(r.left * z, r.top * z, r.right * z, r.bottom * z); }
}  // namespace

CZ01OnOffButton::CZ01OnOffButton(const OnOffButtonDesc& d, CControlListener* l, int32_t t)
    : CControl(d.viewRect, l, t, nullptr), desc(d) {
  shapeArea = offsetBy(desc.shapeRect, desc.viewRect.getTopLeft());
  titleArea = desc.titleRect;
  value = desc.initialValue;
  defaultValue = desc.initialValue;
  setHoverEnabled(desc.enabled);
}

bool CZ01OnOffButton::isOn() const {
  if (value == desc.onValue) return true;
  return std::fabs(value - desc.onValue) < std::fabs(value - desc.offValue);
}

void CZ01OnOffButton::toggle() {
  value = double(float(value == desc.offValue ? desc.onValue : desc.offValue));
}

// releaseFocus is passed on to endEdit, so it has no effect when the record asks for no edit
// gestures.
void CZ01OnOffButton::notify(bool releaseFocus) {
  if (desc.editGestures) beginEdit();
  if (listener != nullptr) listener->valueChanged(this);
  if (desc.editGestures) endEdit(releaseFocus);
}

void CZ01OnOffButton::draw(CDrawContext* context) {
  CColor shape, text;
  const bool hl = isHighlighted();
  // The order of the cases sets their rank: inactive hides everything else, and a held button
  // hides on or off. A button disabled by desc.enabled alone keeps its normal colours, as that
  // flag stops input and not drawing.
  if (!active) {
    shape = desc.inactiveColor;
    text = desc.fontColorInactive;
  } else if (desc.showPressed && pressed) {
    shape = hl ? desc.pressedColorHover : desc.pressedColor;
    text = hl ? desc.fontColorHover : desc.fontColor;
  } else if (isOn()) {
    shape = hl ? desc.onColorHover : desc.onColor;
    text = hl ? desc.fontColorOnHover : desc.fontColorOn;
  } else {
    shape = hl ? desc.offColorHover : desc.offColor;
    text = hl ? desc.fontColorHover : desc.fontColor;
  }
  const double z = getZoomFactor();
  context->setFillColor(shape);
  // Grids of equal buttons (the routing matrices) paint their faces from one image per state.
  context->fillRoundRectFromCache(offsetBy(scaled(desc.shapeRect, z), size.getTopLeft()),
                                  desc.roundRatio);
  // The second value appears as a smaller shape inside the face. It counts as on just when it
  // equals onValue exactly, without the nearness rule of isOn.
  if (isSecondaryValueShown()) {
    const bool secondOn = getSecondaryValue() == desc.onValue;
    context->setFillColor(secondOn ? (hl ? desc.secondaryOnColorHover : desc.secondaryOnColor)
                                   : (hl ? desc.secondaryOffColorHover : desc.secondaryOffColor));
    // The inset follows the zoom like the shape does: an inset of 2 at zoom 1.5 leaves 3 units on
    // each side.
    const double inset = desc.secondaryInset * z;
    context->drawRoundRect(CRect(shapeArea.left + inset, shapeArea.top + inset,
                                 shapeArea.right - inset, shapeArea.bottom - inset),
                           kDrawFilled, desc.roundRatio);
  }
  setDirty(false);
  if (!desc.title.empty()) {
    context->setFont(desc.font);
    context->setFontColor(text);
    context->drawString(desc.title.c_str(), offsetBy(titleArea, size.getTopLeft()), kCenterText);
  }
}

void CZ01OnOffButton::invalid() {
  CView::invalid();
  setDirty(false);
}

CMouseEventResult CZ01OnOffButton::onMouseDown(CPoint&, const int32_t& buttons) {
  if (!inputEnabled()) return kMouseEventNotHandled;
  if (!(buttons & (kLButton | kRButton))) return kMouseEventNotHandled;
  // A right click without the left button is claimed here but changes nothing.
  if (!(buttons & kLButton)) return kMouseEventHandled;
  if (desc.showPressed) {
    pressed = true;
    invalid();
  }
  if (desc.actOnPress) {
    toggle();
    if (desc.editGestures) beginEdit();
    if (listener != nullptr) listener->valueChanged(this);
    invalid();
    // A momentary button leaves its gesture open while it is held; onMouseUp closes it.
    if (!desc.momentary && desc.editGestures) endEdit(true);
  }
  return kMouseEventHandled;
}

CMouseEventResult CZ01OnOffButton::onMouseUp(CPoint&, const int32_t& buttons) {
  if (!inputEnabled()) return kMouseEventNotHandled;
  if (!(buttons & kLButton)) return kMouseEventHandled;
  if (desc.actOnPress && desc.momentary) {
    // Closes the gesture begun by the press before notify opens one of its own, so the listener
    // sees the on value and the off value as two gestures. isEditing covers a release for which no
    // gesture is open.
    if (desc.editGestures && isEditing()) endEdit(true);
    value = desc.offValue;
    notify(true);
  } else if (!desc.actOnPress) {
    toggle();
    notify(true);
  }
  pressed = false;
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult CZ01OnOffButton::onMouseMoved(CPoint&, const int32_t&) {
  if (!inputEnabled()) return kMouseEventNotHandled;
  return kMouseEventHandled;
}

// Ends the pressed look only. The value and a gesture left open by the press stay as they are
// until onMouseUp.
CMouseEventResult CZ01OnOffButton::onMouseExited(CPoint& where, const int32_t& buttons) {
  if (!inputEnabled()) return kMouseEventNotHandled;
  CControl::onMouseExited(where, buttons);
  if (pressed && desc.showPressed) {
    pressed = false;
    invalid();
  }
  return kMouseEventHandled;
}

bool CZ01OnOffButton::onWheel(const CPoint&, const int32_t& axis, const float&, const int32_t&) {
  // Momentary buttons refuse the wheel, and the keys below, because neither brings a release that
  // would write the off value back.
  if (!inputEnabled() || desc.momentary || axis != 1 || !desc.wheelToggles) return false;
  toggle();
  notify(false);
  invalid();
  return true;
}

int32_t CZ01OnOffButton::onKeyDown(KeyCode& key) {
  if (!inputEnabled() || desc.momentary) return -1;
  if (key.virt != VKEY_LEFT && key.virt != VKEY_UP && key.virt != VKEY_RIGHT &&
      key.virt != VKEY_DOWN)
    return -1;
  // With two values the direction has no meaning, so all four arrow keys do the same.
  toggle();
  notify(false);
  invalid();
  return 1;
}

void showFocusAsHighlight(CControl& control, bool focused) {
  if (control.getWantsFocus()) {
    control.setHighlighted(focused);
    control.invalid();
  } else if (focused) {
    // The qualified call runs the base version directly. A plain takeFocus() would reach the
    // button's override, which calls this function again, and would recurse without end; the same
    // holds for looseFocus below.
    control.CControl::takeFocus();
  } else {
    control.CControl::looseFocus();
  }
}

void CZ01OnOffButton::looseFocus() { showFocusAsHighlight(*this, false); }

void CZ01OnOffButton::takeFocus() { showFocusAsHighlight(*this, true); }

bool CZ01OnOffButton::isTypeOf(const char* name) const {
  return (name != nullptr && std::strcmp(name, "CZ01OnOffButton") == 0) || CControl::isTypeOf(name);
}

void CZ01OnOffButton::setZoom(double factor) {
  // The base call comes first because shapeArea is placed at the origin that size has afterwards.
  CControl::setZoom(factor);
  shapeArea = offsetBy(scaled(desc.shapeRect, factor), size.getTopLeft());
  titleArea = scaled(desc.titleRect, factor);
}

void CZ01OnOffButton::colorsChanged(const ColorMap& colors) {
  bool changed = false;
  auto apply = [&](const char* name, CColor& colour, CColor& hover) {
    auto it = colors.find(name);
    // A name that is absent from the map, or a colour that is already in use, leaves the hover
    // shade alone too.
    if (it == colors.end() || it->second == colour) return;
    colour = hover = it->second;
    // The hover shade equals the new face colour unless the reserved value is non-zero, in which
    // case that value is the amount of the lightness change.
    if (getReservedValue() != 0) hover = adjustColorLightness(hover, getReservedValue());
    changed = true;
  };
  apply("offColor", desc.offColor, desc.offColorHover);
  apply("onColor", desc.onColor, desc.onColorHover);
  if (changed) setDirty(true);
}

}  // namespace VSTGUI
