// Board objects (the tree base, bodies and connectors) on a Scene, drawn on image surfaces.

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <vector>

#include "board/body.h"
#include "board/cable.h"
#include "board/connector.h"
#include "tests/board/board_objects_support.h"

namespace korvane::testing {
namespace {

class BoardObjects : public ::testing::Test {
 protected:
  BoardObjects() : canvas(400, 300) {}

  Body* body(TestModule& module, BoardPoint at, double width = 100, double height = 20) {
    return new Body(&scene, &module, width, height, at, 0);
  }
  std::vector<Connector*> connectorsOf(Body* b) {
    std::vector<Connector*> out;
    for (GLObject* child : b->getChildren()) out.push_back(dynamic_cast<Connector*>(child));
    return out;
  }
  // Draws the scene's tree at zoom ratio 1.
  void draw() { scene.drawTree(1.0f, canvas.context); }

  ShippedSkin shipped;
  ModuleMaker maker;
  Canvas canvas;
  Scene scene{nullptr, nullptr};
};

TEST_F(BoardObjects, RemoveChildKeepsOrderAndIgnoresStrangers) {
  TestModule& m = maker.make({}, "m");
  Body* a = body(m, {0, 0});
  Body* b = body(m, {0, 0});
  Body* c = body(m, {0, 0});
  GLObject stranger(nullptr, {0, 0});
  EXPECT_EQ(scene.GLObject::removeChild(&stranger), nullptr);
  EXPECT_EQ(scene.getChildren().size(), 3u);
  EXPECT_EQ(scene.GLObject::removeChild(b), b);
  EXPECT_EQ(scene.getChildren(), (std::vector<GLObject*>{a, c}));
  delete b;
}

// The Scene finds the bodies of a module and the cable of a link through indexes that follow
// every way objects join and leave: made, taken out one at a time or many at once (a body with
// its module's cables), made again, and the Scene reset.
TEST_F(BoardObjects, BodiesAndCablesFoundAsTheyJoinAndLeave) {
  TestModule& a = maker.make({.sampleIn = 2, .sampleOut = 2}, "a");
  TestModule& b = maker.make({.sampleIn = 2, .sampleOut = 2}, "b");
  TestModule& c = maker.make({.sampleIn = 2, .sampleOut = 2}, "c");
  Body* a1 = body(a, {0, 0});
  Body* a2 = body(a, {0, -50});
  Body* bBody = body(b, {100, 0});
  Body* cBody = body(c, {200, 0});
  const ConnectionInfo ab(a.getUID(), 0, b.getUID(), 0), bc(b.getUID(), 0, c.getUID(), 0),
      ac(a.getUID(), 1, c.getUID(), 1);
  auto* abCable = new Cable(&scene, ab);
  new Cable(&scene, bc);
  auto* acCable = new Cable(&scene, ac);
  auto bodiesOf = [&](Zimble& module) {
    std::vector<Body*> out;
    scene.bodiesOf(&module, out);
    return out;
  };
  EXPECT_EQ(bodiesOf(a), (std::vector<Body*>{a1, a2}));
  EXPECT_EQ(scene.findCable(ab), abCable);
  EXPECT_EQ(scene.findCable(ConnectionInfo(a.getUID(), 0, c.getUID(), 0)), nullptr);

  // A body takes its module's cables with it; the rest keep their order.
  ASSERT_EQ(scene.removeChild(bBody), bBody);
  delete bBody;
  EXPECT_EQ(scene.findCable(ab), nullptr);
  EXPECT_EQ(scene.findCable(bc), nullptr);
  EXPECT_TRUE(bodiesOf(b).empty());
  EXPECT_EQ(scene.getChildren(), (std::vector<GLObject*>{a1, a2, cBody, acCable}));

  // Made again: the new ones are found.
  Body* bAgain = body(b, {100, 0});
  auto* abAgain = new Cable(&scene, ab);
  EXPECT_EQ(bodiesOf(b), (std::vector<Body*>{bAgain}));
  EXPECT_EQ(scene.findCable(ab), abAgain);

  // Many at once: the objects given, in their order; a's other cable (ab) goes with its bodies.
  GLObject stranger(nullptr, {0, 0});
  EXPECT_EQ(scene.removeChildren({acCable, &stranger, a2, a1}),
            (std::vector<GLObject*>{acCable, a2, a1}));
  for (GLObject* gone : {static_cast<GLObject*>(acCable), static_cast<GLObject*>(a1),
                         static_cast<GLObject*>(a2)})
    delete gone;
  EXPECT_EQ(scene.getChildren(), (std::vector<GLObject*>{cBody, bAgain}));
  EXPECT_TRUE(bodiesOf(a).empty());
  EXPECT_EQ(scene.findCable(ab), nullptr);
  EXPECT_EQ(scene.findCable(ac), nullptr);

  scene.reset(nullptr);
  EXPECT_TRUE(bodiesOf(b).empty());
  EXPECT_TRUE(bodiesOf(c).empty());
}

// Bodies made at one place share the cells of the view index: whichever of them leave, in
// whatever order, the others are still found there, in child order, and a body moved away and
// back is found again.
TEST_F(BoardObjects, BodiesLeaveACrowdedPlaceOfTheViewIndex) {
  TestModule& m = maker.make({.sampleIn = 1, .sampleOut = 1}, "m");
  std::vector<Body*> crowd;
  for (int i = 0; i < 12; ++i) crowd.push_back(body(m, {0, 0}));
  Body* far = body(m, {5000, 5000});
  const auto near = [&] {
    std::vector<GLObject*> out;
    scene.viewIndex().query(BoardBox{-50, -50, 150, 50}, out);
    return out;
  };
  // The first, the last and some between, one alone and some together.
  for (GLObject* gone : scene.removeChildren({crowd[11], crowd[0], crowd[5]})) delete gone;
  delete scene.removeChild(crowd[7]);
  std::vector<GLObject*> expected;
  for (int i : {1, 2, 3, 4, 6, 8, 9, 10}) expected.push_back(crowd[size_t(i)]);
  EXPECT_EQ(near(), expected);
  crowd[3]->moveTo(5000, 5000);
  scene.viewIndex().touch(crowd[3]);
  expected.erase(std::find(expected.begin(), expected.end(), crowd[3]));
  EXPECT_EQ(near(), expected);
  crowd[3]->moveTo(0, 0);
  scene.viewIndex().touch(crowd[3]);
  for (GLObject* gone : scene.removeChildren({crowd[10], crowd[1]})) delete gone;
  EXPECT_EQ(near(), (std::vector<GLObject*>{crowd[2], crowd[3], crowd[4], crowd[6], crowd[8],
                                            crowd[9]}));
  std::vector<GLObject*> there;
  scene.viewIndex().query(BoardBox{4900, 4950, 5150, 5050}, there);
  EXPECT_EQ(there, std::vector<GLObject*>{far});
}

TEST_F(BoardObjects, MovesOfABodyAndItsConnectors) {
  TestModule& m = maker.make({.sampleIn = 2, .sampleOut = 1}, "m");
  Body* b = body(m, {10, 20});
  std::vector<Connector*> ports = connectorsOf(b);
  ASSERT_EQ(ports.size(), 3u);
  // Inputs one body height above the position, outputs one square below, 2c apart.
  EXPECT_DOUBLE_EQ(ports[0]->getPosition().y, 40);
  EXPECT_DOUBLE_EQ(ports[1]->getPosition().x, 26);
  EXPECT_DOUBLE_EQ(ports[2]->getPosition().y, 12);

  b->moveTo(110, 70);
  EXPECT_DOUBLE_EQ(ports[1]->getPosition().x, 126);
  EXPECT_DOUBLE_EQ(ports[1]->getPosition().y, 90);
  WindowRect stored = m.getViewRect(0);
  EXPECT_FLOAT_EQ(stored.x, 110);
  EXPECT_FLOAT_EQ(stored.width, 0);

  b->translate(5, -5);
  b->setPosition(0, 0);
  EXPECT_DOUBLE_EQ(ports[1]->getPosition().x, 126);  // children stay
  EXPECT_DOUBLE_EQ(ports[1]->getPosition().y, 90);
}

TEST_F(BoardObjects, TranslateGrowsTheStoredPlaceOrRecordsAFirstOne) {
  TestModule& m = maker.make({}, "m");
  Body* b = body(m, {30, 40});
  ASSERT_TRUE(m.getViewRects().empty());
  b->translate(2, 3);  // nothing stored yet: the body's place is recorded
  EXPECT_FLOAT_EQ(m.getViewRect(0).x, 32);
  EXPECT_FLOAT_EQ(m.getViewRect(0).y, 43);
  m.setViewRect(0, WindowRect(1, 2, 50, 20));
  b->translate(10, -1);
  WindowRect r = m.getViewRect(0);
  EXPECT_FLOAT_EQ(r.x, 11);
  EXPECT_FLOAT_EQ(r.y, 1);
  EXPECT_FLOAT_EQ(r.width, 50);
}

TEST_F(BoardObjects, CollectSelectedByFilter) {
  TestModule& a = maker.make({.sampleOut = 1}, "a");
  TestModule& b = maker.make({.sampleIn = 1}, "b");
  Body* source = body(a, {0, 0});
  body(b, {0, -100});
  auto* cable = new Cable(&scene, ConnectionInfo(a.getUID(), 0, b.getUID(), 0));
  ASSERT_TRUE(cable->isValid());
  source->setSelected(true);
  cable->setSelected(true);
  std::vector<GLObject*> list;
  scene.collectSelected(list, kSelectCables);
  EXPECT_EQ(list, (std::vector<GLObject*>{cable}));
  list.clear();
  scene.collectSelected(list, kSelectAll);
  Connector* out = connectorsOf(source)[0];
  EXPECT_EQ(list, (std::vector<GLObject*>{out, source, cable}));
  list.clear();
  scene.collectSelected(list, kSelectConnectors);
  EXPECT_EQ(list, (std::vector<GLObject*>{out}));
}

TEST_F(BoardObjects, FixedConnectorCompensatesAZoomStep) {
  auto* fixed = new Connector(&scene, nullptr, 8, 8, kConnectorOutput, 0, 0, 0, {100, 0});
  fixed->setFixed(true);
  draw();
  float before = fixed->getScreenRect().x;
  canvas.setZoom(2.0);
  scene.drawTree(2.0f, canvas.context);
  EXPECT_DOUBLE_EQ(fixed->getPosition().x, 50);
  draw();
  EXPECT_FLOAT_EQ(fixed->getScreenRect().x, before);
  fixed->setSelected(true);  // fixed Connectors cannot be selected
  EXPECT_FALSE(fixed->isSelected());
}

TEST_F(BoardObjects, HitTestsUseTheLastDrawing) {
  TestModule& m = maker.make({.sampleIn = 1}, "m");
  Body* b = body(m, {-200, 150});  // board origin at the view centre: top-left corner (0, 0)
  std::vector<GLObject*> hits;
  scene.hit(10, 10, hits);
  EXPECT_TRUE(hits.empty());  // never drawn
  scene.hit(-1, -1, hits);
  EXPECT_EQ(hits.size(), 2u);  // the undrawn rectangles are (-1, -1, 0, 0)
  draw();
  const ScreenRect& r = b->getScreenRect();
  EXPECT_FLOAT_EQ(r.x, 0);
  EXPECT_FLOAT_EQ(r.y, 0);
  struct Case {
    double x, y;
    bool body;
  } points[] = {{r.x + r.width, 10, true},
                {r.x + r.width + 0.5, 10, false},
                {r.x + r.width / 2, r.y + r.height, true},
                {r.x + r.width / 2, r.y + r.height + 0.5, false}};
  for (const Case& c : points) {
    hits.clear();
    scene.hit(c.x, c.y, hits);
    EXPECT_EQ(!hits.empty() && hits.back() == b, c.body) << c.x << "," << c.y;
  }
  // The connector over the body comes first.
  hits.clear();
  scene.hit(4, 1, hits);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_NE(dynamic_cast<Connector*>(hits[0]), nullptr);
  EXPECT_EQ(hits[1], b);
  // Rubber bands overlap strictly: one starting at the body's left edge misses it.
  hits.clear();
  b->hitBox(r.x, 5, r.x + 30, 15, hits);
  EXPECT_TRUE(hits.empty());
  b->hitBox(r.x - 1, 5, r.x + 30, 15, hits);
  EXPECT_EQ(hits.size(), 1u);
}

TEST_F(BoardObjects, WidthFromPortsAndName) {
  TestModule& m = maker.make({.sampleIn = 3, .sampleOut = 1}, "x");
  Body* b = body(m, {0, 0});
  draw();
  EXPECT_DOUBLE_EQ(b->getWidth(), 53);  // 5 + inputs 3 * 8 * 2 (the name is narrower)

  m.setName("A rather long module name");
  draw();
  PangoLayout* layout = pango_cairo_create_layout(canvas.cr);
  pango_layout_set_font_description(layout, canvas.formats.get(FontRole::Body, 1.0));
  pango_layout_set_text(layout, m.getName().c_str(), -1);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  double nameWidth = static_cast<uint32_t>(logical.width / double(PANGO_SCALE) + 5);
  ASSERT_GT(nameWidth, 48);
  EXPECT_DOUBLE_EQ(b->getWidth(), 5 + nameWidth);  // renaming re-lays out

  // At zoom 2 the name is laid out twice as large and divided back.
  canvas.setZoom(2.0);
  m.setMode(kModeMute, false);
  draw();
  EXPECT_NEAR(b->getWidth(), 5 + nameWidth, 2);
}

TEST_F(BoardObjects, DuplexModuleGetsTwoBodies) {
  TestModule& m = maker.make({.sampleIn = 2, .sampleOut = 3}, "card", "AudioDuplex");
  Body* first = createBodies(&scene, &m, 100, 20, {0, 0});
  ASSERT_EQ(scene.getChildren().size(), 2u);
  auto* second = dynamic_cast<Body*>(scene.getChildren()[1]);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->getViewIndex(), 0u);
  EXPECT_EQ(second->getViewIndex(), 1u);
  EXPECT_DOUBLE_EQ(first->getPosition().y, -50);
  EXPECT_DOUBLE_EQ(second->getPosition().y, 50);
  EXPECT_EQ(connectorsOf(first).size(), 2u);   // inputs only
  EXPECT_EQ(connectorsOf(second).size(), 3u);  // outputs only
  for (Connector* c : connectorsOf(second)) EXPECT_EQ(c->getSide(), kConnectorOutput);

  BoardTestModule& single = maker.make({}, "one", "OSCPort");
  single.setViewRect(0, WindowRect(10, 20, 0, 0));
  single.setTypeId("com.korvane.OSCMIDIPort");
  createBodies(&scene, &single, 100, 20, {0, 0});
  EXPECT_FLOAT_EQ(single.getViewRect(0).y, -30);  // one stored place: moved down by 50
  EXPECT_FLOAT_EQ(single.getViewRect(1).y, 20);
  EXPECT_EQ(scene.getChildren().size(), 4u);
  EXPECT_FALSE(isTwoBodyModule(&maker.make({}, "plain")));
}

TEST_F(BoardObjects, FillFollowsTheState) {
  Skin* skin = Skin::instance();
  TestModule& m = maker.make({}, "m");
  Body* b = body(m, {-100, 50});
  canvas.clear(Colour{0, 0, 0, 1});
  draw();
  const ScreenRect& r = b->getScreenRect();
  int px = static_cast<int>(r.x + r.width - 4), top = static_cast<int>(r.y + 2),
      bottom = static_cast<int>(r.y + r.height - 2);
  // The gradient runs from the top colour to the bottom colour over the body's height.
  EXPECT_TRUE(Canvas::near(canvas.at(px, top), skin->getColour(kBodyTopColour), 30));
  EXPECT_TRUE(Canvas::near(canvas.at(px, bottom), skin->getColour(kBodyBottomColour), 30));
  EXPECT_FALSE(Canvas::near(canvas.at(px, top), skin->getColour(kBodyBottomColour), 30));

  // The same with the Scene's shared gradient, placed over the body for its drawing.
  cairo_pattern_t* shared =
      createVerticalGradient(skin->getColour(kBodyTopColour), skin->getColour(kBodyBottomColour));
  canvas.context.bodyGradient = shared;
  canvas.clear(Colour{0, 0, 0, 1});
  draw();
  EXPECT_TRUE(Canvas::near(canvas.at(px, top), skin->getColour(kBodyTopColour), 30));
  EXPECT_TRUE(Canvas::near(canvas.at(px, bottom), skin->getColour(kBodyBottomColour), 30));
  canvas.context.bodyGradient = nullptr;
  cairo_pattern_destroy(shared);

  m.setEnabled(false);
  draw();
  EXPECT_TRUE(Canvas::near(canvas.at(px, top), skin->getColour(kDefectiveColour)));
  b->setHovered(true);
  draw();
  EXPECT_TRUE(Canvas::near(canvas.at(px, top), skin->getColour(kBodyHoverColour)));
  b->setHovered(false);
  b->setSelected(true);
  draw();
  EXPECT_TRUE(Canvas::near(canvas.at(px, bottom), skin->getColour(kBodySelectedColour)));
}

TEST_F(BoardObjects, NameIsWrittenInsideTheBody) {
  TestModule& m = maker.make({}, "Wide name here");
  Body* b = body(m, {-150, 50});
  canvas.clear(Colour{0, 0, 0, 1});
  draw();
  const ScreenRect& r = b->getScreenRect();
  const Colour& ink = Skin::instance()->getColour(kBodyFontColour);
  int inked = 0;
  for (int y = int(r.y) + 2; y < int(r.y + r.height) - 2; ++y)
    for (int x = int(r.x) + 2; x < int(r.x + r.width) - 2; ++x)
      inked += Canvas::near(canvas.at(x, y), ink, 20);
  EXPECT_GT(inked, 20);
  // Nothing of the name falls left of the 5-pixel margin.
  for (int y = int(r.y) + 2; y < int(r.y + r.height) - 2; ++y)
    EXPECT_FALSE(Canvas::near(canvas.at(int(r.x) + 3, y), ink, 20)) << y;
}

TEST_F(BoardObjects, CustomColourAndItsDarkerEnd) {
  TestModule& m = maker.make({}, "m");
  m.setCustomBodyColour(0.5f, 1.0f, 0.0f, 1.0f);
  Body* b = body(m, {0, 0});
  ASSERT_TRUE(b->hasCustomColour());
  float l = 0.299f * 0.5f + 0.587f;
  EXPECT_FLOAT_EQ(b->getBottomColour().r, 0.5f * l);
  EXPECT_FLOAT_EQ(b->getBottomColour().g, l);
  EXPECT_FLOAT_EQ(b->getBottomColour().a, 1.0f);
  b->applySkin();  // keeps the module's colour across a change of skin
  EXPECT_TRUE(b->hasCustomColour());
  EXPECT_FLOAT_EQ(b->getTopColour().r, 0.5f);
  m.clearCustomBodyColour();
  b->refreshState();
  EXPECT_FALSE(b->hasCustomColour());
  EXPECT_EQ(b->getTopColour(), Skin::instance()->getColour(kBodyTopColour));
}

TEST_F(BoardObjects, ModeSignsBesideTheBody) {
  Skin* skin = Skin::instance();
  TestModule& m = maker.make({}, "m");
  Body* b = body(m, {-150, 50});
  canvas.clear(Colour{0, 0, 0, 1});
  m.setMode(kModeBypass, false);
  draw();
  const ScreenRect& r = b->getScreenRect();
  double right = r.x + r.width, d = r.height;
  // The arrow's shaft at 0.5 D right of the body, halfway down.
  EXPECT_TRUE(Canvas::near(canvas.at(int(right + 0.5 * d), int(r.y + 0.4 * d)),
                           skin->getColour(kPassthroughIconColour), 40));
  canvas.clear(Colour{0, 0, 0, 1});
  m.setMode(kModeMute, false);
  draw();
  double radius = (d - 4) / 2;
  // The circle's leftmost point.
  EXPECT_TRUE(Canvas::near(canvas.at(int(right + 2), int(r.y + 2 + radius)),
                           skin->getColour(kMuteIconColour), 60));
}

TEST_F(BoardObjects, BadgesAndStatusTexts) {
  BoardTestModule& m = maker.make({}, "Osc 1", "Osc");
  Body* b = body(m, {0, 0});
  EXPECT_EQ(b->statusText(), "Osc 1");
  m.setName("Lead");
  EXPECT_EQ(b->statusText(), "Lead ( Osc )");
  std::vector<Body::Badge> badges;
  b->collectBadges(badges);
  EXPECT_TRUE(badges.empty());
  m.setFlags(m.getFlags() | kFlagSyncFollower);  // can follow a source, follows none
  b->collectBadges(badges);
  ASSERT_EQ(badges.size(), 1u);
  EXPECT_EQ(badges[0].text, "sync");
  EXPECT_EQ(badges[0].place, 1);
  EXPECT_EQ(badges[0].colour, Skin::instance()->getColour(kBodyStatusInactiveFontColour));

  int recording = 1;
  setRecorderQuery([&](Zimble* module) { return module == &m ? recording : -1; });
  Body* rec = body(m, {0, 0});
  badges.clear();
  rec->collectBadges(badges);
  ASSERT_EQ(badges.size(), 2u);
  EXPECT_EQ(badges[1].text, "rec");
  EXPECT_EQ(badges[1].colour, (Colour{1, 0, 0, 1}));
  recording = 0;
  badges.clear();
  rec->collectBadges(badges);
  EXPECT_EQ(badges.size(), 1u);
  setRecorderQuery({});
}

TEST_F(BoardObjects, ConnectorStateAndTexts) {
  TestModule& m = maker.make({.sampleIn = 1, .midiOut = 1}, "m");
  Body* b = body(m, {0, 0});
  std::vector<Connector*> ports = connectorsOf(b);
  ports[0]->setSelected(true);
  EXPECT_TRUE(b->isSelected());
  EXPECT_TRUE(ports[1]->isSelected());
  ports[1]->setSelected(false);
  EXPECT_FALSE(b->isSelected());
  EXPECT_FALSE(ports[0]->isSelected());

  EXPECT_EQ(ports[0]->portText(), m.getPorts(kSideInput)[0].name);
  m.setPortName(kSideInput, 0, "");
  EXPECT_EQ(ports[0]->portText(), "Sample input");
  m.setPortName(kSideOutput, 0, "");
  EXPECT_EQ(ports[1]->portText(), "MIDI output");
  EXPECT_EQ(ports[1]->getNormalColour(), Skin::instance()->getColour(kConnectorMidiColour));

  // Drawn squares: an input straddles the top edge, an output hangs below the bottom edge.
  draw();
  const ScreenRect& r = b->getScreenRect();
  EXPECT_FLOAT_EQ(ports[0]->getScreenRect().y, r.y - 4);
  EXPECT_FLOAT_EQ(ports[1]->getScreenRect().y, r.y + r.height + 2);
}

}  // namespace
}  // namespace korvane::testing
