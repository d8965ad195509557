// Selection, dragging, the rubber band, hover, zoom, scroll, keys and the radar on a headless
// board, against the bodies' positions and the Scene's state.

#include "tests/board/board_test_support.h"

namespace korvane::testing {
namespace {

// Feeds synthetic mouse and key events to a headless 800 x 600 board and checks what the Scene
// makes of them: state, selection, hover, scroll and zoom. The tests place modules first and then
// call show(), after which bodies, connectors and cables can be looked up; pointer positions are
// taken from their screen rectangles or given as plain pixels. Screen y grows downwards while
// board y grows upwards, so vertical signs flip between the two. The fixture adds nothing of its
// own, so the tests share only what BoardFixture sets up.
class SceneGestureTest : public BoardFixture {};

// The selection changes in steps, each building on the one before: A alone, A and B, still both, A
// alone again, nothing.
TEST_F(SceneGestureTest, PressSelectsCtrlTogglesEmptyBoardClears) {
  auto& a = placed({.sampleIn = 1}, -200, 0, "A");
  auto& b = placed({.sampleIn = 1}, 100, 0, "B");
  show();
  Body* ba = bodyOf(a);
  Body* bb = bodyOf(b);

  press(centreOf(ba));
  // Armed means that the press landed on something selectable, so a following drag would move the
  // selection.
  EXPECT_EQ(scene().getState(), kSceneArmed);
  release(centreOf(ba));
  EXPECT_TRUE(ba->isSelected());
  EXPECT_TRUE(port(a, kConnectorInput, 0)->isSelected());  // its connectors with it

  // With Ctrl the press adds B and leaves A selected; a plain press on an unselected body would
  // have to start a new selection.
  press(centreOf(bb), kCtrl);
  release(centreOf(bb), kCtrl);
  EXPECT_TRUE(ba->isSelected());
  EXPECT_TRUE(bb->isSelected());

  // A plain press on a selected body keeps the selection that contains it.
  press(centreOf(bb));
  release(centreOf(bb));
  EXPECT_TRUE(ba->isSelected());

  // B is selected by now, so the same Ctrl press takes it out again.
  press(centreOf(bb), kCtrl);
  release(centreOf(bb), kCtrl);
  EXPECT_FALSE(bb->isSelected());

  // At zoom 1 without scroll this pixel is board point (300, 250), clear of both bodies.
  press({700, 50});
  EXPECT_EQ(scene().getState(), kSceneIdle);
  EXPECT_FALSE(ba->isSelected());
  EXPECT_EQ(scene().countSelected(), 0);
}

// Pointer distances are divided by the zoom: at zoom 2, 40 pixels right are 20 board units. 20
// pixels down are 10 units off y, so A goes from (-100, 50) to (-80, 40).
TEST_F(SceneGestureTest, DragMovesTheSelectionByPointerOverZoom) {
  auto& a = placed({.sampleIn = 1, .sampleOut = 1}, -100, 50, "A");
  auto& b = placed({}, 200, 50, "B");
  root->setZoom(2.0);
  show();
  Body* ba = bodyOf(a);
  // Taken before the gesture as a value, since the connector moves along with its body.
  const BoardPoint connectorBefore = port(a, kConnectorInput, 0)->getPosition();
  const auto from = centreOf(ba);
  gesture(from, {from.first + 40, from.second + 20});
  // The moved body is still selected after the release, so the Scene stays armed instead of going
  // idle.
  EXPECT_EQ(scene().getState(), kSceneArmed);
  EXPECT_DOUBLE_EQ(ba->getPosition().x, -100 + 20.0);
  EXPECT_DOUBLE_EQ(ba->getPosition().y, 50 - 10.0);
  EXPECT_DOUBLE_EQ(port(a, kConnectorInput, 0)->getPosition().x, connectorBefore.x + 20.0);
  // The drag must also reach the module's own view rectangle, not just the body drawn for it.
  EXPECT_FLOAT_EQ(a.getViewRect(0).x, -80.0f);
  EXPECT_FLOAT_EQ(a.getViewRect(0).y, 40.0f);
  // B was not selected and keeps its place.
  EXPECT_DOUBLE_EQ(bodyOf(b)->getPosition().x, 200.0);
  EXPECT_EQ(instance->modifiedFlag.load(), 1);
}

TEST_F(SceneGestureTest, RubberBandSelectsWhatItMeets) {
  auto& a = placed({}, -200, 0, "A");
  auto& b = placed({}, 100, 0, "B");
  show();
  // Spans A only: from above-left of A to below its middle.
  const ScreenRect& r = bodyOf(a)->getScreenRect();
  // The band covers only the first 5 pixels of the body's width, so meeting a body is enough to
  // select it; the band need not enclose it.
  gesture({r.x - 10, r.y - 10}, {r.x + 5, r.y + 30});
  EXPECT_EQ(scene().getState(), kSceneArmed);
  EXPECT_TRUE(bodyOf(a)->isSelected());
  EXPECT_FALSE(bodyOf(b)->isSelected());

  // A band over nothing ends the gesture; Ctrl at the release keeps the selection.
  gesture({10, 10}, {40, 40});
  // The empty band replaced the earlier selection, which is why the state falls to idle rather
  // than armed.
  EXPECT_FALSE(bodyOf(a)->isSelected());
  EXPECT_EQ(scene().getState(), kSceneIdle);
  // The press itself is plain because Ctrl at the press on empty board pans instead of opening a
  // band; Ctrl is down only at the release.
  press({10, 10});
  dragTo({40, 40});
  EXPECT_EQ(scene().getState(), kSceneRubberBand);
  release({40, 40}, kCtrl);
  EXPECT_EQ(scene().getState(), kSceneIdle);
}

TEST_F(SceneGestureTest, RubberBandTakesCablesAndLightsTheirEnds) {
  auto& a = placed({.sampleOut = 1}, -300, 150, "A");
  auto& b = placed({.sampleIn = 1}, 200, -150, "B");
  const ZimbleLink ab(a.getUID(), 0, b.getUID(), 0);
  ASSERT_TRUE(root->linkZimbles(ab, true));
  show();
  // A band around the middle of the cable only.
  const auto p = centreOf(port(a, kConnectorOutput, 0));
  const auto q = centreOf(port(b, kConnectorInput, 0));
  // Halfway between the two connector centres lies on the cable and far from both bodies, so a
  // band of 60 x 60 pixels there can meet the cable alone.
  const double mx = (p.first + q.first) / 2, my = (p.second + q.second) / 2;
  gesture({mx - 30, my - 30}, {mx + 30, my + 30});
  Cable* cable = scene().findCable(ab);
  EXPECT_TRUE(cable->isSelected());
  EXPECT_FALSE(bodyOf(a)->isSelected());
  // Selecting a cable lights the connectors at its two ends without selecting them or their
  // bodies.
  EXPECT_TRUE(port(a, kConnectorOutput, 0)->isLit());
  EXPECT_TRUE(port(b, kConnectorInput, 0)->isLit());
}

TEST_F(SceneGestureTest, HoverFollowsThePointerAndStaysPut) {
  auto& a = placed({.sampleIn = 1}, -200, 0, "Alpha");
  show();
  Body* body = bodyOf(a);
  // The result tells whether the hover changed: true on entering the body and on leaving it, false
  // for a move that stays on the same object.
  EXPECT_TRUE(moveTo(centreOf(body)));
  EXPECT_EQ(scene().getHovered(), body);
  EXPECT_EQ(scene().hoveredBody(), body);
  EXPECT_NE(boardShell.statusText.find("Alpha"), std::string::npos);
  EXPECT_FALSE(moveTo({centreOf(body).first + 1, centreOf(body).second}));

  // Over the part of the input square that lies on the body the connector takes the hover and
  // keeps it while the pointer moves there.
  const ScreenRect& r = port(a, kConnectorInput, 0)->getScreenRect();
  // The bottom pixel row of the input square, where the connector and the body overlap, so both
  // are candidates for the hover.
  const std::pair<double, double> overlap{r.x + r.width / 2, r.y + r.height - 1};
  moveTo(overlap);
  EXPECT_EQ(scene().getHovered(), port(a, kConnectorInput, 0));
  // The same point again must not hand the hover back to the body; otherwise the two would
  // alternate with every motion event.
  EXPECT_FALSE(moveTo(overlap));
  EXPECT_EQ(scene().getHovered(), port(a, kConnectorInput, 0));

  EXPECT_TRUE(moveTo({700, 50}));
  EXPECT_EQ(scene().getHovered(), nullptr);
  EXPECT_FALSE(body->isHovered());
}

TEST_F(SceneGestureTest, PanningWithCtrlOrTheMiddleButton) {
  placed({}, 0, 0, "A");
  show();
  press({100, 100}, kCtrl);
  dragTo({130, 110}, kCtrl);
  // Scroll is in screen pixels and follows the pointer: 130 - 100 = 30 and 110 - 100 = 10, with y
  // growing downwards.
  EXPECT_DOUBLE_EQ(scene().getScroll().x, 30.0);
  EXPECT_DOUBLE_EQ(scene().getScroll().y, 10.0);
  EXPECT_EQ(scene().getState(), kSceneIdle);  // no rubber band
  release({130, 110}, kCtrl);

  scene().mouse(mouseEvent(wxEVT_MIDDLE_DOWN, 200, 200));
  wxMouseEvent e = mouseEvent(wxEVT_MOTION, 190, 220);
  // A motion event carries its own button state, so the middle button has to be marked as held for
  // the move to count as a drag.
  e.SetMiddleDown(true);
  EXPECT_TRUE(scene().mouseDragged(e));
  // The second pan adds to the first: 30 - 10 = 20 and 10 + 20 = 30.
  EXPECT_DOUBLE_EQ(scene().getScroll().x, 20.0);
  EXPECT_DOUBLE_EQ(scene().getScroll().y, 30.0);

  // A middle double-click brings zoom and scroll home.
  root->setZoom(1.7);
  scene().mouse(mouseEvent(wxEVT_MIDDLE_DCLICK, 190, 220));
  EXPECT_DOUBLE_EQ(scene().getScroll().x, 0.0);
  EXPECT_DOUBLE_EQ(scene().getScroll().y, 0.0);
  EXPECT_DOUBLE_EQ(root->getZoom(), 1.0);
}

TEST_F(SceneGestureTest, KeyTable) {
  placed({}, 0, 0, "A");
  show();
  struct Case {
    const char* what;
    int code;
    int mods;
    // What key() is expected to return: false means that the Scene leaves the key to others.
    bool handled;
    // The scroll and zoom expected after the key.
    double scrollX, scrollY, zoom;
  };
  // Each row starts from scroll (0, 0) and zoom 0.3.
  const Case cases[] = {
      {"left", WXK_LEFT, kNoMods, true, 5, 0, 0.3},
      {"right", WXK_RIGHT, kNoMods, true, -5, 0, 0.3},
      {"up", WXK_UP, kNoMods, true, 0, 5, 0.3},
      {"down", WXK_DOWN, kNoMods, true, 0, -5, 0.3},
      {"ctrl left", WXK_LEFT, kCtrl, false, 0, 0, 0.3},
      {"ctrl right", WXK_RIGHT, kCtrl, false, 0, 0, 0.3},
      {"ctrl up", WXK_UP, kCtrl, true, 0, 0, 0.4},
      {"ctrl down clamps", WXK_DOWN, kCtrl, true, 0, 0, 0.25},
      {"page up", WXK_PAGEUP, kNoMods, true, 0, 0, 0.4},
      {"page down", WXK_PAGEDOWN, kNoMods, true, 0, 0, 0.25},
      {"home", WXK_HOME, kNoMods, true, 0, 0, 1.0},
      {"a without ctrl", 'A', kNoMods, false, 0, 0, 0.3},
      {"other", WXK_F5, kNoMods, false, 0, 0, 0.3},
  };
  for (const Case& c : cases) {
    // Scroll and zoom are set anew for each row, so no row depends on the one before. From 0.3 a
    // step down of 0.1 would give 0.2, which the floor raises to 0.25.
    scene().setScroll(0, 0);
    root->setZoom(0.3);
    EXPECT_EQ(key(c.code, c.mods), c.handled) << c.what;
    EXPECT_DOUBLE_EQ(scene().getScroll().x, c.scrollX) << c.what;
    EXPECT_DOUBLE_EQ(scene().getScroll().y, c.scrollY) << c.what;
    // Compared with a tolerance, as steps of 0.1 have no exact binary form.
    EXPECT_NEAR(root->getZoom(), c.zoom, 1e-9) << c.what;
  }
}

TEST_F(SceneGestureTest, SelectAllEscapeAndDelete) {
  auto& a = placed({.sampleIn = 1}, -100, 0, "A");
  show();
  std::vector<size_t> deleted;
  // The handler only records the size of the selection and deletes nothing, so body and connector
  // stay on the board and selected after the Delete key.
  Scene::setDeleteSelectionHandler(
      [&](ZimbleInstance*, ZimbleGroup* g, const std::vector<GLObject*>& selection) {
        EXPECT_EQ(g, root);
        deleted.push_back(selection.size());
      });
  // Without a selection the key is reported as unhandled and the handler is not called.
  EXPECT_FALSE(key(WXK_DELETE));  // nothing selected
  EXPECT_TRUE(deleted.empty());
  EXPECT_TRUE(key('a', kCtrl));
  EXPECT_TRUE(bodyOf(a)->isSelected());
  // Puts the hover on the body, so that the check after Delete can see it being cleared.
  moveTo(centreOf(bodyOf(a)));
  EXPECT_TRUE(key(WXK_DELETE));
  EXPECT_EQ(deleted, std::vector<size_t>{2});  // the body and its connector
  EXPECT_EQ(scene().getHovered(), nullptr);
  EXPECT_TRUE(key(WXK_ESCAPE));
  EXPECT_EQ(scene().countSelected(), 0);
  // The handler is static and captures locals of this test by reference, so it must be taken out
  // before they go out of scope.
  Scene::setDeleteSelectionHandler(nullptr);
}

TEST_F(SceneGestureTest, ZoomByKeepsAFloorAndNoCeiling) {
  show();
  root->setZoom(0.3);
  // 0.3 - 0.1 would be 0.2 and stops at 0.25.
  EXPECT_TRUE(scene().zoomBy(-0.1));
  EXPECT_DOUBLE_EQ(root->getZoom(), 0.25);
  // Already at the floor: the zoom stays, yet the call still returns true.
  EXPECT_TRUE(scene().zoomBy(-1.0));
  EXPECT_DOUBLE_EQ(root->getZoom(), 0.25);
  root->setZoom(9.0);
  scene().zoomBy(2.0);
  EXPECT_DOUBLE_EQ(root->getZoom(), 11.0);
}

// A click left of and above the centre of the radar gives positive scroll, which shifts the board
// right and down and so brings its upper left part into view.
TEST_F(SceneGestureTest, RadarClickScrollsTowardsThePointer) {
  placed({}, 0, 0, "A");
  show();
  const RadarRect box = scene().getRadarBox();
  EXPECT_DOUBLE_EQ(box.left, kViewWidth - 50.0);
  EXPECT_DOUBLE_EQ(box.bottom, kViewHeight - 10.0);
  // 10 pixels left of and 5 above the box centre: (800 / 40) * 10 and (600 / 40) * 5.
  const double cx = box.left + 20, cy = box.top + 20;
  press({cx - 10, cy - 5});
  EXPECT_DOUBLE_EQ(scene().getScroll().x, 20.0 * 10);
  EXPECT_DOUBLE_EQ(scene().getScroll().y, 15.0 * 5);
  // The press was taken by the radar and started no rubber band on the board beneath.
  EXPECT_EQ(scene().getState(), kSceneIdle);
}

TEST_F(SceneGestureTest, GroupConnectorsSitInsideTheTopAndBottomEdges) {
  applyPorts(*root, {.audioIn = 2, .audioOut = 1});
  show();
  // Seen from inside, a group's inputs are sources and appear as output connectors at the top; its
  // outputs appear as input connectors at the bottom.
  Connector* in1 = port(*root, kConnectorOutput, 1);
  Connector* out0 = port(*root, kConnectorInput, 0);
  // Ports are 20 apart and centred on x = 0, so two of them sit at -10 and 10, and a single one at
  // 0.
  EXPECT_DOUBLE_EQ(in1->getPosition().x, 20.0 - 10.0);
  // 20 units inside the view's edge: 300 - 20 = 280 at the top and -280 at the bottom.
  EXPECT_DOUBLE_EQ(in1->getPosition().y, kViewHeight / 2.0 - 20);
  EXPECT_DOUBLE_EQ(out0->getPosition().x, 0.0);
  EXPECT_DOUBLE_EQ(out0->getPosition().y, 20 - kViewHeight / 2.0);
  // Fixed connectors are never selected.
  EXPECT_TRUE(key('A', kCtrl));
  EXPECT_FALSE(in1->isSelected());
}

TEST_F(SceneGestureTest, DoubleClickOnAGroupPortRenamesIt) {
  applyPorts(*root, {.audioIn = 1});
  show();
  // The answer that the test shell gives when the Scene asks for a new name.
  boardShell.renameAnswer = std::make_unique<std::string>("Left in");
  const auto p = centreOf(port(*root, kConnectorOutput, 0));
  scene().mouse(mouseEvent(wxEVT_LEFT_DCLICK, p.first, p.second));
  EXPECT_EQ(boardShell.renamedFrom.size(), 1u);
  // The output connector on the board stands for an input port of the group, so the new name lands
  // on the input side.
  EXPECT_EQ(root->getPorts(kSideInput)[0].name, "Left in");
}

TEST_F(SceneGestureTest, SelectMatchingFindsNamesAndGroupsHoldingThem) {
  auto& osc = placed({}, -200, 0, "Osc 1");
  placed({}, 0, 0, "Filter");
  ZimbleGroup& g = group(*root, {}, "Voices");
  g.setViewRect(0, WindowRect(200, 0, 0, 0));
  auto& inner = plain(g, {});
  inner.setName("Inner Osc");
  show();
  scene().selectMatching("Osc");
  EXPECT_TRUE(bodyOf(osc)->isSelected());
  // The group's own name does not contain the text; it is selected for the module inside it.
  EXPECT_TRUE(bodyOf(g)->isSelected());
  EXPECT_EQ(scene().countSelectedBodies(), 2);
  scene().selectMatching("");
  EXPECT_EQ(scene().countSelectedBodies(), 3);
  scene().selectMatching("nothing like it");
  EXPECT_EQ(scene().countSelectedBodies(), 0);
}

// Each search replaces the whole selection: a body that matched before and still matches stays
// selected with its connectors, everything else is unselected (bodies with their connectors,
// cables, and the lit ends of the cables).
TEST_F(SceneGestureTest, SelectMatchingReplacesTheWholeSelection) {
  auto& a = placed({.sampleOut = 1}, -200, 100, "Osc 1");
  auto& b = placed({.sampleIn = 1, .sampleOut = 1}, 0, -100, "Osc 2");
  auto& c = placed({.sampleIn = 1}, 200, 100, "Filter");
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(a.getUID(), 0, c.getUID(), 0), true));
  show();
  ASSERT_EQ(cableCount(), 1u);
  Connector* aOut = port(a, kConnectorOutput, 0);
  Connector* cIn = port(c, kConnectorInput, 0);
  // A body with its connectors, as collectSelected lists them.
  auto withPorts = [this](std::initializer_list<Zimble*> modules) {
    // The connectors come before their body, and the modules in the order given, because the
    // vectors are compared element by element.
    std::vector<GLObject*> out;
    for (Zimble* module : modules) {
      Body* body = bodyOf(*module);
      out.insert(out.end(), body->getChildren().begin(), body->getChildren().end());
      out.push_back(body);
    }
    return out;
  };
  auto selection = [this] {
    std::vector<GLObject*> out;
    scene().collectSelected(out, kSelectAll);
    return out;
  };
  // Selecting everything includes the cable, which lights both its ends; the searches must undo
  // that too.
  EXPECT_TRUE(key('A', kCtrl));
  ASSERT_TRUE(aOut->isLit());
  ASSERT_TRUE(cIn->isLit());

  // The rows run in order on the selection left by the previous one, so the order of the table
  // matters.
  const struct {
    const char* text;
    std::vector<GLObject*> selected;
  } searches[] = {
      {"Osc", withPorts({&a, &b})},  // both kept; the cable and Filter go
      {"Osc 2", withPorts({&b})},    // one kept, one goes
      {"Filter", withPorts({&c})},   // one goes, one comes
      {"", withPorts({&a, &b, &c})},
      {"nothing like it", {}},
  };
  for (const auto& search : searches) {
    scene().selectMatching(search.text);
    EXPECT_EQ(selection(), search.selected) << search.text;
    EXPECT_EQ(scene().hasSelection(), !search.selected.empty()) << search.text;
    // The first search already unselects the cable, and no later one may light its ends again.
    EXPECT_FALSE(aOut->isLit()) << search.text;
    EXPECT_FALSE(cIn->isLit()) << search.text;
  }
  for (Connector* end : {aOut, cIn, port(b, kConnectorInput, 0), port(b, kConnectorOutput, 0)})
    EXPECT_FALSE(end->isSelected());
}

// The same search again keeps its match: the body and every connector stay selected, the body
// in the selection exactly once, so a search without it leaves nothing.
TEST_F(SceneGestureTest, SelectMatchingAgainKeepsEachMatchSelectedOnce) {
  auto& a = placed({.sampleIn = 1, .sampleOut = 2}, 0, 0, "Osc 1");
  show();
  Body* body = bodyOf(a);
  for (int search = 0; search < 3; ++search) {
    scene().selectMatching("Osc");
    // One input, two outputs and the body make four entries; a body entered twice by a repeated
    // search would make the list longer.
    std::vector<GLObject*> expected(body->getChildren().begin(), body->getChildren().end());
    expected.push_back(body);
    std::vector<GLObject*> selected;
    scene().collectSelected(selected, kSelectAll);
    EXPECT_EQ(selected, expected) << search;
  }
  scene().selectMatching("nothing like it");
  EXPECT_FALSE(scene().hasSelection());
  EXPECT_FALSE(body->isSelected());
  for (GLObject* connector : body->getChildren()) EXPECT_FALSE(connector->isSelected());
}

TEST_F(SceneGestureTest, RemovingABodyDeletesItsCables) {
  auto& a = placed({.sampleOut = 1}, -200, 100, "A");
  auto& b = placed({.sampleIn = 2}, 100, -100, "B");
  auto& c = placed({.sampleOut = 1}, 200, 100, "C");
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(a.getUID(), 0, b.getUID(), 0), true));
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(c.getUID(), 0, b.getUID(), 1), true));
  show();
  ASSERT_EQ(cableCount(), 2u);
  Body* body = bodyOf(a);
  // Hovers the body first: a hover left pointing at it would dangle once the body is deleted
  // below.
  moveTo(centreOf(body));
  // removeChild hands the body back to the caller, who then has to delete it.
  ASSERT_EQ(scene().removeChild(body), body);
  EXPECT_EQ(scene().getHovered(), nullptr);
  delete body;
  EXPECT_EQ(cableCount(), 1u);  // C's cable stays; A's was deleted (ASan sees no leak)
  // B's connector must forget the deleted cable as well.
  EXPECT_EQ(port(b, kConnectorInput, 0)->getCableCount(), 0u);
  // A connector is a child of its body, not of the Scene, so nothing is removed.
  EXPECT_EQ(scene().removeChild(bodyOf(c)->getChildren()[0]), nullptr);  // no direct child
  // A frame drawn after the removal would run into any reference left to the deleted objects.
  window->render();
}

TEST_F(SceneGestureTest, ResetMidGestureForgetsTheLinkSources) {
  auto& a = placed({.sampleOut = 1}, -200, 100, "A");
  show();
  // Pressing the grip of an output starts a link, which makes the Scene hold that connector as a
  // link source.
  press(grip(port(a, kConnectorOutput, 0)));
  ASSERT_EQ(scene().getState(), kSceneLinking);
  scene().reset(root);
  EXPECT_TRUE(scene().getLinkSources().empty());
  EXPECT_EQ(scene().getState(), kSceneIdle);
  EXPECT_TRUE(scene().getChildren().empty());
  // The button comes up after the reset; the release must find no gesture to finish.
  release({10, 10});
  // Builds the objects again from the group, showing that the Scene is usable after a reset in
  // mid-gesture.
  window->populate();
  window->render();
}

}  // namespace
}  // namespace korvane::testing

namespace korvane::testing {
namespace {

TEST_F(SceneGestureTest, DoubleClickOnABodyTurnsItsOpenUIParameterOnAndDeselects) {
  auto& a = placed({.sampleIn = 1}, -100, 0, "A");
  show();
  // Selected directly, so the count of 0 at the end shows that the double-click cleared it.
  bodyOf(a)->setSelected(true);
  const auto p = centreOf(bodyOf(a));
  scene().mouse(mouseEvent(wxEVT_LEFT_DCLICK, p.first, p.second));
  bool open = false;
  ASSERT_NE(a.getParameter(kParamOpenUI), nullptr);
  a.getParameter(kParamOpenUI)->getValue(open);
  EXPECT_TRUE(open);
  EXPECT_EQ(scene().countSelected(), 0);
  // Backspace at the top group has no parent to go to; still handled.
  EXPECT_TRUE(key(WXK_BACK));
  // The window still shows the top group.
  EXPECT_EQ(window->getGroup(), root);
}

}  // namespace
}  // namespace korvane::testing
