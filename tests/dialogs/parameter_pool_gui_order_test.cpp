// The parameter links window keeps each module's node in its sorted place among the nodes of its
// parent: before the first node whose text is greater, as the children stand. Nodes placed while
// the window is open, after a rename that left the children out of order and after a removal,
// land where a reading of the children puts them. Many modules leaving at once (a deleted
// selection, the board's close) leave the others' nodes, items, rows and selection as they were.

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/commands/cut_paste_commands.h"
#include "dialogs/parameter_pool_gui.h"
#include "engine/group_services.h"
#include "model/parameter_pool.h"
#include "tests/engine/group_test_support.h"
#include "tests/support/expected_peer.h"
#include "tests/toolkit/xvfb_session.h"

namespace korvane::testing {
namespace {

class OneParameterModule : public TestModule {
 public:
  OneParameterModule() : TestModule(Ports{1, 1}) {
    insertParameter(new Parameter(this, 0, "Level", 0.0, 1, true, "", 2, 0.0, 1.0, 0.01,
                                  kScalingLinear, ""));
  }
};

class ParameterPoolGUIOrderTest : public GroupFixture {
 protected:
  // The pool finds the board's modules as in the program (a leaving module's node goes).
  void SetUp() override {
    GroupFixture::SetUp();
    installGroupPoolBoard();
  }
  void TearDown() override {
    ParameterPool::setBoard(nullptr);
    GroupFixture::TearDown();
  }
  Zimble* addModule(const std::string& name) {
    auto* m = &member<OneParameterModule>(*root);
    m->setName(name);
    ParameterPool::instance()->addParameterSource(m);
    return m;
  }
  // The texts of the root's children in one tree.
  static std::vector<std::string> nodeTexts(wxTreeCtrl* tree) {
    std::vector<std::string> texts;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(tree->GetRootItem(), cookie); child.IsOk();
         child = tree->GetNextChild(tree->GetRootItem(), cookie))
      texts.push_back(std::string(tree->GetItemText(child).utf8_str()));
    return texts;
  }
};

TEST_F(ParameterPoolGUIOrderTest, NodesGoBeforeTheFirstGreaterNodeAsTheChildrenStand) {
  toolkit_test::XvfbSession* x = toolkit_test::XvfbSession::get();
  if (x == nullptr) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
  std::vector<Zimble*> modules{addModule("Delta"), addModule("Bravo"), addModule("Charlie")};
  auto window = std::make_unique<ParameterPoolGUI>(nullptr, wxDefaultPosition, wxSize(600, 600));
  window->Show(true);
  ParameterPool* pool = ParameterPool::instance();
  Zimble* charlie = modules[2];

  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> expected;
  };
  const Step steps[] = {
      {"filled in name order", [] {}, {"Bravo", "Charlie", "Delta"}},
      {"a first name placed first",
       [&] { modules.push_back(addModule("Alpha")); },
       {"Alpha", "Bravo", "Charlie", "Delta"}},
      {"an equal name after its equal",
       [&] { modules.push_back(addModule("Bravo")); },
       {"Alpha", "Bravo", "Bravo", "Charlie", "Delta"}},
      {"a rename keeps the node's place",
       [&] { charlie->setName("Zulu"); },
       {"Alpha", "Bravo", "Bravo", "Zulu", "Delta"}},
      // Out of order now: the first greater node as they stand is Zulu, not Delta.
      {"placed before the first greater node as the children stand",
       [&] { modules.push_back(addModule("Crux")); },
       {"Alpha", "Bravo", "Bravo", "Crux", "Zulu", "Delta"}},
      {"a deleted module's node leaves its place",
       [&] {
         delete root->removeZimble(charlie->getUID(), false, true, false);
         modules.erase(std::find(modules.begin(), modules.end(), charlie));
       },
       {"Alpha", "Bravo", "Bravo", "Crux", "Delta"}},
      {"the name of the removed node placed again",
       [&] { modules.push_back(addModule("Zulu")); },
       {"Alpha", "Bravo", "Bravo", "Crux", "Delta", "Zulu"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(nodeTexts(window->getSourceTree()), step.expected);
    EXPECT_EQ(nodeTexts(window->getTargetTree()), step.expected);
  }
  window.reset();
  x->pump(50);
  for (Zimble* m : modules) pool->removeZimble(m, false);
}

TEST_F(ParameterPoolGUIOrderTest, ModulesLeavingTogetherLeaveTheOthersAsTheyWere) {
  toolkit_test::XvfbSession* x = toolkit_test::XvfbSession::get();
  if (x == nullptr) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
  // Added out of name order; each links its parameter to the next one's.
  const std::vector<std::string> names{"Hotel", "Bravo", "Foxtrot", "Alpha", "Golf",
                                       "Delta", "Echo",  "Charlie", "India"};
  std::map<std::string, Zimble*> modules;
  for (const std::string& name : names) modules[name] = addModule(name);
  // A group with a member, whose node nests under the group's.
  ZimbleGroup& juliet = group(*root, GroupPorts{}, "Juliet");
  ParameterPool::instance()->addParameterSource(&juliet);
  auto* nested = &member<OneParameterModule>(juliet);
  nested->setName("Nested");
  ParameterPool::instance()->addParameterSource(nested);
  ParameterPool* pool = ParameterPool::instance();
  auto level = [&](const std::string& name) { return modules.at(name)->getParameter(0); };
  for (size_t i = 0; i + 1 < names.size(); ++i)
    ASSERT_TRUE(pool->link(level(names[i]), level(names[i + 1]), nullptr, true));
  auto window = std::make_unique<ParameterPoolGUI>(nullptr, wxDefaultPosition, wxSize(600, 600));
  window->Show(true);
  wxTreeCtrl* trees[] = {window->getSourceTree(), window->getTargetTree()};
  // The items of a module's parameters, as many under each node.
  const size_t items =
      trees[0]->GetChildrenCount(window->nodeOf(modules.at("Alpha")->getUID(), false), true);
  ASSERT_GT(items, 0u);
  // The group's: its own parameters' and its member's node with that member's.
  const size_t groupItems = trees[0]->GetChildrenCount(window->nodeOf(juliet.getUID(), false), true);
  ASSERT_TRUE(window->nodeOf(nested->getUID(), false).IsOk());
  ASSERT_GE(groupItems, 1 + items);
  // The parameter item of a module that stays is selected in the source tree, its node in the
  // target tree.
  const wxTreeItemId selectedItem = window->itemOf(level("Echo"), false);
  const wxTreeItemId selectedNode = window->nodeOf(modules.at("Echo")->getUID(), true);
  ASSERT_TRUE(selectedItem.IsOk() && selectedNode.IsOk());
  trees[0]->SelectItem(selectedItem);
  trees[1]->SelectItem(selectedNode);
  auto rows = [&] {
    std::vector<std::string> out;
    wxListCtrl* list = window->getLinkList();
    for (long r = 0; r < list->GetItemCount(); ++r)
      out.push_back(std::string((list->GetItemText(r, 0) + " -> " + list->GetItemText(r, 1)).utf8_str()));
    return out;
  };
  auto row = [](const char* from, const char* to) {
    return std::string("Root.") + from + " [Level] -> Root." + to + " [Level]";
  };
  auto takeOff = [&](const std::vector<std::string>& leaving) {
    std::vector<std::string> uids;
    for (const std::string& name : leaving) {
      uids.push_back(name == "Juliet" ? juliet.getUID() : modules.at(name)->getUID());
      modules.erase(name);
    }
    takeOffBoard(instance.get(), root, {}, uids, ReleaseOrder::AfterRemoval);
  };

  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> nodes;
    std::vector<std::string> rows;
  };
  const Step steps[] = {
      {"filled in name order", [] {},
       {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India",
        "Juliet"},
       {row("Alpha", "Golf"), row("Bravo", "Foxtrot"), row("Charlie", "India"),
        row("Delta", "Echo"), row("Echo", "Charlie"), row("Foxtrot", "Alpha"),
        row("Golf", "Delta"), row("Hotel", "Bravo")}},
      // The first, the last and nodes between them, in neither their order nor its reverse.
      {"a selection of modules deleted at once",
       [&] { takeOff({"Golf", "Alpha", "Juliet", "India", "Charlie", "Foxtrot"}); },
       {"Bravo", "Delta", "Echo", "Hotel"},
       {row("Delta", "Echo"), row("Hotel", "Bravo")}},
      {"the rest deleted at once", [&] { takeOff({"Echo", "Hotel", "Bravo", "Delta"}); }, {}, {}},
      {"a module added to the emptied board", [&] { modules["Kilo"] = addModule("Kilo"); },
       {"Kilo"}, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    for (wxTreeCtrl* tree : trees) {
      EXPECT_EQ(nodeTexts(tree), step.nodes);
      // Every node left keeps its parameters' items (the group its member's node with them),
      // and nothing else is below the root.
      size_t below = 0;
      wxTreeItemIdValue cookie;
      for (wxTreeItemId node = tree->GetFirstChild(tree->GetRootItem(), cookie); node.IsOk();
           node = tree->GetNextChild(tree->GetRootItem(), cookie)) {
        const size_t expected = tree->GetItemText(node) == "Juliet" ? groupItems : items;
        EXPECT_EQ(tree->GetChildrenCount(node, true), expected) << tree->GetItemText(node);
        below += 1 + expected;
      }
      EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), true), below);
    }
    EXPECT_EQ(rows(), step.rows);
    for (const auto& [name, module] : modules) {
      EXPECT_TRUE(window->nodeOf(module->getUID(), false).IsOk()) << name;
      EXPECT_TRUE(window->itemOf(module->getParameter(0), true).IsOk()) << name;
    }
    if (modules.count("Echo") != 0) {
      wxArrayTreeItemIds selected;
      ASSERT_EQ(trees[0]->GetSelections(selected), 1u);
      EXPECT_EQ(selected[0], selectedItem);
      ASSERT_EQ(trees[1]->GetSelections(selected), 1u);
      EXPECT_EQ(selected[0], selectedNode);
    }
  }
  window.reset();
  x->pump(50);
  for (const auto& [name, module] : modules) pool->removeZimble(module, false);
}

// The board's close takes every module's node and row, the selected ones too.
TEST_F(ParameterPoolGUIOrderTest, TheBoardsCloseEmptiesTheWindow) {
  toolkit_test::XvfbSession* x = toolkit_test::XvfbSession::get();
  if (x == nullptr) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
  Zimble* delta = addModule("Delta");
  Zimble* bravo = addModule("Bravo");
  ZimbleGroup& inner = group(*root, GroupPorts{}, "Inner");
  ParameterPool::instance()->addParameterSource(&inner);
  auto* nested = &member<OneParameterModule>(inner);
  nested->setName("Nested");
  ParameterPool::instance()->addParameterSource(nested);
  ASSERT_TRUE(ParameterPool::instance()->link(delta->getParameter(0), bravo->getParameter(0),
                                              nullptr, true));
  auto window = std::make_unique<ParameterPoolGUI>(nullptr, wxDefaultPosition, wxSize(600, 600));
  window->Show(true);
  wxTreeCtrl* trees[] = {window->getSourceTree(), window->getTargetTree()};
  ASSERT_EQ(nodeTexts(trees[0]), (std::vector<std::string>{"Bravo", "Delta", "Inner"}));
  ASSERT_TRUE(window->nodeOf(nested->getUID(), false).IsOk());
  trees[0]->SelectItem(window->itemOf(delta->getParameter(0), false));
  trees[1]->SelectItem(window->nodeOf(bravo->getUID(), true));

  instance->setRootModule(nullptr);
  delete root;
  root = nullptr;
  for (wxTreeCtrl* tree : trees) EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), true), 0u);
  EXPECT_EQ(window->getLinkList()->GetItemCount(), 0);
  x->pump(50);
  wxArrayTreeItemIds selected;
  trees[0]->GetSelections(selected);
  for (const wxTreeItemId item : selected) EXPECT_EQ(item, trees[0]->GetRootItem());
}

}  // namespace
}  // namespace korvane::testing
