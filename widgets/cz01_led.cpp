/*
 * Draws a lamp and a level meter from descriptions copied at construction, with geometry derived
 * from them for the current zoom. setMode, tick and setValues update the state and mark the
 * control dirty; draw turns that state into shapes and clears the mark. The meter also caches a
 * cairo gradient, built by draw and dropped by setZoom because its coordinates belong to one size
 * of the meter. Bar, peak line and ticks share one cube-root scale, so the tick factors and
 * levelToY must change together.
 */
#include "widgets/cz01_led.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "toolkit/draw_context.h"

namespace VSTGUI {

namespace {

CRect scaledLedRect(const CRect& r, double z) {
  return CRect(r.left * z, r.top * z, r.right * z, r.bottom * z);
}

void addMeterStop(cairo_pattern_t* pattern, double position, const CColor& c) {
  cairo_pattern_add_color_stop_rgba(pattern, position, c.red / 255.0, c.green / 255.0,
                                    c.blue / 255.0, c.alpha / 255.0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CZ01LED

CZ01LED::CZ01LED(const LEDDesc& d, CControlListener* l, int64_t t)
    : CControl(d.viewRect, l, t, nullptr),
      desc(d),
      zoomedOff(d.offShapeRect),
      zoomedOn(d.onShapeRect),
      zoomedThird(d.unusedRect) {
  // desc shares the font pointer with the caller's description, so this reference is held until
  // the destructor gives it back; the font may be null.
  if (desc.font != nullptr) desc.font->remember();
  setMouseEnabled(false);
}

CZ01LED::~CZ01LED() {
  if (desc.font != nullptr) desc.font->forget();
}

bool CZ01LED::isTypeOf(const char* name) const {
  return name != nullptr && (std::strcmp(name, "CZ01LED") == 0 || CControl::isTypeOf(name));
}

void CZ01LED::setMode(int32_t m) {
  if (m == kLEDBlinking)
    countdown = desc.blinkTime;
  else if (m == kLEDLongFlash)
    countdown = desc.flashTime;
  else if (m == kLEDShortFlash)
    countdown = desc.shortFlashTime;
  // blinkState is left alone, so blinking resumes from its last state; a new LED is dark for its
  // first period.
  mode = m;
  setDirty(true);
}

void CZ01LED::tick(double elapsedMs) {
  if (mode == kLEDBlinking) {
    countdown -= elapsedMs;
    if (countdown > 0.0) return;
    // A tick toggles at most once and the overshoot is dropped: with 30 ms left, a 50 ms tick
    // gives -20, flips the lamp and loads the full blinkTime.
    blinkState = !blinkState;
    countdown = desc.blinkTime;
    setDirty(true);
  } else if (mode == kLEDLongFlash || mode == kLEDShortFlash) {
    countdown -= elapsedMs;
    if (countdown > 0.0) return;
    mode = kLEDOff;
    setDirty(true);
  }
}

bool CZ01LED::isLit() const {
  switch (mode) {
    case kLEDOn:
    case kLEDLongFlash:
    case kLEDShortFlash:
      return true;
    case kLEDBlinking:
      return blinkState;
    default:
      return false;
  }
}

// The frame's idle invalidates every dirty view: the LED's rectangle is repainted and the LED
// counts as drawn.
void CZ01LED::invalid() {
  CView::invalid();
  setDirty(false);
}

void CZ01LED::setZoom(double factor) {
  CControl::setZoom(factor);
  // Scaling starts from desc, not from the last zoomed rectangle, so zooms don't multiply: 2.0 and
  // then 1.5 gives 1.5 times the original.
  zoomedOff = scaledLedRect(desc.offShapeRect, factor);
  zoomedOn = scaledLedRect(desc.onShapeRect, factor);
  zoomedThird = scaledLedRect(desc.unusedRect, factor);
}

void CZ01LED::drawShape(CDrawContext* context, const CRect& shape, int32_t isRect, int32_t style,
                        const CColor& fill, const CColor& frameColour) {
  context->setFillColor(fill);
  context->setFrameColor(frameColour);
  // Shapes are relative to the view's corner: a shape top of 3 in a view whose top is 100 is drawn
  // at 103.
  const double top = size.top + shape.top;
  const CRect r(size.left + shape.left, top, size.left + shape.right,
                top + (shape.bottom - shape.top));
  if (isRect != 0)
    context->drawRect(r, style);
  else
    context->drawEllipse(r, style);
}

void CZ01LED::draw(CDrawContext* context) {
  const bool lit = isLit();
  // The off shape is drawn in both states, so it must come first or it would cover the on shape.
  drawShape(context, zoomedOff, desc.offShapeIsRect, desc.offDrawStyle, desc.offFillColor,
            desc.offFrameColor);
  if (lit)
    drawShape(context, zoomedOn, desc.onShapeIsRect, desc.onDrawStyle, desc.onFillColor,
              desc.onFrameColor);
  setDirty(false);
}

// ---------------------------------------------------------------------------------------------
// CZ01PeakMeter

const std::array<double, CZ01PeakMeter::kTickCount> CZ01PeakMeter::kTickDecibels = {
    -1, -2, -3, -6, -9, -12, -15, -18, -24, -30, -36, -48, -60};

// For example, -6 dB is a ratio of 0.5012, whose cube root is 0.7943. The order must match
// kTickDecibels.
const std::array<double, CZ01PeakMeter::kTickCount> CZ01PeakMeter::kTickFactors = {
    0.9623506263984579,  0.9261187281295044,  0.8912509381347716,  0.7943282347261105,
    0.7079457843865831,  0.6309573444830989,  0.5623413251935863,  0.5011872336307344,
    0.39810717055716394, 0.31622776602047864, 0.25118864315442835, 0.1584893192490308,
    0.1000000000023026};

CZ01PeakMeter::CZ01PeakMeter(const PeakMeterDesc& d, CControlListener* l, int64_t t)
    : CControl(d.viewRect, l, t, nullptr), desc(d), tickSize(d.tickSize) {
  setMouseEnabled(false);
  computeTicks();
}

CZ01PeakMeter::~CZ01PeakMeter() { releaseBrush(); }

bool CZ01PeakMeter::isTypeOf(const char* name) const {
  return name != nullptr && (std::strcmp(name, "CZ01PeakMeter") == 0 || CControl::isTypeOf(name));
}

void CZ01PeakMeter::computeTicks() {
  const double height = size.getHeight();
  // On a meter 100 high the -60 dB factor 0.1 gives 100 - 10 = 90 below the top edge.
  for (int k = 0; k < kTickCount; ++k) tickOffsets[k] = height - height * kTickFactors[k];
}

void CZ01PeakMeter::releaseBrush() {
  if (brush != nullptr) cairo_pattern_destroy(brush);
  // Null makes the next enabled draw build a new gradient, and keeps a second release from
  // destroying the pattern twice.
  brush = nullptr;
}

void CZ01PeakMeter::setValues(double newLevel, double newPeak) {
  if (!(newLevel != level) || std::isnan(newLevel) || std::isnan(level)) return;
  level = newLevel;
  peak = newPeak;
  setDirty(true);
}

void CZ01PeakMeter::setZoom(double factor) {
  CControl::setZoom(factor);
  computeTicks();
  tickSize = desc.tickSize * factor;
  releaseBrush();
}

double CZ01PeakMeter::levelToY(double value) const {
  // Levels above 1.0 stop at the top edge. A level of 0.125 has the cube root 0.5 and lands
  // halfway up; 0 lands on the bottom. Negative values would give NaN, so draw tests the sign
  // first.
  const double f = std::pow(std::min(value, 1.0), 0.333333333333);
  return (1.0 - f) * (size.bottom - size.top) + size.top;
}

void CZ01PeakMeter::draw(CDrawContext* context) {
  if (brush == nullptr && context->drawsEnabled()) {
    brush =
        cairo_pattern_create_linear(size.left + context->offset.x, size.top + context->offset.y,
                                    size.left + context->offset.x, size.bottom + context->offset.y);
    // Stops run from top to bottom over the whole meter, not over the bar, so a colour keeps its
    // height as the level moves. Position 0.2 is a scale factor of 0.8, or a level of 0.512 (about
    // -5.8 dB).
    addMeterStop(brush, 0.0, desc.highColor);
    addMeterStop(brush, 0.2, desc.midColor);
    addMeterStop(brush, 0.4, desc.lowColor);
    addMeterStop(brush, 1.0, desc.lowColor);
    cairo_pattern_set_extend(brush, CAIRO_EXTEND_PAD);
  }
  context->setFillColor(desc.backColor);
  context->drawRect(size, kDrawFilled);

  const CPoint topLeft(size.left, size.top);
  const CPoint bottomRight(size.right, size.bottom);
  if (level > 0.0) {
    const double y = levelToY(level);
    context->fillRectWithBrush(CRect(size.left, y, size.right, size.bottom), topLeft, bottomRight,
                               brush);
  }
  // Unlike the bar, the peak line is also drawn at 0, as a line one unit high along the bottom
  // edge.
  if (peak >= 0.0) {
    const double yp = levelToY(peak);
    context->fillRectWithBrush(CRect(size.left, yp - 1.0, size.right, yp), topLeft, bottomRight,
                               brush);
  }

  context->setFillColor(desc.tickColor);
  const double s = tickSize;
  for (double offset : tickOffsets) {
    const double y = size.top + offset;
    context->drawRect(CRect(size.left, y, size.left + s, y + s), kDrawFilled);
    context->drawRect(CRect(size.right - s, y, size.right, y + s), kDrawFilled);
  }
  setDirty(false);
}

}  // namespace VSTGUI
