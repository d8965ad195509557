// "Align Selection" in its eight modes on bodies of a real Scene, with undo and
// redo through the instance's undo history.

#include <gtest/gtest.h>

#include <map>

#include "board/commands/align_command.h"
#include "edit_test_support.h"

namespace korvane::boardtest {
namespace {

struct Spot {
  float x, y;
};

// The tests place knobs, hand the scene's bodies to an AlignCommand and compare snapshots:
// places() with expectPlaces() allows 1e-3, rects() with sameRects() allows nothing. Both
// snapshots are keyed by module name, so two modules of one name would overwrite each other's
// entries.
class AlignTest : public BoardCommandTest {
 protected:
  // A knob with one body of the given size at (x, y).
  Knob& placed(const std::string& name, float x, float y, double w, double h) {
    Knob& k = knob(*root, name);
    // The rectangle gets a place but no size. Width and height go to the body alone, so the
    // extents behind the expected places come from there.
    k.setViewRect(0, WindowRect{x, y, 0.0f, 0.0f});
    createBodies(&scene(), &k, w, h, BoardPoint{x, y});
    return k;
  }
  std::vector<GLObject*> bodies() {
    std::vector<GLObject*> all;
    // A scene's children can also be cables; the dynamic_cast drops them, and places() relies on
    // that for its static_cast.
    for (GLObject* child : scene().getChildren())
      if (dynamic_cast<Body*>(child) != nullptr) all.push_back(child);
    return all;
  }
  // Each body by "name/view" at its place; its view rectangle must say the same.
  std::map<std::string, Spot> places() {
    std::map<std::string, Spot> out;
    for (GLObject* object : bodies()) {
      auto* body = static_cast<Body*>(object);
      const std::string key =
          body->getModule()->getName() + "/" + std::to_string(body->getViewIndex());
      const WindowRect rect = body->getModule()->getViewRect(int(body->getViewIndex()));
      // These checks do not stop the test, so each call of places() also verifies that a command
      // moved body and rectangle together.
      EXPECT_FLOAT_EQ(rect.x, float(body->getPosition().x)) << key;
      EXPECT_FLOAT_EQ(rect.y, float(body->getPosition().y)) << key;
      out[key] = Spot{float(body->getPosition().x), float(body->getPosition().y)};
    }
    return out;
  }
  static void expectPlaces(const std::map<std::string, Spot>& got,
                           const std::map<std::string, Spot>& want) {
    // Equal counts plus a hit for each wanted key rule out extra bodies. A failed ASSERT leaves
    // only this helper; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [key, spot] : want) {
      ASSERT_TRUE(got.count(key)) << key;
      EXPECT_NEAR(got.at(key).x, spot.x, 1e-3) << key;
      EXPECT_NEAR(got.at(key).y, spot.y, 1e-3) << key;
    }
  }
  // Every view rectangle of every member, exactly.
  std::map<std::string, std::vector<WindowRect>> rects() {
    std::map<std::string, std::vector<WindowRect>> out;
    for (const auto& [uid, m] : root->getChildren()) out[m->getName()] = m->getViewRects();
    return out;
  }
  static bool sameRects(const std::map<std::string, std::vector<WindowRect>>& a,
                        const std::map<std::string, std::vector<WindowRect>>& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [name, list] : a) {
      const auto& other = b.at(name);
      if (list.size() != other.size()) return false;
      for (size_t i = 0; i < list.size(); ++i) {
        // No tolerance here: an undo that recomputed 10.7 with a small rounding error would pass
        // expectPlaces() but fail this.
        if (list[i].x != other[i].x || list[i].y != other[i].y || list[i].width != other[i].width ||
            list[i].height != other[i].height)
          return false;
      }
    }
    return true;
  }
};

TEST_F(AlignTest, EachModeAlignsAndUndoPutsEveryBodyBackExactly) {
  placed("P", 10.7f, 10, 60, 20);
  placed("Q", 300, 40, 40, 20);
  placed("R", 120, -80, 80, 30);
  // Spans: x from 10.7 to 340 (Q's right edge), y from -80 to 60 (Q's top edge).
  struct Case {
    int id;
    std::map<std::string, Spot> expected;
  };
  // In the first row the middle of the y span, (-80 + 60) / 2 = -10, becomes each body's y with no
  // half height taken off. The fourth row does take off half the width: the middle is (10.7 + 340)
  // / 2 = 175.35, so P, 60 wide, goes to 145.35. In the sixth row the right edge 340 less each
  // width gives 280, 300 and 260.
  const std::vector<Case> cases = {
      {60924, {{"P/0", {10.7f, -10}}, {"Q/0", {300, -10}}, {"R/0", {120, -10}}}},
      {60922, {{"P/0", {10.7f, 40}}, {"Q/0", {300, 40}}, {"R/0", {120, 40}}}},
      {60923, {{"P/0", {10.7f, -80}}, {"Q/0", {300, -80}}, {"R/0", {120, -80}}}},
      {60925, {{"P/0", {145.35f, 10}}, {"Q/0", {155.35f, 40}}, {"R/0", {135.35f, -80}}}},
      {60920, {{"P/0", {10.7f, 10}}, {"Q/0", {10.7f, 40}}, {"R/0", {10.7f, -80}}}},
      {60921, {{"P/0", {280, 10}}, {"Q/0", {300, 40}}, {"R/0", {260, -80}}}},
      // Sorted by the truncated x (10, 120, 300), from 10 on with gaps of 20.
      {60926, {{"P/0", {10, 10}}, {"R/0", {90, -80}}, {"Q/0", {190, 40}}}},
      // Sorted by y (-80, 10, 40), from -80 on with gaps of 50.
      {60927, {{"R/0", {120, -80}}, {"P/0", {10.7f, 0}}, {"Q/0", {300, 70}}}},
  };
  const auto originalPlaces = places();
  const auto originalRects = rects();
  // Sets the clean state that modifiedFlag must return to after each undo.
  instance->markSaved();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    ASSERT_TRUE(submitCommand(instance.get(),
                              new AlignCommand(bodies(), instance.get(), alignModeForId(k.id))));
    EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Align Selection");
    EXPECT_EQ(instance->modifiedFlag, 1);
    expectPlaces(places(), k.expected);
    ASSERT_TRUE(history().Undo());
    expectPlaces(places(), originalPlaces);
    EXPECT_TRUE(sameRects(rects(), originalRects));
    EXPECT_EQ(instance->modifiedFlag, 0);
    // A redo starts again from the recorded places.
    ASSERT_TRUE(history().Redo());
    expectPlaces(places(), k.expected);
    // Leaves the bodies at their original places, from which the next mode's expected values are
    // worked out.
    ASSERT_TRUE(history().Undo());
    EXPECT_TRUE(sameRects(rects(), originalRects));
  }
}

TEST_F(AlignTest, OneBodyKeepsItsPlaceExceptCentringMovesItUpByHalfItsHeight) {
  placed("P", 10, 10, 60, 20);
  for (int id = 60920; id <= 60927; ++id) {
    SCOPED_TRACE(id);
    // Run directly, without the undo history, so the loop itself has to call Undo before the next
    // mode.
    AlignCommand align(bodies(), instance.get(), alignModeForId(id));
    ASSERT_TRUE(align.Do());
    // The body spans y from 10 to 30; the middle, 20, becomes its y.
    expectPlaces(places(), {{"P/0", {10, id == 60924 ? 20.0f : 10.0f}}});
    ASSERT_TRUE(align.Undo());
  }
}

TEST_F(AlignTest, NegativePlacesAlignOnTheTrueExtremes) {
  placed("P", -300, -50, 60, 20);
  placed("Q", -200, -80, 60, 20);
  // Both y values are below 0, so a maximum that started from 0 would put the bodies at 0 and not
  // at -50.
  AlignCommand top(bodies(), instance.get(), kAlignTop);
  ASSERT_TRUE(top.Do());
  expectPlaces(places(), {{"P/0", {-300, -50}}, {"Q/0", {-200, -50}}});
  // Works on the result of the first command, which is not undone. The right edges are -240 and
  // -140, so both bodies go to -140 - 60 = -200.
  AlignCommand right(bodies(), instance.get(), kAlignRight);
  ASSERT_TRUE(right.Do());
  expectPlaces(places(), {{"P/0", {-200, -50}}, {"Q/0", {-200, -50}}});
}

TEST_F(AlignTest, SecondViewOfAModuleWithinABodyWidthOfItsFirstIsSetAside) {
  struct Case {
    float secondX;
    float expectedX;
  };
  // The first view covers x from 0 to 50. A second view at 30 overlaps that and goes to 55, 5 past
  // the first one's right edge; one at 80 is clear and keeps its x.
  for (const Case& k : {Case{30, 55}, Case{80, 80}}) {
    SCOPED_TRACE(k.secondX);
    Knob& duplex = knob(*root, "D");
    duplex.setViewRect(0, WindowRect{0, 0, 0, 0});
    duplex.setViewRect(1, WindowRect{k.secondX, -100, 0, 0});
    new Body(&scene(), &duplex, 50, 20, BoardPoint{0, 0}, 0);
    // Both bodies are given (0, 0), so the 80 expected in the second case has to come from view
    // rectangle 1.
    new Body(&scene(), &duplex, 50, 20, BoardPoint{0, 0}, 1);
    AlignCommand top(bodies(), instance.get(), kAlignTop);
    ASSERT_TRUE(top.Do());
    expectPlaces(places(), {{"D/0", {0, 0}}, {"D/1", {k.expectedX, 0}}});
    ASSERT_TRUE(top.Undo());
    expectPlaces(places(), {{"D/0", {0, 0}}, {"D/1", {k.secondX, -100}}});
    std::vector<Body*> made;
    scene().bodiesOf(&duplex, made);
    // The next pass makes a new "D". Bodies left in the scene would be collected by bodies() again
    // and would point to a deleted module, so they go before it does.
    for (Body* body : made) {
      scene().removeChild(body);
      delete body;
    }
    delete root->removeZimble(duplex.getUID(), true, false, false);
  }
}

TEST_F(AlignTest, SelectionWithoutBodiesRecordsNothingAndSucceeds) {
  Knob& a = placed("A", 0, 0, 60, 20);
  Knob& b = placed("B", 100, 100, 60, 20);
  const ZimbleLink link(a.getUID(), 0, b.getUID(), 0);
  ASSERT_TRUE(root->linkZimbles(link, true));
  auto* cable = new Cable(&scene(), ConnectionInfo(link));
  const auto before = places();
  // Neither an empty selection nor one with just a cable yields a view to move, yet Do and Undo
  // must still succeed.
  for (const std::vector<GLObject*>& selection :
       {std::vector<GLObject*>{}, std::vector<GLObject*>{cable}}) {
    auto* align = new AlignCommand(selection, instance.get(), kDistributeVertically);
    EXPECT_TRUE(align->getViews().empty());
    ASSERT_TRUE(submitCommand(instance.get(), align));
    expectPlaces(places(), before);
    ASSERT_TRUE(history().Undo());
    expectPlaces(places(), before);
  }
}

}  // namespace
}  // namespace korvane::boardtest
