// The parameter links window ("Parameters") as the program installs it, on a real main window and
// board under the private X server: opened by its menu item and toolbar button, hidden by its
// close box; modules added through the board's add command fill both trees (a nested group's
// module under its group, groups in italics); the "Link" button pairs the selections (1 to 3,
// 3 to 1, 2 with 3, two module nodes), the pool's refusals add no row; Delete and "Unlink",
// header sorting, "C" copying every row, renames, a deleted group, deleted modules' rows,
// Ctrl+[ locating the selected module, the Replace buttons, and links removed from the
// "Parameter links" dialog; a window never opened keeps its trees' controls empty and, opened
// later, shows what a window open all along shows.

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_manager.h"
#include "app/program_window_parts.h"
#include "board/board_menus.h"
#include "board/board_services.h"
#include "board/body.h"
#include "board/commands/add_commands.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "dialogs/parameter_links_dialog.h"
#include "dialogs/parameter_pool_gui.h"
#include "editors/editor_setup.h"
#include "engine/group_services.h"
#include "main_window_fixture.h"
#include "tree_lines.h"
#include "modal_dialog_watch.h"
#include "model/parameter_pool.h"
#include "tests/model/zimble_test_support.h"
#include "tests/support/command_output.h"
#include "tests/support/test_env.h"
#include "tests/support/x_window_close.h"
#include "widgets/contained_gui.h"
#include "widgets/k_buttons.h"

namespace korvane {
namespace {

using testing::TestModule;

// A module with three user parameters.
class TrioModule : public TestModule {
 public:
  TrioModule() : TestModule(Ports{1, 1}) {
    for (int id = 0; id < 3; ++id) {
      params[id] = insertParameter(new Parameter(this, id, kNames[id], 0.0, 1, true, "", 2, 0.0,
                                                 1.0, 0.01, kScalingLinear, ""));
    }
  }
  static constexpr const char* kNames[3] = {"Gain", "Pan", "Tone"};
  Parameter* params[3];
};

std::vector<std::string> linksWindowMessages;
void recordLinksWindowMessage(wxWindow*, const std::string& text, EditorMessageKind, int) {
  linksWindowMessages.push_back(text);
}
std::vector<std::string> poolRefusals;

class ParameterPoolWindowTest : public apptest::MainWindowFixture {
 protected:
  void SetUp() override {
    apptest::MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (apptest::shell("command -v xdotool >/dev/null 2>&1") != 0) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    testing::useTemporarySettings();
    linksWindowMessages.clear();
    poolRefusals.clear();
    setEditorMessageProvider(&recordLinksWindowMessage);
    ParameterPool::setMessageHandler([](const std::string& text) { poolRefusals.push_back(text); });
    // What the program installs at start-up: the board's side of the pool, the editors' dialogs.
    installGroupPoolBoard();
    installProgramWindowParts();
    installModuleEditors();
    open();
    window->SetSize(0, 0, 800, 600);
    links = dynamic_cast<ParameterPoolGUI*>(window->getToolWindow(ToolWindowKind::ParameterPool));
    ASSERT_NE(links, nullptr) << "the main window made no parameter links window";
  }
  void TearDown() override {
    if (x) {
      for (const ParameterLink& l : ParameterPool::instance()->getLinks())
        ParameterPool::instance()->unlink(l.start, l.follower, nullptr);
    }
    apptest::MainWindowFixture::TearDown();
    clearModuleEditors();
    ParameterPool::setBoard(nullptr);
    setEditorMessageProvider(nullptr);
    ParameterPool::setMessageHandler(nullptr);
  }
  // A module added as the board adds one (its parameters registered with the pool).
  template <class M>
  M* add(ZimbleGroup* into, const std::string& name, float x0) {
    auto* m = new M();
    m->setName(name);
    m->setViewRect(0, WindowRect(x0, 100, 0, 0));
    EXPECT_TRUE(submitCommand(instance.get(), new AddZimbleCommand(into, m, instance.get())));
    return m;
  }
  ZimbleGroup* addGroup(const std::string& name, float x0) {
    auto* g = new ZimbleGroup(group.get());
    g->setName(name);
    g->setViewRect(0, WindowRect(x0, 300, 0, 0));
    EXPECT_TRUE(submitCommand(instance.get(), new AddZimbleCommand(group.get(), g, instance.get())));
    return g;
  }
  wxTreeCtrl* sourceTree() const { return links->getSourceTree(); }
  wxTreeCtrl* targetTree() const { return links->getTargetTree(); }
  wxListCtrl* list() const { return links->getLinkList(); }
  void select(wxTreeCtrl* tree, const std::vector<wxTreeItemId>& items) {
    tree->UnselectAll();
    for (const wxTreeItemId& item : items) tree->SelectItem(item, true);
  }
  std::string rowText(long row, int column) const {
    return std::string(list()->GetItemText(row, column).utf8_str());
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (long r = 0; r < list()->GetItemCount(); ++r) out.push_back(rowText(r, 0) + " -> " + rowText(r, 1));
    return out;
  }
  void showLinks() {
    if (!links->IsShown()) window->ProcessCommand(kCmdParameterPool);
    ASSERT_TRUE(x->pumpUntil([&] { return links->IsShown(); }));
    x->pump(200);
  }
  // A real click in the middle of a window of the program.
  void clickOn(wxWindow* w) {
    const wxPoint at = w->GetScreenPosition() + wxPoint(w->GetSize().x / 2, w->GetSize().y / 2);
    apptest::shell("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                   " sleep 0.05 click 1");
    x->pump(300);
  }
  void keysIntoLinks(const std::string& list) {
    const std::string id = testenv::windowIdTitled("^Parameters$");
    ASSERT_FALSE(id.empty());
    apptest::shell("xdotool windowfocus --sync " + id + " >/dev/null 2>&1");
    x->pump(100);
    this->list()->SetFocus();
    x->pump(100);
    keys(list);
  }
  void clickLink() { clickOn(links->FindWindow(ParameterPoolGUI::kLinkId)); }
  // A real click on the list's header, over its first column.
  void clickHeader() {
    wxWindow* header = nullptr;
    for (wxWindow* child : list()->GetChildren())
      if (child->GetPosition().y == 0 && child->GetSize().y < 40) header = child;
    ASSERT_NE(header, nullptr);
    const wxPoint h = header->GetScreenPosition() + wxPoint(20, header->GetSize().y / 2);
    apptest::shell("xdotool mousemove " + std::to_string(h.x) + " " + std::to_string(h.y) +
                   " sleep 0.05 click 1");
    x->pump(300);
  }
  // The module selected alone on the board and deleted by the Delete key; answers when the
  // window has dropped its node.
  void deleteOnBoard(Zimble* module) {
    ASSERT_NO_FATAL_FAILURE(selectOnBoard(module));
    focusFrame();
    window->getBoardWindow()->SetFocus();
    x->pump(100);
    const std::string uid = module->getUID();
    keys("Delete");
    ASSERT_TRUE(x->pumpUntil([&] { return !links->nodeOf(uid, false).IsOk(); }))
        << "module still on the board: " << (group->findZimble(uid) != nullptr);
  }

  ParameterPoolGUI* links = nullptr;
  testenv::TempDir scratch;
};

TEST_F(ParameterPoolWindowTest, ToolWindowsOpenFromTheirMenuItemAndButtonAndTheCloseBoxHidesThem) {
  struct Case {
    int command;
    const char* title;
    ToolWindowKind kind;
    const char* menuKeys;
  };
  const Case cases[] = {{kCmdParameterPool, "Parameters", ToolWindowKind::ParameterPool, "alt+t p"},
                        {kCmdMediaPool, "Media Pool", ToolWindowKind::MediaPool, "alt+t m"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    wxFrame* tool = window->getToolWindow(c.kind);
    ASSERT_NE(tool, nullptr);
    EXPECT_FALSE(tool->IsShown());
    EXPECT_TRUE(window->GetMenuBar()->IsEnabled(c.command));
    wxWindow* button = window->getToolBar()->FindWindow(c.command);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsEnabled());
    // The toolbar button shows it.
    clickOn(button);
    ASSERT_TRUE(x->pumpUntil([&] { return tool->IsShown(); })) << "the button did not show it";
    // The close box hides it; the window stays.
    ASSERT_TRUE(testenv::closeWindowTitled(c.title));
    ASSERT_TRUE(x->pumpUntil([&] { return !tool->IsShown(); })) << "the close box did not hide it";
    EXPECT_EQ(window->getToolWindow(c.kind), tool);
    // The menu item shows the same window again.
    focusFrame();
    keys(c.menuKeys);
    ASSERT_TRUE(x->pumpUntil([&] { return tool->IsShown(); })) << "the menu item did not show it";
    EXPECT_EQ(window->getToolWindow(c.kind), tool);
    tool->Hide();
    x->pump(100);
  }
  // The board's "Locate in Parameters" entries and keys have their window.
  EXPECT_TRUE(boardMenuFeatures().parameterWindow);
  EXPECT_TRUE(window->isCommandEnabled(kCmdLocateSource));
}

TEST_F(ParameterPoolWindowTest, TreesNestGroupsAndLinkPairsFollowTheSelections) {
  auto* a = add<TrioModule>(group.get(), "Alpha", 100);
  auto* b = add<TrioModule>(group.get(), "Beta", 250);
  ZimbleGroup* strip = addGroup("Strip", 400);
  auto* c = add<TrioModule>(strip, "Gamma", 50);
  showLinks();

  // Nodes: modules at the top in name order, the group in italics, its module under it.
  const wxTreeItemId alpha = links->nodeOf(a->getUID(), false);
  const wxTreeItemId beta = links->nodeOf(b->getUID(), false);
  const wxTreeItemId stripNode = links->nodeOf(strip->getUID(), false);
  const wxTreeItemId gamma = links->nodeOf(c->getUID(), false);
  ASSERT_TRUE(alpha.IsOk() && beta.IsOk() && stripNode.IsOk() && gamma.IsOk());
  EXPECT_EQ(sourceTree()->GetItemParent(alpha), sourceTree()->GetRootItem());
  EXPECT_EQ(sourceTree()->GetItemParent(gamma), stripNode);
  EXPECT_EQ(sourceTree()->GetItemFont(stripNode).GetStyle(), wxFONTSTYLE_ITALIC);
  EXPECT_EQ(sourceTree()->GetItemText(sourceTree()->GetRootItem()), "Source Parameters");
  EXPECT_EQ(targetTree()->GetItemText(targetTree()->GetRootItem()), "Target Parameters");
  for (Parameter* p : a->params) {
    EXPECT_EQ(sourceTree()->GetItemParent(links->itemOf(p, false)), alpha);
    EXPECT_EQ(targetTree()->GetItemText(links->itemOf(p, true)), p->getName());
  }
  EXPECT_TRUE(links->itemOf(c->params[2], true).IsOk());

  auto src = [&](Zimble* m, int i) { return links->itemOf(static_cast<TrioModule*>(m)->params[i], false); };
  auto dst = [&](Zimble* m, int i) { return links->itemOf(static_cast<TrioModule*>(m)->params[i], true); };
  struct Case {
    const char* name;
    std::vector<wxTreeItemId> sources, targets;
    size_t rowsAdded;
  };
  const Case cases[] = {
      {"one to three", {src(a, 0)}, {dst(b, 0), dst(b, 1), dst(b, 2)}, 3},
      {"three to one", {src(b, 0), src(b, 1), src(b, 2)}, {dst(c, 0)}, 3},
      {"two with three", {src(a, 1), src(a, 2)}, {dst(c, 0), dst(c, 1), dst(c, 2)}, 2},
      {"an existing pair again", {src(a, 0)}, {dst(b, 0)}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const long before = list()->GetItemCount();
    select(sourceTree(), k.sources);
    select(targetTree(), k.targets);
    clickLink();
    EXPECT_EQ(size_t(list()->GetItemCount() - before), k.rowsAdded);
  }
  // "two with three": the first with the first, the second with the second, in tree order (a
  // module placed while the window is open shows its parameters from the highest id down).
  std::vector<ParameterLink> ofA2;
  ParameterPool::instance()->getLinksOfParameter(a->params[2], ofA2);
  ASSERT_EQ(ofA2.size(), 1u);
  EXPECT_EQ(ofA2[0].follower, c->params[2]);
  ASSERT_EQ(poolRefusals.size(), 1u);
  EXPECT_EQ(poolRefusals[0].rfind("Already linked", 0), 0u) << poolRefusals[0];

  // A link that closes a cycle: the pool's box, no row.
  const long before = list()->GetItemCount();
  select(sourceTree(), {src(b, 0)});
  select(targetTree(), {dst(a, 0)});
  clickLink();
  EXPECT_EQ(list()->GetItemCount(), before);
  ASSERT_EQ(poolRefusals.size(), 2u);
  EXPECT_EQ(poolRefusals[1], "Circular link detected\nWill not link parameters");

  // Selections that do not fit: the window's own boxes.
  const struct {
    std::vector<wxTreeItemId> sources, targets;
    const char* box;
  } wrong[] = {{{sourceTree()->GetRootItem()}, {dst(a, 0)}, "Please select a source parameter"},
               {{src(a, 0)}, {targetTree()->GetRootItem()}, "Please select a target parameter"},
               {{src(a, 0)}, {links->nodeOf(b->getUID(), true)}, "Please select a target parameter"},
               {{alpha}, {links->nodeOf(a->getUID(), true)}, "Please select a source parameter"}};
  for (const auto& w : wrong) {
    linksWindowMessages.clear();
    select(sourceTree(), w.sources);
    select(targetTree(), w.targets);
    clickLink();
    EXPECT_EQ(linksWindowMessages, std::vector<std::string>{w.box});
  }
  EXPECT_EQ(list()->GetItemCount(), before);

  // Two module nodes: their parameters one to one (Beta's to Gamma's 0 is taken already).
  select(sourceTree(), {links->nodeOf(a->getUID(), false)});
  select(targetTree(), {links->nodeOf(c->getUID(), true)});
  clickLink();
  std::vector<ParameterLink> ofA0;
  ParameterPool::instance()->getLinksOfParameter(a->params[0], ofA0);
  EXPECT_NE(std::find(ofA0.begin(), ofA0.end(), ParameterLink{a->params[0], c->params[0]}), ofA0.end());

  // Labels name the module's groups from the board's top group down.
  const std::string top = group->getName();
  EXPECT_EQ(ParameterPoolGUI::makeLinkLabel(c->params[1]), top + ".Strip.Gamma [Pan]");

  // A screenshot of the window shows the rows drawn in the list.
  const std::string png = scratch.str() + "/links.png";
  x->pump(300);
  const std::string id = testenv::windowIdTitled("^Parameters$");
  ASSERT_EQ(apptest::shell("import -window " + id + " " + png + " 2>/dev/null"), 0);
  const wxPoint at = list()->GetScreenPosition() - links->GetScreenPosition();
  const std::string crop = std::to_string(list()->GetSize().x) + "x" +
                           std::to_string(list()->GetSize().y) + "+" + std::to_string(at.x) + "+" +
                           std::to_string(at.y);
  const int colours = std::atoi(
      testenv::commandOutput("convert " + png + " -crop " + crop + " +repage -format %k info:").c_str());
  EXPECT_GT(colours, 8) << "the list region shows no text";
}

TEST_F(ParameterPoolWindowTest, RowsAreUnlinkedSortedCopiedAndRelabelled) {
  auto* a = add<TrioModule>(group.get(), "Alpha", 100);
  auto* b = add<TrioModule>(group.get(), "Beta", 250);
  ZimbleGroup* strip = addGroup("Strip", 400);
  auto* c = add<TrioModule>(strip, "Gamma", 50);
  // Links made elsewhere (as by MIDI learn or a board load) reach the window through the pool.
  ParameterPool* pool = ParameterPool::instance();
  ASSERT_TRUE(pool->link(b->params[0], a->params[0], nullptr, true));
  ASSERT_TRUE(pool->link(a->params[1], c->params[1], nullptr, true));
  ASSERT_TRUE(pool->link(c->params[2], b->params[2], nullptr, true));
  showLinks();
  ASSERT_EQ(list()->GetItemCount(), 3);
  const std::string top = group->getName() + ".";
  // Inserted in ascending order of the source label.
  EXPECT_EQ(rowText(0, 0), top + "Alpha [Pan]");
  EXPECT_EQ(rowText(2, 0), top + "Strip.Gamma [Tone]");

  // "C" copies every row in the order the links came, whatever the list shows.
  const std::string copied = scratch.str() + "/copied.txt";
  auto copyAll = [&] {
    keysIntoLinks("c");
    std::remove(copied.c_str());
    apptest::shell("(xclip -o -selection clipboard > " + copied + ".part 2>/dev/null; mv " + copied +
                   ".part " + copied + ") &");
    EXPECT_TRUE(x->pumpUntil([&] { return std::ifstream(copied).good(); }, 5000));
    std::stringstream text;
    text << std::ifstream(copied).rdbuf();
    return text.str();
  };
  const std::string expected = top + "Beta [Gain] -> " + top + "Alpha [Gain]\n" + top +
                               "Alpha [Pan] -> " + top + "Strip.Gamma [Pan]\n" + top +
                               "Strip.Gamma [Tone] -> " + top + "Beta [Tone]\n";
  EXPECT_EQ(copyAll(), expected);

  // Header clicks: the first puts the greatest source on top, the second reverses.
  ASSERT_NO_FATAL_FAILURE(clickHeader());
  EXPECT_EQ(rowText(0, 0), top + "Strip.Gamma [Tone]");
  // A link made meanwhile goes before the first greater source label as the rows stand.
  ASSERT_TRUE(pool->link(b->params[1], a->params[2], nullptr, true));
  EXPECT_EQ(rowText(0, 0), top + "Beta [Pan]");
  EXPECT_EQ(rowText(1, 0), top + "Strip.Gamma [Tone]");
  pool->unlink(b->params[1], a->params[2], nullptr);
  ASSERT_EQ(list()->GetItemCount(), 3);
  ASSERT_NO_FATAL_FAILURE(clickHeader());
  EXPECT_EQ(rowText(0, 0), top + "Alpha [Pan]");
  EXPECT_EQ(copyAll(), expected);

  // Renaming the group relabels the rows of its module; renaming a parameter its item and rows.
  strip->setName("Bus");
  EXPECT_EQ(rowText(1, 0), top + "Beta [Gain]");
  EXPECT_EQ(rowText(0, 1), top + "Bus.Gamma [Pan]");
  EXPECT_EQ(sourceTree()->GetItemText(links->nodeOf(strip->getUID(), false)), "Bus");
  a->params[1]->setName("Width");
  EXPECT_EQ(rowText(0, 0), top + "Alpha [Width]");
  EXPECT_EQ(sourceTree()->GetItemText(links->itemOf(a->params[1], false)), "Width");

  // Delete removes the selected row and leaves the buttons enabled; "Unlink" disables them.
  wxWindow* unlink = links->getUnlinkButton();
  list()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  x->pump(100);
  EXPECT_TRUE(unlink->IsEnabled());
  keysIntoLinks("Delete");
  EXPECT_EQ(list()->GetItemCount(), 2);
  EXPECT_TRUE(unlink->IsEnabled());
  std::vector<ParameterLink> left;
  pool->getLinksOfParameter(a->params[1], left);
  EXPECT_TRUE(left.empty());
  list()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  x->pump(100);
  clickOn(unlink);
  EXPECT_EQ(list()->GetItemCount(), 1);
  EXPECT_FALSE(unlink->IsEnabled());

  // Deleting the group from the board drops its nodes and the rows of its module.
  const std::string gammaUID = c->getUID();
  ASSERT_NO_FATAL_FAILURE(deleteOnBoard(strip));
  EXPECT_FALSE(links->nodeOf(gammaUID, true).IsOk());
  EXPECT_EQ(list()->GetItemCount(), 0);
}

// Modules deleted from the board while the window shows take the rows of their links with
// them, after a header click sorted the rows the other way too; the other rows keep their
// order, and a link removed elsewhere takes only its own row.
TEST_F(ParameterPoolWindowTest, DeletedModulesTakeTheirRowsAndTheOtherRowsKeepTheirOrder) {
  auto* a = add<TrioModule>(group.get(), "Alpha", 100);
  auto* b = add<TrioModule>(group.get(), "Beta", 250);
  auto* c = add<TrioModule>(group.get(), "Gamma", 400);
  auto* d = add<TrioModule>(group.get(), "Delta", 550);
  ParameterPool* pool = ParameterPool::instance();
  const struct {
    TrioModule* from;
    int fromId;
    TrioModule* to;
    int toId;
  } made[] = {{a, 0, b, 0}, {b, 1, c, 1}, {c, 2, d, 2}, {d, 0, a, 1}, {a, 2, c, 0}, {b, 2, d, 1}};
  for (const auto& l : made) ASSERT_TRUE(pool->link(l.from->params[l.fromId], l.to->params[l.toId], nullptr, true));
  showLinks();
  const std::string top = group->getName() + ".";
  auto row = [&](const char* from, const char* to) { return top + from + " -> " + top + to; };
  EXPECT_EQ(rows(), (std::vector<std::string>{
                        row("Alpha [Gain]", "Beta [Gain]"), row("Alpha [Tone]", "Gamma [Gain]"),
                        row("Beta [Pan]", "Gamma [Pan]"), row("Beta [Tone]", "Delta [Pan]"),
                        row("Delta [Gain]", "Alpha [Pan]"), row("Gamma [Tone]", "Delta [Tone]")}));

  // The first header click puts the greatest source on top.
  ASSERT_NO_FATAL_FAILURE(clickHeader());
  ASSERT_EQ(rowText(0, 0), top + "Gamma [Tone]");

  ASSERT_NO_FATAL_FAILURE(deleteOnBoard(b));
  EXPECT_EQ(rows(), (std::vector<std::string>{row("Gamma [Tone]", "Delta [Tone]"),
                                              row("Delta [Gain]", "Alpha [Pan]"),
                                              row("Alpha [Tone]", "Gamma [Gain]")}));

  pool->unlink(d->params[0], a->params[1], nullptr);
  EXPECT_EQ(rows(), (std::vector<std::string>{row("Gamma [Tone]", "Delta [Tone]"),
                                              row("Alpha [Tone]", "Gamma [Gain]")}));
  // A module deleted through the pool's own removal (as a board's close does) goes the same way.
  pool->removeZimble(c, false);
  EXPECT_TRUE(rows().empty());
  EXPECT_FALSE(links->nodeOf(c->getUID(), true).IsOk());
}

TEST_F(ParameterPoolWindowTest, CtrlBracketLocatesTheModuleReplaceRepointsRowsAndTheLinksDialogRemovesThem) {
  auto* a = add<TrioModule>(group.get(), "Alpha", 100);
  auto* b = add<TrioModule>(group.get(), "Beta", 250);
  ASSERT_TRUE(ParameterPool::instance()->link(a->params[0], b->params[1], nullptr, true));
  showLinks();
  ASSERT_EQ(list()->GetItemCount(), 1);

  Scene* scene = window->getBoardWindow()->getScene();
  scene->unselectAll();
  std::vector<Body*> bodies;
  scene->bodiesOf(b, bodies);
  ASSERT_FALSE(bodies.empty());
  bodies.front()->setSelected(true);
  focusFrame();
  window->getBoardWindow()->SetFocus();
  x->pump(100);
  for (const auto& [key, target] : {std::pair<const char*, bool>{"ctrl+bracketleft", false},
                                    std::pair<const char*, bool>{"ctrl+bracketright", true}}) {
    SCOPED_TRACE(key);
    keys(key);
    wxTreeCtrl* tree = target ? targetTree() : sourceTree();
    wxArrayTreeItemIds selected;
    tree->GetSelections(selected);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], links->nodeOf(b->getUID(), target));
  }

  // "Replace Link Target" gives the selected row the selected target; a replacement that the pool
  // refuses ("Replace Link Source" with the row's own target) leaves the old link removed.
  const std::string top = group->getName() + ".";
  list()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  select(targetTree(), {links->itemOf(b->params[2], true)});
  x->pump(100);
  clickOn(links->FindWindow(ParameterPoolGUI::kReplaceTargetId));
  ASSERT_EQ(list()->GetItemCount(), 1);
  EXPECT_EQ(rowText(0, 0) + " -> " + rowText(0, 1), top + "Alpha [Gain] -> " + top + "Beta [Tone]");
  list()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  select(sourceTree(), {links->itemOf(b->params[2], false)});
  x->pump(100);
  clickOn(links->FindWindow(ParameterPoolGUI::kReplaceSourceId));
  EXPECT_EQ(list()->GetItemCount(), 0);
  EXPECT_TRUE(ParameterPool::instance()->getLinks().empty());
  EXPECT_EQ(poolRefusals, std::vector<std::string>{"Circular link detected\nWill not link parameters"});
  ASSERT_TRUE(ParameterPool::instance()->link(a->params[0], b->params[1], nullptr, true));

  // "Manage parameter links" of Beta's "Pan": the dialog lists the link; "Remove" and Cancel
  // leave it removed and the window without its row.
  std::vector<ParameterLinkPair> pairs{{a->params[0], b->params[1]}};
  ASSERT_TRUE(editorDialogOffered(EditorDialogKind::LinksManagement));
  bool removed = false;
  apptest::ModalDialogWatch<ParameterLinksManagementDialog> watch(
      [&](ParameterLinksManagementDialog& d) {
        if (removed) return;
        removed = true;
        EXPECT_EQ(d.getList()->GetItemText(0), "Alpha.Gain->Beta.Pan");
        d.getList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxCommandEvent remove(wxEVT_BUTTON, ParameterLinksManagementDialog::kRemoveId);
        d.GetEventHandler()->ProcessEvent(remove);
        EXPECT_EQ(d.getList()->GetItemCount(), 0);
        d.EndModal(wxID_CANCEL);
      });
  editorDialogs()->manageLinks(window, pairs);
  EXPECT_TRUE(removed);
  EXPECT_EQ(list()->GetItemCount(), 0);
  EXPECT_TRUE(ParameterPool::instance()->getLinks().empty());
}

// A parameter item's line begins with "= ", a group's node ends in " (italic)".
std::vector<std::string> treeLines(wxTreeCtrl* tree) {
  return apptest::treeLines(tree, [](wxTreeCtrl* t, const wxTreeItemId& item) {
    std::string line = t->GetItemData(item) != nullptr ? "= " : "";
    line += std::string(t->GetItemText(item).utf8_str());
    const wxFont font = t->GetItemFont(item);
    if (font.IsOk() && font.GetStyle() == wxFONTSTYLE_ITALIC) line += " (italic)";
    return line;
  });
}

TEST_F(ParameterPoolWindowTest, AWindowNeverOpenedFillsWhenOpenedAsIfItHadBeenOpenAllAlong) {
  // The same window made at the same time and shown at once follows every change as it comes.
  auto* shown = new ParameterPoolGUI(window, wxDefaultPosition, wxSize(600, 600));
  shown->Show(true);
  x->pump(100);
  // Nodes go to their sorted place as they come, a renamed node keeps its place, a module's
  // parameters come from the highest id down, a module that left is gone.
  auto* delta = add<TrioModule>(group.get(), "Delta", 100);
  auto* alpha = add<TrioModule>(group.get(), "Alpha", 200);
  ZimbleGroup* strip = addGroup("Strip", 300);
  auto* gamma = add<TrioModule>(strip, "Gamma", 50);
  alpha->setName("Zulu");
  auto* charlie = add<TrioModule>(group.get(), "Charlie", 400);
  auto* gone = add<TrioModule>(group.get(), "Echo", 500);
  // Rows go before the first greater source label as the rows stand (Strip.Gamma after Omega,
  // which was Delta when its row came); a row of a module that left is gone.
  ParameterPool* pool = ParameterPool::instance();
  ASSERT_TRUE(pool->link(delta->params[0], charlie->params[0], nullptr, true));
  ASSERT_TRUE(pool->link(charlie->params[1], delta->params[1], nullptr, true));
  ASSERT_TRUE(pool->link(gone->params[0], gamma->params[1], nullptr, true));
  delta->setName("Omega");
  ASSERT_TRUE(pool->link(gamma->params[2], charlie->params[2], nullptr, true));
  pool->removeZimble(gone, false);
  x->pump(100);

  // Never shown: the controls hold their roots alone, the list no row.
  EXPECT_FALSE(links->IsShown());
  EXPECT_FALSE(links->treesFilled());
  EXPECT_EQ(sourceTree()->GetCount(), 1u);
  EXPECT_EQ(targetTree()->GetCount(), 1u);
  EXPECT_EQ(list()->GetItemCount(), 0);
  EXPECT_FALSE(links->nodeOf(alpha->getUID(), false).IsOk());

  showLinks();
  EXPECT_TRUE(links->treesFilled());
  EXPECT_EQ(treeLines(sourceTree()), treeLines(shown->getSourceTree()));
  EXPECT_EQ(treeLines(targetTree()), treeLines(shown->getTargetTree()));
  // The nodes, and one module's first items.
  std::vector<std::string> nodeLines;
  for (const std::string& line : treeLines(targetTree()))
    if (line.find("= ") == std::string::npos) nodeLines.push_back(line);
  EXPECT_EQ(nodeLines, (std::vector<std::string>{"Charlie", "Zulu", "Omega", "Strip (italic)", "  Gamma"}));
  const std::vector<std::string> lines = treeLines(sourceTree());
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
            (std::vector<std::string>{"Charlie", "  = Tone", "  = Pan", "  = Gain"}));
  EXPECT_EQ(sourceTree()->GetItemParent(links->nodeOf(alpha->getUID(), false)),
            sourceTree()->GetRootItem());
  auto rowsOf = [](wxListCtrl* l) {
    std::vector<std::string> out;
    for (long r = 0; r < l->GetItemCount(); ++r)
      out.push_back(std::string(l->GetItemText(r, 0).utf8_str()) + " -> " +
                    std::string(l->GetItemText(r, 1).utf8_str()));
    return out;
  };
  EXPECT_EQ(rowsOf(list()), rowsOf(shown->getLinkList()));
  const std::string top = group->getName() + ".";
  EXPECT_EQ(rowsOf(list()), (std::vector<std::string>{
                                top + "Charlie [Pan] -> " + top + "Omega [Pan]",
                                top + "Omega [Gain] -> " + top + "Charlie [Gain]",
                                top + "Strip.Gamma [Tone] -> " + top + "Charlie [Tone]"}));

  // From then on it follows the board as the other one does.
  add<TrioModule>(group.get(), "Bravo", 600);
  x->pump(100);
  EXPECT_EQ(treeLines(sourceTree()), treeLines(shown->getSourceTree()));
  EXPECT_EQ(treeLines(sourceTree())[0], "Bravo");
  shown->Destroy();
  x->pump(100);
}

}  // namespace
}  // namespace korvane
