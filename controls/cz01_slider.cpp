/*
 * Draws a flat slider from filled rectangles: track, value bar, handle and, on vertical sliders, a
 * second value. Position, size and colours come from desc and from SliderCore, which supplies the
 * value fractions and the start of the handle. applyZoom keeps the handle's dimensions in step
 * with the zoom, and all the geometry helpers build on them. Entering and leaving with the pointer
 * only switch hovered and ask for a repaint; draw then decides whether the value text appears.
 */
#include "controls/cz01_slider.h"

#include <cstdio>
#include <cstring>

#include "toolkit/draw_context.h"

namespace VSTGUI {

CZ01Slider::CZ01Slider(const CZ01SliderDesc& d, CControlListener* l, int32_t t)
    : SliderCore<CZ01SliderDesc>(d, l, t) {
  applyZoom(1.0);
  // desc holds plain pointers, so the slider takes its own reference to each font and gives it
  // back in the destructor. Either font may be null.
  if (desc.valueFont) desc.valueFont->remember();
  if (desc.entryFont) desc.entryFont->remember();
}

CZ01Slider::~CZ01Slider() {
  if (desc.valueFont) desc.valueFont->forget();
  if (desc.entryFont) desc.entryFont->forget();
}

// Computes from the unzoomed desc values, so repeated zooming does not accumulate. The constructor
// calls it with 1.0 to fill the fields before the first draw.
void CZ01Slider::applyZoom(double factor) {
  handleWidth = desc.handleRect.getWidth() * factor;
  handleHeight = desc.handleRect.getHeight() * factor;
  liveGrabMargin = desc.grabMargin * factor;
}

void CZ01Slider::setZoom(double factor) {
  SliderCore<CZ01SliderDesc>::setZoom(factor);
  applyZoom(factor);
}

bool CZ01Slider::isTypeOf(const char* name) const {
  return (name != nullptr && std::strcmp(name, "CZ01Slider") == 0) || CControl::isTypeOf(name);
}

double CZ01Slider::blockTop(double f) const {
  return size.bottom - ((size.getHeight() - handleHeight) * f + handleHeight);
}

CRect CZ01Slider::handleRect() const {
  const double start = handleStart();
  if (desc.isVertical)
    return CRect(size.left, start, size.left + handleWidth, start + handleHeight);
  return CRect(start, size.top, start + handleWidth, size.top + handleHeight);
}

// The bar runs from the low end to the far edge of the handle, so at fraction 0 it is still one
// handle long. Horizontally, with a width of 100 and a handle of 10, fraction 0.5 gives a bar 55
// wide.
CRect CZ01Slider::valueBarRect() const {
  CRect bar = size;
  const double f = barFraction();
  if (desc.isVertical)
    bar.top = blockTop(f);
  else
    bar.right = bar.left + (bar.getWidth() - handleWidth) * f + handleWidth;
  return bar;
}

const char* CZ01Slider::entryFormat() const {
  if (desc.isList) return "%.1f";
  if (desc.isInteger) return "%.0f";
  return "%.2f";
}

// A list takes precedence over an integer, as in entryFormat. Scale and offset apply only to the
// remaining case: 0.5 with scale 100 and offset -10 reads 40.00. text is a reference to the array,
// so sizeof gives its full length.
void CZ01Slider::plainText(double v, bool, ControlValueText& text) const {
  if (desc.isList)
    entryLabelText(v, text);
  else if (desc.isInteger)
    std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
  else
    std::snprintf(text, sizeof text, "%.2f",
                  displayTransformed() ? v * desc.displayScale + desc.displayOffset : v);
}

void CZ01Slider::draw(CDrawContext* context) {
  const bool hl = isHighlighted();
  auto byState = [&](const CColor& normal, const CColor& hover, const CColor& inactive) {
    // Inactive wins over highlighted.
    return !active ? inactive : hl ? hover : normal;
  };
  context->setFillColor(byState(desc.trackColor, desc.trackColorHover, desc.trackColorInactive));
  context->drawRect(size, kDrawFilled);
  context->setFillColor(byState(desc.fillColor, desc.fillColorHover, desc.fillColorInactive));
  context->drawRect(valueBarRect(), kDrawFilled);
  const CRect handle = handleRect();
  context->setFillColor(byState(desc.handleColor, desc.handleColorHover, desc.handleColorInactive));
  context->drawRect(handle, kDrawFilled);

  const bool second = desc.isVertical && isSecondaryValueShown();
  if (second) {
    const double inset = desc.secondaryInset * getZoomFactor();
    const double top = blockTop(fraction(getSecondaryValue()));
    // Style 1 draws a block as high as the handle, style 2 fills down to the bottom of the
    // control, and other styles reach to the top edge of the handle.
    const double bottom = desc.secondaryStyle == 1   ? top + handleHeight
                          : desc.secondaryStyle == 2 ? size.bottom
                                                     : handle.top;
    context->setFillColor(hl ? desc.secondaryColorHover : desc.secondaryColor);
    context->drawRect(CRect(size.left + inset, top, size.left + handleWidth - inset, bottom),
                      kDrawFilled);
    if (desc.secondaryStyle == 2) {
      context->setFillColor(hl ? desc.secondaryMarkerColorHover : desc.secondaryMarkerColor);
      context->drawRect(CRect(size.left, top, size.left + handleWidth, top + handleHeight),
                        kDrawFilled);
    }
  }

  // The text is left out while the text entry is open.
  if (hovered && !isTextEntryOpen()) {
    context->setFont(desc.valueFont);
    context->setFontColor(hl ? desc.valueColorHover : desc.valueColor);
    ControlValueText text;
    valueText(value, false, text);
    if (second) {
      // Two values share the handle, the main one in the upper half and the second in brackets
      // below: a handle from 40 to 60 is split at 50.
      const double middle = handle.top + handle.getHeight() * 0.5;
      context->drawString(text, CRect(handle.left, handle.top, handle.right, middle), kCenterText);
      ControlValueText secondText;
      valueText(getSecondaryValue(), true, secondText);
      char joined[32];
      // Text too long for the buffer is cut off but still terminated.
      std::snprintf(joined, sizeof joined, "(%s)", secondText);
      context->drawString(joined, CRect(handle.left, middle, handle.right, handle.bottom),
                          kCenterText);
    } else {
      context->drawString(text, handle, kCenterText);
    }
  }
  setDirty(false);
}

CMouseEventResult CZ01Slider::onMouseEntered(CPoint& where, const int32_t& buttons) {
  CControl::onMouseEntered(where, buttons);
  if (!active) return kMouseEventNotHandled;
  if (desc.valueOnHover) {
    hovered = true;
    // hovered takes effect only in draw, so each change needs a repaint.
    invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CZ01Slider::onMouseExited(CPoint& where, const int32_t& buttons) {
  CControl::onMouseExited(where, buttons);
  if (!active) return kMouseEventNotHandled;
  if (desc.valueOnHover) {
    hovered = false;
    invalid();
  }
  return kMouseEventHandled;
}

}  // namespace VSTGUI
