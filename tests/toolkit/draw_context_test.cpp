// The draw context: state, clipping, shapes, arcs, dotted lines and text,
// checked by pixel probes on an image surface.

#include "toolkit/draw_context.h"

#include <gtest/gtest.h>

#include <functional>

#include "toolkit/font.h"
#include "toolkit/render_target.h"
#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

// A 100 x 100 target drawn by one function; probes afterwards.
struct Canvas {
  // All drawing happens inside the constructor, between beginDraw and endDraw; a test probes the
  // pixels once the object exists. The width and height are in device pixels, while the paint
  // function draws in units that the scale multiplies.
  explicit Canvas(const std::function<void(CDrawContext&)>& paint, int w = 100, int h = 100,
                  double scale = 1.0)
      : target(w, h, scale) {
    target.beginDraw();
    auto* context = new CDrawContext(&target);
    context->setFillColor(colorBlack);
    context->setFrameColor(colorBlack);
    paint(*context);
    // The context is reference counted and created here, so this gives up the canvas's reference
    // before the target finishes drawing.
    context->forget();
    target.endDraw();
  }
  // More than half opaque counts as ink, which keeps faint antialiased edges from passing as a
  // drawn pixel.
  bool inked(int x, int y) const { return alphaOf(target.pixelAt(x, y)) > 128; }
  // First column with ink in row y, or -1.
  int firstInkedColumn(int y0, int y1) const {
    // Columns form the outer loop, so the first hit is the leftmost one. The cutoff is lower than
    // in inked because thin strokes of text may cover a pixel in part. Row y1 is not included.
    for (int x = 0; x < target.getPixelWidth(); ++x)
      for (int y = y0; y < y1; ++y)
        if (alphaOf(target.pixelAt(x, y)) > 60) return x;
    return -1;
  }
  RenderTarget target;
};

TEST(ToolkitDrawContext, StartsWithTheClassicState) {
  // The cast picks the render target constructor for a null pointer. Such a context keeps its
  // state but draws nothing.
  CDrawContext context(static_cast<RenderTarget*>(nullptr));
  EXPECT_EQ(context.getClipRect(), CRect(0, 0, 1000, 1000));
  EXPECT_EQ(context.getFrameColor(), colorWhite);
  EXPECT_EQ(context.getFillColor(), colorBlack);
  EXPECT_EQ(context.getFontColor(), colorWhite);
  EXPECT_EQ(context.getLineWidth(), 1);
  EXPECT_EQ(context.getFont(), defaultFont);
  EXPECT_FALSE(context.drawsEnabled());
  // Without drawing, measuring answers -1 (or 0 in the second form).
  EXPECT_EQ(context.getStringWidth("abc"), -1);
  EXPECT_EQ(context.getStringWidthOrZero("abc"), 0);
  context.moveTo(CPoint(1, 2));
  context.drawRect(CRect(0, 0, 10, 10), kDrawFilled);  // no effect, no crash
}

TEST(ToolkitDrawContext, OffsetShiftsAndClipLimitsDrawing) {
  Canvas c([](CDrawContext& ctx) {
    // The offset is set before the clip because setClipRect applies the current one when it stores
    // the rectangle.
    ctx.offset = CPoint(10, 20);
    ctx.setClipRect(CRect(0, 0, 30, 30));  // stored shifted: (10, 20, 40, 50)
    EXPECT_EQ(ctx.getClipRect(), CRect(10, 20, 40, 50));
    ctx.drawRect(CRect(0, 0, 60, 60), kDrawFilled);
  });
  EXPECT_TRUE(c.inked(15, 25));
  // The shifted rectangle covers x from 10 to 70 but the clip ends at 40, so x = 45 tests the
  // clip, while x = 5 lies left of both and tests the offset.
  EXPECT_FALSE(c.inked(45, 25));
  EXPECT_FALSE(c.inked(5, 25));
}

TEST(ToolkitDrawContext, AnEmptyClipMeansNoClipping) {
  Canvas c([](CDrawContext& ctx) {
    // With right at 40 and left at 50 the width is -10. Such a rectangle lifts the clip instead of
    // hiding everything, so both far corners get ink.
    ctx.setClipRect(CRect(50, 50, 40, 60));  // right left of left
    ctx.drawRect(CRect(0, 0, 100, 100), kDrawFilled);
  });
  EXPECT_TRUE(c.inked(5, 5));
  EXPECT_TRUE(c.inked(95, 95));
}

TEST(ToolkitDrawContext, FilledAndStrokedDrawsTheOutlineOverTheFill) {
  Canvas c([](CDrawContext& ctx) {
    ctx.setFillColor(colorRed);
    ctx.setFrameColor(colorBlue);
    ctx.setLineWidth(4);
    ctx.drawRect(CRect(20, 20, 80, 80), kDrawFilledAndStroked);
  });
  EXPECT_EQ(c.target.pixelAt(50, 50), argb(colorRed));
  // The line of width 4 is centred on the edge at 20 and covers 18 to 22, half of it over the
  // fill. Blue here shows that the outline was drawn after the fill.
  EXPECT_EQ(c.target.pixelAt(20, 50), argb(colorBlue));
  EXPECT_EQ(c.target.pixelAt(50, 79), argb(colorBlue));
  EXPECT_EQ(alphaOf(c.target.pixelAt(10, 10)), 0);
}

TEST(ToolkitDrawContext, RoundRectRadiusIsTheShorterSideTimesTheFactor) {
  // 100 x 20 with factor 0.25: radius 5.
  Canvas c([](CDrawContext& ctx) { ctx.drawRoundRect(CRect(0, 40, 100, 60), kDrawFilled, 0.25f); },
           100, 100);
  EXPECT_FALSE(c.inked(0, 40));  // the corner is cut
  EXPECT_TRUE(c.inked(5, 41));   // past the radius the edge is straight
  // With radius 5 the corner ends at y = 45, so from there on the left edge is straight.
  EXPECT_TRUE(c.inked(1, 45));
  EXPECT_TRUE(c.inked(50, 41));
}

TEST(ToolkitDrawContext, RoundRectsFromTheShapeCacheArePixelForPixelTheFilledOnes) {
  // An empty clip stands for a case without clipping. The fractional places and the scales put the
  // edges between pixels, where a cached shape could differ from a filled one.
  struct Case {
    const char* name;
    double scale;
    CRect rect;
    float factor;
    CColor colour;
    CPoint offset;
    CRect clip;
  };
  const CColor halfBlue(20, 60, 200, 128);
  const Case cases[] = {
      {"whole pixels", 1.0, CRect(4, 4, 16, 16), 0.2f, colorRed, CPoint(0, 0), CRect()},
      {"fractional place", 1.0, CRect(3.3, 7.6, 15.3, 19.6), 0.2f, colorRed, CPoint(0, 0), CRect()},
      {"scaled, offset", 1.5, CRect(4, 4, 16, 16), 0.25f, halfBlue, CPoint(10.4, 3.7), CRect()},
      {"square corners", 2.0, CRect(2.5, 2.5, 30, 12), 0.0f, halfBlue, CPoint(0, 0), CRect()},
      {"clipped", 1.0, CRect(0.5, 0.5, 40.5, 20.5), 0.5f, CColor(0, 160, 0, 255), CPoint(0, 0),
       CRect(10, 5, 30, 15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A striped ground, so that blending shows; the shape twice, the second time from the
    // cache, 20 whole pixels further right.
    enum Shape { kNone, kDirect, kCached };
    auto paint = [&c](CDrawContext& ctx, Shape shape) {
      ctx.setFillColor(CColor(230, 230, 40, 255));
      // Stripes 3 wide every 6 units, drawn before the offset and the clip are set, so the ground
      // is the same in the three canvases of a case.
      for (int x = 0; x < 100; x += 6) ctx.drawRect(CRect(x, 0, x + 3, 100), kDrawFilled);
      ctx.offset = c.offset;
      if (!c.clip.isEmpty()) ctx.setClipRect(c.clip);
      ctx.setFillColor(c.colour);
      // The shift is divided by the scale to stay at whole device pixels: at 1.5 it is 13.33
      // units, and 13.33 * 1.5 = 20. Both shapes then sit at the same fraction of a pixel, so the
      // second can reuse the first one's image.
      for (double shift : {0.0, 20.0 / c.scale}) {
        CRect r = c.rect;
        r.offset(shift, 0);
        if (shape == kNone) continue;
        if (shape == kCached)
          ctx.fillRoundRectFromCache(r, c.factor);
        else
          ctx.drawRoundRect(r, kDrawFilled, c.factor);
      }
    };
    const int side = int(100 * c.scale);
    // Holds the stripes alone. Without it, two canvases on which no shape was drawn would be equal
    // and pass.
    Canvas ground([&](CDrawContext& ctx) { paint(ctx, kNone); }, side, side, c.scale);
    Canvas direct([&](CDrawContext& ctx) { paint(ctx, kDirect); }, side, side, c.scale);
    Canvas cached([&](CDrawContext& ctx) { paint(ctx, kCached); }, side, side, c.scale);
    int differing = 0, shaped = 0;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        differing += direct.target.pixelAt(x, y) != cached.target.pixelAt(x, y);
        shaped += ground.target.pixelAt(x, y) != cached.target.pixelAt(x, y);
      }
    }
    // No tolerance is given: the cached form has to match in every pixel, the translucent edges
    // included.
    EXPECT_EQ(differing, 0);
    EXPECT_GT(shaped, 0);
  }
}

TEST(ToolkitDrawContext, ArcAnglesStartAtTheTopAndRunCounterClockwise) {
  const CRect circle(0, 0, 100, 100);
  // A point near the rim in each quadrant.
  auto quadrants = [](const Canvas& c) {
    // The order is upper left, lower left, lower right, upper right, which is the way the angles
    // run from the top.
    return std::vector<bool>{c.inked(20, 20), c.inked(20, 80), c.inked(80, 80), c.inked(80, 20)};
  };
  // 0 to 90: from the top to the left, the upper-left segment only.
  Canvas quarter([&](CDrawContext& ctx) { ctx.drawArc(circle, 0, 90, kDrawFilled); });
  // A filled arc is closed by the chord between its ends, not by lines to the centre. Here the
  // chord runs from (50, 0) to (0, 50); the point (20, 20) lies outside it and the centre inside,
  // so the centre stays empty.
  EXPECT_EQ(quadrants(quarter), (std::vector<bool>{true, false, false, false}));
  EXPECT_FALSE(quarter.inked(50, 50));
  // 90 to 0 sweeps the other 270 degrees.
  Canvas rest([&](CDrawContext& ctx) { ctx.drawArc(circle, 90, 0, kDrawFilled); });
  // An end below the start wraps around: from 90 on to 360 is 270 degrees. This is the other side
  // of the same chord, so it includes the centre.
  EXPECT_EQ(quadrants(rest), (std::vector<bool>{false, true, true, true}));
  EXPECT_TRUE(rest.inked(50, 50));
  // 0 to 360 and 10 to 370 are whole ellipses.
  for (float start : {0.f, 10.f}) {
    Canvas full([&](CDrawContext& ctx) { ctx.drawArc(circle, start, start + 360, kDrawFilled); });
    EXPECT_EQ(quadrants(full), (std::vector<bool>{true, true, true, true})) << start;
  }
  // An outline arc leaves the inside empty.
  Canvas outline([&](CDrawContext& ctx) {
    ctx.setLineWidth(2);
    ctx.drawArc(circle, 0, 90, kDrawStroked);
  });
  // At 45 degrees the rim lies at 50 - 50 * 0.707 = 14.6, between two pixels, so ink in either
  // will do.
  EXPECT_TRUE(outline.inked(14, 14) || outline.inked(15, 15));
  EXPECT_FALSE(outline.inked(30, 30));
}

TEST(ToolkitDrawContext, DottedLinesScaleTheirDashesWithTheWidth) {
  // Width 2: dash entries (2, 2) scaled by the width, 4 on and 4 off.
  Canvas c([](CDrawContext& ctx) {
    ctx.setLineWidth(2);
    ctx.setLineStyle(kLineOnOffDash);
    ctx.moveTo(CPoint(0, 10));
    ctx.lineTo(CPoint(100, 10));
  });
  // The pattern repeats every 8 units: on for 0 to 4, 8 to 12 and 16 to 20, off between them.
  // Unscaled dashes would repeat every 4 and leave other gaps.
  for (int x : {1, 2, 9, 10, 17}) EXPECT_TRUE(c.inked(x, 10)) << x;
  for (int x : {5, 6, 13, 14}) EXPECT_FALSE(c.inked(x, 10)) << x;
}

TEST(ToolkitDrawContext, LinesMoveThePenAndPolylinesDoNot) {
  Canvas c([](CDrawContext& ctx) {
    ctx.setLineWidth(2);
    ctx.moveTo(CPoint(10, 10));
    ctx.lineTo(CPoint(90, 10));
    ctx.lineTo(CPoint(90, 90));  // continues from the pen
    ctx.drawPolyline({CPoint(10, 50), CPoint(50, 50)});
    const CPoint segment[2] = {CPoint(10, 70), CPoint(40, 70)};
    // The count is in segments, each taking two points of the array, so 1 uses both.
    ctx.drawLines(segment, 1);
  });
  EXPECT_TRUE(c.inked(50, 10));
  EXPECT_TRUE(c.inked(90, 50));
  EXPECT_TRUE(c.inked(30, 50));
  // Between the polyline's end at x = 50 and the pen's line at x = 90: the two are not joined.
  EXPECT_FALSE(c.inked(70, 50));
  EXPECT_TRUE(c.inked(25, 70));
}

TEST(ToolkitDrawContext, PolygonsFillClosedAndOpenFigures) {
  const CPoint triangle[3] = {CPoint(10, 10), CPoint(90, 10), CPoint(10, 90)};
  // The last argument leaves the figure open, but that makes no difference to a fill. The slanted
  // side is x + y = 100, so (20, 20) is inside and (80, 80) outside.
  Canvas filled([&](CDrawContext& ctx) { ctx.drawPolygon(triangle, 3, kDrawFilled, false); });
  EXPECT_TRUE(filled.inked(20, 20));
  EXPECT_FALSE(filled.inked(80, 80));
  Canvas open([&](CDrawContext& ctx) {
    ctx.setLineWidth(2);
    // For an outline the same argument drops the edge from the last point back to the first, here
    // the left side at x = 10.
    ctx.drawPolygon(triangle, 3, kDrawStroked, false);
  });
  EXPECT_TRUE(open.inked(50, 10));
  EXPECT_FALSE(open.inked(10, 50));  // the closing edge is missing
}

TEST(ToolkitDrawContext, LeftTextStartsAtTheIndent) {
  auto firstColumn = [](uint32_t indent) {
    Canvas c([&](CDrawContext& ctx) {
      ctx.setFontColor(colorBlack);
      ctx.drawString("Hello", CRect(10, 0, 100, 30), kLeftText, false, indent);
    });
    return c.firstInkedColumn(0, 30);
  };
  const int plain = firstColumn(0);
  // The rectangle begins at 10, so ink further left would have escaped it. This also stops the
  // test if no text was drawn, as the helper then returns -1.
  ASSERT_GE(plain, 10);
  EXPECT_EQ(firstColumn(4), plain + 4);
}

TEST(ToolkitDrawContext, TextAlignsWithinItsRectangle) {
  auto inkSpan = [](CHoriTxtAlign align) {
    Canvas c([&](CDrawContext& ctx) {
      ctx.setFontColor(colorBlack);
      ctx.drawString("Mm", CRect(0, 0, 100, 40), align);
    });
    // Seeded beyond both ends, so that the first inked pixel replaces all four.
    int first = 100, last = -1, top = 100, bottom = -1;
    for (int x = 0; x < 100; ++x)
      for (int y = 0; y < 40; ++y)
        if (alphaOf(c.target.pixelAt(x, y)) > 60) {
          first = std::min(first, x);
          last = std::max(last, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    return std::vector<int>{first, last, top, bottom};
  };
  const auto left = inkSpan(kLeftText), centre = inkSpan(kCenterText), right = inkSpan(kRightText);
  EXPECT_LT(left[0], 5);
  EXPECT_NEAR((centre[0] + centre[1]) / 2.0, 50, 3);
  EXPECT_GT(right[1], 94);
  // Single-line text is centred vertically.
  EXPECT_NEAR((left[2] + left[3]) / 2.0, 20, 4);
}

TEST(ToolkitDrawContext, MultiLineTextWrapsFromTheTop) {
  Canvas c([](CDrawContext& ctx) {
    ctx.setFontColor(colorBlack);
    ctx.drawString("one two three four five six", CRect(0, 0, 60, 100), kLeftText, true);
  });
  bool inkLow = false;
  // Three rows are probed because a single one might fall in the gap between two lines of text.
  for (int x = 0; x < 60; ++x)
    if (c.inked(x, 40) || c.inked(x, 38) || c.inked(x, 42)) inkLow = true;
  EXPECT_TRUE(inkLow);
  // Column 70 is past the rectangle's right edge at 60, so ink there would mean the text ran on
  // instead of wrapping.
  bool inkRight = false;
  for (int y = 0; y < 100; ++y)
    if (c.inked(70, y)) inkRight = true;
  EXPECT_FALSE(inkRight);
}

TEST(ToolkitDrawContext, SetFontSelectsOrDerives) {
  auto* font = new CFontDesc("Segoe UI", 12);
  {
    // The inner scope destroys the context before the last count is read, which shows that it lets
    // go of its font.
    CDrawContext context(static_cast<RenderTarget*>(nullptr));
    // Size 0 and style -1 mean the font's own. Nothing has to be changed, so the context shares
    // the object and adds a reference: 2.
    context.setFont(font, 0, -1);
    EXPECT_EQ(context.getFont(), font);
    EXPECT_EQ(font->getNbReference(), 2);
    context.setFont(font, 14, -1);
    // A different size needs a copy, since the caller's font must not change. The context alone
    // holds the copy and has returned its reference to the original, so both counts are 1.
    EXPECT_NE(context.getFont(), font);
    EXPECT_EQ(context.getFont()->getSize(), 14);
    EXPECT_EQ(context.getFont()->getNbReference(), 1);
    EXPECT_EQ(font->getNbReference(), 1);
    context.setFont(nullptr);  // changes nothing
    EXPECT_EQ(context.getFont()->getSize(), 14);
    context.setFont(font, 12, kBoldFace);
    EXPECT_EQ(context.getFont()->getStyle(), kBoldFace);
    // Bold went into another derived font; the caller's still has its plain style.
    EXPECT_EQ(font->getStyle(), 0);
  }
  EXPECT_EQ(font->getNbReference(), 1);
  font->forget();
}

TEST(ToolkitDrawContext, StringWidthOfSpacesIsZero) {
  RenderTarget target(10, 10, 1);
  CDrawContext context(&target);
  // A text of nothing but spaces measures 0, so the width can't be used to place what follows a
  // space.
  EXPECT_EQ(context.getStringWidth("   "), 0);
  EXPECT_GT(context.getStringWidth("abc"), 10);
  // A null string gives -1 even with a target to draw on, which sets it apart from the 0 of a
  // blank text.
  EXPECT_EQ(context.getStringWidth(nullptr), -1);
}

TEST(ToolkitDrawContext, ColoursReachTheSurfaceAsFractions) {
  Canvas c([](CDrawContext& ctx) {
    ctx.setFillColor(CColor(255, 0, 0, 128));
    ctx.drawRect(CRect(0, 0, 10, 10), kDrawFilled);
  });
  const uint32_t p = c.target.pixelAt(5, 5);
  EXPECT_NEAR(alphaOf(p), 128, 1);
  // The surface stores colour multiplied by alpha: 255 * 128 / 255 = 128. The tolerance of 1
  // allows for rounding on the way through fractions.
  EXPECT_NEAR(redOf(p), 128, 1);  // premultiplied
}

}  // namespace
