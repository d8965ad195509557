/*
 * Draws an optional text through the parameter display's text drawing and turns left clicks into
 * listener notifications. The text is either absent or present, and an absent one reaches the
 * drawing call as null, not as an empty string.
 */
#include "toolkit/text_label.h"

#include <cstring>

namespace VSTGUI {

CTextLabel::CTextLabel(const CRect& rect, const char* t, CBitmap* bg, int32_t s)
    : CParamDisplay(rect, bg, s) {
  if (t) text = t;
}

void CTextLabel::draw(CDrawContext* context) {
  drawText(context, text ? text->c_str() : nullptr, nullptr);
}

CMouseEventResult CTextLabel::onMouseDown(CPoint&, const int32_t& buttons) {
  // The result also declines move and release events, since the click is complete on press.
  if (active && (buttons & kLButton) && listener) {
    listener->valueChanged(this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  return kMouseEventNotHandled;
}

CMouseEventResult CTextLabel::onMouseUp(CPoint&, const int32_t&) { return kMouseEventNotHandled; }

bool CTextLabel::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CTextLabel") == 0) || CParamDisplay::isTypeOf(name);
}

void CTextLabel::setText(const char* newText) {
  if (!newText && !text) return;
  if (newText && text && *text == newText) return;
  if (newText)
    text = newText;
  else
    text.reset();
  setDirty(true);
}

}  // namespace VSTGUI
