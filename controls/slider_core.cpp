/*
 * Turns mouse, wheel, key and typed input into value changes for the two slider types. A press on
 * the handle opens an edit and runs through onMouseMoved, dragValue and settleMouseValue until
 * onMouseUp ends it; wheel and keys take their step from stepRule and report through sendGesture.
 * openTextEntry converts the value to the number shown in a field, and notify leads to
 * closeTextEntry, which converts it back, so the branches of the two must stay matched by text
 * kind. Listeners are told only after the value is stored.
 */
#include "controls/slider_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/text.h"
#include "toolkit/frame.h"
#include "toolkit/num_edit.h"

namespace VSTGUI {

namespace {

// Drops a double to single precision while keeping the type: 0.1 becomes 0.10000000149.
double sliderSingle(double x) { return static_cast<double>(static_cast<float>(x)); }

// Kinds 4 and 6 show a number only at the top of their range: a value whose 127-step position has
// a zero low byte opens the entry at -9999.
bool isSilentOnOffGain(double v) { return (static_cast<int>(127.0 * v) & 0xff) == 0; }

// 1e-6 in single precision, which is -120 dB. Gains below it open the entry at
// kSliderSilentNumber, because the logarithm runs to minus infinity at 0.
constexpr double kSliderSilentGain = 9.999999974752427e-7;
constexpr double kSliderSilentNumber = -9999.0;

}  // namespace

template <class Desc>
SliderCore<Desc>::SliderCore(const Desc& d, CControlListener* l, int32_t t)
    : CControl(d.viewRect, l, t, nullptr), desc(d) {
  setMin(desc.minValue);
  setMax(desc.maxValue);
  value = sliderSingle(desc.defaultValue);
  // Copied after rounding, so that the reset in onMouseUp compares and restores exactly the
  // starting value.
  defaultValue = value;
  listMin = desc.minValue;
  listMax = desc.maxValue;
  if (desc.isList) {
    listMin = 0.0;
    listMax = desc.entries.empty() ? 0.0 : static_cast<double>(desc.entries.size() - 1);
    for (size_t i = 0; i < desc.entries.size(); ++i) {
      const double v = desc.entries[i].value;
      // The first entry seeds both bounds; without that, the initial 0 would survive as the
      // minimum of an all-positive list. The entries need no order: 5, -2, 9 give -2 and 9.
      if (i == 0 || v < entryMinValue) entryMinValue = v;
      if (i == 0 || v > entryMaxValue) entryMaxValue = v;
    }
  }
  setHoverEnabled(true);
}

template <class Desc>
SliderCore<Desc>::~SliderCore() {
  releaseEntry();
}

// Gives up the slider's own reference. The notify target is cleared first, since the field may
// outlive this call through another reference and must not report to a slider that is being
// destroyed. Calling it again does nothing, as entry is null by then.
template <class Desc>
void SliderCore<Desc>::releaseEntry() {
  if (!entry) return;
  entry->setFocusNotifyTarget(nullptr);
  entry->forget();
  entry = nullptr;
}

template <class Desc>
bool SliderCore<Desc>::isTextEntryOpen() const {
  // A closed field stays in entry until the next one opens, so the pointer alone does not tell
  // whether it is showing.
  return entry != nullptr && entry->isAttachedToTree();
}

template <class Desc>
void SliderCore<Desc>::invalid() {
  CView::invalid();
  setDirty(false);
}

template <class Desc>
double SliderCore<Desc>::fraction(double v) const {
  const double range = getMax() - getMin();
  return range != 0.0 ? (v - getMin()) / range : 0.0;
}

template <class Desc>
double SliderCore<Desc>::barFraction() const {
  if (desc.isList) return entryFraction(value, desc.entries.size());
  return fraction(value);
}

template <class Desc>
double SliderCore<Desc>::handleStart() const {
  const CRect t = trackArea();
  const double f = fraction(value);
  // The handle travels over the track less its own length. With a track from 0 to 100, a handle 20
  // high and f = 0.25, the top is 100 - (80 * 0.25 + 20) = 60; f = 0 gives 80 and f = 1 gives 0.
  // dragValue is the inverse and must change together with this.
  if (desc.isVertical) return t.bottom - ((t.getHeight() - handleHeight) * f + handleHeight);
  return t.left + (t.getWidth() - handleWidth) * f;
}

template <class Desc>
double SliderCore<Desc>::displayed(double v) const {
  return textValueForKind(
      desc.textKind == kTextKindFormatOffsetFirst ? kTextKindFormatOffsetFirst : kTextKindFormat, v,
      desc.displayOffset, desc.displayScale);
}

// Leaves text untouched when no entry is found, so the caller has to zero it first. A label too
// long for the buffer is cut and still terminated.
template <class Desc>
void SliderCore<Desc>::entryLabelText(double v, ControlValueText& text) const {
  const int64_t i = nearestEntryIndex(desc.entryIndexByValue, v);
  if (i < 0 || static_cast<size_t>(i) >= desc.entries.size()) return;
  std::snprintf(text, sizeof text, "%s", desc.entries[static_cast<size_t>(i)].label.c_str());
}

template <class Desc>
void SliderCore<Desc>::valueText(double v, bool secondary, ControlValueText& text) const {
  std::memset(text, 0, sizeof text);
  const int32_t kind = desc.textKind;
  if (kind == kTextKindPlain) {
    plainText(v, secondary, text);
    return;
  }
  // The transform receives the slider, not v, so it cannot be told which of two values is meant; a
  // secondary value therefore goes on to formatControlValue.
  if (kind == kTextKindTransform && !secondary && transform() != nullptr) {
    transform()->valueToText(const_cast<SliderCore*>(this), text);
    // Ends the string even if the transform filled the whole buffer.
    text[sizeof text - 1] = '\0';
    return;
  }
  formatControlValue(kind, textValueForKind(kind, v, desc.displayOffset, desc.displayScale), text,
                     desc.unitFormat.c_str());
}

template <class Desc>
void SliderCore<Desc>::snapToInteger() {
  if (!desc.isInteger) return;
  const double down = std::floor(value), up = std::ceil(value);
  // The tie rule holds below zero too: 2.5 becomes 2 and -2.5 becomes -3.
  value = sliderSingle(value - down <= up - value ? down : up);
}

template <class Desc>
void SliderCore<Desc>::sendGesture(bool releaseFocus) {
  if (!listener) return;
  beginEdit();
  listener->valueChanged(this);
  endEdit(releaseFocus);
}

// offset is the distance from the handle's start to the pointer. Horizontally, with the track's
// left at 10, a travel of 100, a range of 0 to 1, a grab offset of 4 and the pointer at 64, the
// result is (64 - 4 - 10) / 100 = 0.5. A pointer beyond the track gives a value outside the range,
// which settleMouseValue then bounds.
template <class Desc>
double SliderCore<Desc>::dragValue(const CPoint& where, double offset) const {
  const CRect t = trackArea();
  const double range = getMax() - getMin();
  if (desc.isVertical) {
    // A handle as long as the track leaves no travel: the value sits at the minimum.
    const double travel = roundsVerticalDrag() ? sliderSingle(t.getHeight() - handleHeight)
                                               : t.getHeight() - handleHeight;
    if (travel == 0.0) return getMin();
    const double v = getMin() + (t.bottom - (where.y - offset) - handleHeight) / travel * range;
    return roundsVerticalDrag() ? sliderSingle(v) : v;
  }
  const double travel = t.getWidth() - handleWidth;
  if (travel == 0.0) return getMin();
  return getMin() + (where.x - offset - t.left) / travel * range;
}

// Expects an edit already begun by the caller. The comparison comes after bounding and snapping,
// so a drag that stays within one integer step is silent: from 3, a raw 3.4 snaps back to 3 and
// nothing is sent.
template <class Desc>
void SliderCore<Desc>::settleMouseValue(double old) {
  bounceValue();
  snapToInteger();
  setHighlighted(true);
  if (value != old) {
    if (listener) listener->valueChanged(this);
    invalid();
  }
}

template <class Desc>
CMouseEventResult SliderCore<Desc>::onMouseDown(CPoint& where, const int32_t& buttons) {
  if (!active || !(buttons & (kLButton | kRButton))) return kMouseEventNotHandled;
  // A press of the right button alone is taken but starts no edit.
  if (!(buttons & kLButton)) return kMouseEventHandled;
  if (handleDefaultClick(buttons)) {
    invalid();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  if ((buttons & kDoubleClick) && desc.textEntryEnabled) {
    openTextEntry();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  const CRect t = trackArea();
  const double start = handleStart();
  if (desc.isVertical) {
    if (where.y >= start - liveGrabMargin && where.y <= start + handleHeight + liveGrabMargin) {
      beginEdit();
      setHighlighted(true);
      grabOffset = where.y - start;
      firstMove = true;
      // The first move is fed the handle's start instead of the pointer, with firstMove making the
      // offset 0, so a press alone keeps the handle in place. For a handle at 60 pressed at 66,
      // grabOffset is 6, and a later move to 70 puts the handle at 64. beginEdit has to come
      // earlier, because onMouseMoved ignores moves outside an edit.
      CPoint at(where.x, start);
      return onMouseMoved(at, buttons);
    }
  } else if (where.x >= start && where.x <= start + handleWidth) {
    beginEdit();
    setHighlighted(true);
    grabOffset = where.x - start;
    firstMove = true;
    CPoint at(start, where.y);
    return onMouseMoved(at, buttons);
  }
  if (!desc.trackClickJumps) return kMouseEventNotHandled;
  if (!t.pointInside(where)) return kMouseEventHandled;
  const double old = value;
  beginEdit();
  // A jump maps the pointer over the full track length, not the handle's travel: on a vertical
  // track from 0 to 100 with range 0 to 1, a press at y = 25 gives 0.75. The edit stays open until
  // onMouseUp.
  const double range = getMax() - getMin();
  if (desc.isVertical)
    value = sliderSingle(getMin() + (t.bottom - where.y) / sliderSingle(t.getHeight()) * range);
  else
    value = sliderSingle(getMin() + (where.x - t.left) / sliderSingle(t.getWidth()) * range);
  settleMouseValue(old);
  return kMouseEventHandled;
}

template <class Desc>
CMouseEventResult SliderCore<Desc>::onMouseMoved(CPoint& where, const int32_t& buttons) {
  if (!active) return kMouseEventNotHandled;
  if (!(buttons & kLButton) || !isEditing()) return kMouseEventHandled;
  const double old = value;
  const double offset = firstMove ? 0.0 : grabOffset;
  firstMove = false;
  value = dragValue(where, offset);
  settleMouseValue(old);
  return kMouseEventHandled;
}

template <class Desc>
CMouseEventResult SliderCore<Desc>::onMouseUp(CPoint&, const int32_t& buttons) {
  if (!active) return kMouseEventNotHandled;
  if ((buttons & kLButton) && isEditing()) {
    // The reset is reported before endEdit, so the listener receives it inside the same gesture as
    // the drag.
    if (desc.resetOnRelease) {
      const double old = value;
      value = defaultValue;
      if (value != old) {
        if (listener) listener->valueChanged(this);
        invalid();
      }
    }
    endEdit(true);
  }
  return kMouseEventHandled;
}

template <class Desc>
void SliderCore<Desc>::stepRule(double& step, double& fine) const {
  if (desc.isInteger) {
    step = desc.integerStep;
    // The fine factor is the reciprocal of the step, so Shift moves an integer slider by one unit:
    // a step of 5 gives 5 * 0.2 = 1. A step of 0 would divide by zero, hence the 1.0.
    fine = desc.integerStep != 0.0 ? 1.0 / desc.integerStep : 1.0;
  } else {
    step = getWheelIncrement();
    fine = getFineFactor();
  }
}

template <class Desc>
bool SliderCore<Desc>::onWheel(const CPoint&, const int32_t& axis, const float& distance,
                               const int32_t& buttons) {
  if (!active || !desc.wheelEnabled || axis != 1) return false;
  double step, fine;
  stepRule(step, fine);
  double d = distance;
  if (buttons & kShift) d *= fine;
  const double old = value;
  value += sliderSingle(d * step);
  bounceValue();
  snapToInteger();
  if (value != old) {
    // While the slider is highlighted, the gesture ends without asking for the focus to be
    // released.
    sendGesture(!isHighlighted());
    invalid();
  }
  // The event counts as used even when the value was already at its limit.
  return true;
}

template <class Desc>
int32_t SliderCore<Desc>::onKeyDown(KeyCode& key) {
  if (!active || !desc.keysEnabled) return -1;
  if (key.virt == VKEY_RETURN) {
    if (!returnOpensEntry() || !desc.textEntryEnabled) return -1;
    openTextEntry();
    return 1;
  }
  double direction;
  if (key.virt == VKEY_LEFT || key.virt == VKEY_DOWN)
    direction = -1.0;
  else if (key.virt == VKEY_UP || key.virt == VKEY_RIGHT)
    direction = 1.0;
  else
    return -1;
  double step, fine;
  stepRule(step, fine);
  if (key.modifier & kModifierShift) direction *= fine;
  const double old = value;
  value += sliderSingle(direction * step);
  bounceValue();
  snapToInteger();
  if (value != old) {
    sendGesture(false);
    invalid();
  }
  return 1;
}

template <class Desc>
void SliderCore<Desc>::openTextEntry() {
  // Drops the field kept from the previous opening before entry is overwritten, or its reference
  // would be lost.
  releaseEntry();
  const CRect area = entryArea();
  CPoint origin = area.getTopLeft();
  localToFrame(origin);
  const double z = frame ? frame->getZoom() : 1.0;
  const double s = desc.entryFont ? desc.entryFont->getSize() : 0.0;
  // Centres a box of one text line plus 2 on the area. For an area at y = 100 with height 30, zoom
  // 2 and font size 10, top is 100 + 15 - 11 = 104 and bottom 126, both 11 from the middle at 115.
  const double top = origin.y + area.getHeight() * 0.5 - (z * s * 0.5 + 1.0);
  const CRect box(origin.x + 1.0, top, origin.x + area.getWidth() - 1.0, top + z * s + 2.0);
  auto* field = new CNumEdit(box, nullptr, 0, entryFormat(), 1.0f, 0.0f, nullptr, 0);

  // The range of the typed number.
  double lo = getMin(), hi = getMax();
  CZ01Text_TransformExtern* t = transform();
  const int32_t kind = desc.textKind;
  if (desc.isList) {
    lo = entryMinValue;
    hi = entryMaxValue;
  } else if (kind == kTextKindGainDb || kind == kTextKindGain) {
    // Bounds in decibels: a maximum of 2 gives about 6.02, and a minimum of 0 gives minus
    // infinity, which leaves room for kSliderSilentNumber.
    lo = 20.0 * std::log10(desc.minValue);
    hi = 20.0 * std::log10(desc.maxValue);
  } else if (kind == kTextKindOnOffGainDb || kind == kTextKindOnOffGain) {
    if (isSilentOnOffGain(desc.minValue)) lo = kSliderSilentNumber;
  } else if (kind == kTextKindTransform && t != nullptr) {
    lo = t->valueToNumber(this, desc.minValue);
    hi = t->valueToNumber(this, desc.maxValue);
  } else if (displayTransformed()) {
    lo = displayed(desc.minValue);
    hi = displayed(desc.maxValue);
  }
  field->setMin(lo);
  field->setMax(hi);
  field->setFont(desc.entryFont);
  field->setFontColor(desc.entryFontColor);
  field->setBackColor(desc.entryBackColor);

  // The number it shows first.
  double number = value;
  if (desc.isList) {
    ControlValueText label;
    std::memset(label, 0, sizeof label);
    entryLabelText(value, label);
    double read = 0.0;
    // The field opens with the number read from the label, not with the entry's value; a label
    // that does not parse opens at 0.
    if (!korvane::KStringToDouble(label, read)) read = 0.0;
    number = sliderSingle(read);
  } else if (kind == kTextKindGainDb || kind == kTextKindGain) {
    number =
        value >= kSliderSilentGain ? sliderSingle(20.0 * std::log10(value)) : kSliderSilentNumber;
  } else if (kind == kTextKindOnOffGainDb || kind == kTextKindOnOffGain) {
    if (isSilentOnOffGain(value)) number = kSliderSilentNumber;
  } else if (kind == kTextKindTransform && t != nullptr) {
    number = t->valueToNumber(this, value);
  } else if (displayTransformed()) {
    number = sliderSingle(displayed(value));
  }
  field->setValue(number);
  // Read back from the field rather than copied from number, so that any adjustment the field
  // makes is not mistaken for typing when closeTextEntry compares.
  entryOpenNumber = field->getValue();

  field->remember();  // the slider's own reference; the frame takes the creator's
  entry = field;
  if (!openNumEditOver(this, field, box)) {
    releaseEntry();
    return;
  }
  if (frame && frame->getFocusView() != field) frame->setFocusView(field);
  invalid();
}

template <class Desc>
CMessageResult SliderCore<Desc>::notify(CBaseObject* sender, const char* message) {
  if (CNumEdit* field = ownedNumEditClosing(this, sender, message)) {
    closeTextEntry(field);
    return kMessageNotified;
  }
  return CControl::notify(sender, message);
}

template <class Desc>
void SliderCore<Desc>::closeTextEntry(CNumEdit* field) {
  // Read before the field is taken down. The bounds on n are those openTextEntry gave the field.
  double n = field->getValue();
  CFrame* owner = frame;
  if (owner) owner->setFocusView(nullptr);
  closeNumEdit(field);
  // Escape, an untouched field and a text that is no number leave the number the field opened
  // with: the value stays and the listener hears nothing.
  if (n != entryOpenNumber) {
    // List matching and integer rounding act on the typed number, before the conversion to a value
    // below.
    if (desc.isList) {
      const int64_t i = nearestEntryIndex(desc.entryIndexByValue, n);
      n = (i >= 0 && static_cast<size_t>(i) < desc.entries.size())
              ? sliderSingle(desc.entries[static_cast<size_t>(i)].value)
              : 0.0;
    } else if (desc.isInteger) {
      const double down = std::floor(n), up = std::ceil(n);
      n = sliderSingle(n - down <= up - n ? down : up);
    }
    const int32_t kind = desc.textKind;
    CZ01Text_TransformExtern* t = transform();
    if (kind == kTextKindGainDb || kind == kTextKindGain)
      value = sliderSingle(std::pow(10.0, n * 0.05));
    else if (kind == kTextKindOnOffGainDb || kind == kTextKindOnOffGain)
      value = 0.0;
    else if (kind == kTextKindTransform && t != nullptr)
      value = t->numberToValue(this, n);
    else if (!displayTransformed())
      value = sliderSingle(n);
    else if (kind == kTextKindFormatOffsetFirst)
      value = sliderSingle(n / desc.displayScale - desc.displayOffset);
    else
      value = sliderSingle((n - desc.displayOffset) / desc.displayScale);
    sendGesture(true);
  }
  invalid();
  if (owner) owner->takeFocusQuietly(this);
}

// The member definitions live in this source file, so each record type used with SliderCore needs
// an instantiation here to link.
template class SliderCore<SliderDesc>;
template class SliderCore<CZ01SliderDesc>;

}  // namespace VSTGUI
