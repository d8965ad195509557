/*
 * Turns mouse presses into values, redraws and listener calls for three kinds of button. They
 * differ in what a listener finds: the command button reports while its value still holds the
 * press, the push-mode text button reports once the value is back at 0, and the note button wraps
 * each change in its own beginEdit and endEdit pair.
 */
#include "containers/command_buttons.h"

#include <cstring>

namespace VSTGUI {

// ---- CKickButtonCommand ----

CKickButtonCommand::CKickButtonCommand(const CRect& rect, CControlListener* l, int64_t t,
                                       CBitmap* bg, const CPoint& offset, const char* command,
                                       const char* argument1, const char* argument2)
    : CKickButton(rect, l, t, bg, offset) {
  setCommand(command);
  setArgument1(argument1);
  setArgument2(argument2);
}

bool CKickButtonCommand::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CKickButtonCommand") == 0) || CControl::isTypeOf(name);
}

CMouseEventResult CKickButtonCommand::onMouseUp(CPoint&, const int32_t&) {
  // Must come before the reset, so that the listener can still read the pressed value. A release
  // with the value at 0 reports nothing.
  if (value != 0 && listener) listener->valueChanged(this);
  value = 0;
  if (isDirty()) invalid();
  endEdit(true);
  return kMouseEventHandled;
}

// ---- CTextButton ----

CTextButton::CTextButton(const CRect& rect, CControlListener* l, int64_t t, const char* text,
                         CBitmap* bg, int32_t s, int32_t push)
    : CParamDisplay(rect, bg, s), title(text ? std::string(text).substr(0, 255) : ""),
      pushMode(push) {
  // Set in the body because the display's constructor is given neither a listener nor a tag.
  listener = l;
  tag = t;
}

bool CTextButton::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CTextButton") == 0) || CParamDisplay::isTypeOf(name);
}

void CTextButton::setPressed(CColor& plain, CColor& hover, const CColor& color) {
  plain = color;
  // The hover copy is worked out when the colour is set, so a later change of reservedValue shows
  // only after the colour is set again.
  hover = reservedValue != 0 ? adjustColorLightness(color, reservedValue) : color;
}

void CTextButton::setPressedFontColor(const CColor& c) {
  setPressed(pressedFont, pressedFontHover, c);
}
void CTextButton::setPressedBackColor(const CColor& c) {
  setPressed(pressedBack, pressedBackHover, c);
}
void CTextButton::setPressedFrameColor(const CColor& c) {
  setPressed(pressedFrame, pressedFrameHover, c);
}

const CColor& CTextButton::pressedColor(const CColor& plain, const CColor& hover) const {
  return highlighted ? hover : plain;
}

CColor CTextButton::getEffectiveFontColor() const {
  if (pushMode && value != 0) return pressedColor(pressedFont, pressedFontHover);
  return CParamDisplay::getEffectiveFontColor();
}

CColor CTextButton::getEffectiveBackColor() const {
  if (pushMode && value != 0) return pressedColor(pressedBack, pressedBackHover);
  return CParamDisplay::getEffectiveBackColor();
}

CColor CTextButton::getEffectiveFrameColor() const {
  if (pushMode && value != 0) return pressedColor(pressedFrame, pressedFrameHover);
  return CParamDisplay::getEffectiveFrameColor();
}

void CTextButton::draw(CDrawContext* context) {
  drawText(context, title.c_str());
  setDirty(false);
}

CMouseEventResult CTextButton::onMouseDown(CPoint& where, const int32_t& buttons) {
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  if (!pushMode) {
    // The value is left alone; the call itself is the message, and no move or release is needed
    // afterwards.
    if (listener) listener->valueChanged(this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  // Saved before onMouseMoved changes the value. beginEdit must also come first, as onMouseMoved
  // ignores the pointer unless an edit is open.
  pressValue = value;
  beginEdit();
  return onMouseMoved(where, buttons);
}

CMouseEventResult CTextButton::onMouseMoved(CPoint& where, const int32_t& buttons) {
  if (!pushMode || !editing) return kMouseEventNotHandled;
  if (buttons & kLButton) {
    if (size.pointInside(where))
      value = pressValue == 0 ? 1 : 0;
    else
      value = pressValue;
    if (isDirty()) invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CTextButton::onMouseUp(CPoint&, const int32_t&) {
  if (!pushMode || !editing) return kMouseEventNotHandled;
  // Read before the reset, as the listener is called last and already finds 0. A button pressed
  // from 1 therefore reports when released outside, not inside.
  const bool wasOn = value != 0;
  value = 0;
  if (isDirty()) invalid();
  endEdit(true);
  if (wasOn && listener) listener->valueChanged(this);
  return kMouseEventHandled;
}

// ---- CMIDINoteButton ----

CMIDINoteButton::CMIDINoteButton(const CRect& rect, CControlListener* l, int64_t t, CBitmap* bg,
                                 const CPoint& offset)
    : CKickButton(rect, l, t, bg, offset) {}

void CMIDINoteButton::setNote(uint8_t note, uint8_t velocity) {
  // Note 60 with velocity 100 gives 0x3C64 for note on and 0x3C00 for note off, whose velocity is
  // 0.
  noteOn = uint16_t((note << 8) | velocity);
  noteOff = uint16_t(note << 8);
}

CMouseEventResult CMIDINoteButton::onMouseDown(CPoint& where, const int32_t& buttons) {
  if (!active || !(buttons & kLButton)) return kMouseEventNotHandled;
  // The edit closes again at once instead of spanning the hold; the release opens another one.
  beginEdit();
  value = 1;
  endEdit(true);
  invalid();
  return onMouseMoved(where, buttons);
}

CMouseEventResult CMIDINoteButton::onMouseUp(CPoint&, const int32_t&) {
  if (!active) return kMouseEventNotHandled;
  beginEdit();
  value = 0;
  endEdit(true);
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult CMIDINoteButton::onMouseMoved(CPoint&, const int32_t&) {
  // Moves leave the value alone, so dragging off the button keeps it at 1 until the release.
  return active ? kMouseEventHandled : kMouseEventNotHandled;
}

}  // namespace VSTGUI
