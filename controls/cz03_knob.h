#pragma once
// The second-generation rotary knob, built from a KnobDesc: a value ring and a second-value ring
// around the knob, a rotating knob image and pointer image or a drawn body with a pointer, a label
// that shows the value (and a second value) on hover, a step map that sets the drag rate by value
// range, and, for knobs carrying a command name, one listener call on release instead of calls
// while dragging. Travel, list mode, value texts and input follow CZ01Knob. GUI thread only.

#include <cstdint>

#include "controls/control_records.h"
#include "controls/control_value_text.h"
#include "controls/knob_core.h"
#include "toolkit/base_object.h"
#include "toolkit/control.h"

namespace VSTGUI {

class CNumEdit;

inline constexpr std::size_t kCombinedValueTextSize = 36;
using CombinedValueText = char[kCombinedValueTextSize];

class CZ03Knob : public CControl, public CCommandControl {
 public:
  CZ03Knob(const KnobDesc& desc, CControlListener* listener, int32_t tag);
  ~CZ03Knob() override;

  // "LooseFocus" of the knob's own number field commits the typed number.
  CMessageResult notify(CBaseObject* sender, const char* message) override;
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
  void bounceValue() override;

  // The value text; `inLabel`: the label-rectangle rule for integer knobs of kind 1.
  void formatValueText(double v, ControlValueText& text, bool inLabel);
  void formatSecondValueText(double v, ControlValueText& text);
  // Value and second value in the label rectangle, by combined format or combination mode.
  void formatCombinedText(CombinedValueText& text);
  // The unipolar value angle (list mode through the index).
  float valueAngle(double v) const;
  KnobArc valueArc(double v) const;
  CNumEdit* openNumberField() const;
  const KnobDesc& getDesc() const { return desc; }
  const CRect& getKnobRect() const { return g.knob; }
  bool isStepMapDrag() const { return stepMapDrag; }

 private:
  // The zoomed geometry, rectangles in the parent's coordinates.
  struct Geometry {
    CRect knob, label, pointerImage;
    double pointerWidth = 0, pointerHeight = 0, pointerInset = 0;
    double bodyLineWidth = 0, pointerLineWidth = 0;
    double valueRingWidth = 1, valueRingGap = 0, secondRingWidth = 1, secondRingGap = 0;
  };
  struct RingColors {
    CColor track, fill;
  };

  KnobDragRange dragRange() const { return knobDragRangeOf(desc); }
  int64_t itemCount() const { return static_cast<int64_t>(desc.items.size()); }
  double listPosition(double v) const { return entryPosition(desc.itemIndex, v); }
  bool stepMapApplies() const {
    return desc.integerSteps && !desc.useItems && !desc.stepMap.empty();
  }
  // Rate of the step map at a value: fills the drag's per-pixel rate, span and fine factor and
  // answers whether an entry governs it (false: the default of one step per pixel).
  bool stepMapRateAt(double v, double& perPixel, double& span, double& fine) const;
  // Re-anchors the drag on the step map's rate for v when it differs; true when it did.
  bool applyStepMap(double v, const CPoint& where);
  void stepBy(double delta, bool fine, bool releaseFocus);
  void openNumberFieldNow();
  void commitNumber(double number);
  void updateGeometry();
  void drawRing(CDrawContext* context, double extra, double width, double gap,
                const RingColors& colors, bool fill, double v);
  void drawRings(CDrawContext* context);
  void drawKnobFace(CDrawContext* context);
  void drawTexts(CDrawContext* context);
  CPoint pointerPoint(float angle) const;
  KnobNumberConversion numberConversion() const {
    return {desc.textKind, desc.displayOffset, desc.displayScale, desc.textTransform};
  }

  KnobDesc desc;
  Geometry g;
  KnobDrag drag;
  bool stepMapDrag = false;
  int32_t dragDirection = 0;
  KnobNumberField numberField;
};

}  // namespace VSTGUI
