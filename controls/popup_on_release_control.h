#pragma once
// A control that opens its popup when a button is released over it: it takes the left and
// right button presses and the moves in between while active, so the release reaches it, and
// ignores the mouse while inactive.

#include "toolkit/control.h"

namespace VSTGUI {

class PopupOnReleaseControl : public CControl {
 public:
  using CControl::CControl;

  CMouseEventResult onMouseDown(CPoint&, const int32_t& buttons) override {
    if (!active || !(buttons & (kLButton | kRButton))) return kMouseEventNotHandled;
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseMoved(CPoint&, const int32_t&) override {
    return active ? kMouseEventHandled : kMouseEventNotHandled;
  }
  CMouseEventResult onMouseExited(CPoint& where, const int32_t& buttons) override {
    if (!active) return kMouseEventNotHandled;
    CControl::onMouseExited(where, buttons);
    return kMouseEventHandled;
  }
};

}  // namespace VSTGUI
