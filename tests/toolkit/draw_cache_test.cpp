// Cached drawing: turned bitmaps and arc and ellipse masks drawn from their
// caches must look as drawn directly, and the caches must follow size,
// scale and render target changes.

#include "toolkit/draw_cache.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/render_target.h"
#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

constexpr int kW = 120, kH = 90;

// A knob face: a ring, a pointer and a gradient, so that turning shows.
const char* kKnobSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='42' height='42'>"
    "<defs><linearGradient id='g'><stop offset='0' stop-color='#f80'/>"
    "<stop offset='1' stop-color='#08f'/></linearGradient></defs>"
    "<circle cx='21' cy='21' r='20' fill='url(#g)' stroke='#c8c8d2'/>"
    "<rect x='19.5' y='3' width='3' height='14' fill='#fff'/></svg>";

struct CachesOff {
  CachesOff() { setDrawCachesEnabled(false); }
  ~CachesOff() { setDrawCachesEnabled(true); }
};

// Pixels of a target after draw ran on it (over an opaque grey ground).
std::vector<uint32_t> render(RenderTarget& target, const std::function<void(CDrawContext*)>& draw) {
  target.beginDraw();
  cairo_t* cr = target.getCairo();
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.25);
  cairo_paint(cr);
  cairo_restore(cr);
  auto* context = new CDrawContext(&target);
  draw(context);
  context->forget();
  target.endDraw();
  std::vector<uint32_t> pixels;
  for (int y = 0; y < target.getPixelHeight(); ++y)
    for (int x = 0; x < target.getPixelWidth(); ++x) pixels.push_back(target.pixelAt(x, y));
  return pixels;
}

// Largest difference of any channel of any pixel.
int largestDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int largest = a.size() == b.size() ? 0 : 255;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    for (int shift = 0; shift < 32; shift += 8)
      largest =
          std::max(largest, std::abs(int((a[i] >> shift) & 0xff) - int((b[i] >> shift) & 0xff)));
  return largest;
}

// Pixels that differ from the ground: proof that something was drawn.
int drawnPixels(const std::vector<uint32_t>& p) {
  const uint32_t ground = p.front();
  return int(std::count_if(p.begin(), p.end(), [&](uint32_t v) { return v != ground; }));
}

// One render target per scale, kept across the cases of a test.
struct SharedTargets {
  RenderTarget& of(double scale) {
    auto& t = targets[scale];
    if (!t) t = std::make_unique<RenderTarget>(int(kW * scale), int(kH * scale), scale);
    return *t;
  }
  std::map<double, std::unique_ptr<RenderTarget>> targets;
};

class ToolkitDrawCache : public ::testing::Test {
 protected:
  TempFolder temp;
};

TEST_F(ToolkitDrawCache, TurnedBitmapsDrawFromTheCacheAsDrawnDirectly) {
  const std::string path = temp.write("knob.svg", kKnobSvg);
  struct Case {
    double rotation, x, y, scale;
    uint8_t alpha;
    bool clipped;
  };
  const Case cases[] = {
      {-135, 10, 10, 1, 255, false},     {30, 10.4, 7.8, 1, 255, false},
      {30.05, 10.4, 7.8, 1, 255, false}, {30, 10.9, 7.8, 1, 255, false},
      {135, 33.25, 20.6, 1, 128, false}, {-72.5, 11.5, 9.1, 1.5, 255, false},
      {90, 40.2, 30.7, 1, 255, true},    {1e-3, 5, 5, 1, 255, false},
  };
  // One bitmap and one target per scale for every case: no case may be
  // drawn with another's image.
  CBitmap bitmap(path.c_str());
  SharedTargets targets;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " at " << c.x << ", " << c.y
                                    << " scale " << c.scale);
    bitmap.setScale(c.scale);
    auto draw = [&](CDrawContext* context) {
      if (c.clipped) context->setClipRect(CRect(c.x + 10, c.y, c.x + 60, c.y + 60));
      bitmap.rotation = c.rotation;
      bitmap.drawAlphaBlend(context, CRect(c.x, c.y, c.x + 42, c.y + 42), CPoint(), c.alpha);
    };
    RenderTarget direct(int(kW * c.scale), int(kH * c.scale), c.scale);
    RenderTarget& target = targets.of(c.scale);
    std::vector<uint32_t> expected;
    {
      CachesOff off;
      expected = render(direct, draw);
    }
    EXPECT_GT(drawnPixels(expected), 500);
    const size_t before = bitmap.getTurnedImageCount();
    EXPECT_LE(largestDifference(render(target, draw), expected), 2);  // renders into the cache
    EXPECT_EQ(bitmap.getTurnedImageCount(), before + 1);
    EXPECT_LE(largestDifference(render(target, draw), expected), 2);  // draws from it
    EXPECT_EQ(bitmap.getTurnedImageCount(), before + 1);
  }
}

TEST_F(ToolkitDrawCache, TurnedImagesFollowTheBitmapAndItsTargets) {
  const std::string path = temp.write("knob.svg", kKnobSvg);
  CBitmap bitmap(path.c_str());
  RenderTarget a(kW, kH, 1), b(kW, kH, 1);
  auto draw = [&](CDrawContext* context) {
    bitmap.rotation = 45;
    bitmap.draw(context, CRect(10, 10, 52, 52));
  };
  render(a, draw);
  render(b, draw);
  EXPECT_EQ(bitmap.getTurnedImageCount(), 2u);
  bitmap.renderTargetLost(&a);
  EXPECT_EQ(bitmap.getTurnedImageCount(), 1u);
  // A new scale renders the document again: no old image may survive.
  bitmap.setScale(2);
  EXPECT_EQ(bitmap.getTurnedImageCount(), 0u);
  RenderTarget scaled(kW * 2, kH * 2, 2), direct(kW * 2, kH * 2, 2);
  std::vector<uint32_t> expected;
  {
    CachesOff off;
    expected = render(direct, draw);
  }
  EXPECT_LE(largestDifference(render(scaled, draw), expected), 2);
  // An unrotated draw never goes through the cache.
  const size_t kept = bitmap.getTurnedImageCount();
  render(scaled, [&](CDrawContext* context) { bitmap.draw(context, CRect(10, 10, 52, 52)); });
  EXPECT_EQ(bitmap.getTurnedImageCount(), kept);
}

TEST_F(ToolkitDrawCache, ArcsAndEllipsesDrawFromMasksAsDrawnDirectly) {
  struct Case {
    CRect rect;
    float start, end;  // start == end - 360 draws an ellipse
    CDrawStyle style;
    double lineWidth, scale;
    bool clipped;
  };
  const Case cases[] = {
      {CRect(10, 10, 48, 48), 225, -45, kDrawStroked, 3, 1, false},
      {CRect(10.5, 10.25, 48.5, 48.25), 225, -45, kDrawStroked, 3, 1, false},
      {CRect(10.8, 7.3, 48.8, 45.3), 225, 100.5f, kDrawStroked, 3, 1, false},
      {CRect(10.8, 7.3, 48.8, 45.3), 225, 100.25f, kDrawStroked, 3, 1, false},
      {CRect(20, 15, 90, 50), 10, 200, kDrawFilledAndStroked, 2, 1, false},
      {CRect(5.5, 5.5, 60.5, 60.5), 0, 360, kDrawFilled, 1, 1, false},
      {CRect(30.2, 12.6, 70.2, 42.6), -90, 270, kDrawFilledAndStroked, 1.5, 1.25, false},
      {CRect(10, 10, 80, 80), 225, -45, kDrawStroked, 4, 1, true},
  };
  SharedTargets targets;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "arc " << c.start << " to " << c.end << " in " << c.rect.left
                                    << ", " << c.rect.top << ", " << c.rect.right << ", "
                                    << c.rect.bottom << " scale " << c.scale);
    auto draw = [&](CDrawContext* context) {
      if (c.clipped) context->setClipRect(CRect(50.5, 0, 120, 40.5));  // part of the arc
      context->setFrameColor(CColor(90, 160, 255, 255));
      context->setFillColor(CColor(250, 120, 40, 200));
      context->setLineWidth(c.lineWidth);
      if (c.end - c.start == 360)
        context->drawEllipse(c.rect, c.style);
      else
        context->drawArc(c.rect, c.start, c.end, c.style);
    };
    const int w = int(kW * c.scale), h = int(kH * c.scale);
    RenderTarget direct(w, h, c.scale);
    RenderTarget& cached = targets.of(c.scale);  // shared: no case may see another's mask
    std::vector<uint32_t> expected;
    {
      CachesOff off;
      expected = render(direct, draw);
    }
    EXPECT_GT(drawnPixels(expected), 100);
    const size_t before = cached.shapeMasks().size();
    EXPECT_LE(largestDifference(render(cached, draw), expected), 2);
    const size_t masks = cached.shapeMasks().size();
    EXPECT_EQ(masks, before + (c.style == kDrawFilledAndStroked ? 2u : 1u));
    EXPECT_LE(largestDifference(render(cached, draw), expected), 2);
    EXPECT_EQ(cached.shapeMasks().size(), masks);  // the second draw came from the masks
  }
}

// A knob as the program draws one: its image turned to the value, and the
// value as an arc.
class TurnedKnob : public CControl {
 public:
  TurnedKnob(const CRect& r, CBitmap* image) : CControl(r), image(image) {}
  void draw(CDrawContext* context) override {
    image->rotation = -135 + 270 * value;
    image->draw(context, CRect(size.left + 4, size.top + 4, size.left + 4 + image->width,
                               size.top + 4 + image->height));
    context->setFrameColor(CColor(90, 160, 255, 255));
    context->setLineWidth(3);
    context->drawArc(CRect(size.left + 2, size.top + 2, size.left + 48, size.top + 48), 225,
                     float(225 - 270 * value), kDrawStroked);
    setDirty(false);
  }
  CBitmap* image;
};

TEST_F(ToolkitDrawCache, AFrameOfKnobsPaintsAlikeWithAndWithoutCaches) {
  const std::string path = temp.write("knob.svg", kKnobSvg);
  auto* image = new CBitmap(path.c_str());
  OffscreenFrame f(CRect(0, 0, 300, 120), 1.25);
  auto* group = new CViewContainer(CRect(3.3, 7.6, 290, 115));
  group->setBackgroundColor(CColor(30, 30, 34, 255));
  const double values[] = {0, 0.3, 0.3, 0.77, 1};
  for (int i = 0; i < 5; ++i) {
    auto* knob = new TurnedKnob(CRect(i * 55.4, i * 3.1, i * 55.4 + 52, i * 3.1 + 52), image);
    knob->setValueSilently(values[i]);
    group->addView(knob);
  }
  f.frame->addView(group);
  auto pixels = [&] {
    f.paintAll();
    std::vector<uint32_t> p;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 375; ++x) p.push_back(f.pixel(x, y));
    return p;
  };
  std::vector<uint32_t> expected;
  {
    CachesOff off;
    expected = pixels();
  }
  EXPECT_GT(drawnPixels(expected), 5000);
  EXPECT_LE(largestDifference(pixels(), expected), 2);
  EXPECT_LE(largestDifference(pixels(), expected), 2);
  EXPECT_EQ(image->getTurnedImageCount(), 5u);  // the two knobs at 0.3 sit at different phases
  image->forget();
}

TEST(ToolkitSurfaceCache, KeepsTheRecentlyUsedWithinItsBudget) {
  auto surface = [] { return cairo_image_surface_create(CAIRO_FORMAT_A8, 64, 16); };  // 1 KiB
  SurfaceCache cache(3 * 1024);
  SurfaceCache::Key a{}, b{}, c{}, d{};
  a[1] = 1, b[1] = 2, c[1] = 3, d[0] = 7;
  cache.insert(a, surface(), 0, 0);
  cache.insert(b, surface(), 0, 0);
  cache.insert(c, surface(), -2, 3);
  ASSERT_NE(cache.find(a), nullptr);  // a is now more recent than b
  cache.insert(d, surface(), 0, 0);
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.find(b), nullptr);
  EXPECT_NE(cache.find(a), nullptr);
  ASSERT_NE(cache.find(c), nullptr);
  EXPECT_EQ(cache.find(c)->originX, -2);
  EXPECT_EQ(cache.find(c)->originY, 3);
  EXPECT_EQ(cache.bytes(), 3u * 1024);
  cache.eraseFirst(7);
  EXPECT_EQ(cache.find(d), nullptr);
  EXPECT_EQ(cache.size(), 2u);
  // Replacing a key keeps one entry for it.
  cache.insert(a, surface(), 1, 1);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.find(a)->originX, 1);
  cache.clear();
  EXPECT_EQ(cache.bytes(), 0u);
}

}  // namespace
