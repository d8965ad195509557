// The board window's group entries in a test frame on the tests' private X server: which group
// each entry targets (expand, parent, properties, exported parameters), the "Read Only" groups
// they pass over, and grouping at the mouse position.

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <functional>

#include "board/board_dialogs.h"
#include "board/patchbay.h"
#include "board_test_support.h"
#include "engine/group_services.h"
#include "engine/zimble_instance.h"
#include "patchbay_window_fixture.h"
#include "support/board_test_instance.h"
#include "xvfb_session.h"

namespace korvane::boardtest {
namespace {

class RecordingDialogs : public BoardDialogs {
 public:
  GroupPropertiesChoice askGroupProperties(wxWindow* parent, ZimbleGroup* group) override {
    parents.push_back(parent);
    propertiesOf.push_back(group->getName());
    GroupPropertiesChoice c;
    c.result = confirm ? kDialogConfirmed : kDialogCancelled;
    c.name = "Made";
    return c;
  }
  PolyphonyChoice askPolyphony(wxWindow*, Zimble*) override { return {}; }
  int chooseMIDIDevice(wxWindow*, const std::vector<std::string>&) override { return -1; }
  void learnParameter(wxWindow*, Parameter*, MIDIParamsSource*) override {}
  void editExportedParameters(wxWindow* parent, ZimbleGroup* group) override {
    parents.push_back(parent);
    exportsOf.push_back(group->getName());
  }
  bool confirm = false;
  std::vector<wxWindow*> parents;
  std::vector<std::string> propertiesOf, exportsOf;
};

class GroupHandlersTest : public PatchbayWindowTest<BoardCommandTest> {
 protected:
  void SetUp() override {
    PatchbayWindowTest::SetUp();
    // A skip in the base set-up only returns from that function, so without this check the code
    // below would run with no window. TearDown still runs after a skip.
    if (IsSkipped()) return;
    setBoardDialogs(&dialogs);
    g = &group(*root, {}, "G");
    knob(*g, "Inside");
    k = &knob(*root, "K");
    k->setViewRect(0, WindowRect{200, 0, 0, 0});
    open();
  }
  void TearDown() override {
    // The recorder is a member of this fixture and dies with it, so the global pointer is dropped
    // first.
    setBoardDialogs(nullptr);
    PatchbayWindowTest::TearDown();
  }
  // Adds to the selection and leaves other bodies as they are, so two calls select two modules.
  // The module must belong to the group the board shows, or no body is found; the assertion then
  // ends this helper, not the calling test.
  void select(Zimble* module) {
    std::vector<Body*> bodies;
    board->getScene()->bodiesOf(module, bodies);
    ASSERT_FALSE(bodies.empty());
    bodies[0]->setSelected(true);
  }
  void setReadOnly(bool on) { g->getParameter(kParamReadOnly)->setValue(on); }

  ZimbleGroup* g = nullptr;
  Knob* k = nullptr;
  RecordingDialogs dialogs;
};

TEST_F(GroupHandlersTest, EachEntryTargetsItsGroupAndPassesOverReadOnlyOnes) {
  using Handler = std::function<void(Patchbay&)>;
  const Handler expand = [](Patchbay& b) { b.onExpand(); };
  const Handler parent = [](Patchbay& b) { b.onParentGroup(); };
  const Handler properties = [](Patchbay& b) { b.onGroupProperties(); };
  // Unlike onGroupProperties, which opens nothing when the root is shown with no selection, this
  // one opens the dialog for the root itself.
  const Handler shownProperties = [](Patchbay& b) { b.onShownGroupProperties(); };
  const Handler parameters = [](Patchbay& b) { b.onGroupParameters(); };
  struct Case {
    const char* what;
    bool insideG;               // the board shows G
    std::vector<int> selected;  // 0: G, 1: K
    bool readOnly;
    Handler handler;
    const char* shownAfter;  // "G" or "Root"
    const char* properties;  // the group whose properties dialog opened, or ""
    const char* exports;     // the group whose exported parameters opened, or ""
  };
  const Case cases[] = {
      {"expand a group", false, {0}, false, expand, "G", "", ""},
      {"expand a read-only group", false, {0}, true, expand, "Root", "", ""},
      {"expand two modules", false, {0, 1}, false, expand, "Root", "", ""},
      {"expand a module", false, {1}, false, expand, "Root", "", ""},
      {"parent of G", true, {}, false, parent, "Root", "", ""},
      {"parent of the root", false, {}, false, parent, "Root", "", ""},
      {"properties, root shown", false, {}, false, properties, "Root", "", ""},
      {"properties, G shown", true, {}, false, properties, "G", "G", ""},
      {"properties, G read-only", true, {}, true, properties, "G", "", ""},
      {"properties of selected G", false, {0}, false, properties, "Root", "G", ""},
      {"properties of a module", false, {1}, false, properties, "Root", "", ""},
      {"shown properties, root", false, {}, false, shownProperties, "Root", "Root", ""},
      {"parameters, G shown", true, {}, false, parameters, "G", "", "G"},
      {"parameters, root shown", false, {}, false, parameters, "Root", "", ""},
      {"parameters of selected G", false, {0}, false, parameters, "Root", "", "G"},
      {"parameters, read-only", false, {0}, true, parameters, "Root", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Comes first in each round: select() looks for bodies in the group shown here. Nothing else
    // in the loop unselects, so the cases rely on this call to start with an empty selection.
    board->setGroup(c.insideG ? g : root, true);
    // Written in every case, so a true from one case does not reach the next.
    setReadOnly(c.readOnly);
    // The cast gives both branches one type; ZimbleGroup* and Knob* do not convert to each other.
    for (int which : c.selected) select(which == 0 ? static_cast<Zimble*>(g) : k);
    dialogs.propertiesOf.clear();
    dialogs.exportsOf.clear();
    dialogs.parents.clear();
    c.handler(*board);
    EXPECT_EQ(board->getGroup()->getName(), c.shownAfter);
    // An empty name in the table means an empty list, that is, no dialog at all. The recorder
    // cancels here, so G and Root keep the names later cases compare with.
    EXPECT_EQ(dialogs.propertiesOf,
              *c.properties ? std::vector<std::string>{c.properties} : std::vector<std::string>{});
    EXPECT_EQ(dialogs.exportsOf,
              *c.exports ? std::vector<std::string>{c.exports} : std::vector<std::string>{});
    for (wxWindow* parent : dialogs.parents) EXPECT_EQ(parent, frame);
  }
}

TEST_F(GroupHandlersTest, GroupingPutsTheNewGroupAtTheMouse) {
  dialogs.confirm = true;
  select(k);
  const std::string moved = k->getUID();  // the knob comes back inside as a new object
  const WindowRect at = board->getMouseBoardPosition();
  board->onGroupSelection();
  ASSERT_EQ(entries(), 1u);
  // Holds together with the lookup in the new group below only because findZimble on the root does
  // not reach into child groups.
  EXPECT_EQ(root->findZimble(moved), nullptr);
  ZimbleGroup* made = nullptr;
  // G is a group in the root too, so the new one is told apart by the name the dialog gave.
  for (const auto& [uid, m] : root->getChildren())
    if (m->getName() == "Made") made = dynamic_cast<ZimbleGroup*>(m);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made->findZimble(moved), nullptr);
  EXPECT_FLOAT_EQ(made->getViewRect(0).x, at.x);
  EXPECT_FLOAT_EQ(made->getViewRect(0).y, at.y);
  std::vector<Body*> bodies;
  board->getScene()->bodiesOf(made, bodies);
  EXPECT_EQ(bodies.size(), 1u);
}

// Ctrl+double-click and Backspace on the Scene and the instance's event kinds 14 and 15 all end in
// "Change active group": the Scene that handles the gesture is rebuilt under it.
TEST_F(GroupHandlersTest, GesturesAndInstanceEventsEnterAndLeaveGroups) {
  instance->setGroups(&groupServices());
  std::vector<Body*> bodies;
  board->getScene()->bodiesOf(g, bodies);
  ASSERT_EQ(bodies.size(), 1u);
  board->refresh();
  // The body's centre is taken only once the board has finished its pending refresh.
  session->pumpUntil([&] { return !board->isDirty(); });
  const auto [x, y] = korvane::testing::centreOf(bodies[0]);
  board->getScene()->mouse(
      korvane::testing::mouseEvent(wxEVT_LEFT_DCLICK, x, y, korvane::testing::kCtrl));
  EXPECT_EQ(board->getGroup(), g);
  EXPECT_EQ(entries(), 1u);
  // The Scene is fetched again, and the bodies collected earlier are not used after the
  // double-click, since changing group rebuilds the Scene.
  board->getScene()->keyDown(korvane::testing::keyEvent(WXK_BACK));
  EXPECT_EQ(board->getGroup(), root);

  ContextEvent enter{};
  enter.kind = Enter_Group;
  std::snprintf(enter.uid, sizeof(enter.uid), "%s", g->getUID().c_str());
  instance->pushEvent(Enter_Group, &enter);
  // The pushed event takes effect in this dispatch, so the group is checked after it.
  instance->dispatchGuiIdle();
  EXPECT_EQ(board->getGroup(), g);
  instance->pushEvent(Leave_Group, nullptr);
  instance->dispatchGuiIdle();
  EXPECT_EQ(board->getGroup(), root);
  // One entry for each change of group: double-click, Backspace, Enter_Group, Leave_Group.
  EXPECT_EQ(entries(), 4u);
  // A read-only group is not entered.
  setReadOnly(true);
  instance->pushEvent(Enter_Group, &enter);
  instance->dispatchGuiIdle();
  EXPECT_EQ(board->getGroup(), root);
  // Undo walks back through the same groups.
  ASSERT_TRUE(history().Undo());
  // The last entry is the Leave_Group from G to the root, so undoing it shows G, even though G is
  // now read-only. Had the refused Enter_Group left an entry, that one would have been undone
  // instead.
  EXPECT_EQ(board->getGroup(), g);
  instance->setGroups(nullptr);
}

// Editing the shown group rebuilds the board on the same group; leaving it afterwards still
// goes back to the group shown before it.
TEST_F(GroupHandlersTest, EditingTheShownGroupKeepsTheWayBack) {
  instance->setGroups(&groupServices());
  select(g);
  board->onExpand();
  ASSERT_EQ(board->getGroup(), g);
  dialogs.confirm = true;
  board->onShownGroupProperties();
  // Expanding made the first entry, the confirmed properties the second.
  ASSERT_EQ(entries(), 2u);
  // Compared by pointer, because the confirmed dialog answers with a new name, "Made".
  EXPECT_EQ(board->getGroup(), g);
  // The rebuild must not record G as its own previous group, or Leave_Group would have nowhere
  // else to go.
  EXPECT_EQ(board->getPreviousGroupUID(), root->getUID());
  instance->pushEvent(Leave_Group, nullptr);
  instance->dispatchGuiIdle();
  EXPECT_EQ(board->getGroup(), root);
  instance->setGroups(nullptr);
}

}  // namespace
}  // namespace korvane::boardtest
