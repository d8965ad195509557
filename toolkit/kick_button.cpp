/*
 * Drives the button's value from the mouse and the Space key and draws the matching face. A press
 * opens an edit and runs straight into onMouseMoved, which sets the value while the button is
 * held; onMouseUp reports to the listener and closes the edit. Moves and releases outside an edit
 * are refused.
 */
#include "toolkit/kick_button.h"

#include <cstring>

#include "toolkit/bitmap.h"

namespace VSTGUI {

CKickButton::CKickButton(const CRect& rect, CControlListener* l, int64_t t, CBitmap* bg,
                         const CPoint& bitmapOffset)
    : CControl(rect, l, t, bg), offset(bitmapOffset) {
  heightOfOneImage = rect.getHeight();
  setWantsFocus(true);
}

CKickButton::~CKickButton() { setSecondBitmap(nullptr); }

bool CKickButton::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CKickButton") == 0) || CControl::isTypeOf(name);
}

void CKickButton::setSecondBitmap(CBitmap* bitmap) { exchangeBitmap(secondBitmap, bitmap); }

void CKickButton::setHoverImage(CBitmap* bitmap) {
  setHoverBackground(bitmap);
  setHoverEnabled(bitmap != nullptr);
}

void CKickButton::draw(CDrawContext* context) {
  // Exact comparison works because the handlers assign getMax() itself.
  const bool pressed = value == getMax();
  if (pressed && secondBitmap) {
    secondBitmap->draw(context, size, offset);
  } else if (CBitmap* face = pressed ? background : getDrawBackground()) {
    // With an image height of 20 and no offset, the pressed face starts at y = 20 of the bitmap.
    CPoint where(offset.x, offset.y + (pressed ? heightOfOneImage : 0));
    if (transparency)
      face->drawTransparent(context, size, where);
    else
      face->draw(context, size, where);
  }
  setDirty(false);
}

CMouseEventResult CKickButton::onMouseDown(CPoint& where, const int32_t& buttons) {
  if (!active || !(buttons & kLButton)) return kMouseEventNotHandled;
  // Must be saved before onMouseMoved overwrites the value.
  pressValue = value;
  beginEdit();
  return onMouseMoved(where, buttons);
}

CMouseEventResult CKickButton::onMouseMoved(CPoint& where, const int32_t& buttons) {
  if (!editing) return kMouseEventNotHandled;
  if (buttons & kLButton) {
    if (size.pointInside(where))
      value = getMax();
    else if (!stayPressedOutside)
      value = pressValue;
    if (isDirty()) invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp(CPoint& where, const int32_t& buttons) {
  (void)where;
  (void)buttons;
  if (!editing) return kMouseEventNotHandled;
  // If the pointer was dragged outside, the value is normally back at the minimum, so this report
  // is skipped and the listener hears only the one below.
  if (value != getMin() && listener) listener->valueChanged(this);
  value = getMin();
  if (listener) listener->valueChanged(this);
  if (isDirty()) invalid();
  endEdit(true);
  return kMouseEventHandled;
}

int32_t CKickButton::onKeyDown(KeyCode& key) {
  // Any modifier disqualifies the key; -1 marks it as unhandled.
  if (key.modifier != 0 || key.virt != VKEY_SPACE || !active) return -1;
  beginEdit();
  value = getMax();
  if (listener) listener->valueChanged(this);
  value = getMin();
  if (listener) listener->valueChanged(this);
  invalid();
  endEdit(true);
  return 1;
}

}  // namespace VSTGUI
