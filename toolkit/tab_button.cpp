/*
 * Draws a titled button and turns a left click into a complete edit reported to the listener. A
 * click sets the value to 1 and never back to 0; CTabView resets the previous button when it
 * switches tabs. Drawing reads the same value through isOn.
 */
#include "toolkit/tab_button.h"

#include <cstring>

#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/font.h"

namespace VSTGUI {

CTabButton::CTabButton(const CRect& rect, CControlListener* l, int64_t t,
                                 const char* text, CBitmap* bg)
    : CControl(rect, l, t, bg), title(text ? text : "") {}

bool CTabButton::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CTabButton") == 0) || CControl::isTypeOf(name);
}

void CTabButton::draw(CDrawContext* context) {
  if (CBitmap* bitmap = getDrawBackground()) {
    bitmap->draw(context, size, CPoint());
  } else {
    // These colours matter only without a bitmap, which replaces the box entirely.
    context->setFillColor(isOn() ? onColor : offColor);
    context->drawRect(size, kDrawFilled);
  }
  if (!title.empty()) {
    context->setFont(kFontNormal);
    context->setFontColor(textColor);
    context->drawString(title.c_str(), size, 1);
  }
  setDirty(false);
}

CMouseEventResult CTabButton::onMouseDown(CPoint&, const int32_t& buttons) {
  if (!active || !(buttons & kLButton)) return kMouseEventNotHandled;
  if (handleDefaultClick(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  beginEdit();
  // The old value is not compared, so clicking a button that is already on still reports
  // valueChanged.
  value = 1.0;
  if (listener) listener->valueChanged(this);
  endEdit(true);
  invalid();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

}  // namespace VSTGUI
