#pragma once
// The two-state toggle button of module editors, parameter editors and dialogs, built from an
// OnOffButtonDesc. On when its value equals onValue or lies strictly nearer to onValue than to
// offValue. A toggle writes onValue when the value is exactly offValue, else offValue (rounded to
// a 32-bit float). Every user change reaches the listener, inside an edit gesture when the record
// asks for one. GUI thread only.

#include "toolkit/base_object.h"
#include "controls/control_records.h"
#include "toolkit/control.h"
#include "toolkit/cz01_color_change_listener.h"

namespace VSTGUI {

// Focus of the program's buttons: one that wants the focus shows it as its highlight (and
// redraws); any other does what the base control does.
void showFocusAsHighlight(CControl& control, bool focused);

class CZ01OnOffButton : public CControl, public CCommandControl, public CZ01ColorChangeListener {
 public:
  CZ01OnOffButton(const OnOffButtonDesc& desc, CControlListener* listener, int32_t tag);
  ~CZ01OnOffButton() override = default;

  void draw(CDrawContext* context) override;
  void invalid() override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const int32_t& buttons) override;
  bool onWheel(const CPoint& where, const int32_t& axis, const float& distance,
               const int32_t& buttons) override;
  int32_t onKeyDown(KeyCode& key) override;
  void looseFocus() override;
  void takeFocus() override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;
  // "offColor" and "onColor" replace the face colours (and their hover shades).
  void colorsChanged(const ColorMap& colors) override;

  double getOnValue() const { return desc.onValue; }
  double getOffValue() const { return desc.offValue; }
  bool isOn() const;
  bool isPressed() const { return pressed; }
  const OnOffButtonDesc& getDesc() const { return desc; }

 private:
  bool inputEnabled() const { return active && desc.enabled; }
  void toggle();
  // Tells the listener of the current value, inside a gesture when the record asks for one.
  void notify(bool releaseFocus);

  OnOffButtonDesc desc;
  bool pressed = false;
  CRect shapeArea;
  CRect titleArea;
};

}  // namespace VSTGUI
