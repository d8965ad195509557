#pragma once
// The first-generation slider: the whole control rectangle is the track, the handle is a filled
// rectangle, the value text is drawn inside the handle while the mouse is over the control, and a
// vertical slider can show a second value as a bar or a marker. Built from a CZ01SliderDesc; it
// keeps its own copy and one reference to each of its two fonts. Editing works as in CZ03Slider,
// except that Return opens no entry and text kind 9 has no transform. GUI thread only.

#include "controls/slider_core.h"
#include "controls/slider_records.h"

namespace VSTGUI {

class CZ01Slider : public SliderCore<CZ01SliderDesc> {
 public:
  CZ01Slider(const CZ01SliderDesc& desc, CControlListener* listener, int32_t tag);
  ~CZ01Slider() override;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseEntered(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const int32_t& buttons) override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;

  CRect handleRect() const override;
  CRect trackArea() const override { return size; }
  // The value bar at the current value, in the parent's coordinates.
  CRect valueBarRect() const;
  bool isHovered() const { return hovered; }

 protected:
  CRect entryArea() const override { return handleRect(); }
  const char* entryFormat() const override;
  bool returnOpensEntry() const override { return false; }
  bool roundsVerticalDrag() const override { return false; }
  CZ01Text_TransformExtern* transform() const override { return nullptr; }
  void plainText(double v, bool secondary, ControlValueText& text) const override;

 private:
  void applyZoom(double factor);
  // Top of a handle-high block at fraction f of the track.
  double blockTop(double f) const;

  bool hovered = false;
};

}  // namespace VSTGUI
