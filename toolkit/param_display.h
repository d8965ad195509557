#pragma once
// The parameter display: a control that draws a box (background, frame,
// optional 3D edge or rounded corners) and one line of text in a font and
// colours that follow the view's state (active, inactive, highlighted).

#include <cstdint>
#include <string>

#include "toolkit/control.h"
#include "toolkit/cz01_color_change_listener.h"

namespace VSTGUI {

class CFontDesc;

// Style bits of parameter displays and the controls built on them.
enum CParamDisplayStyle : int32_t {
  kShadowText = 0x4,
  k3DIn = 0x80,
  k3DOut = 0x100,
  kNoTextStyle = 0x800,
  kNoDrawStyle = 0x1000,
  kDoubleClickStyle = 0x2000,
  kNoFrame = 0x4000,
  kMultiLineStyle = 0x8000,
  kRoundRectStyle = 0x10000,
  kTransparentFrameStyle = 0x20000,
};

class CParamDisplay : public CControl, public CZ01ColorChangeListener {
 public:
  CParamDisplay(const CRect& size, CBitmap* background = nullptr, int32_t style = 0);
  ~CParamDisplay() override;

  void draw(CDrawContext* context) override;
  void setViewSize(const CRect& rect, bool invalidate = true) override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  void colorsChanged(const ColorMap& colors) override;

  virtual void setFont(CFontDesc* newFont);
  virtual void setFontColor(const CColor& color);
  virtual void setBackColor(const CColor& color);
  virtual void setFrameColor(const CColor& color);
  virtual void setShadowColor(const CColor& color);
  virtual void setInactiveFontColor(const CColor& color);
  virtual void setInactiveBackColor(const CColor& color);
  virtual void setInactiveFrameColor(const CColor& color);
  virtual void setInactiveShadowColor(const CColor& color);
  virtual void setHoverFontColor(const CColor& color);
  virtual void setHoverBackColor(const CColor& color);
  virtual void setHoverFrameColor(const CColor& color);
  virtual void setHoverShadowColor(const CColor& color);
  virtual void setHoriAlign(int32_t align);
  virtual void setTextRect(const CRect& rect);
  virtual void setStyle(int32_t newStyle);
  virtual void setRoundRectRatio(float ratio) { roundRectRatio = ratio; }
  virtual void setFrameWidth(double width);
  virtual CColor getEffectiveFrameColor() const;
  virtual CColor getEffectiveFontColor() const;
  virtual CColor getEffectiveBackColor() const;
  virtual CColor getEffectiveShadowColor() const;

  // A second text box; off unless switched on, and then drawn by the
  // drawSecondary* entries.
  virtual void setSecondaryTextBox(bool enabled) { secondaryEnabled = enabled; }
  virtual void setSecondaryColors(const CColor& font, const CColor& back, const CColor& frame) {
    secondaryFontColor = font;
    secondaryBackColor = back;
    secondaryFrameColor = frame;
  }
  virtual void setSecondaryBoxRect(const CRect& rect) { secondaryBoxRect = rect; }

  virtual void drawStringText(CDrawContext* context, const std::string& text);
  virtual void drawText(CDrawContext* context, const char* text, CBitmap* background = nullptr);
  virtual void drawTextFull(CDrawContext* context, const char* text, const std::string* stringText,
                            CBitmap* background);
  virtual void drawSecondaryStringText(CDrawContext* context, const std::string& text);
  virtual void drawSecondaryText(CDrawContext* context, const char* text);

  CFontDesc* getFont() const { return font; }
  const CColor& getFontColor() const { return fontColor; }
  const CColor& getBackColor() const { return backColor; }
  const CColor& getFrameColor() const { return frameColor; }
  const CColor& getShadowColor() const { return shadowColor; }
  const CColor& getHoverFontColor() const { return hoverFontColor; }
  const CColor& getHoverBackColor() const { return hoverBackColor; }
  const CColor& getHoverFrameColor() const { return hoverFrameColor; }
  const CColor& getInactiveFontColor() const { return inactiveFontColor; }
  int32_t getHoriAlign() const { return horiAlign; }
  int32_t getStyle() const { return style; }
  const CRect& getTextRect() const { return textRect; }
  double getFrameWidth() const { return frameWidth; }

 protected:
  // Sets an active colour and its hover twin, shaded by reservedValue.
  void setShadedColor(CColor& activeColor, CColor& hoverColor, const CColor& color);
  void drawBox(CDrawContext* context, CBitmap* background);

  int32_t horiAlign = 1;
  int32_t style = 0;
  CFontDesc* font = nullptr;
  CColor fontColor = colorWhite, backColor = colorBlack, frameColor = colorBlack,
         shadowColor = colorRed;
  CColor inactiveFontColor = colorWhite, inactiveBackColor = colorBlack,
         inactiveFrameColor = colorBlack, inactiveShadowColor = colorRed;
  CColor hoverFontColor = colorWhite, hoverBackColor = colorBlack, hoverFrameColor = colorBlack,
         hoverShadowColor = colorRed;
  CRect textRect;
  CRect unzoomedTextRect;
  float roundRectRatio = 0;
  double frameWidth = 1.0;
  double unzoomedFrameWidth = 1.0;
  bool secondaryEnabled = false;
  CColor secondaryFontColor = colorWhite, secondaryBackColor = colorBlack,
         secondaryFrameColor = colorBlack;
  CRect secondaryBoxRect;
  CFontDesc* secondaryFont = nullptr;
};

// Offers the "LooseFocus" message for sender: to target when given, else to
// the parent view and its parents in turn (the frame when there is no
// parent) until one answers 1.
void notifyLooseFocus(CView* sender, CView* target);

}  // namespace VSTGUI
