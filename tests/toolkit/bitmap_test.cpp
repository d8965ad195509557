// SVG bitmaps: sizes, scale, lightness, drawing offsets, rotation and the
// device copies per render target.

#include "toolkit/bitmap.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include "toolkit/draw_context.h"
#include "toolkit/render_target.h"
#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

// std::to_string writes six decimals, so 10.2 becomes "10.200000", and its decimal mark follows
// the C locale: under a comma locale the attributes would no longer be valid SVG numbers. The body
// goes in as it is, unescaped.
std::string svgBox(double w, double h, const char* body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(w) + "' height='" +
         std::to_string(h) + "'>" + body + "</svg>";
}

// Left 10 units red, the rest blue, 40 x 20.
const char* kTwoColours =
    "<rect x='0' y='0' width='10' height='20' fill='#ff0000'/>"
    "<rect x='10' y='0' width='30' height='20' fill='#0000ff'/>";

class ToolkitBitmap : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so every test has a TempFolder object of its own,
  // and it lives until the test body has ended.
  TempFolder temp;
};

TEST_F(ToolkitBitmap, SizeFollowsTheDocumentAndTheScale) {
  const std::string path = temp.write("a.svg", svgBox(100, 40, "<rect width='100' height='40'/>"));
  CBitmap bitmap(path.c_str());
  EXPECT_EQ(bitmap.width, 100);
  EXPECT_EQ(bitmap.height, 40);
  bitmap.setScale(1.5);
  EXPECT_EQ(bitmap.width, 150);
  EXPECT_EQ(bitmap.height, 60);
  EXPECT_EQ(cairo_image_surface_get_width(bitmap.getSource()), 150);
  // The same scale again renders nothing new: a marked pixel survives.
  auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(bitmap.getSource()));
  // The mark goes straight into the surface's memory. Rendering again would overwrite it or put
  // another surface in its place.
  data[0] = 0x12345678;
  bitmap.setScale(1.5);
  // The pointer is fetched again because a new rendering could have replaced the surface and left
  // the old pointer dangling.
  data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(bitmap.getSource()));
  EXPECT_EQ(data[0], 0x12345678u);

  // Fractional sizes round up: 10.2 gives 11, where rounding to the nearest would give 10.
  const std::string odd = temp.write("b.svg", svgBox(10.2, 10.2, ""));
  CBitmap rounded(odd.c_str());
  EXPECT_EQ(rounded.width, 11);
  EXPECT_EQ(rounded.height, 11);
}

TEST_F(ToolkitBitmap, OnlySvgPathsAreRenderedWhateverTheirCase) {
  // An empty body still counts as loaded: the document is valid and has a size.
  const std::string upper = temp.write("C.SVG", svgBox(8, 8, ""));
  CBitmap capital(upper.c_str());
  EXPECT_TRUE(capital.isLoaded());
  const std::string png = temp.write("d.png", "not really");
  CBitmap raster(png.c_str());
  EXPECT_FALSE(raster.isLoaded());
  EXPECT_EQ(raster.width, 0);
  // A broken document leaves the bitmap empty.
  const std::string broken = temp.write("e.svg", "<svg <<< nonsense");
  CBitmap bad(broken.c_str());
  EXPECT_FALSE(bad.isLoaded());
  EXPECT_EQ(bad.width, 0);
  EXPECT_EQ(bad.height, 0);
  CBitmap missing((temp.path + "/none.svg").c_str());
  EXPECT_FALSE(missing.isLoaded());
}

TEST_F(ToolkitBitmap, DrawingWithAnOffsetShowsThePartFromThere) {
  const std::string path = temp.write("two.svg", svgBox(40, 20, kTwoColours));
  CBitmap bitmap(path.c_str());
  RenderTarget target(40, 20, 1);
  target.beginDraw();
  auto* context = new CDrawContext(&target);
  bitmap.draw(context, CRect(0, 0, 20, 20), CPoint(0, 0));
  // Destination x 20 to 30 shows source x 10 to 20. Pixel 21 is therefore source 11, blue; with
  // the offset ignored it would be source 1, red.
  bitmap.draw(context, CRect(20, 0, 30, 20), CPoint(10, 0));
  context->forget();
  target.endDraw();
  EXPECT_EQ(target.pixelAt(5, 5), 0xFFFF0000u);
  EXPECT_EQ(target.pixelAt(15, 5), 0xFF0000FFu);
  EXPECT_EQ(target.pixelAt(21, 5), 0xFF0000FFu);  // the drawn part starts 10 units in
  // Without the cut this pixel would show source x 25, which is blue.
  EXPECT_EQ(target.pixelAt(35, 5), 0u);           // cut at the destination's edge
}

TEST_F(ToolkitBitmap, AScaledBitmapMapsPixelToPixelOnAMatchingTarget) {
  const std::string path = temp.write("two.svg", svgBox(40, 20, kTwoColours));
  CBitmap bitmap(path.c_str());
  bitmap.setScale(2);
  RenderTarget target(80, 40, 2);
  target.beginDraw();
  auto* context = new CDrawContext(&target);
  bitmap.draw(context, CRect(0, 0, 40, 20));
  context->forget();
  target.endDraw();
  // The colours meet at 10 units, which is pixel 20 at scale 2. Exact red at 19 and exact blue at
  // 20 show that no resampling blended the edge.
  EXPECT_EQ(target.pixelAt(19, 10), 0xFFFF0000u);
  EXPECT_EQ(target.pixelAt(20, 10), 0xFF0000FFu);
  EXPECT_EQ(target.pixelAt(79, 39), 0xFF0000FFu);
}

TEST_F(ToolkitBitmap, RotationAppliesToTheNextDrawOnly) {
  // A bar along the top edge of a square.
  const std::string path = temp.write(
      "bar.svg", svgBox(40, 40, "<rect x='0' y='0' width='40' height='8' fill='#000'/>"));
  CBitmap bitmap(path.c_str());
  RenderTarget target(40, 40, 1);
  target.beginDraw();
  auto* context = new CDrawContext(&target);
  bitmap.rotation = 90;
  bitmap.draw(context, CRect(0, 0, 40, 40));
  // The draw itself sets the rotation back to 0, so a caller has to set it before every turned
  // draw.
  EXPECT_EQ(bitmap.rotation, 0);
  context->forget();
  target.endDraw();
  // Turned clockwise the bar runs down the right edge.
  EXPECT_GT(alphaOf(target.pixelAt(36, 20)), 200);
  // A quarter turn clockwise about the centre takes (x, y) to (40 - y, x): the bar's point (20, 4)
  // lands on (36, 20), and the top edge is left empty.
  EXPECT_EQ(alphaOf(target.pixelAt(20, 2)), 0);

  // A fresh target, so that nothing from the turned drawing can satisfy the check below.
  RenderTarget again(40, 40, 1);
  again.beginDraw();
  context = new CDrawContext(&again);
  bitmap.draw(context, CRect(0, 0, 40, 40));
  context->forget();
  again.endDraw();
  EXPECT_GT(alphaOf(again.pixelAt(20, 2)), 200);
}

TEST_F(ToolkitBitmap, LightnessDeltaBrightensEveryColour) {
  const std::string path =
      temp.write("red.svg", svgBox(4, 4, "<rect width='4' height='4' fill='#800000'/>"));
  CBitmap plain(path.c_str(), 0);
  CBitmap lighter(path.c_str(), 0.2);
  auto pixelOf = [](CBitmap& b) {
    cairo_surface_t* s = b.getSource();
    // Cairo may still hold pending drawing; the flush completes it before the pixels are read
    // directly.
    cairo_surface_flush(s);
    return *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  };
  const uint32_t p = pixelOf(plain), q = pixelOf(lighter);
  EXPECT_EQ(redOf(p), 128);
  EXPECT_EQ(greenOf(p), 0);
  // Lightness 0.25 + 0.2 = 0.45 at full saturation: (230, 0, 0).
  EXPECT_NEAR(redOf(q), 230, 1);
  EXPECT_EQ(greenOf(q), 0);
  EXPECT_EQ(alphaOf(q), 255);
}

TEST_F(ToolkitBitmap, DeviceCopiesLiveUntilTheirTargetIsLost) {
  const std::string path = temp.write("two.svg", svgBox(40, 20, kTwoColours));
  OffscreenFrame f(CRect(0, 0, 40, 20));
  auto* bitmap = new CBitmap(path.c_str());
  auto* view = new CView(CRect(0, 0, 40, 20));
  view->setBackground(bitmap);
  f.frame->addView(view);
  f.paintAll();
  // The second paint must reuse the first one's device copy and registration, so both counts stay
  // at 1.
  f.paintAll();
  EXPECT_EQ(bitmap->getDeviceBitmapCount(), 1u);
  EXPECT_EQ(f.frame->getRenderTargetListenerCount(), 1u);
  EXPECT_TRUE(bitmap->renderTargetLost(f.frame->getRenderTarget()));
  EXPECT_EQ(bitmap->getDeviceBitmapCount(), 0u);
  // The loss was reported by a direct call, so the registration is taken off by hand too. The
  // check after the next paint then shows that painting registers the bitmap anew.
  f.frame->removeRenderTargetListener(bitmap);
  // Unloading a registered bitmap takes it off the frame's list.
  f.paintAll();
  EXPECT_TRUE(f.frame->hasRenderTargetListener(bitmap));
  bitmap->unload();
  EXPECT_FALSE(f.frame->hasRenderTargetListener(bitmap));
  EXPECT_EQ(bitmap->width, 0);
  // Gives up the reference the test has held since creating the bitmap, which kept it readable up
  // to here.
  bitmap->forget();
}

TEST_F(ToolkitBitmap, ObserversHearTheTagOnForget) {
  auto* bitmap = new CBitmap("");
  bitmap->setTag(42);
  int32_t heard = 0;
  const int32_t id = bitmap->addObserver([&](int32_t tag) { heard = tag; });
  EXPECT_EQ(id, 1);
  // With a second reference the next forget is not the last one: the observer is told all the
  // same, and the bitmap stays alive for removeObserver.
  bitmap->remember();
  bitmap->forget();
  EXPECT_EQ(heard, 42);
  bitmap->removeObserver(id);
  bitmap->forget();
}

}  // namespace
