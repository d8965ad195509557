/*
 * Draws a box with text in it and keeps the fonts, colours and rectangles this needs. The calls
 * draw, drawStringText and drawText end in drawTextFull, which clears the dirty flag, paints the
 * box through drawBox and then the text inside a clip. The getEffective functions pick the colours
 * for the current state at paint time. Text rectangle and frame width are held twice, zoomed and
 * unzoomed, and setZoom works from the unzoomed copy.
 */
#include "toolkit/param_display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"

namespace VSTGUI {

void notifyLooseFocus(CView* sender, CView* target) {
  if (target) {
    target->notify(sender, kMsgLooseFocus);
    return;
  }
  CView* p = sender->getParentView();
  if (!p) p = sender->getFrame();
  for (; p; p = p->getParentView())
    if (p->notify(sender, kMsgLooseFocus) == kMessageNotified) break;
}

CParamDisplay::CParamDisplay(const CRect& rect, CBitmap* bg, int32_t s)
    : CControl(rect, nullptr, 0, bg), style(s), textRect(rect), unzoomedTextRect(rect) {
  font = kFontNormal;
  // The display holds its own reference to the shared font; the destructor and setFont give it
  // back.
  font->remember();
  hoverEnabled = true;
  if (style & kNoDrawStyle) setDirty(false);
}

CParamDisplay::~CParamDisplay() {
  if (font) font->forget();
  if (secondaryFont) secondaryFont->forget();
}

bool CParamDisplay::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CParamDisplay") == 0) || CControl::isTypeOf(name);
}

CMouseEventResult CParamDisplay::onMouseDown(CPoint&, const int32_t&) {
  return kMouseEventNotHandled;
}

void CParamDisplay::setFont(CFontDesc* newFont) {
  setDirty(true);
  // Remembered before the old one is released, so passing the font already held cannot drop its
  // last reference. Null is accepted and leaves the display without a font.
  if (newFont) newFont->remember();
  if (font) font->forget();
  font = newFont;
}

// Overwrites the hover colour as well, so a separate hover colour has to be set after the active
// one: setHoverFontColor followed by setFontColor loses the first. With reservedValue 0 both
// colours are the same.
void CParamDisplay::setShadedColor(CColor& activeColor, CColor& hoverColor, const CColor& color) {
  if (color != activeColor && active) setDirty(true);
  activeColor = color;
  hoverColor = color;
  if (reservedValue != 0) hoverColor = adjustColorLightness(color, reservedValue);
}

void CParamDisplay::setFontColor(const CColor& c) { setShadedColor(fontColor, hoverFontColor, c); }
void CParamDisplay::setBackColor(const CColor& c) { setShadedColor(backColor, hoverBackColor, c); }
void CParamDisplay::setFrameColor(const CColor& c) {
  setShadedColor(frameColor, hoverFrameColor, c);
}
void CParamDisplay::setShadowColor(const CColor& c) {
  setShadedColor(shadowColor, hoverShadowColor, c);
}

namespace {
void setStateColor(CView* view, CColor& slot, const CColor& color, bool inState) {
  // Compared before slot is overwritten; a colour for a state not showing now is stored without a
  // redraw.
  if (color != slot && inState) view->setDirty(true);
  slot = color;
}
}  // namespace

void CParamDisplay::setInactiveFontColor(const CColor& c) {
  setStateColor(this, inactiveFontColor, c, !active);
}
void CParamDisplay::setInactiveBackColor(const CColor& c) {
  setStateColor(this, inactiveBackColor, c, !active);
}
void CParamDisplay::setInactiveFrameColor(const CColor& c) {
  setStateColor(this, inactiveFrameColor, c, !active);
}
void CParamDisplay::setInactiveShadowColor(const CColor& c) {
  setStateColor(this, inactiveShadowColor, c, !active);
}
void CParamDisplay::setHoverFontColor(const CColor& c) {
  setStateColor(this, hoverFontColor, c, highlighted);
}
void CParamDisplay::setHoverBackColor(const CColor& c) {
  setStateColor(this, hoverBackColor, c, highlighted);
}
void CParamDisplay::setHoverFrameColor(const CColor& c) {
  setStateColor(this, hoverFrameColor, c, highlighted);
}
void CParamDisplay::setHoverShadowColor(const CColor& c) {
  setStateColor(this, hoverShadowColor, c, highlighted);
}

void CParamDisplay::setHoriAlign(int32_t align) {
  if (align != horiAlign) setDirty(true);
  horiAlign = align;
}

void CParamDisplay::setTextRect(const CRect& rect) {
  textRect = rect;
  unzoomedTextRect = rect;
}

void CParamDisplay::setStyle(int32_t newStyle) {
  if (newStyle != style) setDirty(true);
  style = newStyle;
}

void CParamDisplay::setFrameWidth(double width) {
  frameWidth = width;
  unzoomedFrameWidth = width;
}

CColor CParamDisplay::getEffectiveFrameColor() const {
  // Inactive beats highlighted, which beats normal; the three functions below use the same order.
  return !active ? inactiveFrameColor : highlighted ? hoverFrameColor : frameColor;
}
CColor CParamDisplay::getEffectiveFontColor() const {
  return !active ? inactiveFontColor : highlighted ? hoverFontColor : fontColor;
}
CColor CParamDisplay::getEffectiveBackColor() const {
  return !active ? inactiveBackColor : highlighted ? hoverBackColor : backColor;
}
CColor CParamDisplay::getEffectiveShadowColor() const {
  return !active ? inactiveShadowColor : highlighted ? hoverShadowColor : shadowColor;
}

void CParamDisplay::colorsChanged(const ColorMap& colors) {
  bool changed = false;
  auto back = colors.find("backgroundColor");
  // An absent or unchanged entry is skipped whole, so a hover colour set separately survives it.
  // Frame and shadow colours are not read from the map.
  if (back != colors.end() && back->second != backColor) {
    backColor = back->second;
    hoverBackColor =
        reservedValue != 0 ? adjustColorLightness(backColor, reservedValue) : backColor;
    changed = true;
  }
  auto fontEntry = colors.find("fontColor");
  if (fontEntry != colors.end() && fontEntry->second != fontColor) {
    fontColor = fontEntry->second;
    hoverFontColor =
        reservedValue != 0 ? adjustColorLightness(fontColor, reservedValue) : fontColor;
    changed = true;
  }
  if (changed) setDirty(true);
}

void CParamDisplay::setZoom(double factor) {
  CControl::setZoom(factor);
  // Starts from the unzoomed copy so that factors do not pile up: an unzoomed frame width of 1
  // becomes 2 at factor 2 and then 1.5 at factor 1.5, not 3.
  textRect = unzoomedTextRect;
  textRect.scale(factor);
  frameWidth = unzoomedFrameWidth * factor;
}

void CParamDisplay::setViewSize(const CRect& rect, bool invalidate) {
  // Has to compare with the old size, before the base call takes the new one: a text rectangle
  // that covered the whole view follows it.
  if (textRect == size) textRect = rect;
  if (keepUnzoomedInSync) {
    textRect = rect;
    unzoomedTextRect = rect;
    // Undoes the zoom: a right edge of 200 at zoom 2 is stored as 100, which setZoom(2) turns back
    // into 200.
    unzoomedTextRect.scale(1.0 / zoom);
  }
  CControl::setViewSize(rect, invalidate);
}

void CParamDisplay::draw(CDrawContext* context) {
  char text[32];
  snprintf(text, sizeof(text), "%2.2f", value);
  drawText(context, text, nullptr);
}

void CParamDisplay::drawStringText(CDrawContext* context, const std::string& text) {
  drawTextFull(context, nullptr, &text, nullptr);
}

void CParamDisplay::drawText(CDrawContext* context, const char* text, CBitmap* background) {
  drawTextFull(context, text, nullptr, background);
}

void CParamDisplay::drawBox(CDrawContext* context, CBitmap* background) {
  CBitmap* bitmap = background ? background : getDrawBackground();
  const bool rounded = (style & kRoundRectStyle) != 0;
  const float ratio = roundRectRatio != 0 ? roundRectRatio : 0.25f;
  if (bitmap) {
    if (transparency)
      bitmap->drawTransparent(context, size, CPoint());
    else
      bitmap->draw(context, size, CPoint());
  } else if (transparency) {
    // Nothing is filled, and a frame appears only if a style bit asks for it. With both bits set
    // the plain rectangle wins over the rounded one.
    if (style & (kTransparentFrameStyle | kRoundRectStyle)) {
      context->setLineWidth(frameWidth);
      context->setFrameColor(getEffectiveFrameColor());
      if (style & kTransparentFrameStyle)
        context->drawRect(size, kDrawStroked);
      else
        context->drawRoundRect(size, kDrawStroked, ratio);
    }
  } else {
    context->setFillColor(getEffectiveBackColor());
    if (rounded)
      context->drawRoundRect(size, kDrawFilled, ratio);
    else
      context->drawRect(size, kDrawFilled);
    if (!(style & (k3DIn | k3DOut | kNoFrame))) {
      context->setLineWidth(frameWidth);
      context->setFrameColor(getEffectiveFrameColor());
      if (rounded)
        context->drawRoundRect(size, kDrawStroked, ratio);
      else
        context->drawRect(size, kDrawStroked);
    }
  }
  // Drawn over a bitmap too. Left and top take the first colour, right and bottom the second; for
  // a 100 by 20 box at the origin the path runs (0,20), (0,1), (99,1), then (99,1), (99,20),
  // (0,20). If both bits are set, k3DIn decides.
  if (style & (k3DIn | k3DOut)) {
    const CColor first = (style & k3DIn) ? getEffectiveBackColor() : getEffectiveFrameColor();
    const CColor second = (style & k3DIn) ? getEffectiveFrameColor() : getEffectiveBackColor();
    const CRect& r = size;
    context->setLineWidth(frameWidth);
    context->setFrameColor(first);
    context->moveTo(CPoint(r.left, r.bottom));
    context->lineTo(CPoint(r.left, r.top + 1));
    context->lineTo(CPoint(r.right - 1, r.top + 1));
    context->setFrameColor(second);
    context->moveTo(CPoint(r.right - 1, r.top + 1));
    context->lineTo(CPoint(r.right - 1, r.bottom));
    context->lineTo(CPoint(r.left, r.bottom));
  }
}

void CParamDisplay::drawTextFull(CDrawContext* context, const char* text,
                                 const std::string* stringText, CBitmap* background) {
  // Cleared before the early returns, so a display that draws nothing does not stay dirty.
  setDirty(false);
  if (style & kNoDrawStyle) return;
  drawBox(context, background);
  if (style & kNoTextStyle) return;
  const char* chars = stringText ? stringText->c_str() : text;
  if (!chars || !*chars) return;
  const CRect oldClip = context->getClipRect();
  // The clip is absolute while textRect is relative to the context's offset. A text rectangle from
  // 10 to 50 at offset 100 becomes 110 to 150, and an old clip ending at 130 cuts it to 110 to
  // 130.
  CRect clip = textRect;
  clip.offset(context->offset.x, context->offset.y);
  clip.bound(oldClip);
  context->setAbsoluteClipRect(clip);
  context->setFont(font);
  const bool multiLine = (style & kMultiLineStyle) != 0;
  auto drawAt = [&](const CRect& r) {
    if (stringText)
      context->drawStringIndented(chars, r, horiAlign, multiLine, false, 1);
    else
      context->drawString(chars, r, horiAlign, multiLine, 1);
  };
  // The shadow goes first so that the text covers it; both share the clip, so the shadow cannot
  // spill past textRect.
  if (style & kShadowText) {
    CRect shadow = textRect;
    shadow.offset(1, 1);
    context->setFontColor(getEffectiveShadowColor());
    drawAt(shadow);
  }
  context->setFontColor(getEffectiveFontColor());
  drawAt(textRect);
  // Later drawing on this context would otherwise stay cut to the text rectangle.
  context->setAbsoluteClipRect(oldClip);
}

void CParamDisplay::drawSecondaryStringText(CDrawContext* context, const std::string& text) {
  drawSecondaryText(context, text.c_str());
}

void CParamDisplay::drawSecondaryText(CDrawContext* context, const char* text) {
  if (!secondaryEnabled || !context) return;
  // Unlike the main box, these colours do not follow the active or highlighted state.
  context->setFillColor(secondaryBackColor);
  context->setFrameColor(secondaryFrameColor);
  context->setLineWidth(frameWidth);
  context->drawRect(secondaryBoxRect, kDrawFilledAndStroked);
  if (!text || !*text) return;
  context->setFont(secondaryFont ? secondaryFont : font);
  context->setFontColor(secondaryFontColor);
  context->drawString(text, secondaryBoxRect, horiAlign, false, 1);
}

}  // namespace VSTGUI
