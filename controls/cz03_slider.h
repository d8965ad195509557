#pragma once
// The program's slider: a straight track with a value bar, a handle (a shape or a bitmap), an
// optional second value bar, a label or value text, and a numeric entry that opens over the label
// (or the handle) on a double-click or Return. Built from a SliderDesc; it keeps its own copy and
// one reference to each of its three fonts. GUI thread only.

#include "controls/slider_core.h"
#include "controls/slider_records.h"

namespace VSTGUI {

class CZ03Slider : public SliderCore<SliderDesc> {
 public:
  CZ03Slider(const SliderDesc& desc, CControlListener* listener, int32_t tag);
  ~CZ03Slider() override;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseEntered(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const int32_t& buttons) override;
  void looseFocus() override;
  void takeFocus() override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;

  // Replaces the value font and the entry font (one reference taken for each).
  void setValueFont(CFontDesc* font);

  CRect handleRect() const override;
  CRect trackArea() const override;
  // The value bar at the current value, in the parent's coordinates.
  CRect valueBarRect() const;
  // The text the slider shows for its value (with the second value joined when it is shown).
  void getValueText(char* text, size_t capacity, bool withSecondary) const;

 protected:
  CRect entryArea() const override;
  const char* entryFormat() const override;
  bool returnOpensEntry() const override { return true; }
  bool roundsVerticalDrag() const override { return true; }
  CZ01Text_TransformExtern* transform() const override { return desc.textTransform; }
  void plainText(double v, bool secondary, ControlValueText& text) const override;

 private:
  void applyZoom(double factor);

  CRect liveTrack;
  CRect liveHandle;
  CRect liveLabel;
  CRect liveBar;
  double liveHandleOffset = 0.0;
};

}  // namespace VSTGUI
