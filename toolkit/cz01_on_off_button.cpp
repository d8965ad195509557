/*
 * Draws a two-state button as a bitmap or a flat fill in its on or off colour, with an optional
 * title on top, and turns a left click into one complete edit.
 */
#include "toolkit/cz01_on_off_button.h"

#include <cstring>

#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/font.h"

namespace VSTGUI {

CZ01OnOffButton::CZ01OnOffButton(const CRect& rect, CControlListener* l, int64_t t,
                                 const char* text, CBitmap* bg)
    : CControl(rect, l, t, bg), title(text ? text : "") {}

bool CZ01OnOffButton::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CZ01OnOffButton") == 0) || CControl::isTypeOf(name);
}

void CZ01OnOffButton::draw(CDrawContext* context) {
  if (CBitmap* bitmap = getDrawBackground()) {
    bitmap->draw(context, size, CPoint());
  } else {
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

CMouseEventResult CZ01OnOffButton::onMouseDown(CPoint&, const int32_t& buttons) {
  if (!active || !(buttons & kLButton)) return kMouseEventNotHandled;
  if (handleDefaultClick(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  beginEdit();
  // A click that gets this far sets 1 even if the value is 1 already, so clicking again does not
  // switch the button off. The listener runs between beginEdit and endEdit.
  value = 1.0;
  if (listener) listener->valueChanged(this);
  endEdit(true);
  invalid();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

}  // namespace VSTGUI
