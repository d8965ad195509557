#pragma once
// A button that steps through a list of states, each with its own value and its own text or
// image; the generic parameter editor shows two-choice parameters with it. It always shows the
// state nearest its value; a click or an arrow key moves to the next (or previous) state and
// writes that state's exact value. A record without states makes a button that draws an empty
// face and ignores input. GUI thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/base_types.h"
#include "toolkit/control.h"
#include "toolkit/font.h"

namespace VSTGUI {

class CBitmap;

// One state of a multi-state button or of the radio buttons. The "unselected", context and
// marker fields are read by the radio buttons only.
struct ButtonStateDesc {
  CRect rect;  // relative to the button's top-left
  double value = 0.0;
  CBitmap* image = nullptr;
  CBitmap* imageUnselected = nullptr;
  CBitmap* imageHover = nullptr;
  CBitmap* imageUnselectedHover = nullptr;
  std::string text;
  std::string textUnselected;
  CFontDesc* font = defaultFont;
  CColor fillColor = colorTransparent;
  CColor fontColor = colorWhite;
  CColor fontColorUnselected = colorBlack;
  CColor fillColorHover = colorTransparent;
  CColor fontColorHover = colorWhite;
  CColor fontColorUnselectedHover = colorBlack;
  std::string contextText;
  CBitmap* secondaryImage = nullptr;
  CBitmap* selectedMarkImage = nullptr;
};

// Construction record of the multi-state button; states in ascending order of value.
struct MultiStateButtonDesc {
  CRect viewRect;
  float roundRatio = 0.5f;
  double minValue = 0.0;
  double maxValue = 1.0;
  double initialValue = 0.0;
  std::vector<ButtonStateDesc> states;
};

// The state shown for value: the first state not below it, or the nearer of it and the one
// before (a tie goes to the lower one); above every state the last. -1 without states.
int32_t nearestStateIndex(const std::vector<ButtonStateDesc>& states, double value);

class CZ01MultiStateButton : public CControl {
 public:
  CZ01MultiStateButton(const MultiStateButtonDesc& desc, CControlListener* listener, int32_t tag);
  ~CZ01MultiStateButton() override = default;

  void draw(CDrawContext* context) override;
  void invalid() override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  bool onWheel(const CPoint& where, const int32_t& axis, const float& distance,
               const int32_t& buttons) override;
  int32_t onKeyDown(KeyCode& key) override;
  void looseFocus() override;
  void takeFocus() override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;

  // The state shown now (-1 without states).
  int32_t currentState() const { return nearestStateIndex(desc.states, value); }
  const MultiStateButtonDesc& getDesc() const { return desc; }

 private:
  bool inputEnabled() const { return active && !desc.states.empty(); }
  // Moves by step states from the shown one, wrapping, in one edit gesture.
  void stepState(int32_t step, bool releaseFocus);
  void scaleAreas(double factor);

  MultiStateButtonDesc desc;
  CRect faceArea;
  std::vector<CRect> stateAreas;
};

}  // namespace VSTGUI
