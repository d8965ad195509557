// Cables: geometry, the exact hit tests, colours and dashes, and the links to their Connectors.

#include "board/cable.h"

#include <gtest/gtest.h>

#include "board/body.h"
#include "board/connector.h"
#include "tests/board/board_objects_support.h"

namespace korvane::testing {
namespace {

TEST(CableGeometry, SegmentCrossingTable) {
  struct Case {
    CurvePoint p, q, a, b;
    bool cross;
  } cases[] = {
      {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true},  // an X
      {{0, 0}, {10, 0}, {5, 0}, {5, 5}, true},     // touching at an end
      {{0, 0}, {10, 0}, {2, 0}, {20, 0}, true},    // collinear, overlapping
      {{0, 0}, {10, 0}, {20, 0}, {30, 0}, true},   // collinear apart: the test counts it
      {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false},   // parallel
      {{0, 0}, {10, 10}, {6, 0}, {12, 5}, false},  // the line crosses, the segment not
      {{0, 0}, {4, 4}, {5, 0}, {5, 10}, false},    // short of the other segment
  };
  for (const Case& c : cases) {
    EXPECT_EQ(segmentsCross(c.p, c.q, c.a, c.b), c.cross)
        << c.p.x << "," << c.p.y << "-" << c.q.x << "," << c.q.y << " vs " << c.a.x << "," << c.a.y
        << "-" << c.b.x << "," << c.b.y;
  }
  // A segment wholly inside a rectangle does not cross its boundary.
  EXPECT_FALSE(segmentCrossesRect({1, 1}, {2, 2}, -4, -4, 4, 4));
  EXPECT_TRUE(segmentCrossesRect({1, 1}, {9, 2}, -4, -4, 4, 4));
  EXPECT_TRUE(segmentCrossesRect({-9, 0}, {9, 0}, -4, -4, 4, 4));
}

TEST(CableGeometry, StepsAreAtLeastOne) {
  Cable::setSteps(0);
  EXPECT_EQ(Cable::getSteps(), 1);
  Cable::setSteps(30);
  EXPECT_EQ(Cable::getSteps(), 30);
}

// Two modules on a 400 x 300 view at zoom 1 (board origin at the view centre).
class CableTest : public ::testing::Test {
 protected:
  CableTest() : canvas(400, 300) {}
  ~CableTest() override { Cable::setSteps(30); }

  // A cable from the output of a body at `from` to the input of a body at `to`.
  Cable* between(BoardPoint from, BoardPoint to) {
    TestModule& a = maker.make({.sampleOut = 1}, "a");
    TestModule& b = maker.make({.sampleIn = 1}, "b");
    source = new Body(&scene, &a, 100, 20, from, 0);
    destination = new Body(&scene, &b, 100, 20, to, 0);
    return connect(a, b);
  }
  // A vertical cable down from (-20, 100) to (-20, -100).
  Cable* vertical() { return between({-20, 100}, {-20, -100}); }
  // A slanted cable from (-150, 0) to (100, 60).
  Cable* slanted() { return between({-150, 0}, {100, 60}); }
  Cable* connect(Zimble& a, Zimble& b) {
    auto* cable = new Cable(&scene, ConnectionInfo(a.getUID(), 0, b.getUID(), 0));
    EXPECT_TRUE(cable->isValid());
    draw();
    return cable;
  }
  void draw() { scene.drawTree(1.0f, canvas.context); }
  bool hits(Cable* cable, double x, double y) {
    std::vector<GLObject*> list;
    cable->hit(x, y, list);
    return !list.empty();
  }
  bool boxHits(Cable* cable, double x0, double y0, double x1, double y1) {
    std::vector<GLObject*> list;
    cable->hitBox(x0, y0, x1, y1, list);
    return !list.empty();
  }

  ShippedSkin shipped;
  ModuleMaker maker;
  Canvas canvas;
  Scene scene{nullptr, nullptr};
  Body* source = nullptr;
  Body* destination = nullptr;
};

TEST_F(CableTest, CurvePointsAndBend) {
  Cable* cable = vertical();
  CurvePoint p, c1, c2, q;
  cable->hitCurve(p, c1, c2, q);
  // From the top edge of the output square (72) to the bottom edge of the input square (254).
  EXPECT_DOUBLE_EQ(p.x, 184);
  EXPECT_DOUBLE_EQ(p.y, 72);
  EXPECT_DOUBLE_EQ(q.y, 254);
  EXPECT_DOUBLE_EQ(cable->bend(), 120);  // 172 board units apart, limited
  EXPECT_DOUBLE_EQ(c1.y, 192);
  EXPECT_DOUBLE_EQ(c2.y, 134);
  EXPECT_FLOAT_EQ(cable->getScreenRect().height, 246 - 72);  // drawn to the input's top edge

  destination->moveTo(-20, 70);  // input at board 90, output at 92: nearly level
  source->moveTo(-20, 130);      // output at 122: 32 apart
  draw();
  EXPECT_DOUBLE_EQ(cable->bend(), 32);
}

TEST_F(CableTest, CurvedHitsByBisection) {
  Cable* cable = vertical();
  struct Case {
    double x, y;
    bool hit;
  } cases[] = {
      {184, 200, true},   // the lower half, towards the destination
      {184, 90, true},    // the upper half
      {185, 163, true},   // the middle
      {186, 150, true},   // the widened bounds of a vertical cable
      {187, 150, false},  // outside them
      {184, 60, false},   // above the curve's bounds
      {184, 260, false},  // below them
  };
  for (const Case& c : cases) EXPECT_EQ(hits(cable, c.x, c.y), c.hit) << c.x << "," << c.y;

  Cable* other = slanted();
  // x(t) is found first (within 2), then y(t) must be within 4: the midpoint is (179, 133).
  EXPECT_TRUE(hits(other, 179, 133));
  EXPECT_TRUE(hits(other, 180, 136));
  EXPECT_FALSE(hits(other, 179, 120));
}

TEST_F(CableTest, StraightHitsTheEightPixelSquare) {
  Cable::setSteps(1);
  Cable* cable = vertical();  // the segment x = 184 from y 72 to 254
  struct Case {
    double x, y;
    bool hit;
  } cases[] = {
      {184, 150, true},  {188, 150, true},   // the square's left edge touches the segment
      {180, 150, true},  {189, 150, false},  // one pixel further
      {179, 150, false}, {184, 68, true},    // the end touches the square's bottom edge
      {184, 67, false},
  };
  for (const Case& c : cases) EXPECT_EQ(hits(cable, c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST_F(CableTest, RectangleTests) {
  Cable::setSteps(1);
  Cable* cable = slanted();
  CurvePoint p, c1, c2, q;
  cable->hitCurve(p, c1, c2, q);
  ASSERT_DOUBLE_EQ(p.y, 172);
  ASSERT_DOUBLE_EQ(q.y, 94);
  ASSERT_DOUBLE_EQ(c1.y, 260);
  ASSERT_DOUBLE_EQ(c2.y, 6);
  // A straight cable inside the band is taken only when the band also holds the control points.
  EXPECT_FALSE(boxHits(cable, 40, 80, 320, 190));
  EXPECT_TRUE(boxHits(cable, 40, 0, 320, 270));
  EXPECT_TRUE(boxHits(cable, 150, 0, 160, 270));  // crosses the band's boundary

  Cable::setSteps(30);
  EXPECT_TRUE(boxHits(cable, 170, 125, 190, 140));  // around the curve's midpoint
  EXPECT_FALSE(boxHits(cable, 170, 60, 190, 70));   // inside the bounds, off the curve
  EXPECT_FALSE(boxHits(cable, 330, 0, 340, 270));   // outside the bounds
}

TEST_F(CableTest, ColoursOfTheStates) {
  Skin* skin = Skin::instance();
  Cable* cable = vertical();
  const Colour black{0, 0, 0, 1};
  canvas.clear(black);
  draw();
  EXPECT_TRUE(Canvas::near(canvas.at(184, 150), skin->getColour(kCableSampleColour)));
  EXPECT_EQ(cable->getPattern(), skin->getStipple(0));

  // A disabled destination wins over the hover colour.
  destination->getModule()->setEnabled(false);
  cable->setHovered(true);
  canvas.clear(black);
  draw();
  EXPECT_TRUE(Canvas::near(canvas.at(184, 150), skin->getColour(kDefectiveColour)));

  // Hidden cables: the selected colour at alpha 0.05.
  cable->setHovered(false);
  cable->setSelected(true);
  scene.setCablesHidden(true);
  canvas.clear(black);
  draw();
  Canvas::Pixel faint = canvas.at(184, 150);
  const Colour& selected = skin->getColour(kCableSampleSelectedColour);
  EXPECT_NEAR(faint.r, selected.r * 255 * 0.05, 2);
  EXPECT_NEAR(faint.b, selected.b * 255 * 0.05, 2);
  scene.setCablesHidden(false);
}

TEST_F(CableTest, KindOfTheSourceGivesColoursAndPattern) {
  TestModule& a = maker.make({.discreteOut = 1}, "a");
  TestModule& b = maker.make({.discreteIn = 1}, "b");
  new Body(&scene, &a, 100, 20, {-20, 100}, 0);
  new Body(&scene, &b, 100, 20, {-20, -100}, 0);
  Cable* cable = connect(a, b);
  Skin* skin = Skin::instance();
  EXPECT_EQ(cable->getPattern(), kStippleDashDotDash);  // the shipped skin's Discrete pattern
  EXPECT_EQ(cable->getNormalColour(), skin->getColour(kCableDiscreteColour));
  EXPECT_EQ(cable->getHoverColour(), skin->getColour(kCableDiscreteHoverColour));
  EXPECT_EQ(cable->getSource()->getNormalColour(), skin->getColour(kConnectorDiscreteColour));
  // Dashed: along the vertical cable some pixels are drawn and some are not.
  canvas.clear(Colour{0, 0, 0, 1});
  draw();
  int drawn = 0, gaps = 0;
  for (int y = 100; y < 200; ++y) (canvas.at(184, y).g > 40 ? drawn : gaps)++;
  EXPECT_GT(drawn, 10);
  EXPECT_GT(gaps, 10);
}

TEST_F(CableTest, DashesInUnitsOfThePenWidth) {
  double dashes[4];
  struct Case {
    int32_t pattern;
    std::vector<double> expected;
  } cases[] = {{kStippleDashed, {5, 5}},
               {kStippleDotted, {1, 5}},
               {kStippleDashDotDash, {5, 5, 1, 5}},
               {kStippleSolid, {}},
               {0, {}}};
  for (const Case& c : cases) {
    int n = dashesForPattern(c.pattern, dashes);
    EXPECT_EQ(std::vector<double>(dashes, dashes + n), c.expected) << c.pattern;
    setBoardPen(canvas.cr, 2.5, c.pattern);
    ASSERT_EQ(cairo_get_dash_count(canvas.cr), n);
    std::vector<double> set(n);
    cairo_get_dash(canvas.cr, set.data(), nullptr);
    for (int i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(set[i], c.expected[i] * 2.5);
    EXPECT_EQ(cairo_get_line_cap(canvas.cr), CAIRO_LINE_CAP_BUTT);
    EXPECT_DOUBLE_EQ(cairo_get_miter_limit(canvas.cr), 10.0);
  }
}

TEST_F(CableTest, SelectionLightsBothEnds) {
  Cable* cable = vertical();
  auto* out = cable->getSource();
  auto* in = cable->getDestination();
  EXPECT_EQ(cable->getSourceBody(), source);
  cable->setSelected(true);
  EXPECT_TRUE(out->isLit() && in->isLit());
  EXPECT_TRUE(out->isHovered() && in->isHovered());
  out->setHovered(true);
  out->setHovered(false);  // the pointer passing leaves it lit
  EXPECT_TRUE(out->isHovered());
  cable->setSelected(false);
  EXPECT_FALSE(out->isLit() || in->isLit());
  EXPECT_FALSE(out->isHovered() || in->isHovered());

  const auto& outName = source->getModule()->getPorts(kSideOutput)[0].name;
  const auto& inName = destination->getModule()->getPorts(kSideInput)[0].name;
  EXPECT_EQ(cable->linkText(), "a - " + outName + " to b - " + inName);
}

TEST_F(CableTest, EndsDeletedFirstAndBodiesRebuilt) {
  Cable* cable = vertical();
  Zimble* module = destination->getModule();
  // A body taken out with the base operation and deleted: its Connectors clear the cable's end.
  ASSERT_EQ(scene.GLObject::removeChild(destination), destination);
  delete destination;
  EXPECT_EQ(cable->getDestination(), nullptr);
  EXPECT_EQ(cable->getDestinationBody(), nullptr);
  EXPECT_FALSE(cable->isValid());
  {
    testenv::CapturedLog log;
    draw();
    std::vector<GLObject*> list;
    cable->hit(184, 150, list);
    EXPECT_TRUE(list.empty());
    EXPECT_NE(log.text().find("Cable::render has no src or dst!!!"), std::string::npos);
    EXPECT_NE(log.text().find("Cable::hit has no src or dst!!!"), std::string::npos);
  }
  // A new body for the module: the cable finds and registers its end again, so deleting that
  // body later clears the end instead of leaving a dangling pointer.
  auto* rebuilt = new Body(&scene, module, 100, 20, {-20, -100}, 0);
  EXPECT_FALSE(cable->isValid());  // once invalid, always invalid
  Connector* end = cable->getDestination();
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->getCableCount(), 1u);
  ASSERT_EQ(scene.GLObject::removeChild(rebuilt), rebuilt);
  delete rebuilt;
  EXPECT_EQ(cable->getDestination(), nullptr);
  // Deleting the cable detaches it from the surviving end.
  Connector* start = cable->getSource();
  ASSERT_EQ(scene.GLObject::removeChild(cable), cable);
  delete cable;
  EXPECT_EQ(start->getCableCount(), 0u);
}

TEST_F(CableTest, MissingEndMakesAnInvalidCable) {
  TestModule& a = maker.make({.sampleOut = 1}, "a");
  new Body(&scene, &a, 100, 20, {0, 0}, 0);
  testenv::CapturedLog log;
  auto* cable = new Cable(&scene, ConnectionInfo(a.getUID(), 0, "nobody", 0));
  EXPECT_FALSE(cable->isValid());
  EXPECT_NE(log.text().find("Cable ctor src or dst is nullptr"), std::string::npos);
  EXPECT_EQ(cable->getNormalColour(), (Colour{0.3f, 0.3f, 1.0f, 1.0f}));
}

}  // namespace
}  // namespace korvane::testing
