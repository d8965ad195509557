#include "controls/cz03_slider.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"

namespace VSTGUI {

namespace {

CRect sliderZoomed(const CRect& r, double z) {
  return CRect(r.left * z, r.top * z, r.right * z, r.bottom * z);
}

void holdSliderFont(CFontDesc* font) {
  if (font) font->remember();
}
void dropSliderFont(CFontDesc* font) {
  if (font) font->forget();
}

// Joins the value text and the second value's text as the record's style says.
void joinSliderTexts(char* out, size_t capacity, const char* first, const char* second,
                     int32_t style) {
  if (capacity == 0) return;
  out[0] = '\0';
  static const char* const joins[] = {"%s (%s)", "%s %s", "%s|%s"};
  if (style < 0 || style > 2) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(out, capacity, joins[style], first, second);
#pragma GCC diagnostic pop
}

}  // namespace

CZ03Slider::CZ03Slider(const SliderDesc& d, CControlListener* l, int32_t t)
    : SliderCore<SliderDesc>(d, l, t) {
  applyZoom(1.0);
  setWheelIncrement(desc.wheelStep);
  holdSliderFont(desc.valueFont);
  holdSliderFont(desc.entryFont);
  holdSliderFont(desc.labelFont);
}

CZ03Slider::~CZ03Slider() {
  dropSliderFont(desc.valueFont);
  dropSliderFont(desc.entryFont);
  dropSliderFont(desc.labelFont);
}

void CZ03Slider::applyZoom(double factor) {
  liveTrack = sliderZoomed(desc.trackRect, factor);
  liveHandle = sliderZoomed(desc.handleRect, factor);
  liveLabel = sliderZoomed(desc.labelRect, factor);
  liveBar = sliderZoomed(desc.barRect, factor);
  liveGrabMargin = desc.grabMargin * factor;
  liveHandleOffset = desc.handleOffset * factor;
  handleWidth = liveHandle.getWidth();
  handleHeight = liveHandle.getHeight();
}

void CZ03Slider::setZoom(double factor) {
  SliderCore<SliderDesc>::setZoom(factor);
  applyZoom(factor);
}

void CZ03Slider::setValueFont(CFontDesc* font) {
  dropSliderFont(desc.valueFont);
  dropSliderFont(desc.entryFont);
  desc.valueFont = desc.entryFont = font;
  holdSliderFont(font);
  holdSliderFont(font);
}

bool CZ03Slider::isTypeOf(const char* name) const {
  return (name != nullptr && std::strcmp(name, "CZ03Slider") == 0) || CControl::isTypeOf(name);
}

CRect CZ03Slider::trackArea() const {
  CRect t = liveTrack;
  return t.offset(size.left, size.top);
}

CRect CZ03Slider::handleRect() const {
  const CRect t = trackArea();
  if (!desc.isVertical) {
    const double left = handleStart();
    return CRect(left, t.top, left + handleWidth, t.top + handleHeight);
  }
  const double left = size.left + liveHandle.left;
  const double top = liveHandleOffset == 0.0
                         ? handleStart()
                         : t.bottom - t.getHeight() * fraction(value) - liveHandleOffset;
  return CRect(left, top, left + handleWidth, top + handleHeight);
}

CRect CZ03Slider::valueBarRect() const {
  CRect bar = trackArea();
  const double f = barFraction();
  if (desc.isVertical) {
    if (liveHandleOffset != 0.0)
      bar.top = handleRect().top + liveHandleOffset;
    else
      bar.top = bar.bottom - ((bar.getHeight() - handleHeight) * f + handleHeight);
  } else {
    bar.right = bar.left + (bar.getWidth() - handleWidth) * f + handleWidth;
  }
  return bar;
}

CRect CZ03Slider::entryArea() const {
  if (desc.valueInHandle) return handleRect();
  CRect r = liveLabel;
  return r.offset(size.left, size.top);
}

const char* CZ03Slider::entryFormat() const {
  if (desc.isList) return "%.1f";
  if (desc.isInteger) return "%.0f";
  return desc.valueFormat.c_str();
}

void CZ03Slider::plainText(double v, bool secondary, ControlValueText& text) const {
  if (desc.isList) {
    entryLabelText(v, text);
  } else if (desc.isInteger) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
  } else {
    formatControlValue(kTextKindFormat, v, text, secondary ? "%.1f" : desc.valueFormat.c_str());
  }
}

void CZ03Slider::getValueText(char* text, size_t capacity, bool withSecondary) const {
  ControlValueText first;
  valueText(value, false, first);
  if (!withSecondary) {
    std::snprintf(text, capacity, "%s", first);
    return;
  }
  ControlValueText second;
  valueText(getSecondaryValue(), true, second);
  joinSliderTexts(text, capacity, first, second, desc.secondaryTextStyle);
}

void CZ03Slider::draw(CDrawContext* context) {
  const bool hl = isHighlighted();
  auto byState = [&](const CColor& normal, const CColor& hover, const CColor& inactive) {
    return !active ? inactive : hl ? hover : normal;
  };
  context->setFillColor(byState(desc.trackColor, desc.trackColorHover, desc.trackColorInactive));
  context->drawRect(trackArea(), kDrawFilled);
  context->setFillColor(byState(desc.fillColor, desc.fillColorHover, desc.fillColorInactive));
  context->drawRect(valueBarRect(), kDrawFilled);

  CRect bar = liveBar;
  bar.offset(size.left, size.top);
  if (!liveBar.isEmpty() && liveBar != liveTrack) {
    context->setFillColor(desc.barColor);
    context->drawRect(bar, kDrawFilled);
  }
  if (isSecondaryValueShown() && !liveBar.isEmpty()) {
    const double f = std::clamp(fraction(getSecondaryValue()), 0.0, 1.0);
    context->setFillColor(hl ? desc.secondaryColorHover : desc.secondaryColor);
    context->drawRect(CRect(bar.left, bar.bottom - bar.getHeight() * f, bar.right, bar.bottom),
                      kDrawFilled);
  }

  const CRect handle = handleRect();
  if (desc.handleBitmap) {
    desc.handleBitmap->draw(context, handle, CPoint(0, 0));
  } else {
    context->setFillColor(hl ? desc.handleColorHover : desc.handleColor);
    context->setFrameColor(hl ? desc.handleFrameColorHover : desc.handleFrameColor);
    context->setLineWidth(1.0);
    switch (desc.handleShape) {
      case 1:
        context->drawRect(handle, desc.handleDrawStyle);
        break;
      case 2:
        context->drawRoundRect(handle, desc.handleDrawStyle, desc.handleRoundness);
        break;
      case 3:
        context->drawEllipse(handle, desc.handleDrawStyle);
        break;
      default:
        break;
    }
  }

  if (!isTextEntryOpen()) {
    const bool hoverValue = hl && desc.valueOnHover;
    if (!desc.label.empty()) {
      CRect area = liveLabel;
      area.offset(size.left, size.top);
      if (hoverValue && !desc.valueInHandle) {
        char text[36];
        getValueText(text, sizeof text, isSecondaryValueShown());
        context->setFont(desc.valueFont);
        context->setFontColor(desc.valueColor);
        context->drawStringIndented(text, area, desc.valueAlign, false, true, 0);
      } else {
        context->setFont(desc.labelFont);
        context->setFontColor(desc.labelColor);
        context->drawStringIndented(desc.label.c_str(), area, desc.labelAlign, false, true, 0);
      }
    } else if (hoverValue && desc.valueInHandle) {
      ControlValueText text;
      valueText(value, false, text);
      context->setFont(desc.valueFont);
      context->setFontColor(desc.valueColor);
      context->drawStringIndented(text, handle, desc.valueAlign, false, true, 0);
    }
  }
  setDirty(false);
}

CMouseEventResult CZ03Slider::onMouseEntered(CPoint& where, const int32_t& buttons) {
  CControl::onMouseEntered(where, buttons);
  if (!active) return kMouseEventNotHandled;
  if (desc.valueOnHover) invalid();
  return kMouseEventHandled;
}

CMouseEventResult CZ03Slider::onMouseExited(CPoint& where, const int32_t& buttons) {
  CControl::onMouseExited(where, buttons);
  if (!active) return kMouseEventNotHandled;
  if (desc.valueOnHover) invalid();
  return kMouseEventHandled;
}

void CZ03Slider::takeFocus() {
  if (!getWantsFocus()) return CControl::takeFocus();
  setHighlighted(true);
  invalid();
}

void CZ03Slider::looseFocus() {
  if (!getWantsFocus()) return CControl::looseFocus();
  setHighlighted(false);
  invalid();
}

}  // namespace VSTGUI
