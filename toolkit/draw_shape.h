/*
 * Keeps a shape's state as plain values that setters store and the draw methods use. Position,
 * points, control points, clip and line width are held twice, once unzoomed and once for the
 * current zoom, and setZoom takes the factor, which CFrame::setZoom passes to each of its shapes.
 * The inline setters for kind, colours and styles only store their argument, while setVisible and
 * setActive also raise the dirty flag.
 */
#pragma once
// A lightweight drawable that is not a view: a line, rectangle, rounded
// rectangle, ellipse, polygon, line segments or Bezier curve with its own
// colours, style and width, drawn by the container that owns it.

#include <cstdint>
#include <vector>

#include "toolkit/base_types.h"
#include "toolkit/cz01_color_change_listener.h"

namespace VSTGUI {

class CDrawContext;

class CDrawShape : public CZ01ColorChangeListener {
 public:
  // The setter and getter pass the kind as a plain int32_t, so the numbers themselves are what
  // callers exchange; setKind stores any number without a range check.
  enum Kind : int32_t {
    kLine = 0,
    kRect = 1,
    kRoundRect = 2,
    kEllipse = 3,
    kPolygon = 4,
    kLineSegments = 5,
    kCubicBezier = 6,
    kQuadBezier = 7,
    kNothing = 8,
  };

  explicit CDrawShape(const CRect& rect);
  ~CDrawShape() override = default;

  void colorsChanged(const ColorMap& colors) override;
  virtual void draw(CDrawContext* context, float alphaFactor = 1.0f);
  virtual void drawAt(CDrawContext* context, const CPoint& shift, float alphaFactor = 1.0f);
  virtual void setKind(int32_t value) { kind = value; }
  virtual void setRoundRectFactor(float factor) { roundRectFactor = factor; }
  virtual void setPoints(const std::vector<CPoint>& newPoints);
  virtual void setLineWidth(double width);
  virtual void setDrawStyle(CDrawStyle style) { drawStyle = style; }
  virtual void setFrameColor(const CColor& color) { frameColor = color; }
  virtual void setFillColor(const CColor& color) { fillColor = color; }
  virtual void setClosed(bool state) { closed = state; }
  virtual void setLineStyle(int32_t style) { lineStyle = style; }
  // Hands out the member itself, so a caller can move the shape by writing to it; such a write
  // changes neither unzoomedRect nor dirty.
  virtual CRect& getRect() { return rect; }
  virtual CRect& getAuxRect() { return auxRect; }
  virtual void setAuxRect(const CRect& r);
  virtual void setClip(const CRect& r);
  virtual void setZoom(double zoom);
  virtual void setFlipped(bool state) { flipped = state; }
  virtual void setBezierPoints(const CPoint& c1, const CPoint& c2, const CPoint& endPoint);

  // Raises dirty even when the state is the same as before; the flag stays up until
  // setDirty(false).
  void setVisible(bool state) {
    visible = state;
    dirty = true;
  }
  void setActive(bool state) {
    active = state;
    dirty = true;
  }
  bool isVisible() const { return visible; }
  bool isActive() const { return active; }
  bool isDirty() const { return dirty; }
  void setDirty(bool state) { dirty = state; }
  int32_t getKind() const { return kind; }
  double getLineWidth() const { return lineWidth; }
  const CColor& getFrameColor() const { return frameColor; }
  const CColor& getFillColor() const { return fillColor; }
  const std::vector<CPoint>& getPoints() const { return points; }

 private:
  static CColor scaledAlpha(const CColor& color, float factor);

  CRect rect;
  // Each unzoomed member is kept apart from its zoomed partner, so a new zoom need not build on
  // rounded or already scaled numbers.
  CRect unzoomedRect;
  int32_t kind = kRect;
  CDrawStyle drawStyle = kDrawStroked;
  int32_t lineStyle = 0;
  float roundRectFactor = 0;
  double lineWidth = 1;
  double unzoomedLineWidth = 1;
  CColor frameColor = colorTransparent;
  CColor fillColor = colorTransparent;
  std::vector<CPoint> unzoomedPoints;
  std::vector<CPoint> points;
  bool closed = false;
  CRect auxRect;
  CRect unzoomedAuxRect;
  bool dirty = false;
  bool flipped = false;
  CPoint unzoomedControl1, control1;
  CPoint unzoomedControl2, control2;
  CPoint unzoomedEnd, end;
  CRect unzoomedClip, clip;
  bool visible = true;
  bool active = true;
};

}  // namespace VSTGUI
