#pragma once
// Buttons of the control set that no editor creates yet: a grid of exclusive choices (radio
// buttons), a group of check boxes whose value is a bit set, a plain face-only push button, a
// close button drawn as a cross over an optional shape, and the modulation-source text button,
// which only a key clicks. GUI thread only.

#include <cfloat>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "controls/cz01_multi_state_button.h"
#include "controls/cz01_text_button.h"
#include "toolkit/base_object.h"
#include "toolkit/control.h"

namespace VSTGUI {

// Shows a text about what the pointer is over (null clears it).
class CContextTextDisplay {
 public:
  virtual ~CContextTextDisplay() = default;
  virtual void showContextText(const char* text) = 0;
};

// Mix-in of controls that tell a context display about the part under the pointer.
class CContextDisplay {
 public:
  void setContextDisplay(CContextTextDisplay* display) { contextDisplay = display; }
  CContextTextDisplay* getContextDisplay() const { return contextDisplay; }
  void showContextText(const char* text) {
    if (contextDisplay != nullptr) contextDisplay->showContextText(text);
  }

 private:
  CContextTextDisplay* contextDisplay = nullptr;
};

// The area hit by where among areas (view coordinates): the one containing it; when all share
// one left edge, the one whose vertical span holds it. Nothing hit and nearest: the one with the
// smallest edge distance (vertical only for one column). -1 when none.
int32_t hitButtonArea(const std::vector<CRect>& areas, const CPoint& where, bool nearest);

struct RadioButtonsDesc {
  CRect viewRect;
  double minValue = 0.0;
  double maxValue = 1.0;
  double initialValue = 0.0;
  std::vector<ButtonStateDesc> states;
};

class CZ01RadioButtons : public CControl, public CContextDisplay {
 public:
  CZ01RadioButtons(const RadioButtonsDesc& desc, CControlListener* listener, int32_t tag);
  ~CZ01RadioButtons() override;

  void draw(CDrawContext* context) override;
  void invalid() override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const int32_t& buttons) override;
  bool onWheel(const CPoint& where, const int32_t& axis, const float& distance,
               const int32_t& buttons) override;
  int32_t onKeyDown(KeyCode& key) override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;

  int32_t selectedState() const { return nearestStateIndex(desc.states, value); }
  int32_t hoveredState() const { return hovered; }

 private:
  void placeAreas();
  void select(int32_t index);

  RadioButtonsDesc desc;
  CPoint pressPoint;
  int32_t hovered = -1;
  CRect zoomedRect;
  std::vector<CRect> areas;  // view coordinates
  // The grid: distinct left edges are columns, distinct top edges rows.
  int32_t columns = 0;
  int32_t rows = 0;
  std::vector<std::pair<int32_t, int32_t>> cellOfState;
  std::map<std::pair<int32_t, int32_t>, int32_t> stateOfCell;
};

// One check box of the check buttons; checked when every bit of mask is set in the value.
struct CheckButtonItem {
  CRect rect;  // relative to the buttons' top-left
  int32_t mask = 0;
  bool exclusive = false;
  CBitmap* imageChecked = nullptr;
  CBitmap* imageUnchecked = nullptr;
  CBitmap* imageCheckedHover = nullptr;
  CBitmap* imageUncheckedHover = nullptr;
  std::string textChecked;
  std::string textUnchecked;
  CColor fillColorChecked = colorTransparent;
  CColor fillColorCheckedHover = colorTransparent;
  CColor fillColorUnchecked = colorTransparent;
  CColor fillColorHover = colorTransparent;
  CColor fillColorInactive = colorTransparent;
  CColor fontColorInactive = colorGrey;
  CColor frameColorChecked = colorTransparent;
  CColor frameColorCheckedHover = colorTransparent;
  CColor frameColorUnchecked = colorTransparent;
  CColor frameColorHover = colorTransparent;
  CColor frameColorInactive = colorTransparent;
  bool drawBackground = true;
  int32_t backgroundStyle = kDrawFilled;
  bool rounded = false;
  float roundRatio = 0.5f;
  CFontDesc* font = defaultFont;
  CColor unusedColor1 = colorTransparent;
  CColor fontColorChecked = colorWhite;
  CColor fontColorUnchecked = colorBlack;
  CColor unusedColor2 = colorTransparent;
  CColor fontColorCheckedHover = colorWhite;
  CColor fontColorHover = colorBlack;
  std::string contextText;
  CBitmap* secondaryImageChecked = nullptr;
  CBitmap* secondaryImageUnchecked = nullptr;
};

struct CheckButtonsDesc {
  CRect viewRect;
  int32_t minValue = 0;
  int32_t maxValue = 1;
  int32_t initialValue = 0;
  std::vector<CheckButtonItem> items;
};

class CZ01CheckButtons : public CControl, public CContextDisplay {
 public:
  CZ01CheckButtons(const CheckButtonsDesc& desc, CControlListener* listener, int32_t tag);
  ~CZ01CheckButtons() override;

  void draw(CDrawContext* context) override;
  void invalid() override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const int32_t& buttons) override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;

  bool isChecked(int32_t item) const;
  int32_t hoveredItem() const { return hovered; }

 private:
  void placeAreas();

  CheckButtonsDesc desc;
  CPoint pressPoint;
  int32_t hovered = -1;
  CRect zoomedRect;
  std::vector<CRect> areas;  // view coordinates
};

struct CZ01ButtonDesc {
  CRect viewRect;
  float roundRatio = 0.5f;
  CColor offColor = colorBlack;
  CColor onColor = colorRed;
  CColor inactiveColor = colorGrey;
  bool notifyRelease = false;
  CColor offColorHover = colorBlack;
  CColor onColorHover = colorRed;
};

// A face-only push button: sends 1 on release, then 0 (told only with notifyRelease).
class CZ01Button : public CControl, public CCommandControl {
 public:
  CZ01Button(const CZ01ButtonDesc& desc, CControlListener* listener, int32_t tag);
  ~CZ01Button() override = default;

  void draw(CDrawContext* context) override;
  void invalid() override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;

  bool isPressed() const { return pressed; }

 private:
  CZ01ButtonDesc desc;
  bool pressed = false;
  CRect zoomedRect;
};

enum CloseButtonShape : int32_t {
  kCloseShapeNone = 0,
  kCloseShapeRect = 1,
  kCloseShapeRoundRect = 2,
  kCloseShapeEllipse = 3,
};

// Colours are cross, fill and frame for each look; a colour equal to clear counts as absent.
struct CloseButtonDesc {
  CRect viewRect;
  CRect crossRect;  // relative; the cross joins its corners
  CColor crossColor = colorBlack;
  CColor fillColor = colorTransparent;
  CColor frameColor = colorTransparent;
  CColor crossColorPressed = colorBlack;
  CColor fillColorPressed = colorTransparent;
  CColor frameColorPressed = colorTransparent;
  CColor crossColorInactive = colorGrey;
  CColor fillColorInactive = colorTransparent;
  CColor frameColorInactive = colorTransparent;
  CColor crossColorHover = colorBlack;
  CColor fillColorHover = colorTransparent;
  CColor frameColorHover = colorTransparent;
  double lineWidth = 1.0;
  double unusedLength = 0.0;
  int32_t lineCap = 0;  // 1 or 2: round ends
  int32_t shape = kCloseShapeNone;
  float roundRatio = 0.5f;
};

class CZ01CloseButton : public CControl {
 public:
  CZ01CloseButton(const CloseButtonDesc& desc, CControlListener* listener, int32_t tag);
  ~CZ01CloseButton() override = default;

  void draw(CDrawContext* context) override;
  void invalid() override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;

  bool isPressed() const { return pressed; }

 private:
  CloseButtonDesc desc;
  bool pressed = false;
  CPoint crossTopLeft;      // zoomed, relative
  CPoint crossBottomRight;  // zoomed, relative
  double zoomedLineWidth = 1.0;
  double zoomedUnusedLength = 0.0;
};

// Looks like the text button; only its activation key clicks it (Return does not).
class CZ01ModSourceTextButton : public CControl {
 public:
  CZ01ModSourceTextButton(const ButtonStyle& style, CControlListener* listener, int32_t tag);
  ~CZ01ModSourceTextButton() override = default;

  void draw(CDrawContext* context) override;
  void invalid() override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  int32_t onKeyDown(KeyCode& key) override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;

  bool isPressed() const { return pressed; }

 private:
  ButtonStyle style;
  bool pressed = false;
  CRect zoomedRect;
  double lastFlashValue = DBL_MAX;
};

}  // namespace VSTGUI
