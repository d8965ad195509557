// Draw shapes: kinds, alpha factor, zoom and the restored context state.

#include "toolkit/draw_shape.h"

#include <gtest/gtest.h>

#include "toolkit/draw_context.h"
#include "toolkit/render_target.h"
#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

// Draws single shapes into a 100 by 100 offscreen target and judges them by the alpha of a few
// chosen pixels. A canvas opens the target and builds a context on it, the test draws through that
// context, and done() ends the drawing before pixels are read. Tests of zoom and colour schemes
// read the shape's getters instead. The canvas drops its context in the destructor body, while the
// target member is still alive.
struct ShapeCanvas {
  ShapeCanvas() : target(100, 100, 1.0) {
    target.beginDraw();
    context = new CDrawContext(&target);
  }
  ~ShapeCanvas() { context->forget(); }
  void done() { target.endDraw(); }
  // An alpha above 100 counts as ink, so a faintly covered edge pixel reads as blank.
  bool inked(int x, int y) const { return alphaOf(target.pixelAt(x, y)) > 100; }
  RenderTarget target;
  CDrawContext* context;
};

TEST(ToolkitDrawShape, ANewShapeDrawsNothingVisible) {
  ShapeCanvas c;
  CDrawShape shape(CRect(10, 10, 90, 90));
  shape.draw(c.context);
  c.done();
  for (int x : {10, 50, 89}) EXPECT_EQ(alphaOf(c.target.pixelAt(x, 10)), 0);
}

TEST(ToolkitDrawShape, LinesRunAlongTheTopOrTheDiagonal) {
  struct Case {
    CRect rect;
    bool flipped;
    CPoint on, off;
  };
  // Both diagonals cross at (50, 50), so the off point is what tells them apart: (80, 20) lies on
  // the rising diagonal and (20, 20) on the falling one.
  const Case cases[] = {
      {CRect(10, 20, 90, 21), false, CPoint(50, 20), CPoint(50, 40)},  // one high: horizontal
      {CRect(10, 10, 90, 90), false, CPoint(50, 50), CPoint(80, 20)},  // falling diagonal
      {CRect(10, 10, 90, 90), true, CPoint(50, 50), CPoint(20, 20)},   // rising diagonal
  };
  for (const Case& k : cases) {
    ShapeCanvas c;
    CDrawShape shape(k.rect);
    shape.setKind(CDrawShape::kLine);
    shape.setFrameColor(colorBlack);
    shape.setLineWidth(3);
    shape.setFlipped(k.flipped);
    shape.draw(c.context);
    c.done();
    EXPECT_TRUE(c.inked(int(k.on.x), int(k.on.y)));
    EXPECT_FALSE(c.inked(int(k.off.x), int(k.off.y)));
  }
}

TEST(ToolkitDrawShape, AlphaFactorScalesTheColoursAlpha) {
  for (float factor : {0.5f, 1.0f}) {
    ShapeCanvas c;
    CDrawShape shape(CRect(0, 0, 50, 50));
    shape.setDrawStyle(kDrawFilled);
    shape.setFillColor(CColor(0, 0, 0, 200));
    shape.draw(c.context, factor);
    c.done();
    // The target starts out transparent, so the pixel keeps the fill's own alpha: 200 * 0.5 = 100,
    // with one step allowed for rounding.
    EXPECT_NEAR(alphaOf(c.target.pixelAt(25, 25)), factor == 1.0f ? 200 : 100, 1) << factor;
  }
}

TEST(ToolkitDrawShape, LineSegmentsPairTheirPointsFromTheRectanglesCorner) {
  ShapeCanvas c;
  CDrawShape shape(CRect(10, 10, 90, 90));
  shape.setKind(CDrawShape::kLineSegments);
  shape.setFrameColor(colorBlack);
  shape.setLineWidth(3);
  // Five points: segments 0-1 and 2-3; the last point is ignored.
  shape.setPoints({CPoint(0, 10), CPoint(40, 10), CPoint(0, 50), CPoint(40, 50), CPoint(70, 70)});
  shape.draw(c.context);
  c.done();
  // Points are offsets from the corner (10, 10): (0, 10) to (40, 10) is drawn from (10, 20) to
  // (50, 20).
  EXPECT_TRUE(c.inked(30, 20));
  EXPECT_TRUE(c.inked(30, 60));
  // A joined outline would run from (50, 20) to (10, 60), straight through this pixel.
  EXPECT_FALSE(c.inked(30, 40));
  EXPECT_FALSE(c.inked(70, 70));
}

TEST(ToolkitDrawShape, DrawingRestoresTheContextState) {
  ShapeCanvas c;
  // These values differ from the shape's own, so a setting left behind by draw() would show below.
  c.context->setFillColor(colorRed);
  c.context->setFrameColor(colorBlue);
  c.context->setLineWidth(2);
  CDrawShape shape(CRect(10, 10, 30, 30));
  shape.setDrawStyle(kDrawFilledAndStroked);
  shape.setFillColor(colorBlack);
  shape.setFrameColor(colorWhite);
  shape.setLineWidth(5);
  shape.setLineStyle(kLineOnOffDash);
  shape.draw(c.context);
  EXPECT_EQ(c.context->getFillColor(), colorRed);
  EXPECT_EQ(c.context->getFrameColor(), colorBlue);
  EXPECT_EQ(c.context->getLineWidth(), 2);
  EXPECT_EQ(c.context->getLineStyle(), kLineSolid);
  EXPECT_FALSE(shape.isDirty());
  c.done();
}

TEST(ToolkitDrawShape, ZoomScalesGeometryButKeepsLinesAtLeastOneWide) {
  CDrawShape shape(CRect(10, 10, 20, 20));
  shape.setPoints({CPoint(2, 4)});
  shape.setZoom(0.5);
  // The default width of 1 would become 0.5 and is held at 1.
  EXPECT_EQ(shape.getLineWidth(), 1);
  EXPECT_EQ(shape.getRect(), CRect(5, 5, 10, 10));
  EXPECT_EQ(shape.getPoints()[0], CPoint(1, 2));
  shape.setLineWidth(2);
  shape.setZoom(3);
  EXPECT_EQ(shape.getLineWidth(), 6);
  // Zoom applies to the unzoomed geometry and does not build up: 10 * 3 = 30, not 5 * 3 = 15.
  EXPECT_EQ(shape.getRect(), CRect(30, 30, 60, 60));
}

TEST(ToolkitDrawShape, DrawAtMovesARectangleButNotAPolygon) {
  ShapeCanvas c;
  CDrawShape rect(CRect(0, 0, 20, 20));
  rect.setDrawStyle(kDrawFilled);
  rect.setFillColor(colorBlack);
  rect.drawAt(c.context, CPoint(50, 50));
  EXPECT_EQ(rect.getRect(), CRect(0, 0, 20, 20));
  CDrawShape polygon(CRect(0, 0, 20, 20));
  polygon.setKind(CDrawShape::kPolygon);
  polygon.setDrawStyle(kDrawFilled);
  polygon.setFillColor(colorBlack);
  polygon.setClosed(true);
  polygon.setPoints({CPoint(0, 60), CPoint(20, 60), CPoint(20, 80), CPoint(0, 80)});
  polygon.drawAt(c.context, CPoint(50, 0));
  c.done();
  EXPECT_TRUE(c.inked(60, 60));
  EXPECT_FALSE(c.inked(10, 10));
  EXPECT_TRUE(c.inked(10, 70));
  // A moved polygon would cover x 50 to 70 and y 60 to 80. Row 70 is just below the rectangle
  // drawn earlier, so that one cannot hide a wrong result.
  EXPECT_FALSE(c.inked(60, 70));
}

TEST(ToolkitDrawShape, ColourSchemesAndVisibilityMarkItDirty) {
  CDrawShape shape(CRect(0, 0, 10, 10));
  shape.colorsChanged({{"fillColor", colorRed}, {"other", colorBlue}});
  EXPECT_EQ(shape.getFillColor(), colorRed);
  EXPECT_EQ(shape.getFrameColor(), colorTransparent);
  EXPECT_TRUE(shape.isDirty());
  // Cleared so that the next check sees only what setActive does.
  shape.setDirty(false);
  shape.setActive(false);
  EXPECT_TRUE(shape.isDirty());
  // Inactive shapes draw nothing.
  ShapeCanvas c;
  // The fill is still the red set by the colour scheme, so an active shape would leave ink at (5,
  // 5).
  shape.setDrawStyle(kDrawFilled);
  shape.draw(c.context);
  c.done();
  EXPECT_FALSE(c.inked(5, 5));
}

}  // namespace
