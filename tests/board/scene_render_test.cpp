// The Scene's drawing on an image surface: background, bodies where the board-to-screen formula
// puts them, the navigator's geometry, the gesture feedback, the group path and the per-zoom
// font caches.

#include <pango/pango.h>

#include "tests/board/board_test_support.h"

namespace korvane::testing {
namespace {

class SceneRenderTest : public BoardFixture {
 protected:
  uint32_t skinPixel(int32_t id) { return opaquePixel(Skin::instance()->getColour(id)); }
};

TEST_F(SceneRenderTest, BackgroundAndBodiesWhereTheFormulaPutsThem) {
  auto& a = placed({}, -150, 40, "A");
  root->setZoom(1.5);
  scene().setScroll(10, -20);
  show();
  // Board (x, y) is drawn at ((x + W/2 + sx) z, (H/2 - y + sy) z) with W, H the view / zoom.
  const double z = 1.5, w = kViewWidth / z, h = kViewHeight / z;
  const ScreenRect& r = bodyOf(a)->getScreenRect();
  EXPECT_NEAR(r.x, (-150 + w / 2 + 10) * z, 1e-3);
  EXPECT_NEAR(r.y, (h / 2 - 40 - 20) * z, 1e-3);

  EXPECT_TRUE(pixelNear(window->pixel(3, 3), skinPixel(kBackgroundColour)));
  EXPECT_TRUE(pixelNear(window->pixel(kViewWidth / 2, 5), skinPixel(kBackgroundColour)));

  // A selected body is filled with the selected colour (both gradient ends equal).
  bodyOf(a)->setSelected(true);
  window->render();
  EXPECT_TRUE(pixelNear(window->pixel(int(r.x + 3), int(r.y + r.height / 2)),
                        skinPixel(kBodySelectedColour)));
  // Unselected: the skin's gradient, lighter at the top than at the bottom.
  bodyOf(a)->setSelected(false);
  window->render();
  const uint32_t top = window->pixel(int(r.x + 3), int(r.y + 2));
  const uint32_t bottom = window->pixel(int(r.x + 3), int(r.y + r.height - 2));
  EXPECT_GT(top & 0xff, bottom & 0xff);
  EXPECT_FALSE(pixelNear(top, skinPixel(kBackgroundColour), 10));
}

TEST_F(SceneRenderTest, NoGroupDrawsNothing) {
  Scene empty(instance.get(), nullptr);
  empty.setViewSize(50, 50);
  cairo_t* cr = cairo_create(window->surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  empty.render(cr);
  cairo_destroy(cr);
  cairo_surface_flush(window->surface);
  EXPECT_EQ(window->pixel(10, 10), 0u);
}

TEST_F(SceneRenderTest, RadarOfASingleModuleIsItsRectangleMapped) {
  auto& a = placed({}, 100, 100, "A");
  show();
  const ScreenRect& r = bodyOf(a)->getScreenRect();
  const RadarRect& content = scene().getContentBox();
  EXPECT_DOUBLE_EQ(content.left, r.x);
  EXPECT_DOUBLE_EQ(content.right, r.x + r.width);
  EXPECT_DOUBLE_EQ(content.top, r.y);
  EXPECT_DOUBLE_EQ(content.bottom, r.y + r.height);
  const RadarRect& box = scene().getRadarBox();
  EXPECT_DOUBLE_EQ(box.left, kViewWidth - 50);
  EXPECT_DOUBLE_EQ(box.top, kViewHeight - 50);
  EXPECT_DOUBLE_EQ(box.right, kViewWidth - 10);
  EXPECT_DOUBLE_EQ(box.bottom, kViewHeight - 10);
  const RadarRect& mapped = scene().getRadarContent();
  EXPECT_NEAR(mapped.left, box.left + r.x / kViewWidth * 40, 1e-4);
  EXPECT_NEAR(mapped.right, box.left + (r.x + r.width) / kViewWidth * 40, 1e-4);
  EXPECT_NEAR(mapped.top, box.top + r.y / kViewHeight * 40, 1e-4);
  // The box outline is drawn: its left edge differs from the background.
  EXPECT_FALSE(
      pixelNear(window->pixel(int(box.left), int(box.top + 20)), skinPixel(kBackgroundColour), 10));
}

TEST_F(SceneRenderTest, RubberBandIsDashedAndTheLinkLineHasThePortColour) {
  auto& a = placed({.midiOut = 1}, -200, 100, "A");
  show();
  const uint32_t background = skinPixel(kBackgroundColour);
  press({100, 400});
  dragTo({200, 480});
  ASSERT_EQ(scene().getState(), kSceneRubberBand);
  window->render();
  // Dashes of 5 on, 5 off along the top edge (the pen straddles y = 400).
  EXPECT_FALSE(pixelNear(window->pixel(102, 400), background, 20));
  EXPECT_TRUE(pixelNear(window->pixel(107, 400), background));
  EXPECT_TRUE(pixelNear(window->pixel(150, 440), background));  // hollow
  release({200, 480});

  press(grip(port(a, kConnectorOutput, 0)));
  ASSERT_EQ(scene().getState(), kSceneLinking);
  EXPECT_EQ(scene().getLinkLineColour(), Skin::instance()->getColour(kCableMidiColour));
  dragTo({600, 150});
  window->render();
  const int x = (scene().getAnchorX() + 600) / 2;
  const int y = (scene().getAnchorY() + 150) / 2;
  bool lineFound = false;
  for (int dy = -2; dy <= 2; ++dy)
    lineFound = lineFound || !pixelNear(window->pixel(x, y + dy), background, 20);
  EXPECT_TRUE(lineFound);
}

TEST_F(SceneRenderTest, GroupPathNamesTheEnclosingGroups) {
  ZimbleGroup& outer = group(*root, {}, "Outer");
  ZimbleGroup& inner = group(outer, {}, "Inner");
  Scene nested(instance.get(), &inner);
  EXPECT_EQ(nested.groupPathText(), "Inner / Outer / Root");
  EXPECT_EQ(scene().groupPathText(), "Root");
  // The path is written near the bottom left.
  show();
  bool text = false;
  for (int y = kViewHeight - 20; y < kViewHeight - 4 && !text; ++y)
    for (int x = 10; x < 40 && !text; ++x)
      text = !pixelNear(window->pixel(x, y), skinPixel(kBackgroundColour), 30);
  EXPECT_TRUE(text);
}

TEST_F(SceneRenderTest, FontsAreCachedPerZoomAndGroupNamesStayItalic) {
  show();
  TextFormats& formats = scene().getTextFormats();
  ASSERT_NE(scene().getBodyFont(), nullptr);
  PangoFontDescription* base = scene().getBodyFont();
  scene().getGroupsFont();
  scene().getStateFont();
  scene().zoomBy(0.5);
  window->render();
  PangoFontDescription* zoomed = scene().getBodyFont();
  PangoFontDescription* groups = scene().getGroupsFont();
  scene().getStateFont();
  EXPECT_NE(zoomed, base);
  EXPECT_EQ(pango_font_description_get_style(groups), PANGO_STYLE_ITALIC);
  scene().zoomBy(-0.5);
  window->render();
  EXPECT_EQ(scene().getBodyFont(), base);
  scene().getGroupsFont();
  scene().getStateFont();
  EXPECT_EQ(formats.cachedCount(FontRole::Body), 2u);
  EXPECT_EQ(formats.cachedCount(FontRole::Groups), 2u);
  EXPECT_EQ(formats.cachedCount(FontRole::State), 2u);
  EXPECT_EQ(scene().getHUDFont(), formats.base(FontRole::HUD));
}

}  // namespace
}  // namespace korvane::testing
