#pragma once
// The program's push button (a rounded face with a centred title, an image or a drawn "+" / "X"
// symbol; sends 1 to its listener on a click) and the transport button (one transport symbol;
// kind 7, loop, keeps its value 0 or 1 and toggles it). GUI thread only.

#include <cfloat>
#include <string>

#include "toolkit/base_object.h"
#include "toolkit/base_types.h"
#include "toolkit/control.h"
#include "toolkit/draw_context.h"
#include "toolkit/font.h"

namespace VSTGUI {

class CBitmap;

// Construction record of the push button.
struct ButtonStyle {
  CRect viewRect;
  float roundRatio = 0.5f;
  CColor offColor = colorBlack;
  CColor onColor = colorRed;
  CColor inactiveColor = colorGrey;
  CColor offColorHover = colorBlack;
  CColor onColorHover = colorRed;
  CFontDesc* font = defaultFont;
  CColor fontColor = colorTransparent;
  CColor fontColorHover = colorTransparent;
  std::string title;
  bool showPressed = true;
  int32_t drawSymbols = 0;
  CBitmap* image = nullptr;
  CBitmap* imageHover = nullptr;
  bool notifyRelease = false;
  bool keyEnabled = false;
  int32_t activationKey = -1;
  CColor unusedColor1 = colorTransparent;
  CColor unusedColor2 = colorTransparent;
  CColor secondaryColorLow = colorTransparent;
  CColor secondaryColorHigh = colorTransparent;
  double secondaryInset = 0.0;
};

// Fills the rounded face of a push button over its view: the inactive colour, else the on
// colours while pressed, else the off colours; highlighted shades while highlighted. Desc is any
// push-button record with those fields.
template <class Desc>
void drawPushButtonFace(CDrawContext* context, const CControl& button, const Desc& desc,
                        bool pressed) {
  const bool hl = button.isHighlighted();
  const CColor& face = !button.isActive() ? desc.inactiveColor
                       : pressed          ? (hl ? desc.onColorHover : desc.onColor)
                                          : (hl ? desc.offColorHover : desc.offColor);
  context->setFillColor(face);
  context->drawRoundRect(button.getViewSize(), kDrawFilled, desc.roundRatio);
}

// Draws a push button from its style as the text button does: face, second-value flash, then
// image, symbol or title. Answers whether a flash was drawn; lastFlashValue is the second value
// flashed last.
bool drawPushButton(CDrawContext* context, const CControl& button, const ButtonStyle& style,
                    bool pressed, double& lastFlashValue);

// A push button's click: value 1 to the listener in one edit gesture, then value 0, told in a
// second gesture only with notifyRelease.
void sendPushClick(CControl& button, bool notifyRelease, bool releaseFocus);

class CZ01TextButton : public CControl, public CCommandControl {
 public:
  CZ01TextButton(const ButtonStyle& style, CControlListener* listener, int32_t tag);
  ~CZ01TextButton() override = default;

  void draw(CDrawContext* context) override;
  void invalid() override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  int32_t onKeyDown(KeyCode& key) override;
  void looseFocus() override;
  void takeFocus() override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;
  void setSecondaryValueShown(bool state) override;

  bool isPressed() const { return pressed; }
  const ButtonStyle& getStyle() const { return style; }

 private:
  // Value 1 to the listener, back to 0 (told too with notifyRelease).
  void click(bool releaseFocus);

  ButtonStyle style;
  bool pressed = false;
  CRect zoomedRect;
  double lastFlashValue = DBL_MAX;
};

enum TransportKind : int32_t {
  kTransportPlay = 0,
  kTransportPause = 1,
  kTransportStop = 2,
  kTransportToStart = 3,
  kTransportRewind = 4,
  kTransportToEnd = 5,
  kTransportFastForward = 6,
  kTransportLoop = 7,
  kTransportEject = 8,
};

// Construction record of the transport button; callers set kind 9 before the style fill and
// choose the kind per button afterwards.
struct TransportButtonDesc {
  CRect viewRect;
  int32_t kind = 9;
  CColor color = colorTransparent;
  CColor colorHover = colorTransparent;
  CColor colorPressed = colorTransparent;
  CColor colorPressedHover = colorTransparent;
  CColor colorInactive = colorTransparent;
};

class CZ01TransportButton : public CControl, public CCommandControl {
 public:
  CZ01TransportButton(const TransportButtonDesc& desc, CControlListener* listener, int32_t tag);
  ~CZ01TransportButton() override = default;

  void draw(CDrawContext* context) override;
  void invalid() override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;

  int32_t getKind() const { return desc.kind; }
  bool isPressed() const { return pressed; }

 private:
  TransportButtonDesc desc;
  bool pressed = false;
};

}  // namespace VSTGUI
