/*
 * Keeps one drawable shape's geometry in two sets, the values as given and the values scaled for
 * the current zoom, and paints it through a CDrawContext. The setters write both sets, while
 * setZoom rebuilds the scaled set from the unzoomed one, so a value set after setZoom stays
 * unscaled until setZoom runs again. Drawing reads only the scaled set and puts back the colours,
 * line width and line style it changed on the context.
 */
#include "toolkit/draw_shape.h"

#include <algorithm>

#include "toolkit/draw_context.h"

namespace VSTGUI {

namespace {
CRect scaled(CRect r, double f) { return r.scale(f); }
CPoint scaled(const CPoint& p, double f) { return CPoint(p.x * f, p.y * f); }
}  // namespace

CDrawShape::CDrawShape(const CRect& r) : rect(r), unzoomedRect(r), auxRect(r), unzoomedAuxRect(r) {}

// A key absent from the map leaves that colour as it was, but the shape is marked dirty either
// way.
void CDrawShape::colorsChanged(const ColorMap& colors) {
  auto fill = colors.find("fillColor");
  if (fill != colors.end()) fillColor = fill->second;
  auto frame = colors.find("frameColor");
  if (frame != colors.end()) frameColor = frame->second;
  dirty = true;
}

void CDrawShape::setPoints(const std::vector<CPoint>& newPoints) {
  points = newPoints;
  unzoomedPoints = newPoints;
}

void CDrawShape::setLineWidth(double width) {
  lineWidth = width;
  unzoomedLineWidth = width;
}

void CDrawShape::setAuxRect(const CRect& r) {
  auxRect = r;
  unzoomedAuxRect = r;
}

void CDrawShape::setClip(const CRect& r) {
  clip = r;
  unzoomedClip = r;
}

void CDrawShape::setBezierPoints(const CPoint& c1, const CPoint& c2, const CPoint& endPoint) {
  control1 = unzoomedControl1 = c1;
  control2 = unzoomedControl2 = c2;
  end = unzoomedEnd = endPoint;
}

// Scaling starts from the unzoomed values each time, so repeated zoom changes neither multiply up
// nor gather rounding errors.
void CDrawShape::setZoom(double zoom) {
  rect = scaled(unzoomedRect, zoom);
  auxRect = scaled(unzoomedAuxRect, zoom);
  // The width never drops below 1: a 1.5 line at zoom 0.5 gives 0.75 and is drawn at 1.
  lineWidth = std::max(unzoomedLineWidth * zoom, 1.0);
  control1 = scaled(unzoomedControl1, zoom);
  control2 = scaled(unzoomedControl2, zoom);
  end = scaled(unzoomedEnd, zoom);
  points.clear();
  for (const CPoint& p : unzoomedPoints) points.push_back(scaled(p, zoom));
  clip = scaled(unzoomedClip, zoom);
}

CColor CDrawShape::scaledAlpha(const CColor& color, float factor) {
  CColor c = color;
  // The product is truncated, not rounded: alpha 255 at factor 0.5 is 127.5 and becomes 127.
  if (factor != 1.0f) c.alpha = uint8_t(int(float(c.alpha) * factor));
  return c;
}

void CDrawShape::drawAt(CDrawContext* context, const CPoint& shift, float alphaFactor) {
  // draw takes its position from rect, so the shift lasts for this one call.
  const CRect saved = rect;
  rect.offset(shift.x, shift.y);
  draw(context, alphaFactor);
  rect = saved;
}

void CDrawShape::draw(CDrawContext* context, float alphaFactor) {
  // An early return here leaves dirty as it was; only a completed draw clears it.
  if (!context || kind == kNothing || !visible || !active) return;
  const CColor oldFill = context->getFillColor();
  const CColor oldFrame = context->getFrameColor();
  const double oldWidth = context->getLineWidth();
  const int32_t oldStyle = context->getLineStyle();
  const bool outline = drawStyle == kDrawStroked || drawStyle == kDrawFilledAndStroked;
  const bool filled = drawStyle == kDrawFilled || drawStyle == kDrawFilledAndStroked;
  if (outline) {
    context->setFrameColor(scaledAlpha(frameColor, alphaFactor));
    if (lineWidth != context->getLineWidth()) context->setLineWidth(lineWidth);
  }
  if (filled) context->setFillColor(scaledAlpha(fillColor, alphaFactor));
  context->setLineStyle(lineStyle);

  const CPoint origin(rect.left, rect.top);
  switch (kind) {
    case kLine: {
      // A rect exactly 1 high means a horizontal line: top 10 and bottom 11 put both ends at y 10.
      // Other heights run from top to bottom, and flipped swaps the x ends.
      const double y = (rect.bottom - rect.top == 1) ? rect.top : rect.bottom;
      const int32_t cap = context->getLineCap();
      context->setLineCap(kLineCapButt);
      context->moveTo(CPoint(flipped ? rect.right : rect.left, rect.top));
      context->lineTo(CPoint(flipped ? rect.left : rect.right, y));
      context->setLineCap(cap);
      break;
    }
    case kRect:
      context->drawRect(rect, drawStyle);
      break;
    case kRoundRect: {
      // Read in local coordinates because setClipRect adds the context's offset again when the old
      // clip is restored.
      const CRect oldClip = context->getClipRectLocal();
      const bool clipped = !clip.isEmpty();
      if (clipped) context->setClipRect(clip);
      context->drawRoundRect(rect, drawStyle, roundRectFactor);
      if (clipped) context->setClipRect(oldClip);
      break;
    }
    case kEllipse:
      context->drawEllipse(rect, drawStyle);
      break;
    case kPolygon:
      if (!points.empty())
        context->drawPolygon(points.data(), int32_t(points.size()), drawStyle, closed);
      break;
    case kLineSegments:
      if (points.size() > 1) {
        // Points are taken in pairs relative to rect's top left corner; with five points, two
        // segments are drawn and the last point is ignored.
        for (size_t i = 0; i + 1 < points.size(); i += 2) {
          context->moveTo(origin + points[i]);
          context->lineTo(origin + points[i + 1]);
        }
      }
      break;
    case kCubicBezier:
      context->drawBezier(origin, control1, control2, end);
      break;
    case kQuadBezier:
      context->drawQuadBezier(origin, control1, end);
      break;
    default:
      break;
  }

  context->setFillColor(oldFill);
  context->setFrameColor(oldFrame);
  if (context->getLineWidth() != oldWidth) context->setLineWidth(oldWidth);
  context->setLineStyle(oldStyle);
  dirty = false;
}

}  // namespace VSTGUI
