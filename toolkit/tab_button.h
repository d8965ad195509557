#pragma once
// The tab views' own tab button: a control with a title that is on at value
// 1 and off at 0, drawn as a filled box in the on or off colour (or its
// background bitmap), switched on by a left click (reported to its listener
// as an edit). The editors' full on/off button lives with the controls.

#include <string>

#include "toolkit/control.h"

namespace VSTGUI {

class CTabButton : public CControl {
 public:
  CTabButton(const CRect& size, CControlListener* listener = nullptr, int64_t tag = 0,
                  const char* title = nullptr, CBitmap* background = nullptr);

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  bool isTypeOf(const char* name) const override;

  void setTitle(const char* text) { title = text ? text : ""; }
  const std::string& getTitle() const { return title; }
  void setColors(const CColor& on, const CColor& off, const CColor& text) {
    onColor = on;
    offColor = off;
    textColor = text;
  }
  bool isOn() const { return value >= 0.5; }

 private:
  std::string title;
  CColor onColor{80, 120, 200, 255};
  CColor offColor{60, 60, 60, 255};
  CColor textColor = colorWhite;
};

}  // namespace VSTGUI
