/*
 * Turns mouse, wheel, key and typed input into one control value and draws it as an arc and a
 * text. A drag opens an edit on mouse down, changes the value in onMouseMoved() and closes the
 * edit on mouse up; stepBy() and commitNumber() report a finished change in one go through
 * tellKnobGesture(). In item mode the drag works on places in the item list, and the value is
 * looked up from the place. The zoomed rectangles and line width are cached, so
 * updateZoomedGeometry() must follow a change of zoom.
 */
#include "controls/cz01_knob.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "toolkit/draw_context.h"
#include "toolkit/frame.h"
#include "toolkit/num_edit.h"

namespace VSTGUI {

namespace {

// Scales the origin as well as the size.
CRect zoomedRect(const CRect& r, double z) {
  return CRect(r.left * z, r.top * z, r.right * z, r.bottom * z);
}

// The state's colours: inactive wins over highlighted, which wins over normal.
struct CZ01KnobColors {
  CColor back, track, fill, font;
};

CZ01KnobColors knobColorsFor(const CZ01KnobDesc& d, bool active, bool highlighted) {
  // There is no inactive font colour: the normal one fills the slot, and draw() writes text only
  // while the knob is active.
  if (!active) return {d.backColorInactive, d.trackColorInactive, d.fillColorInactive, d.fontColor};
  if (highlighted) return {d.backColorHL, d.trackColorHL, d.fillColorHL, d.fontColorHL};
  return {d.backColor, d.trackColor, d.fillColor, d.fontColor};
}

}  // namespace

CZ01Knob::CZ01Knob(const CZ01KnobDesc& d, CControlListener* l, int32_t t)
    : CControl(d.viewRect, l, t, nullptr), desc(d) {
  // The range and the start value come from the record; the drag state is then reset with the same
  // record's range and item count.
  vmin = desc.minValue;
  vmax = desc.maxValue;
  value = defaultValue = toSingle(desc.defaultValue);
  drag.reset(dragRange(), itemCount());
  if (desc.font) desc.font->remember();
  if (desc.editFont) desc.editFont->remember();
  setHoverEnabled(true);
  updateZoomedGeometry();
}

CZ01Knob::~CZ01Knob() {
  // The number field is set up with editFont, so it is released before the knob gives up its
  // reference to that font.
  numberField.release();
  if (desc.font) desc.font->forget();
  if (desc.editFont) desc.editFont->forget();
}


double CZ01Knob::listPosition(double v) const { return entryPosition(desc.itemIndex, v); }

void CZ01Knob::updateZoomedGeometry() {
  const double z = getZoomFactor();
  knobRect = zoomedRect(desc.viewRect, z);
  secondaryRect = zoomedRect(desc.secondaryTextRect, z);
  // Rounded up to a whole width of at least 1: a line width of 3 at zoom 1.25 gives 3.75 and
  // becomes 4, and 0 becomes 1.
  zoomedLineWidth = std::fmax(std::ceil(desc.lineWidth * z), 1.0);
}

void CZ01Knob::setZoom(double factor) {
  // The base call comes first because the geometry is computed from getZoomFactor().
  CControl::setZoom(factor);
  updateZoomedGeometry();
}

bool CZ01Knob::isTypeOf(const char* name) const {
  return (name && std::strcmp(name, "CZ01Knob") == 0) || CControl::isTypeOf(name);
}

void CZ01Knob::invalid() {
  CView::invalid();
  setDirty(false);
}

void CZ01Knob::bounceValue() {
  CControl::bounceValue();
  // Rounding follows the base class's own limiting and applies only when the drag range has steps
  // set.
  if (dragRange().stepsSet()) value = roundHalfDown(value);
}

// ---- Drawing ----

KnobArc CZ01Knob::valueArc(double v) const {
  // The bipolar arc is computed from the value and the range alone, even in item mode.
  if (!desc.unipolar) return bipolarKnobArc(v, vmin, vmax);
  // In item mode the place in the list sets the fraction, not the value itself. Otherwise it is
  // linear: 2.5 in a range of 0 to 10 gives 0.25. An empty range keeps 0 and avoids a division by
  // zero.
  double fraction = 0.0;
  if (desc.useItems) fraction = entryFraction(listPosition(v), desc.items.size());
  else if (vmax != vmin) fraction = (v - vmin) / (vmax - vmin);
  return unipolarKnobArc(fraction);
}

void CZ01Knob::drawArcOf(CDrawContext* context, const CRect& arcRect, double v) {
  const KnobArc arc = valueArc(v);
  if (!arc.empty()) context->drawArc(arcRect, arc.start, arc.end, kDrawStroked);
}

void CZ01Knob::formatValueText(double v, ControlValueText& text) {
  // Clearing the buffer leaves an empty text when the transform kind has no transform object.
  std::memset(text, 0, sizeof text);
  const int32_t kind = desc.textKind;
  if (kind == kTextKindPlain) {
    // Items take precedence over integer steps. The integer form cuts the fraction off, so 2.9
    // reads "2"; the last form keeps one decimal.
    if (desc.useItems) copyEntryText(desc.items, nearestEntryIndex(desc.itemIndex, v), text);
    else if (desc.integerSteps) std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
    else std::snprintf(text, sizeof text, "%.1f", v);
    return;
  }
  if (kind == kTextKindTransform) {
    if (desc.textTransform) desc.textTransform->valueToText(this, text);
    // The transform object fills the buffer itself, so the end of the text is enforced here.
    text[kControlValueTextSize - 1] = '\0';
    return;
  }
  // Offset, scale and format string take part only for the remaining kinds; the plain and
  // transform kinds ignore them.
  formatControlValue(kind, textValueForKind(kind, v, desc.offset, desc.scale), text,
                     desc.format.c_str());
}

void CZ01Knob::draw(CDrawContext* context) {
  const bool hl = isHighlighted();
  const CZ01KnobColors colors = knobColorsFor(desc, active, hl);
  if (colors.back != colorTransparent) {
    context->setFillColor(colors.back);
    if (desc.roundedBack) context->drawRoundRect(knobRect, kDrawFilled, float(desc.roundRatio));
    else context->drawRect(knobRect, kDrawFilled);
  }
  context->setLineWidth(zoomedLineWidth);
  context->setFrameColor(colors.track);
  CRect arcRect = knobRect;
  if (zoomedLineWidth > 1.0) {
    // A thicker line is drawn on a smaller circle: a width of 4 moves each side in by 3, while a
    // width of 1 needs no inset.
    const double inset = zoomedLineWidth - 1.0;
    arcRect = CRect(arcRect.left + inset, arcRect.top + inset, arcRect.right - inset,
                    arcRect.bottom - inset);
  }
  // The track goes down before the value arc, which covers part of it.
  if (desc.drawTrack) context->drawArc(arcRect, 0.0f, 360.0f, kDrawStroked);
  context->setFrameColor(colors.fill);
  if (desc.drawValueArc) drawArcOf(context, arcRect, value);

  const bool fieldOpen = openNumberField() != nullptr;
  const bool second = isSecondaryValueShown();
  ControlValueText text;
  // The centre text gives way to an open number field. It is also left out when a highlighted knob
  // has a second value, because the block below then decides what the centre shows.
  if (active && !fieldOpen && desc.drawValueText && !(second && hl)) {
    context->setFont(desc.font);
    context->setFontColor(hl ? desc.fontColorHL : colors.font);
    formatValueText(value, text);
    context->drawString(text, knobRect, kCenterText);
  }
  if (second) {
    const double z = getZoomFactor();
    // The second value appears as an arc if value arcs are on, otherwise as a text in its own
    // rectangle.
    if (desc.drawValueArc) {
      context->setLineWidth(zoomedLineWidth - desc.modLineReduction * z);
      context->setFrameColor(hl ? desc.modColorHL : desc.modColor);
      drawArcOf(context, arcRect, getSecondaryValue());
    } else if (!secondaryRect.isEmpty() && active) {
      const CPoint origin = knobRect.getTopLeft();
      // The secondary rectangle is relative to the knob's top left corner, so that corner is added
      // before drawing.
      const CRect where(secondaryRect.left + origin.x, secondaryRect.top + origin.y,
                        secondaryRect.right + origin.x, secondaryRect.bottom + origin.y);
      context->setFont(desc.secondaryTextFont);
      context->setFontColor(desc.secondaryTextColor);
      formatValueText(getSecondaryValue(), text);
      context->drawString(text, where, kCenterText);
    }
    if (hl && active && !fieldOpen && desc.drawValueText) {
      // If the second value already has its own text, the centre keeps the main value; otherwise
      // the highlighted knob shows the second value there.
      const bool showValue = !desc.drawValueArc && !secondaryRect.isEmpty();
      context->setFont(desc.font);
      context->setFontColor(colors.font);
      formatValueText(showValue ? value : getSecondaryValue(), text);
      context->drawString(text, knobRect, kCenterText);
    }
  }
  setDirty(false);
}

// ---- Mouse, wheel and keys ----

CMouseEventResult CZ01Knob::onMouseDown(CPoint& where, const int32_t& buttons) {
  if (!active || !(buttons & (kLButton | kRButton))) return kMouseEventNotHandled;
  // The default click is tested before the right button and the double-click, so it wins over
  // both. It opens no edit here, hence no move or up event is needed.
  if (handleDefaultClick(buttons)) {
    invalid();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  if (buttons & kRButton) return kMouseEventHandled;
  if ((buttons & kDoubleClick) && desc.textEntry) {
    openNumberFieldNow();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  // onMouseMoved() ignores a left drag unless an edit is open, so beginEdit() must come before it.
  // In item mode the drag starts from the value's place in the list.
  beginEdit();
  drag.begin(dragRange(), where, buttons, desc.useItems ? listPosition(value) : value);
  return onMouseMoved(where, buttons);
}

CMouseEventResult CZ01Knob::onMouseMoved(CPoint& where, const int32_t& buttons) {
  if (!active) return kMouseEventNotHandled;
  if (!(buttons & kLButton) || !isEditing() || where == drag.last) return kMouseEventHandled;
  const double position = toSingle(drag.move(dragRange(), where, buttons));
  if (desc.useItems) {
    // The listener hears of a change of item.
    const int64_t index = listIndexAt(position, itemCount());
    // A negative index means no item was found, and the value stays as it was.
    if (index >= 0) {
      value = toSingle(entryValueAt(desc.items, index));
      if (value != lastDrawnValue && listener) listener->valueChanged(this);
    }
  } else {
    value = position;
    bounceValue();
    if (value != lastDrawnValue && listener) listener->valueChanged(this);
  }
  if (isDirty()) invalid();
  return kMouseEventHandled;
}

CMouseEventResult CZ01Knob::onMouseUp(CPoint&, const int32_t& buttons) {
  if (!active) return kMouseEventNotHandled;
  // The edit is closed only if one is open, so a button release without a drag sends no end of
  // edit.
  if ((buttons & kLButton) && isEditing()) endEdit(true);
  return kMouseEventHandled;
}

void CZ01Knob::stepBy(double delta, bool fine) {
  setLastDrawnValue(value);
  // Kept for the comparison below, since stepKnobValue() writes straight into value.
  const double before = value;
  const KnobDragRange r = dragRange();
  if (!stepKnobValue(value, delta, fine, knobStepFor(r, wheelIncrement, fineFactor),
                     desc.useItems, desc.items, desc.itemIndex))
    return;
  // Item values come from the list and are left as they are; the others are limited and, with
  // steps set, rounded before the comparison.
  if (!desc.useItems) {
    value = toSingle(value);
    bounceValue();
  }
  // A step that cannot move the value (at the end of the range) is no edit.
  if (value != before && listener) {
    tellKnobGesture(this, true);
    invalid();
  }
}

bool CZ01Knob::onWheel(const CPoint&, const int32_t& axis, const float& distance,
                       const int32_t& buttons) {
  // Only axis 1 is taken. The event counts as handled even if the value could not move.
  if (!active || axis != 1) return false;
  stepBy(distance, (buttons & kShift) != 0);
  return true;
}

int32_t CZ01Knob::onKeyDown(KeyCode& key) {
  if (!active) return -1;
  double direction;
  switch (key.virt) {
    case VKEY_DOWN:
    case VKEY_LEFT:
      direction = -1.0;
      break;
    case VKEY_UP:
    case VKEY_RIGHT:
      direction = 1.0;
      break;
    default:
      // -1 tells the caller that the key was not used; 1 below means it was.
      return -1;
  }
  stepBy(direction, (key.modifier & 1) != 0);
  return 1;
}

// ---- Number field ----

CNumEdit* CZ01Knob::openNumberField() const { return numberField.openField(); }

void CZ01Knob::openNumberFieldNow() {
  KnobNumberFieldSetup setup;
  // Without an edit font a size of 11 is assumed; at zoom 2 the last argument below is then 2 * 11
  // + 2 = 24.
  const double fontSize = desc.editFont ? desc.editFont->getSize() : 11.0;
  setup.rectInFrame =
      knobNumberFieldRect(this, size, zoomedLineWidth, getZoomFactor() * fontSize + 2.0);
  setup.integerSteps = desc.integerSteps;
  setup.font = desc.editFont;
  setup.fontColor = desc.editFontColor;
  setup.backColor = desc.editBackColor;
  // The redraw removes the value text, which draw() leaves out while the field is open.
  if (numberField.open(this, setup, numberConversion(), dragRange())) invalid();
}

void CZ01Knob::commitNumber(double b) {
  // The typed number is snapped to the nearest item or rounded before numberToValue() converts it,
  // so the snapping works on the number as typed. The value is stored before the gesture is
  // reported, so that a listener reads the new one.
  if (desc.useItems) b = entryValueAt(desc.items, nearestEntryIndex(desc.itemIndex, b));
  else if (desc.integerSteps) b = roundHalfDown(b);
  value = numberConversion().numberToValue(this, b, value);
  tellKnobGesture(this, true);
  setDirty(true);
  invalid();
}

CMessageResult CZ01Knob::notify(CBaseObject* sender, const char* message) {
  bool changed = false;
  double number = 0.0;
  // closeFrom() also reports whether the number changed. If it did not, the knob is only redrawn
  // to bring its text back, and no gesture is sent. Messages it does not claim go to the base
  // class.
  if (numberField.closeFrom(this, sender, message, changed, number)) {
    if (changed) commitNumber(number);
    else invalid();
    return kMessageNotified;
  }
  return CControl::notify(sender, message);
}

// ---- Colours ----

void CZ01Knob::colorsChanged(const ColorMap& colors) {
  bool changed = false;
  // The reserved value serves as the lightness step between a normal colour and its highlighted
  // one; at 0 both become equal.
  const double delta = getReservedValue();
  auto apply = [&](const char* name, CColor& normal, CColor* highlighted) {
    auto it = colors.find(name);
    // A missing name or an unchanged normal colour leaves the highlighted colour alone too.
    if (it == colors.end() || it->second == normal) return false;
    normal = it->second;
    if (highlighted) *highlighted = delta != 0.0 ? adjustColorLightness(normal, delta) : normal;
    changed = true;
    return true;
  };
  apply("trackColor", desc.trackColor, &desc.trackColorHL);
  apply("fillColor", desc.fillColor, &desc.fillColorHL);
  // apply() overwrites the font colour, so the old one is saved first: the edit field follows the
  // new colour only if it had the same one before. An explicit "textEditFontColor" is applied
  // afterwards and therefore wins.
  const CColor oldFont = desc.fontColor;
  if (apply("fontColor", desc.fontColor, &desc.fontColorHL) && desc.editFontColor == oldFont)
    desc.editFontColor = desc.fontColor;
  apply("textEditFontColor", desc.editFontColor, nullptr);
  apply("mod_fillColor", desc.modColor, &desc.modColorHL);
  if (changed) CView::setDirty(true);
}

}  // namespace VSTGUI
