#include "containers/value_labels.h"

#include <cmath>
#include <cstring>

#include "toolkit/draw_context.h"
#include "toolkit/frame.h"
#include "toolkit/num_edit.h"
#include "toolkit/number_format.h"

namespace VSTGUI {

// ---- CDragLabel ----

CDragLabel::CDragLabel(const CRect& rect, CControlListener* l, int64_t t, const char* text,
                       const char* format, float scale, float offset, float exponent,
                       CBitmap* bg, int32_t s)
    : CTextLabel2(rect, text, format, scale, offset, exponent, bg, s),
      numberFormat(format ? format : ""),
      numberScale(scale),
      numberOffset(offset) {
  listener = l;
  tag = t;
}

CDragLabel::~CDragLabel() { closeField(); }

void CDragLabel::setEditSpot(const CRect& rect) {
  editSpot.rect = rect;
  editSpot.enabled = true;
}

void CDragLabel::setEditSpotColors(const CColor& frameColor, const CColor& fillColor) {
  editSpot.frameColor = frameColor;
  editSpot.fillColor = fillColor;
}

CNumEdit* CDragLabel::getNumberField() const {
  return field && field->isAttachedToTree() ? field : nullptr;
}

void CDragLabel::closeField() {
  if (!field) return;
  CNumEdit* old = field;
  field = nullptr;
  old->setFocusNotifyTarget(nullptr);
  if (old->isAttachedToTree()) closeNumEdit(old);
  old->forget();
}

void CDragLabel::openField() {
  closeField();
  if (!frame) return;
  CRect r = size;
  CPoint origin(0, 0);
  localToFrame(origin);
  r.offset(origin.x, origin.y);
  // A damaged format would render nothing; the field shows the label's
  // number with a plain one then.
  const char* fmt = isSingleNumberFormat(numberFormat) ? numberFormat.c_str() : "%.2f";
  auto* made = new CNumEdit(r, nullptr, 0, fmt, numberScale == 0 ? 1.0f : numberScale,
                            numberOffset, background, style);
  made->setFont(getFont());
  made->setFontColor(getFontColor());
  made->setMin(vmin);
  made->setMax(vmax);
  made->setValue(value);
  made->remember();  // the label's own reference; the frame takes the other
  if (!openNumEditOver(this, made, r)) {
    made->forget();
    return;
  }
  field = made;
}

double CDragLabel::stepFor(int32_t buttons) const {
  if (!(buttons & kLButton)) return (vmax - vmin) * 0.005;
  return (vmax - vmin) / (buttons & kShift ? 200 * dragFineFactor : 200);
}

CMouseEventResult CDragLabel::onMouseDown(CPoint& where, const int32_t& buttons) {
  const CPoint local(where.x - size.left, where.y - size.top);
  if (editSpot.enabled && editSpot.rect.pointInside(local)) {
    openField();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  beginEdit();
  if (handleDefaultClick(buttons)) {
    endEdit(true);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  dragStart = where;
  lastDrag = CPoint(-1, -1);
  startValue = value;
  step = stepFor(buttons);
  lastButtons = buttons;
  onMouseMoved(where, buttons);
  return kMouseEventHandled;
}

void CDragLabel::applyStep(double newValue, bool gesture) {
  value = newValue;
  if (getStep() != 0) value = std::trunc(value + 0.5);
  bounceValue();
  if (!isDirty()) return;
  if (listener) {
    if (gesture) beginEdit();
    listener->valueChanged(this);
    if (gesture) endEdit(true);
  }
  invalid();
}

CMouseEventResult CDragLabel::onMouseMoved(CPoint& where, const int32_t& buttons) {
  if (!editing || !(buttons & kLButton)) return kMouseEventHandled;
  if (where == lastDrag) return kMouseEventHandled;
  lastDrag = where;
  const double distance = (dragStart.y - where.y) + (where.x - dragStart.x);
  if (buttons != lastButtons) {
    // Shift pressed or released: a new step, and a start value that keeps
    // the value where it is.
    const double now = distance * step + startValue;
    step = stepFor(buttons);
    startValue = now - distance * step;
    lastButtons = buttons;
  }
  applyStep(distance * step + startValue, false);
  return kMouseEventHandled;
}

CMouseEventResult CDragLabel::onMouseUp(CPoint&, const int32_t&) {
  if (editing) endEdit(true);
  return kMouseEventHandled;
}

bool CDragLabel::onWheel(const CPoint&, const int32_t& axis, const float& distance,
                         const int32_t& buttons) {
  if (!mouseEnabled || axis != 1) return false;
  const double factor = buttons & kShift ? dragFineFactor : 1.0;
  applyStep(value + wheelIncrement * distance * factor, true);
  return true;
}

int32_t CDragLabel::onKeyDown(KeyCode& key) {
  double direction = 0;
  if (key.virt == VKEY_LEFT || key.virt == VKEY_DOWN) direction = -1;
  if (key.virt == VKEY_UP || key.virt == VKEY_RIGHT) direction = 1;
  if (direction == 0) return -1;
  const double factor = key.modifier & 1 ? dragFineFactor : 1.0;
  applyStep(value + wheelIncrement * direction * factor, true);
  return 1;
}

CMessageResult CDragLabel::notify(CBaseObject* sender, const char* message) {
  CNumEdit* closing = ownedNumEditClosing(this, sender, message);
  if (!closing) return CTextLabel2::notify(sender, message);
  const double typed = closing->getValue();
  if (frame) frame->setFocusView(nullptr);
  closeNumEdit(closing);
  if (closing == field) {
    field = nullptr;
    closing->setFocusNotifyTarget(nullptr);
    closing->forget();
  }
  beginEdit();
  value = typed;
  if (listener) listener->valueChanged(this);
  endEdit(true);
  setDirty(true);
  return kMessageNotified;
}

void CDragLabel::draw(CDrawContext* context) {
  CTextLabel2::draw(context);
  if (!editSpot.enabled) return;
  CRect spot = editSpot.rect;
  spot.offset(size.left, size.top);
  context->setFrameColor(editSpot.frameColor);
  context->setFillColor(editSpot.fillColor);
  context->drawEllipse(spot, kDrawFilledAndStroked);
}

// ---- CTextLabel3 ----

CTextLabel3::CTextLabel3(const CRect& rect, const char* text, CBitmap* bg, int32_t s)
    : CTextLabel(rect, text, bg, s) {}

bool CTextLabel3::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CTextLabel3") == 0) || CTextLabel::isTypeOf(name);
}

void CTextLabel3::viewsConfigurationSet(void*, int32_t, const std::string& name) {
  setText(name.c_str());
  if (valueListener) valueListener->valueChanged(this);
}

// ---- CTextLabel4 ----

CTextLabel4::CTextLabel4(const CRect& rect, const char* text, const char* fmt, int32_t s)
    : CTextLabel(rect, text, nullptr, s), format(fmt ? fmt : "") {}

bool CTextLabel4::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CTextLabel4") == 0) || CTextLabel::isTypeOf(name);
}

void CTextLabel4::setValue(double x) {
  for (const auto& [range, text] : rangeTexts)
    if (range.first <= x && x <= range.second) {
      setText(text.c_str());
      return;
    }
  char text[32] = "";
  formatNumberInto(text, sizeof text, format.c_str(), x);
  setText(text);
}

}  // namespace VSTGUI
