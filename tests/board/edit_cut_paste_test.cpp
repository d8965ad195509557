// Cut, copy, delete and paste against a real instance, the real board reader
// and writer, a real undo history and the X server's clipboard (the tests'
// private Xvfb session).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "board/clipboard_text.h"
#include "board/commands/cut_paste_commands.h"
#include "board_test_support.h"
#include "edit_test_support.h"
#include "tests/support/expected_peer.h"
#include "xvfb_session.h"

namespace korvane::boardtest {
namespace {

using toolkit_test::XvfbSession;

class CutPasteTest : public BoardCommandTest {
 protected:
  void SetUp() override {
    BoardCommandTest::SetUp();
    if (XvfbSession::get() == nullptr) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << XvfbSession::reason();
    // A -> B (audio), A -> C (audio), B -> C (MIDI); C stays outside the selections.
    a = &shownKnob("A", -100, 0);
    b = &shownKnob("B", 100, -50);
    c = &shownKnob("C", 0, 200);
    a->level->setValue(1.5);
    b->level->setValue(2.5);
    ab = ZimbleLink(a->getUID(), 0, b->getUID(), 0);
    ac = ZimbleLink(a->getUID(), 0, c->getUID(), 0);
    bc = ZimbleLink(b->getUID(), 1, c->getUID(), 1);
    for (const ZimbleLink& link : {ab, ac, bc}) {
      ASSERT_TRUE(root->linkZimbles(link, true));
      ASSERT_NE(new Cable(&scene(), ConnectionInfo(link)), nullptr);
    }
    instance->markSaved();
  }
  void TearDown() override {
    Scene::setDeleteSelectionHandler(nullptr);
    BoardCommandTest::TearDown();
  }

  std::vector<GLObject*> objects(std::initializer_list<GLObject*> list) { return list; }
  Body* body(Zimble* m) { return bodyOf(scene(), *m); }
  Cable* cable(const ZimbleLink& link) { return scene().findCable(link); }
  std::string clipboard() {
    std::string text;
    return getClipboardText(text) ? text : std::string("<none>");
  }

  Knob* a = nullptr;
  Knob* b = nullptr;
  Knob* c = nullptr;
  ZimbleLink ab, ac, bc;
};

// Cut and delete take the modules with every link they have (also to C, whose cable was not
// selected) and their undo brings exactly that back; only the cut uses the clipboard.
TEST_F(CutPasteTest, CutAndDeleteUndoRedoKeepModulesCablesAndLinksExactly) {
  struct Case {
    int32_t mode;
    const char* name;
  };
  for (const Case& k :
       {Case{kCutModeCut, "Cut Selection"}, Case{kCutModeDelete, "Delete Selection"}}) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(setClipboardText("before"));
    const BoardState original = stateOf(*root, scene());
    auto* cut =
        new CutSelectionCommand(root, objects({body(a), body(b)}), instance.get(), k.mode, k.name);
    ASSERT_EQ(cut->getModuleUIDs().size(), 2u);
    EXPECT_EQ(cut->getLinks().size(), 3u) << "links crossing the border travel with the cut";
    const std::string text = cut->getSelectionText();
    EXPECT_NE(text.find("<ZimbleSelection"), std::string::npos);
    EXPECT_EQ(countOf(text, "<Link"), 3u);
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.substr(text.size() - 3), ">\r\n") << "the last byte is kept";

    ASSERT_TRUE(submitCommand(instance.get(), cut));
    EXPECT_EQ(history().GetCurrentCommand()->GetName(), k.name);
    EXPECT_EQ(instance->modifiedFlag, 1);
    const BoardState removed = stateOf(*root, scene());
    EXPECT_EQ(removed.modules.size(), 1u);
    EXPECT_TRUE(removed.links.empty());
    EXPECT_TRUE(removed.cables.empty());
    EXPECT_EQ(removed.bodies.size(), 1u);
    EXPECT_EQ(clipboard(), k.mode == kCutModeCut ? text : std::string("before"));

    ASSERT_TRUE(history().Undo());
    EXPECT_EQ(stateOf(*root, scene()), original);
    EXPECT_EQ(instance->modifiedFlag, 0);
    if (k.mode == kCutModeCut) {
      EXPECT_NE(clipboard(), text) << "the undo of a cut empties the clipboard";
    } else {
      EXPECT_EQ(clipboard(), "before");
    }
    ASSERT_TRUE(history().Redo());
    EXPECT_EQ(stateOf(*root, scene()), removed);
    ASSERT_TRUE(history().Undo());
    EXPECT_EQ(stateOf(*root, scene()), original);
    // The modules that came back are new objects under the old names: find them again.
    a = static_cast<Knob*>(root->findZimble(ab.producerId));
    b = static_cast<Knob*>(root->findZimble(ab.listenerId));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    history().ClearCommands();
  }
}

TEST_F(CutPasteTest, CopyCarriesOnlySelectedCablesAndChangesNothing) {
  const BoardState original = stateOf(*root, scene());
  auto* copy = new CutSelectionCommand(root, objects({body(a), cable(ab), body(b)}), instance.get(),
                                       kCutModeCopy, "Copy Selection");
  EXPECT_EQ(countOf(copy->getSelectionText(), "<Link"), 1u);
  ASSERT_TRUE(submitCommand(instance.get(), copy));
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Copy Selection");
  EXPECT_EQ(stateOf(*root, scene()), original);
  EXPECT_EQ(instance->modifiedFlag, 1);
  EXPECT_EQ(clipboard(), copy->getSelectionText());

  ASSERT_TRUE(history().Undo());
  EXPECT_NE(clipboard(), copy->getSelectionText());
  EXPECT_EQ(instance->modifiedFlag, 0);
}

TEST_F(CutPasteTest, RedoOfACutAlsoTakesLinksMadeSinceItWasBuilt) {
  auto* cut = new CutSelectionCommand(root, objects({body(a)}), instance.get(), kCutModeDelete,
                                      "Delete Selection");
  // A MIDI cable A -> B made after the command was built and before its Do.
  const ZimbleLink late(a->getUID(), 1, b->getUID(), 1);
  ASSERT_TRUE(root->linkZimbles(late, true));
  ASSERT_TRUE(submitCommand(instance.get(), cut));
  EXPECT_EQ(stateOf(*root, scene()).links, std::multiset<std::string>{"B:1 > C:1"});
  EXPECT_FALSE(root->hasLink(late));
}

// Delete, undo, redo and paste remove and make bodies: every cable still ends on the Connectors
// shown, and the Scene finds the new bodies' Connectors, not those of the bodies gone.
TEST_F(CutPasteTest, CablesEndOnTheShownConnectorsAfterDeleteUndoRedoAndPaste) {
  const std::string copied =
      CutSelectionCommand(root, objects({body(a), body(b), cable(ab)}), instance.get(),
                          kCutModeCopy, "Copy Selection")
          .getSelectionText();
  struct Step {
    const char* what;
    std::function<bool()> act;
    size_t cables;
  };
  const Step steps[] = {
      {"delete", [&] {
         return submitCommand(instance.get(),
                              new CutSelectionCommand(root, objects({body(a), body(b)}),
                                                      instance.get(), kCutModeDelete,
                                                      "Delete Selection"));
       }, 0},
      {"undo", [&] { return history().Undo(); }, 3},
      {"redo", [&] { return history().Redo(); }, 0},
      {"undo again", [&] { return history().Undo(); }, 3},
      {"paste", [&] {
         return submitCommand(instance.get(),
                              new PasteSelectionCommand(root, instance.get(), copied));
       }, 4},
      {"undo of the paste", [&] { return history().Undo(); }, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(step.act());
    EXPECT_EQ(cablesOnScene(), step.cables);
    EXPECT_EQ(staleCableEnds(*root, scene()), std::vector<std::string>{});
  }
}

// The pasted modules of a copy of A, B and their cable.
class PasteTest : public CutPasteTest {
 protected:
  std::string copied() {
    CutSelectionCommand copy(root, objects({body(a), body(b), cable(ab)}), instance.get(),
                             kCutModeCopy, "Copy Selection");
    return copy.getSelectionText();
  }
  // The new modules of the paste, by position of their view rectangle 0.
  std::vector<std::pair<float, float>> placesOf(const PasteSelectionCommand& paste) {
    std::vector<std::pair<float, float>> places;
    for (const std::string& uid : paste.pastedModuleUIDs()) {
      const WindowRect r = root->findZimble(uid)->getViewRect(0);
      places.emplace_back(r.x, r.y);
    }
    std::sort(places.begin(), places.end());
    return places;
  }
};

TEST_F(PasteTest, PasteLandsAtThePositionOrOffsetByThePasteCount) {
  struct Case {
    const char* what;
    bool position;
    int32_t count;
    std::vector<std::pair<float, float>> expected;
  };
  const std::vector<Case> cases = {
      // The reference is A, the one most to the left and top: it lands on the point.
      {"at a position", true, 5, {{300, 300}, {500, 250}}},
      {"paste count 0 (after a cut)", false, 0, {{-100, 0}, {100, -50}}},
      {"paste count 3", false, 3, {{-70, 30}, {130, -20}}},
  };
  const std::string text = copied();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    window->pasteCount = k.count;
    body(c)->setSelected(true);
    const BoardState original = stateOf(*root, scene());
    auto* paste = new PasteSelectionCommand(root, instance.get(), text);
    if (k.position) paste->setPastePosition(WindowRect{300, 300, 77, 88});
    ASSERT_TRUE(submitCommand(instance.get(), paste));
    EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Paste Selection");
    EXPECT_EQ(placesOf(*paste), k.expected);
    ASSERT_EQ(paste->pastedLinks().size(), 1u) << "the copied cable, between the copies";
    Cable* pasted = cable(paste->pastedLinks()[0]);
    ASSERT_NE(pasted, nullptr);
    EXPECT_TRUE(pasted->isSelected());
    EXPECT_EQ(scene().countSelectedBodies(), 2) << "only the pasted bodies are selected";
    EXPECT_FALSE(body(c)->isSelected());
    EXPECT_EQ(root->getChildren().size(), 5u);

    ASSERT_TRUE(history().Undo());
    body(c)->setSelected(true);
    EXPECT_EQ(stateOf(*root, scene()), original);
    EXPECT_EQ(window->pasteCount, k.count) << "an undone paste keeps the paste count";
    history().ClearCommands();
  }
}

TEST_F(PasteTest, ModulesFarRightOrDownNeverBecomeTheReference) {
  Knob& far = shownKnob("Far", 20000, 10);
  CutSelectionCommand copy(root, objects({body(&far)}), instance.get(), kCutModeCopy,
                           "Copy Selection");
  auto* paste = new PasteSelectionCommand(root, instance.get(), copy.getSelectionText());
  paste->setPastePosition(WindowRect{300, 300, 0, 0});
  ASSERT_TRUE(submitCommand(instance.get(), paste));
  // Moved by the position minus the untouched reference (12345, -12345).
  EXPECT_EQ(placesOf(*paste),
            (std::vector<std::pair<float, float>>{{20000 + 300 - 12345, 10 + 300 + 12345}}));
}

TEST_F(PasteTest, RedoPastesTheSameTextAgainAfterTheClipboardChanged) {
  ASSERT_TRUE(setClipboardText(copied()));
  auto* paste = new PasteSelectionCommand(root, instance.get());
  ASSERT_TRUE(submitCommand(instance.get(), paste));
  ASSERT_TRUE(history().Undo());
  ASSERT_TRUE(setClipboardText("something else"));
  ASSERT_TRUE(history().Redo());
  EXPECT_EQ(paste->pastedModuleUIDs().size(), 2u);
  EXPECT_EQ(stateOf(*root, scene()).cables.size(), 4u);
}

// What a paste reports as brought is what the group's lists gained, in their order: the
// members in UID order, the links in the order of the link list, also where the list has
// holes from earlier unlinks and where the new UIDs fall among the old ones.
TEST_F(PasteTest, PastedModulesAndLinksAreWhatTheGroupGainedInItsOrder) {
  struct Case {
    const char* what;
    std::function<void()> before;
  };
  const std::string text = copied();
  const Case cases[] = {
      {"a board as set up", [] {}},
      {"a link list with a hole",
       [&] {
         root->unlinkZimbles(bc, true);
         delete scene().removeChild(cable(bc));
       }},
      {"a paste before it",
       [&] {
         ASSERT_TRUE(submitCommand(instance.get(),
                                   new PasteSelectionCommand(root, instance.get(), text)));
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    k.before();
    std::vector<std::string> uidsBefore;
    root->getZimbleUIDs(uidsBefore);
    const std::vector<ZimbleLink> linksBefore = root->getLinks();
    auto* paste = new PasteSelectionCommand(root, instance.get(), text);
    ASSERT_TRUE(submitCommand(instance.get(), paste));
    std::vector<std::string> uidsAfter;
    root->getZimbleUIDs(uidsAfter);
    std::vector<std::string> gainedUIDs;
    for (const std::string& uid : uidsAfter)
      if (std::find(uidsBefore.begin(), uidsBefore.end(), uid) == uidsBefore.end())
        gainedUIDs.push_back(uid);
    std::vector<ZimbleLink> gainedLinks;
    for (const ZimbleLink& link : root->getLinks())
      if (std::find(linksBefore.begin(), linksBefore.end(), link) == linksBefore.end())
        gainedLinks.push_back(link);
    EXPECT_EQ(gainedUIDs.size(), 2u);
    EXPECT_EQ(paste->pastedModuleUIDs(), gainedUIDs);
    EXPECT_EQ(paste->pastedLinks(), gainedLinks);
    // The undo takes exactly those away; the redo brings as many again.
    ASSERT_TRUE(history().Undo());
    std::vector<std::string> uidsUndone;
    root->getZimbleUIDs(uidsUndone);
    EXPECT_EQ(uidsUndone, uidsBefore);
    EXPECT_EQ(root->getLinks(), linksBefore);
    ASSERT_TRUE(history().Redo());
    EXPECT_EQ(paste->pastedModuleUIDs().size(), 2u);
    EXPECT_EQ(paste->pastedLinks().size(), 1u);
    EXPECT_EQ(staleCableEnds(*root, scene()), std::vector<std::string>{});
    history().ClearCommands();
  }
}

TEST_F(PasteTest, PasteThatCannotActLeavesNoHistoryEntry) {
  // Empty at construction: fails before it marks anything, even once the clipboard has text.
  ASSERT_TRUE(setClipboardText(""));
  auto* empty = new PasteSelectionCommand(root, instance.get());
  ASSERT_TRUE(setClipboardText(copied()));
  EXPECT_FALSE(submitCommand(instance.get(), empty));
  EXPECT_EQ(instance->modifiedFlag, 0);

  const BoardState original = stateOf(*root, scene());
  EXPECT_FALSE(submitCommand(instance.get(),
                             new PasteSelectionCommand(root, instance.get(), "<Zimble <broken")));
  EXPECT_EQ(instance->modifiedFlag, 0) << "the refused paste changed nothing";

  ZimbleGroup& inner = group(*root, {}, "Inner");
  auto* orphan = new PasteSelectionCommand(&inner, instance.get(), copied());
  delete root->removeZimble(inner.getUID(), true, false, false);
  EXPECT_FALSE(submitCommand(instance.get(), orphan));
  EXPECT_EQ(entries(), 0u);
  EXPECT_EQ(stateOf(*root, scene()), original);
}

TEST_F(CutPasteTest, TheDeleteKeyDeletesTheSelectionUndoably) {
  installDeleteSelectionKey();
  EXPECT_FALSE(scene().keyDown(korvane::testing::keyEvent(WXK_DELETE)))
      << "nothing selected: nothing to do";
  EXPECT_EQ(entries(), 0u);
  const BoardState original = stateOf(*root, scene());
  cable(bc)->setSelected(true);
  body(a)->setSelected(true);
  EXPECT_TRUE(scene().keyDown(korvane::testing::keyEvent(WXK_DELETE)));
  ASSERT_EQ(entries(), 1u);
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Delete Selection");
  EXPECT_EQ(stateOf(*root, scene()).links, std::multiset<std::string>{});
  EXPECT_EQ(root->getChildren().size(), 2u);
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(stateOf(*root, scene()), original);
}

}  // namespace
}  // namespace korvane::boardtest
