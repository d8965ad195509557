// The curve layer over a drawn envelope's own point store: where points sit in pixels (and are
// drawn), clicks that add, select and leave points, drags that move one point or stop at an
// occupied column, slide mode, Delete on the selection, the scale keys, the values typed for a
// point (leading numbers, levels out of range stored with the store's line, an occupied x
// refused) and the switch to per-voice play positions.

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "modules/envelopes/graphical_envelope.h"
#include "tests/support/test_env.h"
#include "toolkit/render_target.h"
#include "widgets/tl_layer_graph.h"

namespace korvane {
namespace {

using Points = std::map<double, double>;

// The layer's parent as the curve view is: the envelope is the store; what the layer asks of the
// view is recorded.
class EnvelopeParent : public TLLayerGraphParent {
 public:
  explicit EnvelopeParent(Envelope& envelope) : env(envelope) {}
  void contentWidthChanged() override { ++widthChanges; }
  void captureMouse() override { captured = true; }
  void releaseMouse() override { captured = false; }
  void setCursor(const wxCursor&) override {}
  void showPosition(double x, double y) override { shown = {x, y}; }
  std::map<double, double>* getPoints() override { return env.getPoints(); }
  double getPosition() override { return env.getPosition(); }
  void getPositions(std::vector<double>& out) override { env.getPositions(out); }
  bool hasSeveralPositions() override { return env.hasSeveralPositions(); }
  void addPoint(double x, double y) override { env.addPoint(x, y); }
  void deletePoint(double x) override { env.deletePoint(x); }
  void setSlideMode(bool on) override { env.setSlideMode(on); }
  bool getSlideMode() override { return env.getSlideMode(); }

  Envelope& env;
  int widthChanges = 0;
  bool captured = false;
  std::pair<double, double> shown{-1, -1};
};

// A view of 640 x 125 drawing pixels: a graph 630 wide and 101 high, scale 128.
constexpr int kWidth = 640;
constexpr int kHeight = 125;

class CurveLayerTest : public ::testing::Test {
 protected:
  // The envelope holding the points, the layer over it drawn once.
  void make(const Points& points, bool basic = false) {
    env = std::make_unique<Envelope>(basic ? 1 : 0);
    for (const auto& [x, y] : points) env->addPoint(x, y);
    parent = std::make_unique<EnvelopeParent>(*env);
    layer = std::make_unique<TLLayerGraph>(parent.get());
    drawn();
  }
  void drawn() { layer->draw(nullptr, wxRect(0, 0, kWidth, kHeight), 0, 0); }
  // View pixels of graph pixels.
  static int vx(int gx) { return gx + TLLayerGraph::kLeft; }
  static int vy(int gy) { return gy + TLLayerGraph::kTop; }
  // Press, motions and release in the order and with the mouse states the curve view gives.
  void press(int gx, int gy, uint8_t modifiers = 0) {
    layer->setModifiers(modifiers);
    layer->mouseDown(vx(gx), vy(gy));
    layer->setMouseState(kTLLeftPressed);
  }
  void moveTo(int gx, int gy) {
    layer->mouseMovedTo(vx(gx), vy(gy));
    layer->setMouseState(kTLMotion | kTLDragging | kTLLeftPressed);
  }
  void release(int gx, int gy) {
    layer->mouseUp(vx(gx), vy(gy));
    layer->setMouseState(kTLLeftReleased);
  }
  void click(int gx, int gy, uint8_t modifiers = 0) {
    press(gx, gy, modifiers);
    release(gx, gy);
  }
  // A drag from one graph pixel to another: the first motion only arms it.
  void drag(int fromX, int fromY, int toX, int toY) {
    press(fromX, fromY);
    moveTo(fromX, fromY + 2);
    moveTo(toX, toY);
    release(toX, toY);
  }
  // Pixel row of a level in the graph of 101 rows.
  static int row(double y) { return int(100 - 100 * y); }
  Points stored() { return env->pointsCopy(); }
  std::vector<double> layerXs() {
    std::vector<double> xs;
    for (const auto& [x, e] : layer->entries()) xs.push_back(x);
    return xs;
  }

  std::unique_ptr<Envelope> env;
  std::unique_ptr<EnvelopeParent> parent;
  std::unique_ptr<TLLayerGraph> layer;
};

TEST_F(CurveLayerTest, PointsSitAtTheirColumnAndRowAndAreDrawnThere) {
  make({{0.5, 0.25}, {2.0, 1.0}, {3.0, 0.0}});
  ASSERT_EQ(layer->graphHeight(), 101);
  ASSERT_EQ(layer->graphWidth(), 630);
  const TLLayerGraph::Entry& e = layer->entries().at(0.5);
  EXPECT_EQ(e.column, 64.0f);
  EXPECT_EQ(e.row, 75.0f);
  EXPECT_EQ(layer->entries().at(2.0).row, 0.0f);
  EXPECT_EQ(layer->entries().at(3.0).row, 100.0f);
  EXPECT_EQ(layer->pointCount(), 3);
  const VSTGUI::RenderTarget* target = layer->renderTarget();
  ASSERT_NE(target, nullptr);
  // Red points at (column + 5, row + 12), the white paper between them.
  for (const auto& [x, y] : Points{{0.5, 0.25}, {2.0, 1.0}, {3.0, 0.0}}) {
    SCOPED_TRACE(x);
    const uint32_t pixel = target->pixelAt(vx(int(128 * x)), vy(row(y)));
    EXPECT_EQ(pixel & 0xFFFFFF, 0xFF0000u) << std::hex << pixel;
  }
  EXPECT_EQ(target->pixelAt(vx(200), vy(90)) & 0xFFFFFF, 0xFFFFFFu);
  // The content reaches 10 x units past the last point.
  int width = 0, height = 0;
  layer->getContentWidth(width, height);
  EXPECT_EQ(width, 384 + 1280 + 10);
}

TEST_F(CurveLayerTest, PointsSharingAColumnLeaveOnlyTheLastWrittenToDrawAndHit) {
  make({{0.0, 0.5}, {0.001, 0.5}});
  EXPECT_EQ(layer->entries().size(), 2u);
  EXPECT_EQ(layer->pointCount(), 1);
  EXPECT_EQ(layer->pointAt(0, row(0.5)), layer->idAt(0.001));
}

TEST_F(CurveLayerTest, ClicksAddSelectOrLeavePoints) {
  make({{1.0, 0.5}, {2.0, 0.5}});
  // A click on the paper adds a point there, in the layer and the store, not selected.
  click(300, row(0.25));
  EXPECT_EQ(stored().size(), 3u);
  EXPECT_EQ(stored().count(300.0 / 128), 1u);
  EXPECT_DOUBLE_EQ(stored()[300.0 / 128], 0.25);
  EXPECT_TRUE(layer->selection().empty());
  EXPECT_EQ(parent->shown.first, 300.0 / 128);
  // Within 3 columns of a point but far from it vertically: nothing.
  click(130, row(0.9));
  EXPECT_EQ(stored().size(), 3u);
  // A plain click selects only the clicked point; Control adds, Control on a selected point
  // takes only it away.
  click(128, row(0.5));
  EXPECT_EQ(layer->selection(), std::set<float>{128.0f});
  click(256, row(0.5), kTLControl);
  EXPECT_EQ(layer->selection(), (std::set<float>{128.0f, 256.0f}));
  click(128, row(0.5), kTLControl);
  EXPECT_EQ(layer->selection(), std::set<float>{256.0f});
  click(128, row(0.5));
  EXPECT_EQ(layer->selection(), std::set<float>{128.0f});
  EXPECT_FALSE(parent->captured);
}

TEST_F(CurveLayerTest, ADragMovesOnePointAndStopsAtAnOccupiedColumn) {
  make({{1.0, 0.5}, {2.0, 0.5}, {3.0, 0.5}});
  click(128, row(0.5));  // selected, then the drag clears the selection
  drag(128, row(0.5), 192, row(0.75));
  EXPECT_TRUE(layer->selection().empty());
  EXPECT_EQ(stored(), (Points{{1.5, 0.75}, {2.0, 0.5}, {3.0, 0.5}}));
  EXPECT_EQ(layerXs(), (std::vector<double>{1.5, 2.0, 3.0}));
  EXPECT_EQ(parent->shown, std::make_pair(1.5, 0.75));
  // Into the column of the point at 2: the drag stops where the last move put the point, and
  // stays stopped until the next press.
  press(192, row(0.75));
  moveTo(192, row(0.75) + 2);
  moveTo(220, row(0.75));
  moveTo(256, row(0.5));
  moveTo(240, row(0.5));
  release(240, row(0.5));
  EXPECT_EQ(stored().count(220.0 / 128), 1u);
  EXPECT_EQ(stored().size(), 3u);
  EXPECT_EQ(stored()[2.0], 0.5);
  EXPECT_EQ(layer->draggedPoint(), TLLayerGraph::kNone);
}

TEST_F(CurveLayerTest, SlideModeMovesEveryLaterPointAndDeletesThePassedOnes) {
  make({{1.0, 0.2}, {2.0, 0.4}, {3.0, 0.6}, {4.0, 0.8}});
  env->setSlideMode(true);
  // A point just left of the second one, passed over by a slide 10 columns left.
  click(250, row(0.3));
  ASSERT_EQ(stored().size(), 5u);
  drag(256, row(0.4), 246, row(0.4));
  const double d = 10.0 / 128;
  EXPECT_EQ(stored(), (Points{{1.0, 0.2}, {2.0 - d, 0.4}, {3.0 - d, 0.6}, {4.0 - d, 0.8}}));
  EXPECT_EQ(layerXs(), (std::vector<double>{1.0, 2.0 - d, 3.0 - d, 4.0 - d}));
  EXPECT_EQ(layer->entries().at(3.0 - d).column, 374.0f);
  // A slide right moves the later points right; nothing is passed over.
  drag(246, row(0.4), 266, row(0.5));
  EXPECT_EQ(stored(), (Points{{1.0, 0.2}, {2.0 + d, 0.5}, {3.0 + d, 0.6}, {4.0 + d, 0.8}}));
}

TEST_F(CurveLayerTest, DeleteRemovesTheSelectedPointsFromTheEnvelope) {
  make({{1.0, 0.5}, {2.0, 0.5}, {3.0, 0.5}, {4.0, 0.5}});
  click(128, row(0.5));
  click(256, row(0.5), kTLControl);
  click(512, row(0.5), kTLControl);
  testenv::CapturedLog log;
  layer->keyDown(WXK_DELETE);
  EXPECT_EQ(stored(), (Points{{3.0, 0.5}}));
  EXPECT_EQ(layerXs(), (std::vector<double>{3.0}));
  EXPECT_TRUE(layer->selection().empty());
  EXPECT_EQ(log.text().find("E:"), std::string::npos) << log.text();
  click(384, row(0.5));
  layer->keyDown(WXK_BACK);
  EXPECT_TRUE(stored().empty());
  // A selected column whose point went elsewhere is logged and skipped.
  make({{1.0, 0.5}});
  layer->selection().insert(77.0f);
  layer->deleteSelection();
  EXPECT_NE(log.text().find("DeletePoints - can't find point"), std::string::npos);
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(CurveLayerTest, ScaleKeysHalveAndDoubleWithinOneTo16384) {
  make({{1.0, 0.5}});
  struct KeyCase {
    int key;
    uint32_t from;
    uint32_t to;
  };
  const KeyCase cases[] = {
      {'+', 128, 64},   {'=', 128, 64},    {WXK_NUMPAD_ADD, 128, 64}, {'-', 128, 256},
      {'_', 128, 256},  {WXK_SUBTRACT, 128, 256}, {'+', 1, 1},        {'-', 8192, 16384},
      {'-', 16384, 16384}, {'x', 128, 128},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " at " + std::to_string(c.from));
    while (layer->scale() > c.from) layer->halveScale();
    while (layer->scale() < c.from) layer->doubleScale();
    ASSERT_EQ(layer->scale(), c.from);
    layer->keyDown(c.key);
    EXPECT_EQ(layer->scale(), c.to);
  }
  // The wheel turned up shows more (a smaller scale); during a drag neither changes it.
  while (layer->scale() != 128) layer->scale() > 128 ? layer->halveScale() : layer->doubleScale();
  layer->wheelUp(0, 0);
  EXPECT_EQ(layer->scale(), 64u);
  drawn();
  press(64, row(0.5));
  moveTo(64, row(0.5) + 2);
  moveTo(80, row(0.4));
  ASSERT_TRUE(layer->isDragging());
  layer->keyDown('+');
  layer->wheelDown(0, 0);
  EXPECT_EQ(layer->scale(), 64u);
  release(80, row(0.4));
}

TEST_F(CurveLayerTest, TypedValuesAreReadByTheirLeadingNumberAndAnOccupiedXIsRefused) {
  struct TypedCase {
    const char* what;
    const char* x;
    const char* y;
    bool applied;
    Points expected;
    const char* logLine;  // the store's line, or null for none
  };
  const TypedCase cases[] = {
      {"plain values", "1.5", "0.75", true, {{1.5, 0.75}, {2, 0.5}}, nullptr},
      {"letters give 0", "abc", "0.5", true, {{0, 0.5}, {2, 0.5}}, nullptr},
      {"12 followed by letters", "12abc", "0.25x", true, {{2, 0.5}, {12, 0.25}}, nullptr},
      {"empty fields give 0", "", "", true, {{0, 0}, {2, 0.5}}, nullptr},
      {"comma decimal", "0,5", "1", true, {{0.5, 1}, {2, 0.5}}, nullptr},
      {"a level out of range is stored", "1", "1.5", true, {{1, 1.5}, {2, 0.5}},
       "Envelope::addPoint(1,1.5) OUT OF BOUNDS!"},
      {"unchanged", "1", "0.5", false, {{1, 0.5}, {2, 0.5}}, nullptr},
      {"the x another point holds", "2", "0.9", false, {{1, 0.5}, {2, 0.5}}, nullptr},
      {"the x another point holds, typed with letters", "2.0kg", "0.9", false,
       {{1, 0.5}, {2, 0.5}}, nullptr},
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.what);
    make({{1.0, 0.5}, {2.0, 0.5}});
    const int64_t id = layer->idAt(1.0);
    testenv::CapturedLog log;
    EXPECT_EQ(layer->applyTypedValues(id, c.x, c.y), c.applied);
    // The numbers as typed (the program's reader may differ from the literal in the last bit).
    const Points now = stored();
    ASSERT_EQ(now.size(), c.expected.size());
    for (auto s = now.begin(), e = c.expected.begin(); s != now.end(); ++s, ++e) {
      EXPECT_DOUBLE_EQ(s->first, e->first);
      EXPECT_DOUBLE_EQ(s->second, e->second);
    }
    // The layer shows exactly what the store holds.
    std::vector<double> xs;
    for (const auto& [x, y] : now) xs.push_back(x);
    EXPECT_EQ(layerXs(), xs);
    for (const auto& [x, y] : now) EXPECT_EQ(layer->entries().at(x).y, y) << x;
    const std::string text = log.text();
    if (c.logLine != nullptr)
      EXPECT_NE(text.find(c.logLine), std::string::npos) << text;
    else
      EXPECT_EQ(text.find("E:"), std::string::npos) << text;
  }
}

TEST_F(CurveLayerTest, AnEnvelopeWithSeveralPositionsIsDrawnWithOneCursorEach) {
  make({{0.0, 0.0}, {1.0, 1.0}});
  layer->idle(50);
  EXPECT_FALSE(layer->drawsSeveralPositions());
  EXPECT_EQ(layer->playPosition(), 0.0);
  make({{0.0, 0.0}, {1.0, 1.0}}, true);
  layer->idle(50);
  EXPECT_TRUE(layer->drawsSeveralPositions());
  EXPECT_EQ(layer->playPositions(), (std::vector<double>{0, 0, 0, 0}));
}

TEST_F(CurveLayerTest, ReloadReadsTheStoreAnewAndForgetsTheSelection) {
  make({{1.0, 0.5}, {2.0, 0.5}});
  click(128, row(0.5));
  env->addPoint(3.0, 0.25);
  env->deletePoint(1.0);
  layer->reloadPoints();
  EXPECT_TRUE(layer->selection().empty());
  EXPECT_EQ(layerXs(), (std::vector<double>{2.0, 3.0}));
  drawn();
  EXPECT_EQ(layer->entries().at(3.0).column, 384.0f);
  EXPECT_EQ(layer->entries().at(3.0).row, 75.0f);
}

}  // namespace
}  // namespace korvane
