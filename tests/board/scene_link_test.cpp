// Link gestures on a headless board: cables drawn with the mouse, re-plugging, Ctrl bundles and
// Alt insertion and extraction, checked against the group's links and the undo history.

#include "tests/board/board_test_support.h"

namespace korvane::testing {
namespace {

// Adds nothing to BoardFixture; it only gives these tests a suite of their own. GoogleTest builds
// a new fixture object for each test, so each one places its own modules and counts undo entries
// from its own board.
class SceneLinkTest : public BoardFixture {};

TEST_F(SceneLinkTest, DraggingOutputOntoInputIsOneUndoableLink) {
  auto& a = placed({.sampleOut = 1}, -200, 100, "A");
  auto& b = placed({.sampleIn = 1}, 100, -100, "B");
  show();
  // The arguments run from producer to listener: producer UID, its output index, listener UID, its
  // input index. Links compare by these values, so the same object serves for every lookup below.
  const ZimbleLink link(a.getUID(), 0, b.getUID(), 0);

  gesture(grip(port(a, kConnectorOutput, 0)), grip(port(b, kConnectorInput, 0)));
  EXPECT_TRUE(root->hasLink(link));
  EXPECT_EQ(scene().getState(), kSceneIdle);
  EXPECT_TRUE(scene().getLinkSources().empty());
  ASSERT_EQ(historySize(), 1u);
  // A single link goes through the same command as a Ctrl bundle, so the name is the multi-link
  // one even for one cable.
  EXPECT_EQ(lastCommandName(), "Multi-Link zimbles");
  EXPECT_NE(scene().findCable(link), nullptr);

  // The same gesture again: the link exists, nothing is submitted, the gesture still ends.
  window->render();
  gesture(grip(port(a, kConnectorOutput, 0)), grip(port(b, kConnectorInput, 0)));
  EXPECT_EQ(historySize(), 1u);
  EXPECT_EQ(scene().getState(), kSceneIdle);
  EXPECT_TRUE(scene().getLinkSources().empty());

  // Undo and redo have to change the group's link and the drawn cable together. The cable is
  // looked up by link after each step instead of keeping a pointer across the undo.
  ASSERT_TRUE(history().Undo());
  EXPECT_FALSE(root->hasLink(link));
  EXPECT_EQ(scene().findCable(link), nullptr);
  ASSERT_TRUE(history().Redo());
  EXPECT_TRUE(root->hasLink(link));
  EXPECT_NE(scene().findCable(link), nullptr);
}

TEST_F(SceneLinkTest, StartingAtAnInputMakesTheOutputTheProducerAndFanInIsAllowed) {
  auto& a = placed({.sampleOut = 1}, -200, 100, "A");
  auto& c = placed({.sampleOut = 1}, 0, 100, "C");
  auto& b = placed({.sampleIn = 1}, 100, -100, "B");
  show();
  // The drag runs from B's input to A's output, yet the link must be stored as A to B, exactly as
  // a forward drag would store it.
  gesture(grip(port(b, kConnectorInput, 0)), grip(port(a, kConnectorOutput, 0)));
  EXPECT_TRUE(root->hasLink(ZimbleLink(a.getUID(), 0, b.getUID(), 0)));
  window->render();
  // A second producer on the same input adds a link and does not replace the first, hence two
  // links and two cables at the end.
  gesture(grip(port(c, kConnectorOutput, 0)), grip(port(b, kConnectorInput, 0)));
  EXPECT_TRUE(root->hasLink(ZimbleLink(c.getUID(), 0, b.getUID(), 0)));
  EXPECT_EQ(root->getLinks().size(), 2u);
  EXPECT_EQ(cableCount(), 2u);
}

TEST_F(SceneLinkTest, DropsThatMakeNoLink) {
  auto& a = placed({.sampleOut = 1}, -200, 100, "A");
  // Input connectors are numbered across kinds: index 0 is the sample input and index 1 the MIDI
  // input, which the mismatch case below aims at.
  auto& b = placed({.sampleIn = 1, .midiIn = 1}, 100, -100, "B");
  auto& d = placed({.sampleIn = 1}, -200, -100, "D");
  show();
  struct Case {
    const char* what;
    std::pair<double, double> target;
  };
  // The target points are computed once, after show(), so no case may move a module or leave a
  // link behind for the next one.
  const Case cases[] = {
      {"onto a body", centreOf(bodyOf(d))},
      {"on empty board", {700, 50}},
      {"onto a connector of another kind", grip(port(b, kConnectorInput, 1))},
      {"onto an output", grip(port(a, kConnectorOutput, 0))},
  };
  for (const Case& c : cases) {
    gesture(grip(port(a, kConnectorOutput, 0)), c.target);
    EXPECT_TRUE(root->getLinks().empty()) << c.what;
    // A refused drop must not leave an empty command behind, or the user would have an undo step
    // that does nothing.
    EXPECT_EQ(historySize(), 0u) << c.what;
    EXPECT_TRUE(scene().getLinkSources().empty()) << c.what;
    EXPECT_EQ(scene().getState(), kSceneIdle) << c.what;
    scene().unselectAll();
    window->render();
  }
}

TEST_F(SceneLinkTest, GroupInputDroppedOntoGroupOutputLinksThemStraight) {
  applyPorts(*root, {.audioIn = 1, .audioOut = 1});
  show();
  Connector* in = port(*root, kConnectorOutput, 0);  // a group input is an output-side square
  Connector* out = port(*root, kConnectorInput, 0);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(in->isFixed());
  gesture(centreOf(in), centreOf(out));
  // Both ends carry the root's own UID, because inside the group its input acts as the producer
  // and its output as the listener.
  EXPECT_TRUE(root->hasLink(ZimbleLink(root->getUID(), 0, root->getUID(), 0)));
}

TEST_F(SceneLinkTest, CtrlDropBundlesTheFollowingPortsOfEachKind) {
  auto& a = placed({.sampleOut = 4}, -300, 100, "A");
  auto& b = placed({.sampleIn = 4}, 100, -100, "B");
  show();
  // Both indices advance together from the two gripped ports: 2 to 0, then 3 to 1. The bundle ends
  // there because A has no output 4, although B's inputs 2 and 3 are still free.
  gesture(grip(port(a, kConnectorOutput, 2)), grip(port(b, kConnectorInput, 0)), kCtrl);
  std::vector<ZimbleLink> expected{ZimbleLink(a.getUID(), 2, b.getUID(), 0),
                                   ZimbleLink(a.getUID(), 3, b.getUID(), 1)};
  EXPECT_EQ(root->getLinks(), expected);
  ASSERT_EQ(historySize(), 1u);
  EXPECT_EQ(lastCommandName(), "Multi-Link zimbles");
  EXPECT_EQ(cableCount(), 2u);
}

TEST_F(SceneLinkTest, ReplugMovesTheSelectedCablesEnd) {
  auto& a = placed({.sampleOut = 1}, -200, 100, "A");
  auto& b = placed({.sampleIn = 1}, 100, -100, "B");
  auto& c = placed({.sampleIn = 1}, -100, -150, "C");
  const ZimbleLink ab(a.getUID(), 0, b.getUID(), 0);
  // Linking directly on the group bypasses the undo history, so the two entries counted later come
  // from the re-plug alone.
  ASSERT_TRUE(root->linkZimbles(ab, true));
  show();
  Cable* cable = scene().findCable(ab);
  ASSERT_NE(cable, nullptr);
  // Selecting the cable is what makes a press on its input connector start a re-plug.
  cable->setSelected(true);
  EXPECT_TRUE(port(b, kConnectorInput, 0)->isLit());

  // A press and release without a drag step: armed, as after a press on an object.
  press(grip(port(b, kConnectorInput, 0)));
  EXPECT_EQ(scene().getState(), kSceneReplug);
  release(grip(port(b, kConnectorInput, 0)));
  EXPECT_EQ(scene().getState(), kSceneArmed);
  EXPECT_TRUE(root->hasLink(ab));

  // Presses on objects work again afterwards: grab the end and drop it on C.
  cable->setSelected(true);
  gesture(grip(port(b, kConnectorInput, 0)), grip(port(c, kConnectorInput, 0)));
  EXPECT_FALSE(root->hasLink(ab));
  EXPECT_TRUE(root->hasLink(ZimbleLink(a.getUID(), 0, c.getUID(), 0)));
  EXPECT_EQ(historySize(), 2u);  // unlink, then link
  EXPECT_EQ(scene().getState(), kSceneIdle);
  EXPECT_EQ(cableCount(), 1u);
  // The first undo takes away A to C, the second brings back A to B.
  ASSERT_TRUE(history().Undo());
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(root->getLinks(), std::vector<ZimbleLink>{ab});
}

TEST_F(SceneLinkTest, AltDragPutsAModuleIntoACable) {
  auto& a = placed({.sampleOut = 1}, 0, 200, "A");
  auto& c = placed({.sampleIn = 1}, 0, -200, "C");
  auto& m = placed({.sampleIn = 1, .sampleOut = 1}, -300, 0, "M");
  const ZimbleLink ac(a.getUID(), 0, c.getUID(), 0);
  ASSERT_TRUE(root->linkZimbles(ac, true));
  Cable::setSteps(1);  // a straight cable, met wherever the connector crosses it
  show();
  // The cable runs straight down at the source connector's centre.
  const double cableX = centreOf(port(a, kConnectorOutput, 0)).first;
  const auto out = centreOf(port(m, kConnectorOutput, 0));
  const auto from = centreOf(bodyOf(m));
  // The pointer holds the body's centre, but the output connector has to meet the cable, so the
  // drag covers the connector's distance. With the connector at x 120 and the cable at 400, the
  // pointer moves 280 to the right.
  const std::pair<double, double> to{from.first + cableX - out.first, from.second};

  press(from);
  dragTo(to, kAlt);
  window->render();  // the probe uses the connector's last drawing
  dragTo({to.first, to.second + 1}, kAlt);
  ASSERT_EQ(scene().getInsertCables().size(), 1u);
  EXPECT_TRUE(scene().findCable(ac)->isHovered());
  // Alt has to be held at the release too, since that is when the insertion is carried out.
  release({to.first, to.second + 1}, kAlt);

  EXPECT_FALSE(root->hasLink(ac));
  EXPECT_TRUE(root->hasLink(ZimbleLink(a.getUID(), 0, m.getUID(), 0)));
  EXPECT_TRUE(root->hasLink(ZimbleLink(m.getUID(), 0, c.getUID(), 0)));
  // One link removed and two added make two undo entries, not three.
  EXPECT_EQ(historySize(), 2u);
  EXPECT_TRUE(scene().getInsertCables().empty());
  EXPECT_FALSE(scene().isInsertMode());
}

TEST_F(SceneLinkTest, AltDragTakesAConnectedModuleOutAndBridgesIt) {
  auto& a = placed({.sampleOut = 1}, -200, 200, "A");
  auto& m = placed({.sampleIn = 1, .sampleOut = 1}, -200, 0, "M");
  auto& c = placed({.sampleIn = 1}, -200, -200, "C");
  auto& d = placed({.sampleIn = 1}, 0, -200, "D");
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(a.getUID(), 0, m.getUID(), 0), true));
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(m.getUID(), 0, c.getUID(), 0), true));
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(m.getUID(), 0, d.getUID(), 0), true));
  show();
  const auto from = centreOf(bodyOf(m));
  press(from);
  dragTo({from.first + 200, from.second}, kAlt);
  // Every cable of the pair goes; the one upstream producer now feeds both listeners.
  std::vector<ZimbleLink> expected{ZimbleLink(a.getUID(), 0, c.getUID(), 0),
                                   ZimbleLink(a.getUID(), 0, d.getUID(), 0)};
  // Checked before the release: extraction happens during the drag step itself, unlike insertion.
  EXPECT_EQ(root->getLinks(), expected);
  EXPECT_EQ(historySize(), 2u);
  EXPECT_EQ(cableCount(), 2u);
  // Only once per drag: further steps change nothing.
  dragTo({from.first + 210, from.second}, kAlt);
  EXPECT_EQ(historySize(), 2u);
  release({from.first + 210, from.second});  // Alt let go: no insertion at the release
  EXPECT_EQ(historySize(), 2u);
  EXPECT_TRUE(scene().getInsertCables().empty());
  ASSERT_TRUE(history().Undo());
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(root->getLinks().size(), 3u);
  EXPECT_TRUE(root->hasLink(ZimbleLink(a.getUID(), 0, m.getUID(), 0)));
}

}  // namespace
}  // namespace korvane::testing

namespace korvane::testing {
namespace {

TEST_F(SceneLinkTest, ALinkFromAConnectorOfNoKindKeepsTheLineColour) {
  show();
  const Colour before = scene().getLinkLineColour();
  auto* odd = new Connector(&scene(), root, 8, 8, kConnectorOutput, toInt(PortKind::AllKinds), 0,
                            0, BoardPoint{-100, 0});
  // The connector was created after show(), so it is drawn once before its centre is used for the
  // press.
  window->render();
  // Capturing starts just before the press, so the message found below comes from the press and
  // not from the setup.
  testenv::CapturedLog log;
  press(centreOf(odd));
  EXPECT_EQ(scene().getState(), kSceneLinking);
  EXPECT_EQ(scene().getLinkLineColour(), before);
  EXPECT_NE(log.text().find("All Channel Type is invalid"), std::string::npos);
}

}  // namespace
}  // namespace korvane::testing
