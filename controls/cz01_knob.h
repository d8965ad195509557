#pragma once
// The first-generation rotary knob: a track circle, a value arc and a value text drawn with the
// draw context, no bitmaps. The travel covers 320 degrees from 160 (minimum, lower left) through
// 0 (centre, top) to 200 (maximum, lower right), angles counter-clockwise from 12 o'clock as
// CDrawContext::drawArc takes them. Dragging up or right, the wheel and the arrow keys change the
// value (Shift for fine steps); Control + click sets the default; a double-click opens a number
// field. Each user change reaches the listener as one edit gesture. GUI thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "controls/control_records.h"
#include "controls/control_value_text.h"
#include "controls/knob_core.h"
#include "toolkit/control.h"
#include "toolkit/cz01_color_change_listener.h"
#include "toolkit/font.h"

namespace VSTGUI {

class CNumEdit;

// Construction record of CZ01Knob; the knob takes a copy.
struct CZ01KnobDesc {
  CRect viewRect;
  double minValue = 0.0;
  double maxValue = 1.0;
  double defaultValue = 0.5;
  bool unipolar = true;
  bool integerSteps = false;
  int32_t lineWidth = 1;
  CColor backColor = colorTransparent;
  CColor trackColor = CColor(127, 127, 127, 255);
  CColor fillColor = CColor(0, 0, 255, 255);
  CColor backColorHL = colorTransparent;
  CColor trackColorHL = CColor(127, 127, 127, 255);
  CColor fillColorHL = CColor(0, 0, 255, 255);
  CColor backColorInactive = colorTransparent;
  CColor trackColorInactive = CColor(127, 127, 127, 255);
  CColor fillColorInactive = CColor(0, 0, 255, 255);
  CColor fontColor = CColor(255, 0, 0, 255);
  CColor fontColorHL = CColor(255, 0, 0, 255);
  CFontDesc* font = kFontSmall;
  std::string format;
  int32_t textKind = kTextKindPlain;
  CZ01Text_TransformExtern* textTransform = nullptr;
  bool useItems = false;
  std::vector<TextItem> items;
  std::map<double, int64_t> itemIndex;
  bool textEntry = true;
  CColor editBackColor = colorTransparent;
  CColor editFontColor = colorTransparent;
  CFontDesc* editFont = kFontSmall;
  double stepsPerPixel = -1.0;
  bool drawTrack = true;
  bool drawValueArc = true;
  bool drawValueText = true;
  double offset = 0.0;
  double scale = 1.0;
  CColor modColor = colorTransparent;
  CColor modColorHL = colorTransparent;
  double modLineReduction = 0.0;
  CRect secondaryTextRect;
  CColor secondaryTextColor = colorTransparent;
  CFontDesc* secondaryTextFont = kFontSmall;
  bool roundedBack = false;
  double roundRatio = 0.0;
};

class CZ01Knob : public CControl, public CZ01ColorChangeListener {
 public:
  CZ01Knob(const CZ01KnobDesc& desc, CControlListener* listener, int32_t tag);
  ~CZ01Knob() override;

  // "LooseFocus" of the knob's own number field commits the typed number.
  CMessageResult notify(CBaseObject* sender, const char* message) override;
  void draw(CDrawContext* context) override;
  void invalid() override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  bool onWheel(const CPoint& where, const int32_t& axis, const float& distance,
               const int32_t& buttons) override;
  int32_t onKeyDown(KeyCode& key) override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;
  void bounceValue() override;
  // "trackColor", "fillColor", "fontColor", "textEditFontColor" and "mod_fillColor".
  void colorsChanged(const ColorMap& colors) override;

  // The text of a value (the value or the second value) by the record's text kind.
  void formatValueText(double v, ControlValueText& text);
  // The value arc of a value in the current mode.
  KnobArc valueArc(double v) const;
  // The number field while it is open, else null.
  CNumEdit* openNumberField() const;
  const CZ01KnobDesc& getDesc() const { return desc; }
  const CRect& getKnobRect() const { return knobRect; }
  double getZoomedLineWidth() const { return zoomedLineWidth; }

 private:
  KnobDragRange dragRange() const { return knobDragRangeOf(desc); }
  int64_t itemCount() const { return static_cast<int64_t>(desc.items.size()); }
  double listPosition(double v) const;
  // Wheel and keys: moves the value by delta steps and reports one gesture when it changed.
  void stepBy(double delta, bool fine);
  void openNumberFieldNow();
  void commitNumber(double number);
  void updateZoomedGeometry();
  void drawArcOf(CDrawContext* context, const CRect& arcRect, double v);
  KnobNumberConversion numberConversion() const {
    return {desc.textKind, desc.offset, desc.scale, desc.textTransform};
  }

  CZ01KnobDesc desc;
  CRect knobRect;
  CRect secondaryRect;
  double zoomedLineWidth = 1.0;
  KnobDrag drag;
  KnobNumberField numberField;
};

}  // namespace VSTGUI
