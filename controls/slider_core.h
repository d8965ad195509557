#pragma once
// What both sliders share: the handle position, the mouse, wheel and key editing, the integer
// snap, the value texts and the numeric entry that opens over the slider. The two sliders differ in
// geometry, drawing and a few rules, which they answer through the protected hooks. GUI thread
// only; every user change is one edit gesture (beginEdit, valueChanged, endEdit) except a drag,
// which runs from the press to the release.

#include <cstdint>

#include "controls/control_value_text.h"
#include "controls/slider_records.h"
#include "toolkit/control.h"

namespace VSTGUI {

class CNumEdit;

template <class Desc>
class SliderCore : public CControl {
 public:
  ~SliderCore() override;

  // Takes the typed number when the slider's own entry reports "LooseFocus".
  CMessageResult notify(CBaseObject* sender, const char* message) override;
  void invalid() override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  bool onWheel(const CPoint& where, const int32_t& axis, const float& distance,
               const int32_t& buttons) override;
  int32_t onKeyDown(KeyCode& key) override;

  // The nearer of floor and ceiling in an integer slider (a half goes down), single rounded.
  void snapToInteger();
  // Opens the numeric entry over the slider (over its handle or label, as the slider says).
  void openTextEntry();

  const Desc& getDesc() const { return desc; }
  // The entry last opened (kept until the next opens or the slider goes), or null.
  CNumEdit* getTextEntry() const { return entry; }
  bool isTextEntryOpen() const;
  // The handle rectangle at the current value, in the parent's coordinates.
  virtual CRect handleRect() const = 0;
  // The track in the parent's coordinates.
  virtual CRect trackArea() const = 0;

 protected:
  SliderCore(const Desc& desc, CControlListener* listener, int32_t tag);

  // The rectangle the entry opens over, in the parent's coordinates.
  virtual CRect entryArea() const = 0;
  virtual const char* entryFormat() const = 0;
  virtual bool returnOpensEntry() const = 0;
  // Whether a vertical drag rounds the value to single precision.
  virtual bool roundsVerticalDrag() const = 0;
  // The text transform of kind 9, or null when the slider has none.
  virtual CZ01Text_TransformExtern* transform() const = 0;
  // The kind-0 text of a value (primary or second value).
  virtual void plainText(double v, bool secondary, ControlValueText& text) const = 0;

  // (v - min) / (max - min) over the control range; 0 for an empty range.
  double fraction(double v) const;
  // The value bar's fraction: the list position over the list range in a list slider.
  double barFraction() const;
  // Top (vertical) or left (horizontal) of the handle at the value, without any handle offset.
  double handleStart() const;
  // The text of a value by the record's text kind (zeroed first, at most 15 characters).
  void valueText(double v, bool secondary, ControlValueText& text) const;
  // The label of the list entry nearest to v; empty when there is none.
  void entryLabelText(double v, ControlValueText& text) const;
  double displayed(double v) const;
  bool displayTransformed() const { return desc.displayOffset != 0.0 || desc.displayScale != 1.0; }
  // Tells the listener of a change as one edit gesture.
  void sendGesture(bool releaseFocus);

  Desc desc;
  double handleWidth = 0.0;   // live, times the zoom
  double handleHeight = 0.0;  // live, times the zoom
  double liveGrabMargin = 0.0;
  double listMin = 0.0;
  double listMax = 1.0;
  double entryMinValue = 0.0;
  double entryMaxValue = 0.0;
  bool firstMove = false;
  double grabOffset = 0.0;
  CNumEdit* entry = nullptr;
  double entryOpenNumber = 0.0;

 private:
  void releaseEntry();
  void closeTextEntry(CNumEdit* field);
  // The value of a drag position with the grab offset already applied.
  double dragValue(const CPoint& where, double offset) const;
  // Clamp, snap, highlight, and tell and redraw when the value moved from old.
  void settleMouseValue(double old);
  // Wheel and key step and fine factor.
  void stepRule(double& step, double& fine) const;
};

}  // namespace VSTGUI
