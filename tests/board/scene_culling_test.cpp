// The Scene draws and hit-tests only what lies near the view: its frame is pixel for pixel the
// drawing of every object of the board (bodies and cables across the view's edges, a cable whose
// ends both lie far outside it, selected ones), objects far away are left out, and a body moved
// is drawn and hit at its new place.

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "board/render_context.h"
#include "tests/board/board_test_support.h"

namespace korvane::testing {
namespace {

class SceneCullingTest : public BoardFixture {
 protected:
  // The view (800 x 600 at zoom 1, no scroll) covers board x -400..400 and y -300..300.
  void SetUp() override {
    BoardFixture::SetUp();
    left = &placed({.sampleOut = 1}, -430, 100, "Left edge");
    top = &placed({.sampleIn = 1}, 0, 310, "Top edge");
    right = &placed({.sampleIn = 1}, 370, 0, "Right edge");
    bottom = &placed({.sampleOut = 1}, 100, -290, "Bottom edge");
    farLeft = &placed({.sampleOut = 1}, -1500, 250, "Far left");
    farRight = &placed({.sampleIn = 1}, 1500, -250, "Far right");
    farAway = &placed({}, 3000, 3000, "Far away");
    // Into the view from its left edge and out from its bottom edge; across it end to end.
    link(*left, *right);
    link(*bottom, *top);
    link(*farLeft, *farRight);
  }
  void link(Zimble& from, Zimble& to) {
    ASSERT_TRUE(root->linkZimbles(ZimbleLink(from.getUID(), 0, to.getUID(), 0), true));
  }
  bool drawn(const GLObject* object) {
    const auto& shown = scene().viewIndex().drawn();
    return std::find(shown.begin(), shown.end(), object) != shown.end();
  }
  Cable* cableFrom(Zimble& module) {
    for (GLObject* child : scene().getChildren()) {
      auto* cable = dynamic_cast<Cable*>(child);
      if (cable != nullptr && cable->getLink().sourceUID == module.getUID()) return cable;
    }
    return nullptr;
  }
  // Draws every object of the board, as the whole tree, on a surface of the view's size, in the
  // frame the Scene's last frame had.
  cairo_surface_t* drawEverything() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kViewWidth,
                                                          kViewHeight);
    cairo_t* cr = cairo_create(surface);
    setSourceColour(cr, Skin::instance()->getColour(kBackgroundColour));
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    RenderContext context;
    context.viewWidth = scene().getViewWidth();
    context.viewHeight = scene().getViewHeight();
    context.zoom = scene().getZoom();
    context.pixelScale = scene().getPixelScale();
    context.scrollX = scene().getScroll().x;
    context.scrollY = scene().getScroll().y;
    context.updateDerived();
    context.target = cr;
    context.textFormats = &scene().getTextFormats();
    for (GLObject* child : scene().getChildren()) child->drawTree(1.0f, context);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
  }
  // The navigator's content rectangle as the corners of every object's drawing give it: their
  // least and greatest x, least y, and greatest y not below the view.
  RadarRect contentOfEverything() {
    RadarRect box;
    bool first = true, firstY = true;
    for (GLObject* child : scene().getChildren()) {
      const ScreenRect& r = child->getScreenRect();
      box.left = first ? r.x : std::min<double>(box.left, r.x);
      box.right = first ? r.x : std::max<double>(box.right, r.x);
      box.top = first ? r.y : std::min<double>(box.top, r.y);
      first = false;
      if (r.y <= kViewHeight) {
        box.bottom = firstY ? r.y : std::max<double>(box.bottom, r.y);
        firstY = false;
      }
    }
    return box;
  }
  // The pixels of the frame that differ from the drawing of everything, outside the navigator
  // and the group path (drawn over the board by the Scene alone), whose content rectangle is
  // checked against the one of every object.
  int differingPixels() {
    cairo_surface_t* everything = drawEverything();
    const RadarRect content = contentOfEverything();
    const RadarRect& shown = scene().getContentBox();
    EXPECT_EQ(shown.left, content.left);
    EXPECT_EQ(shown.right, content.right);
    EXPECT_EQ(shown.top, content.top);
    EXPECT_EQ(shown.bottom, content.bottom);
    auto inside = [](const RadarRect& r, int x, int y, double pen) {
      return x >= r.left - pen && x <= r.right + pen && y >= r.top - pen && y <= r.bottom + pen;
    };
    int differing = 0;
    for (int y = 0; y < kViewHeight; ++y) {
      for (int x = 0; x < kViewWidth; ++x) {
        const bool navigator = inside(scene().getRadarBox(), x, y, 2.0) ||
                               inside(scene().getRadarContent(), x, y, 1.0);
        const bool path = x < 200 && y >= kViewHeight - 24;
        if (navigator || path) continue;
        differing += window->pixel(x, y) != pixelOf(everything, x, y);
      }
    }
    cairo_surface_destroy(everything);
    return differing;
  }

  TestModule* left = nullptr;
  TestModule* top = nullptr;
  TestModule* right = nullptr;
  TestModule* bottom = nullptr;
  TestModule* farLeft = nullptr;
  TestModule* farRight = nullptr;
  TestModule* farAway = nullptr;
};

TEST_F(SceneCullingTest, FrameIsTheDrawingOfEveryObjectWithoutTheFarOnes) {
  show();
  // Selected objects keep their look.
  bodyOf(*top)->setSelected(true);
  cableFrom(*farLeft)->setSelected(true);
  struct Case {
    const char* name;
    double zoom, scrollX, scrollY;
  };
  const Case cases[] = {
      {"home", 1.0, 0, 0},
      {"scrolled", 1.0, 35, -20},
      {"zoomed in", 1.75, -12, 8},
      {"zoomed out", 0.5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root->setZoom(c.zoom);
    scene().setScroll(c.scrollX, c.scrollY);
    window->render();
    EXPECT_TRUE(drawn(cableFrom(*farLeft))) << "a cable across the view, both ends outside it";
    EXPECT_FALSE(drawn(bodyOf(*farAway)));
    EXPECT_EQ(differingPixels(), 0);
  }
  // At home the bodies on the edges are drawn, those whose ends only are far away are not.
  root->setZoom(1.0);
  scene().setScroll(0, 0);
  window->render();
  for (TestModule* edge : {left, top, right, bottom}) EXPECT_TRUE(drawn(bodyOf(*edge)));
  EXPECT_TRUE(drawn(cableFrom(*left)));
  EXPECT_TRUE(drawn(cableFrom(*bottom)));
  EXPECT_FALSE(drawn(bodyOf(*farLeft)));
  EXPECT_FALSE(drawn(bodyOf(*farRight)));
}

TEST_F(SceneCullingTest, AMovedBodyIsDrawnAndHitAtItsNewPlace) {
  show();
  Body* body = bodyOf(*farAway);
  // Into the view: drawn there, and the point at its middle hits it.
  body->moveTo(-100, -100);
  window->render();
  EXPECT_TRUE(drawn(body));
  const auto [x, y] = centreOf(body);
  std::vector<GLObject*> hits;
  scene().hit(x, y, hits);
  EXPECT_NE(std::find(hits.begin(), hits.end(), body), hits.end());
  hits.clear();
  scene().hitBox(x - 2, y - 2, x + 2, y + 2, hits);
  EXPECT_NE(std::find(hits.begin(), hits.end(), body), hits.end());
  EXPECT_EQ(differingPixels(), 0);

  // Out again: not drawn, and its former place hits nothing.
  body->moveTo(3000, 3000);
  window->render();
  EXPECT_FALSE(drawn(body));
  hits.clear();
  scene().hit(x, y, hits);
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(differingPixels(), 0);

  // A body dragged with its cable: the cable follows it into the frame.
  Body* end = bodyOf(*farRight);
  end->moveTo(200, 200);
  window->render();
  EXPECT_TRUE(drawn(end));
  EXPECT_TRUE(drawn(cableFrom(*farLeft)));
  EXPECT_EQ(differingPixels(), 0);
}

}  // namespace
}  // namespace korvane::testing
