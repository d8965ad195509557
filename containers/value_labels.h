#pragma once
// Labels of the toolkit family that owners place like any control: a
// formatted label whose value is dragged, wheeled or typed (through a
// number field opened from its edit spot), a label that shows the name of
// the views configuration set, and a label that shows a text per value
// range (else the value in a printf format). GUI thread only.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "toolkit/base_object.h"
#include "toolkit/option_menu2.h"
#include "toolkit/text_label.h"
#include "toolkit/text_label2.h"

namespace VSTGUI {

class CNumEdit;

class CDragLabel : public CTextLabel2 {
 public:
  CDragLabel(const CRect& size, CControlListener* listener, int64_t tag, const char* text,
             const char* format, float scale = 1.0f, float offset = 0.0f, float exponent = 1.0f,
             CBitmap* background = nullptr, int32_t style = 0);
  ~CDragLabel() override;

  CMessageResult notify(CBaseObject* sender, const char* message) override;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  bool onWheel(const CPoint& where, const int32_t& axis, const float& distance,
               const int32_t& buttons) override;
  int32_t onKeyDown(KeyCode& key) override;

  // Sets and enables the spot (label coordinates) a click on which opens
  // the number field.
  void setEditSpot(const CRect& rect);
  void setEditSpotColors(const CColor& frame, const CColor& fill);
  // The open number field, or null.
  CNumEdit* getNumberField() const;
  double getStepPerPixel() const { return step; }

 private:
  struct EditSpot {
    bool enabled = false;
    CRect rect;
    CColor frameColor = colorWhite;
    CColor fillColor = colorWhite;
  };
  void closeField();
  void openField();
  double stepFor(int32_t buttons) const;
  // Snaps (integer setting), clamps and reports the new value.
  void applyStep(double newValue, bool gesture);

  CPoint dragStart;
  CPoint lastDrag{-1, -1};
  double startValue = 0;
  double step = 0;
  double dragFineFactor = 1.5;
  int32_t lastButtons = 0;
  EditSpot editSpot;
  CNumEdit* field = nullptr;
  std::string numberFormat;
  float numberScale = 1.0f;
  float numberOffset = 0.0f;
};

class CTextLabel3 : public CTextLabel,
                    public CCommandControl,
                    public CZ01ViewsConfigurationSetChangeListener {
 public:
  CTextLabel3(const CRect& size, const char* text = nullptr, CBitmap* background = nullptr,
              int32_t style = 0);
  bool isTypeOf(const char* name) const override;
  // Shows the name and tells the value listener.
  void viewsConfigurationSet(void* source, int32_t reason, const std::string& name) override;
};

class CTextLabel4 : public CTextLabel {
 public:
  using RangeTexts = std::map<std::pair<double, double>, std::string>;

  // format renders values that no range names; it must hold exactly one
  // conversion of a double, else such values show no text.
  CTextLabel4(const CRect& size, const char* text = nullptr, const char* format = nullptr,
              int32_t style = 0);
  bool isTypeOf(const char* name) const override;
  // Shows the text of the first range (in key order) holding x, else x in
  // the format. The value itself is not stored.
  void setValue(double x) override;
  void setRangeTexts(const RangeTexts& table) { rangeTexts = table; }
  const RangeTexts& getRangeTexts() const { return rangeTexts; }

 private:
  RangeTexts rangeTexts;
  std::string format;
};

}  // namespace VSTGUI
