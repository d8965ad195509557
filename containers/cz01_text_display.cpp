/*
 * Draws a number as formatted text and edits it through a number field laid over the control. A
 * left click or Return reaches openEditField, which creates the field, hands it to the frame and
 * remembers the value it opened with. When the field closes, notify compares its value with the
 * remembered one, stores a change, closes the field and then tells the listener. The field is
 * reference counted and shared with the frame, so releaseEditField runs before the display goes
 * away or opens another one.
 */
#include "containers/cz01_text_display.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "toolkit/draw_context.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/num_edit.h"
#include "toolkit/number_format.h"

namespace VSTGUI {

namespace {

// Truncation toward zero into the 32-bit range (NaN gives 0).
int32_t truncatedInt32(double v) {
  // NaN is the one value unequal to itself. The limits are tested before the cast because
  // converting an out-of-range double to int32_t is undefined; 3e9 gives 2147483647 and -2.7 gives
  // -2.
  if (!(v == v)) return 0;
  if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(std::trunc(v));
}

}  // namespace

void formatTextDisplayValue(const TextDisplayDesc& desc, double value, TextDisplayText& text) {
  std::memset(text, 0, sizeof text);
  if (desc.integerDisplay) {
    formatIntegerInto(text, sizeof text, desc.format.c_str(), truncatedInt32(value));
  } else {
    formatNumberInto(text, sizeof text, desc.format.c_str(), value);
  }
}

CZ01TextDisplay::CZ01TextDisplay(const TextDisplayDesc& d, CControlListener* l, int32_t t)
    : CControl(d.viewRect, l, t, nullptr), desc(d) {
  vmin = desc.minValue;
  vmax = desc.maxValue;
  // The initial value passes through single precision, so 0.1 is held as about 0.1000000015 and
  // need not equal the record's double.
  value = defaultValue = double(float(desc.initialValue));
  setHoverEnabled(true);
}

CZ01TextDisplay::~CZ01TextDisplay() { releaseEditField(); }

// Unhooks the notify target before dropping the reference, since the frame may still hold the
// field and it must not call a display that has let go of it. With no field this does nothing.
void CZ01TextDisplay::releaseEditField() {
  if (!editField) return;
  editField->setFocusNotifyTarget(nullptr);
  editField->forget();
  editField = nullptr;
}

bool CZ01TextDisplay::isTypeOf(const char* name) const {
  return (name && std::strcmp(name, "CZ01TextDisplay") == 0) || CControl::isTypeOf(name);
}

void CZ01TextDisplay::draw(CDrawContext* context) {
  context->setFont(desc.font);
  const bool hl = isHighlighted();
  context->setFontColor(!active ? desc.fontColorInactive
                                : (hl ? desc.fontColorHover : desc.fontColor));
  if (active && desc.backDrawStyle != 0) {
    const CColor& back = hl ? desc.backColorHover : desc.backColor;
    context->setFillColor(back);
    // The outline of style 2 is drawn in the background colour too.
    context->setFrameColor(back);
    context->drawRect(size, desc.backDrawStyle);
  }
  TextDisplayText text;
  formatTextDisplayValue(desc, value, text);
  if (text[0] != 0) context->drawStringIndented(text, size, desc.textAlign, false, false, 1);
  setDirty(false);
}

void CZ01TextDisplay::drawOverlay(CDrawContext* context, const CRect& updateRect, int32_t pass) {
  CView::drawOverlay(context, updateRect, pass);
}

void CZ01TextDisplay::invalid() {
  invalidRect(size);
  setDirty(false);
}

CMouseEventResult CZ01TextDisplay::onMouseDown(CPoint&, const int32_t& buttons) {
  if (!active) return kMouseEventNotHandled;
  if (!(buttons & (kLButton | kRButton))) return kMouseEventNotHandled;
  // The right button is claimed without opening the field, even when the left one is down as well.
  if ((buttons & kRButton) || !(buttons & kLButton)) return kMouseEventHandled;
  openEditField();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult CZ01TextDisplay::onMouseUp(CPoint&, const int32_t&) {
  return active ? kMouseEventHandled : kMouseEventNotHandled;
}

CMouseEventResult CZ01TextDisplay::onMouseMoved(CPoint&, const int32_t&) {
  return active ? kMouseEventHandled : kMouseEventNotHandled;
}

CMouseEventResult CZ01TextDisplay::onMouseExited(CPoint& where, const int32_t& buttons) {
  CView::onMouseExited(where, buttons);
  return active ? kMouseEventHandled : kMouseEventNotHandled;
}

bool CZ01TextDisplay::onWheel(const CPoint&, const int32_t& axis, const float&, const int32_t&) {
  return axis == 1;
}

int32_t CZ01TextDisplay::onKeyDown(KeyCode& key) {
  if (!active || key.virt != VKEY_RETURN) return -1;
  openEditField();
  return 1;
}

void CZ01TextDisplay::takeFocus() {
  if (!wantsFocus) return;
  highlighted = true;
  invalid();
}

void CZ01TextDisplay::looseFocus() {
  if (!wantsFocus) return;
  highlighted = false;
  invalid();
}

void CZ01TextDisplay::setZoom(double factor) { CView::setZoom(factor); }

// Used at opening and at closing alike, so both sides of the edited test come from the same
// getter.
double CZ01TextDisplay::valueOf(const CNumEdit* field) const {
  return desc.integerDisplay ? field->getValue() : field->getEditValue();
}

void CZ01TextDisplay::openEditField() {
  CFrame* f = getFrame();
  if (!f) return;
  releaseEditField();

  CPoint origin(size.left, size.top);
  localToFrame(origin);
  CRect rect(origin.x, origin.y, origin.x + size.getWidth(), origin.y + size.getHeight());
  const double fontSize = desc.editFont ? desc.editFont->getSize() : 0.0;
  // Moves the top down so that one line of text sits in the middle: height 20, zoom 1 and font
  // size 12 give 10 - 6 + 1 = 5. The bottom edge stays.
  rect.top += size.getHeight() * 0.5 - f->getZoom() * fontSize * 0.5 + 1;

  const char* format = desc.integerDisplay ? "%.0f" : desc.editFormat.c_str();
  auto* field = new CNumEdit(rect, nullptr, 0, format, 1.0f, 0.0f, nullptr, 0);
  field->setFont(desc.editFont);
  field->setFontColor(desc.editFontColor);
  field->setBackColor(desc.editBackColor);
  field->setHoriAlign(desc.textAlign);
  field->setMin(vmin);
  field->setMax(vmax);
  field->setValue(value);
  field->setEditValue(value);
  // Read back from the field, not copied from value: the field has its own range, and a clamped
  // start value must not count as an edit.
  openedValue = valueOf(field);

  // The frame takes the creation reference; the display keeps one of its own.
  field->remember();
  editField = field;
  if (!openNumEditOver(this, field, rect)) {
    releaseEditField();
    return;
  }
  invalid();
}

CMessageResult CZ01TextDisplay::notify(CBaseObject* sender, const char* message) {
  CNumEdit* field = ownedNumEditClosing(this, sender, message);
  if (!field) return CView::notify(sender, message);

  // A field closed untouched, or on a text that did not read as a number, still holds the value
  // it opened with: the display keeps its own (unclamped) value and nobody is told.
  const double typed = valueOf(field);
  const bool edited = typed != openedValue;
  if (edited) value = desc.integerDisplay ? double(truncatedInt32(typed)) : typed;

  if (CFrame* f = getFrame(); f && f->getFocusView() == field) f->setFocusView(nullptr);
  closeNumEdit(field);
  // The field is closed and value is stored by now, so the listener sees the finished state.
  if (edited && listener) {
    beginEdit();
    listener->valueChanged(this);
    endEdit(true);
  }
  setDirty(true);
  if (isDirty()) invalid();
  return kMessageNotified;
}

}  // namespace VSTGUI
