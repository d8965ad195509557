// The parameter links window keeps each module's node in its sorted place among the nodes of its
// parent: before the first node whose text is greater, as the children stand. Nodes placed while
// the window is open, after a rename that left the children out of order and after a removal,
// land where a reading of the children puts them.

#include <gtest/gtest.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace korvane::testing
