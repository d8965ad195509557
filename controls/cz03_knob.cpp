#include "controls/cz03_knob.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame.h"
#include "toolkit/num_edit.h"

namespace VSTGUI {

namespace {

CRect cz03Grown(const CRect& r, double by) {
  return CRect(r.left - by, r.top - by, r.right + by, r.bottom + by);
}

// A record rectangle (relative to the view's top-left) zoomed and placed.
CRect cz03Placed(const CRect& r, double z, const CPoint& origin) {
  return CRect(r.left * z + origin.x, r.top * z + origin.y, r.right * z + origin.x,
               r.bottom * z + origin.y);
}

// Offset and scale as the texts apply them; a scale of 0 is a record that set none.
double cz03TextValue(const KnobDesc& d, double v) {
  return textValueForKind(d.textKind, v, d.displayOffset, d.displayScale == 0.0 ? 1.0 : d.displayScale);
}

}  // namespace

CZ03Knob::CZ03Knob(const KnobDesc& d, CControlListener* l, int32_t t)
    : CControl(d.viewRect, l, t, nullptr), desc(d) {
  vmin = desc.minValue;
  vmax = desc.maxValue;
  value = defaultValue = toSingle(desc.defaultValue);
  drag.reset(dragRange(), itemCount());
  for (CFontDesc* font : {desc.valueFont, desc.editFont, desc.labelFont})
    if (font) font->remember();
  setHoverEnabled(true);
  if (desc.wheelStep != 0.1) setWheelIncrement(desc.wheelStep);
  updateGeometry();
}

CZ03Knob::~CZ03Knob() {
  numberField.release();
  for (CFontDesc* font : {desc.valueFont, desc.editFont, desc.labelFont})
    if (font) font->forget();
}


void CZ03Knob::updateGeometry() {
  const double z = getZoomFactor();
  const CPoint origin = size.getTopLeft();
  g.knob = cz03Placed(desc.knobRect, z, origin);
  g.label = cz03Placed(desc.labelRect, z, origin);
  g.pointerImage = cz03Placed(desc.pointerImageRect, z, origin);
  g.pointerWidth = desc.pointerWidth * z;
  g.pointerHeight = desc.pointerHeight * z;
  g.pointerInset = desc.pointerInset * z;
  g.bodyLineWidth = desc.bodyLineWidth * z;
  g.pointerLineWidth = desc.pointerLineWidth * z;
  g.valueRingWidth = std::fmax(desc.valueRingWidth * z, 1.0);
  g.secondRingWidth = std::fmax(desc.secondRingWidth * z, 1.0);
  g.valueRingGap = desc.valueRingGap * z;
  g.secondRingGap = desc.secondRingGap * z;
}

void CZ03Knob::setZoom(double factor) {
  CControl::setZoom(factor);
  updateGeometry();
}

bool CZ03Knob::isTypeOf(const char* name) const {
  return (name && std::strcmp(name, "CZ03Knob") == 0) || CControl::isTypeOf(name);
}

void CZ03Knob::invalid() {
  CView::invalid();
  setDirty(false);
}

void CZ03Knob::bounceValue() {
  CControl::bounceValue();
  if (!desc.integerSteps || desc.useItems) return;
  if (!stepMapDrag && desc.stepsPerPixel == -1.0) return;
  if (stepMapDrag && dragDirection != 0) {
    // Near a whole step in the direction of the drag: snap onto it, else keep the fraction.
    const double below = std::floor(value), above = std::ceil(value);
    if (dragDirection < 0 && value - below < 0.1) value = below;
    else if (dragDirection > 0 && above - value < 0.1) value = above;
    return;
  }
  value = roundHalfDown(value);
}

// ---- Texts ----

void CZ03Knob::formatValueText(double v, ControlValueText& text, bool inLabel) {
  std::memset(text, 0, sizeof text);
  const int32_t kind = desc.textKind;
  if (inLabel && desc.integerSteps && kind == kTextKindFormat) {
    if (desc.useItems) {
      const int64_t i = nearestEntryIndex(desc.itemIndex, v);
      if (formatTakes(desc.valueFormat.c_str(), kTextConversions, 1) && i >= 0 &&
          i < itemCount())
        std::snprintf(text, sizeof text, desc.valueFormat.c_str(),
                      desc.items[size_t(i)].text.c_str());
    } else if (formatTakes(desc.valueFormat.c_str(), kIntConversions, 1)) {
      std::snprintf(text, sizeof text, desc.valueFormat.c_str(), static_cast<int>(v));
    }
    return;
  }
  if (kind == kTextKindPlain) {
    if (desc.useItems) copyEntryText(desc.items, nearestEntryIndex(desc.itemIndex, v), text);
    else if (desc.integerSteps) std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
    else std::snprintf(text, sizeof text, "%.2f", v);
    return;
  }
  if (kind == kTextKindTransform) {
    if (desc.textTransform) desc.textTransform->valueToText(this, text);
    text[kControlValueTextSize - 1] = '\0';
    return;
  }
  formatControlValue(kind, cz03TextValue(desc, v), text, desc.valueFormat.c_str());
}

void CZ03Knob::formatSecondValueText(double v, ControlValueText& text) {
  if (desc.textKind == kTextKindPlain && !desc.integerSteps && !desc.useItems) {
    std::memset(text, 0, sizeof text);
    std::snprintf(text, sizeof text, "%.1f", v);
    return;
  }
  formatValueText(v, text, false);
}

void CZ03Knob::formatCombinedText(CombinedValueText& text) {
  std::memset(text, 0, sizeof text);
  const int32_t kind = desc.textKind;
  if (!desc.combinedFormat.empty()) {
    if ((kind == kTextKindFormat || kind == kTextKindFormatOffsetFirst) &&
        formatTakes(desc.combinedFormat.c_str(), kDoubleConversions, 2)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      std::snprintf(text, sizeof text, desc.combinedFormat.c_str(), cz03TextValue(desc, value),
                    cz03TextValue(desc, getSecondaryValue()));
#pragma GCC diagnostic pop
    }
    return;
  }
  static const char* const modes[] = {"%s (%s)", "%s %s", "%s|%s"};
  const int32_t mode = desc.secondaryTextStyle;
  if (mode < 0 || mode > 2) return;
  ControlValueText first, second;
  formatValueText(value, first, true);
  formatSecondValueText(getSecondaryValue(), second);
  std::snprintf(text, sizeof text, modes[mode], first, second);
}

// ---- Drawing ----

float CZ03Knob::valueAngle(double v) const {
  double fraction = 0.0;
  if (desc.useItems) fraction = entryFraction(listPosition(v), desc.items.size());
  else if (vmax != vmin) fraction = (v - vmin) / (vmax - vmin);
  return knobValueAngle(fraction);
}

KnobArc CZ03Knob::valueArc(double v) const {
  if (!desc.unipolar) return bipolarKnobArc(v, vmin, vmax);
  return {valueAngle(v), 160.0f};
}

void CZ03Knob::drawRing(CDrawContext* context, double extra, double width, double gap,
                        const RingColors& colors, bool fill, double v) {
  const CRect ring = cz03Grown(g.knob, gap + width + extra);
  context->setLineWidth(width);
  context->setFrameColor(colors.track);
  context->drawArc(ring, -160.0f, 160.0f, kDrawStroked);
  if (!fill) return;
  const KnobArc arc = valueArc(v);
  context->setFrameColor(colors.fill);
  if (!arc.empty()) context->drawArc(ring, arc.start, arc.end, kDrawStroked);
}

void CZ03Knob::drawRings(CDrawContext* context) {
  const bool hl = isHighlighted();
  const RingColors valueColors =
      !active ? RingColors{desc.valueRingTrackColorInactive, desc.valueRingFillColorInactive}
      : hl    ? RingColors{desc.valueRingTrackColorHover, desc.valueRingFillColorHover}
              : RingColors{desc.valueRingTrackColor, desc.valueRingFillColor};
  const RingColors secondColors =
      !active ? RingColors{desc.secondRingTrackColorInactive, desc.secondRingFillColorInactive}
      : hl    ? RingColors{desc.secondRingTrackColorHover, desc.secondRingFillColorHover}
              : RingColors{desc.secondRingTrackColor, desc.secondRingFillColor};
  const bool second = isSecondaryValueShown();
  const double sv = getSecondaryValue();
  if (desc.ringOrder == 0) {
    drawRing(context, 0.0, g.valueRingWidth, g.valueRingGap, valueColors, true, value);
    if (desc.secondRingMode == 1)
      drawRing(context, g.valueRingGap + g.valueRingWidth, g.secondRingWidth, g.secondRingGap,
               secondColors, second, sv);
  } else if (desc.ringOrder == 1) {
    drawRing(context, 0.0, g.secondRingWidth, g.secondRingGap, secondColors, second, sv);
    drawRing(context, g.secondRingGap + g.secondRingWidth, g.valueRingWidth, g.valueRingGap,
             valueColors, true, value);
  } else if (desc.secondRingMode == 0) {
    drawRing(context, 0.0, g.secondRingWidth, g.secondRingGap, secondColors, second, sv);
  }
}

CPoint CZ03Knob::pointerPoint(float angle) const {
  const double inset = g.pointerInset + g.pointerWidth / 2.0;
  const double rx = g.knob.getWidth() / 2.0 - inset, ry = g.knob.getHeight() / 2.0 - inset;
  const double cx = (g.knob.left + g.knob.right) / 2.0, cy = (g.knob.top + g.knob.bottom) / 2.0;
  const double a = angle * M_PI / 180.0;
  return CPoint(cx - rx * std::sin(a), cy - ry * std::cos(a));
}

void CZ03Knob::drawKnobFace(CDrawContext* context) {
  const bool hl = isHighlighted();
  const CColor pointerFill = !active ? desc.pointerFillColorInactive
                             : hl    ? desc.pointerFillColorHover
                                     : desc.pointerFillColor;
  const CColor pointerFrame = !active ? desc.pointerFrameColorInactive
                              : hl    ? desc.pointerFrameColorHover
                                      : desc.pointerFrameColor;
  const float a = valueAngle(value);
  const CPoint p = pointerPoint(a);
  const CRect pointerBox(p.x - g.pointerWidth / 2.0, p.y - g.pointerHeight / 2.0,
                         p.x + g.pointerWidth / 2.0, p.y + g.pointerHeight / 2.0);
  context->setFillColor(pointerFill);
  context->setFrameColor(pointerFrame);
  context->setLineWidth(g.pointerLineWidth);
  if (desc.knobImage) {
    if (desc.knobImageAngle >= 0.0 && a != desc.knobImageAngle)
      desc.knobImage->rotation = -(a - desc.knobImageAngle);
    desc.knobImage->draw(context, g.knob);
    if (desc.pointerImage) {
      if (desc.pointerImageAngle >= 0.0 && a != desc.pointerImageAngle)
        desc.pointerImage->rotation = -(a - desc.pointerImageAngle);
      desc.pointerImage->draw(context, g.pointerImage);
    } else {
      context->setFillColor(pointerFill);
      context->setFrameColor(pointerFrame);
      context->setLineWidth(g.pointerLineWidth);
      context->drawEllipse(pointerBox, desc.pointerDrawStyle);
    }
    return;
  }
  context->setFillColor(!active ? desc.bodyFillColorInactive
                        : hl    ? desc.bodyFillColorHover
                                : desc.bodyFillColor);
  context->setFrameColor(!active ? desc.bodyFrameColorInactive
                         : hl    ? desc.bodyFrameColorHover
                                 : desc.bodyFrameColor);
  context->setLineWidth(g.bodyLineWidth);
  context->drawEllipse(g.knob, desc.bodyDrawStyle);
  context->setFillColor(pointerFill);
  context->setFrameColor(pointerFrame);
  if (desc.pointerShape == 1 && g.pointerWidth != g.pointerHeight) {
    const CPoint centre((g.knob.left + g.knob.right) / 2.0, (g.knob.top + g.knob.bottom) / 2.0);
    CPoint to = centre;
    if (g.pointerHeight < g.knob.getHeight() / 2.0) {
      const double rx = g.knob.getWidth() / 2.0 - g.pointerInset - g.pointerWidth / 2.0;
      const double r = (rx - g.pointerHeight) / 2.0;
      const double rad = a * M_PI / 180.0;
      to = CPoint(centre.x - r * std::sin(rad), centre.y - r * std::cos(rad));
    }
    context->setLineWidth(g.pointerWidth);
    context->setFrameColor(pointerFill);
    context->moveTo(p);
    context->lineTo(to);
    return;
  }
  context->setLineWidth(g.pointerLineWidth);
  if (desc.pointerShape == 1) context->drawRect(pointerBox, desc.pointerDrawStyle);
  else context->drawEllipse(pointerBox, desc.pointerDrawStyle);
}

void CZ03Knob::drawTexts(CDrawContext* context) {
  const bool fieldOpen = openNumberField() != nullptr;
  const bool hl = isHighlighted();
  const CHoriTxtAlign align = static_cast<CHoriTxtAlign>(desc.labelAlign);
  if (!desc.label.empty() && !fieldOpen) {
    if (hl && desc.valueOnHover && !desc.valueInKnob) {
      context->setFont(desc.valueFont);
      context->setFontColor(desc.valueColor);
      if (isSecondaryValueShown()) {
        CombinedValueText text;
        formatCombinedText(text);
        context->drawString(text, g.label, align);
      } else {
        ControlValueText text;
        formatValueText(value, text, true);
        context->drawString(text, g.label, align);
      }
    } else {
      context->setFont(desc.labelFont);
      context->setFontColor(desc.labelColor);
      context->drawString(desc.label.c_str(), g.label, align);
    }
    if (!(hl && desc.valueOnHover && desc.valueInKnob)) return;
  }
  if (hl && desc.valueOnHover && desc.valueInKnob && !fieldOpen) {
    ControlValueText first;
    formatValueText(value, first, false);
    context->setFont(desc.valueFont);
    context->setFontColor(desc.valueColor);
    if (isSecondaryValueShown()) {
      ControlValueText second;
      formatSecondValueText(getSecondaryValue(), second);
      CombinedValueText text;
      std::snprintf(text, sizeof text, "%s (%s)", first, second);
      context->drawString(text, g.knob, align);
    } else {
      context->drawString(first, g.knob, align);
    }
  }
}

void CZ03Knob::draw(CDrawContext* context) {
  drawRings(context);
  drawKnobFace(context);
  drawTexts(context);
  if (!active && desc.coverWhenInactive) {
    context->setFillColor(desc.coverColor);
    context->drawRect(size, kDrawFilled);
  }
  setDirty(false);
}

// ---- Mouse, wheel and keys ----

bool CZ03Knob::stepMapRateAt(double v, double& perPixel, double& span, double& fine) const {
  auto it = desc.stepMap.upper_bound(v);  // the exact key, else the greatest key below
  if (it == desc.stepMap.begin()) {
    perPixel = 1.0;
    span = desc.maxValue - desc.minValue + 1.0;
    fine = 10.0;
    return false;
  }
  const double rate = std::prev(it)->second;
  perPixel = rate;
  span = (dragRange().range() + 1.0) / rate;
  fine = rate;
  return true;
}

bool CZ03Knob::applyStepMap(double v, const CPoint& where) {
  double perPixel, span, fine;
  stepMapDrag = stepMapRateAt(v, perPixel, span, fine);
  if (perPixel == drag.perPixel && span == drag.span && fine == drag.fine) return false;
  drag.perPixel = perPixel;
  drag.span = drag.baseSpan = span;
  drag.fine = fine;
  drag.start = where;
  drag.startValue = v;
  return true;
}

CMouseEventResult CZ03Knob::onMouseDown(CPoint& where, const int32_t& buttons) {
  if (!active || !(buttons & (kLButton | kRButton))) return kMouseEventNotHandled;
  stepMapDrag = false;
  dragDirection = 0;
  if (handleDefaultClick(buttons)) {
    invalid();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  if (buttons & kRButton) return kMouseEventHandled;
  if ((buttons & kDoubleClick) && desc.textEntry) {
    openNumberFieldNow();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  beginEdit();
  const KnobDragRange r = dragRange();
  drag.begin(r, where, buttons, desc.useItems ? listPosition(value) : value);
  if (stepMapApplies()) {
    double perPixel, span, fine;
    stepMapDrag = stepMapRateAt(value, perPixel, span, fine);
    drag.span = drag.baseSpan = span;
    drag.fine = fine;
    if (buttons & kLButton) {
      if (buttons & kShift) drag.span *= fine;
      drag.perPixel = stepMapDrag ? (r.range() + 1.0) / drag.span : drag.perPixelFor(r);
    }
  }
  return onMouseMoved(where, buttons);
}

CMouseEventResult CZ03Knob::onMouseMoved(CPoint& where, const int32_t& buttons) {
  if (!active) return kMouseEventNotHandled;
  if (!(buttons & kLButton) || !isEditing() || where == drag.last) return kMouseEventHandled;
  const KnobDragRange r = dragRange();
  if (stepMapApplies() && buttons != drag.buttons) {
    drag.buttons = buttons;
    applyStepMap(value, where);
  }
  double position = drag.move(r, where, buttons);
  if (stepMapApplies() && position != value && applyStepMap(position, where))
    position = drag.move(r, where, buttons);
  const double d = drag.distance(where);
  dragDirection = stepMapDrag ? (d > 0) - (d < 0) : 0;
  const bool quiet = !desc.useItems && getCommand()[0] != '\0';
  if (desc.useItems) {
    const int64_t index = listIndexAt(position, itemCount());
    if (index >= 0) {
      value = toSingle(entryValueAt(desc.items, index));
      if (value != lastDrawnValue && listener) listener->valueChanged(this);
    }
  } else {
    value = position;
    bounceValue();
    if (!quiet && value != lastDrawnValue && listener) listener->valueChanged(this);
  }
  if (isDirty()) invalid();
  return kMouseEventHandled;
}

CMouseEventResult CZ03Knob::onMouseUp(CPoint& where, const int32_t& buttons) {
  if (!active) return kMouseEventNotHandled;
  stepMapDrag = false;
  dragDirection = 0;
  if ((buttons & kLButton) && isEditing()) {
    if (!desc.useItems && getCommand()[0] != '\0' && listener) listener->valueChanged(this);
    endEdit(true);
  }
  if (!size.pointInside(where) && getHoverEnabled() && isHighlighted()) {
    setHighlighted(false);
    CView::setDirty(true);
  }
  return kMouseEventHandled;
}

CMouseEventResult CZ03Knob::onMouseExited(CPoint& where, const int32_t& buttons) {
  const CMouseEventResult result = CControl::onMouseExited(where, buttons);
  if (isEditing() && getHoverEnabled()) setHighlighted(true);
  return result;
}

void CZ03Knob::stepBy(double delta, bool fine, bool releaseFocus) {
  setLastDrawnValue(value);
  const double before = value;
  if (!stepKnobValue(value, delta, fine, knobStepFor(dragRange(), wheelIncrement, fineFactor),
                     desc.useItems, desc.items, desc.itemIndex))
    return;
  if (!desc.useItems) bounceValue();
  if (value != before && listener) {
    tellKnobGesture(this, releaseFocus);
    invalid();
  }
}

bool CZ03Knob::onWheel(const CPoint&, const int32_t& axis, const float& distance,
                       const int32_t& buttons) {
  if (!active || axis != 1) return false;
  stepBy(distance, (buttons & kShift) != 0, !isHighlighted());
  return true;
}

int32_t CZ03Knob::onKeyDown(KeyCode& key) {
  if (!active) return -1;
  double direction;
  switch (key.virt) {
    case VKEY_RETURN:
      if (!desc.textEntry) return -1;
      openNumberFieldNow();
      return 1;
    case VKEY_DOWN:
    case VKEY_LEFT:
      direction = -1.0;
      break;
    case VKEY_UP:
    case VKEY_RIGHT:
      direction = 1.0;
      break;
    default:
      return -1;
  }
  stepBy(direction, (key.modifier & 1) != 0, false);
  return 1;
}

void CZ03Knob::takeFocus() {
  if (!getWantsFocus()) return;
  setHighlighted(true);
  invalid();
}

void CZ03Knob::looseFocus() {
  if (!getWantsFocus()) return;
  setHighlighted(false);
  invalid();
}

// ---- Number field ----

CNumEdit* CZ03Knob::openNumberField() const { return numberField.openField(); }

void CZ03Knob::openNumberFieldNow() {
  CRect area = g.label;
  if (desc.valueInKnob) {
    const double h = getZoomFactor() * (desc.editFont ? desc.editFont->getSize() : 11.0) + 2.0;
    area = CRect(g.knob.left, g.knob.top + (g.knob.getHeight() - h) / 2.0, g.knob.right,
                 g.knob.bottom);
  }
  KnobNumberFieldSetup setup;
  setup.rectInFrame = knobNumberFieldRect(this, area, 0.0, area.getHeight());
  setup.integerSteps = desc.integerSteps;
  setup.font = desc.editFont;
  setup.fontColor = desc.editFontColor;
  setup.backColor = desc.editBackColor;
  if (numberField.open(this, setup, numberConversion(), dragRange())) invalid();
}

void CZ03Knob::commitNumber(double b) {
  const int32_t kind = desc.textKind;
  const bool convertedKind = (kind >= kTextKindGainDb && kind <= kTextKindOnOffGain) ||
                             kind == kTextKindTransform;
  const bool gainKind = kind == kTextKindGainDb || kind == kTextKindGain;
  if (desc.useItems) {
    b = entryValueAt(desc.items, nearestEntryIndex(desc.itemIndex, b));
  } else if (desc.integerSteps) {
    if (desc.displayScale != 0.0) b /= desc.displayScale;
    b = roundHalfDown(b);
  }
  if (desc.integerSteps && !desc.useItems && !convertedKind) {
    value = b;
  } else {
    value = numberConversion().numberToValue(this, b, value);
    if (gainKind || !convertedKind) value = toSingle(value);
  }
  tellKnobGesture(this, true);
  setDirty(true);
  invalid();
}

CMessageResult CZ03Knob::notify(CBaseObject* sender, const char* message) {
  bool changed = false;
  double number = 0.0;
  if (numberField.closeFrom(this, sender, message, changed, number)) {
    if (changed) commitNumber(number);
    else invalid();
    // The keys come back to the frame's window from the closed field.
    if (frame && frame->getPlatformWindow()) frame->getPlatformWindow()->setKeyboardFocus();
    return kMessageNotified;
  }
  return CControl::notify(sender, message);
}

}  // namespace VSTGUI
