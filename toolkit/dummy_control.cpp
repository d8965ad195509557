/*
 * Turns calls made by code into the begin, change and end sequence that a control's listener
 * expects, and passes secondary value changes to an optional observer once the base class has
 * dealt with them.
 */
#include "toolkit/dummy_control.h"

#include <cstring>

namespace VSTGUI {

DummyCControl::DummyCControl(CControlListener* l, int64_t t) : CControl(CRect(), l, t) {}

CMessageResult DummyCControl::notify(CBaseObject* sender, const char* message) {
  return CView::notify(sender, message);
}

bool DummyCControl::isTypeOf(const char* name) const {
  if (!name) return false;
  return strcmp(name, "DummyCControl") == 0 || strcmp(name, "CControl") == 0 ||
         strcmp(name, "CView") == 0;
}

int32_t DummyCControl::setValueInt(int32_t v) {
  value = double(v);
  return v;
}

void DummyCControl::sendValueChanged() {
  // Without a listener even beginEdit and endEdit are skipped.
  if (!listener) return;
  beginEdit();
  listener->valueChanged(this);
  endEdit(true);
}

void DummyCControl::setSecondaryValueShown(bool state) {
  CControl::setSecondaryValueShown(state);
  if (secondaryObserver) secondaryObserver->secondaryValueShownChanged(this, state);
}

void DummyCControl::setSecondaryValue(double x) {
  CControl::setSecondaryValue(x);
  // Tested after the base call: a control that is not dirty then reports nothing.
  if (isDirty() && secondaryObserver) secondaryObserver->secondaryValueChanged(this, x);
}

}  // namespace VSTGUI
