#pragma once
// The control base: a view holding a value between a minimum and a maximum
// with a default, a tag naming it to its owner, a listener told of user
// edits (as begin, value change, end) and a value listener told of every
// programmatic change. Also the colour function controls derive hover
// shades with.

#include <cfloat>
#include <cstdint>

#include "toolkit/view.h"

namespace VSTGUI {

class CControl;

class CControlListener {
 public:
  virtual ~CControlListener() = default;
  virtual void valueChanged(CControl* control) = 0;
  // A Shift, Control or Alt click; true consumes it.
  virtual bool controlModifierClicked(CControl* control, int32_t buttons) {
    (void)control, (void)buttons;
    return false;
  }
  virtual void controlBeginEdit(CControl* control) { (void)control; }
  virtual void controlEndEdit(CControl* control) { (void)control; }
  virtual void controlNotification(CControl* control, int32_t value) { (void)control, (void)value; }
  virtual uint8_t getListenerFlag() const { return listenerFlag; }
  virtual float getLargestFloat() const { return FLT_MAX; }

 protected:
  uint8_t listenerFlag = 0;
};

class CControlValueListener {
 public:
  virtual ~CControlValueListener() = default;
  virtual void valueChanged(CControl* control) = 0;
  virtual void secondaryValueChanged(CControl* control) { (void)control; }
};

class CControl : public CView {
 public:
  CControl(const CRect& size, CControlListener* listener = nullptr, int64_t tag = 0,
           CBitmap* background = nullptr);
  ~CControl() override = default;

  void draw(CDrawContext* context) override = 0;
  bool isDirty() const override;
  void setDirty(bool state) override;
  CMouseEventResult onModeMouseDown(CPoint& where, const int32_t& buttons, int32_t mode) override;
  CMouseEventResult onModeMouseUp(CPoint& where, const int32_t& buttons, int32_t mode) override;
  CMouseEventResult onModeMouseMoved(CPoint& where, const int32_t& buttons, int32_t mode) override;
  bool isTypeOf(const char* name) const override;

  virtual void requestIdle() {}
  virtual void setValue(double x);
  virtual double getValue() const { return value; }
  virtual void setMin(double v) { vmin = v; }
  virtual double getMin() const { return vmin; }
  virtual void setMax(double v) { vmax = v; }
  virtual double getMax() const { return vmax; }
  virtual void setStep(double v) { step = v; }
  virtual double getStep() const { return step; }
  virtual double valueFromNormalized(double x) const { return vmin + (vmax - vmin) * x; }
  virtual double normalizedFromValue(double v) const { return (v - vmin) / (vmax - vmin); }
  virtual void setInverted(bool state) { inverted = state; }
  virtual void setLastDrawnValue(double v) { lastDrawnValue = v; }
  virtual double getLastDrawnValue() const { return lastDrawnValue; }
  virtual void setDefaultValue(double v) { defaultValue = v; }
  virtual double getDefaultValue() const { return defaultValue; }
  virtual void bounceValue();
  // The reset click: left button with Control (0x22).
  virtual bool handleDefaultClick(int32_t buttons);
  virtual void setTag(int64_t value) { tag = value; }
  virtual int64_t getTag() const { return tag; }
  virtual void beginEdit();
  virtual void endEdit(bool releaseFocus = true);
  virtual CControlListener* getListener() const { return listener; }
  virtual void setListener(CControlListener* l) { listener = l; }
  virtual void setValueListener(CControlValueListener* l) { valueListener = l; }
  virtual void setWheelIncrement(double v) { wheelIncrement = v; }
  virtual double getWheelIncrement() const { return wheelIncrement; }
  virtual void setFineFactor(double v) { fineFactor = v; }
  virtual double getFineFactor() const { return fineFactor; }
  virtual bool isOverlayEnabled() const { return overlayEnabled; }
  virtual bool isOverlayHovered() const { return overlayHovered; }
  virtual bool isOverlayPressed() const { return overlayPressed; }
  virtual void setOverlayEnabled(bool state) { overlayEnabled = state; }
  virtual void setOverlayHovered(bool state);
  virtual void setOverlayPressed(bool state);
  virtual void setSecondaryValueShown(bool state);
  virtual void setSecondaryValue(double x);
  virtual double getSecondaryValue() const { return secondaryValue; }

  void setValueSilently(double x) { value = x; }
  bool isEditing() const { return editing; }
  bool isInverted() const { return inverted; }
  bool isSecondaryValueShown() const { return secondaryShown; }
  CControlValueListener* getValueListener() const { return valueListener; }

 protected:
  // Fills the view in overlay pass 1 with the frame's highlight colour for
  // the overlay state.
  void drawHighlightOverlay(CDrawContext* context, int32_t pass);

  CControlListener* listener = nullptr;
  int64_t tag = 0;
  double lastDrawnValue = 1.0;
  double defaultValue = 0.5;
  double value = 0.0;
  double step = 0.0;
  double vmin = 0.0;
  double vmax = 1.0;
  double wheelIncrement = 0.1;
  double fineFactor = 0.1;
  bool editing = false;
  bool inverted = false;
  CControlValueListener* valueListener = nullptr;
  bool overlayEnabled = false;
  bool overlayHovered = false;
  bool overlayPressed = false;
  bool secondaryShown = false;
  double secondaryValue = 0.0;
};

// Shifts the HSL lightness of a colour by delta; alpha is kept.
CColor adjustColorLightness(const CColor& color, double delta);

}  // namespace VSTGUI
