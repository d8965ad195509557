// "Exported group parameters" over a real group of a running instance, run modally under the
// tests' X server: the identifiers of new exports, their names, moving rows (identifiers swap
// and the links of the renumbered exports are made again), removing (the parameter goes back
// into the tree at its place; a row without an entry is reported and nothing is deleted), the
// GUI control choice, the column count, Return applying, Escape, Cancel and the close box
// leaving the group and its links untouched, and exports with their links kept through saving
// and reading the board file.

#include "dialogs/virtual_parameters_dialog.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/choicdlg.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "files/xml_serializer.h"
#include "model/parameter_pool.h"
#include "model/virtual_parameter.h"
#include "tests/dialogs/modal_driver.h"
#include "tests/engine/group_test_support.h"
#include "tests/files/board_files_test_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/plugin_factory.h"
#include "tests/support/test_env.h"
#include "tests/toolkit/xvfb_session.h"

namespace korvane::testing {
namespace {

using dialog_test::pressKey;
using dialog_test::runDriven;

// A member with two user parameters (exports of it take the parameters' names).
class TwoKnobs : public TestModule {
 public:
  // The identifiers 0 and 3 give Attack its place before Decay in the tree, which the removal test
  // relies on. Having two parameters also makes a new export take the parameter's own name,
  // whereas GainModule, with its single user parameter, passes on the module's name.
  TwoKnobs() : TestModule(Ports{1, 1}) {
    first = insertParameter(new Parameter(this, 0, "Attack", 1.0, 1, true, "", 2, 0.0, 10.0, 0.1,
                                          kScalingLinear, ""));
    second = insertParameter(new Parameter(this, 3, "Decay", 2.0, 1, true, "", 2, 0.0, 10.0, 0.1,
                                           kScalingLinear, ""));
  }
  Parameter* first;
  Parameter* second;
};

// Each test gets a group "Synth" holding Amp (one user parameter) and Env (two), with Outside
// beside the group in the root so that links can cross the group's border. The static helpers
// drive the dialog through its own events and read back what its tree and list show. Tests change
// the dialog first and look at the group only after a modal run has ended.
class VirtualParametersDialogTest : public GroupFixture {
 protected:
  void SetUp() override {
    // Checked before anything is built, so the group and its members exist only when there is a
    // display to show the dialog on.
    if (toolkit_test::XvfbSession::get() == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    GroupFixture::SetUp();
    g = &group(*root, {}, "Synth");
    amp = &member<GainModule>(*g, 1.0);
    amp->setName("Amp");
    env = &member<TwoKnobs>(*g);
    env->setName("Env");
    outside = &member<GainModule>(*root, 1.0);
    outside->setName("Outside");
    poolMessages.clear();
    // The handler holds a pointer to this fixture, so it has to be taken out again before the
    // fixture goes.
    ParameterPool::setMessageHandler([this](const std::string& m) { poolMessages.push_back(m); });
  }
  void TearDown() override {
    // Goes before the base teardown, so that messages sent while the modules are taken down no
    // longer reach poolMessages.
    ParameterPool::setMessageHandler(nullptr);
    GroupFixture::TearDown();
  }
  // Makes an export directly, without the dialog, as the state a test starts from: it is
  // registered with the pool, then handed to the group. The identifier is the caller's choice, so
  // gaps such as 0, 1, 4 can be set up.
  VirtualParameter* exportTo(int32_t id, Parameter* target, const std::string& name) {
    auto* e = new VirtualParameter(g, id, target, name, 1);
    ParameterPool::instance()->registerParameter(e);
    g->addVirtualParameter(e);
    return e;
  }
  // The tree item labelled `name` under the module item labelled `module`.
  static wxTreeItemId treeItem(wxTreeCtrl* tree, const std::string& module,
                               const std::string& name) {
    // Two cookies, because the walk over the modules goes on after the walk over one module's
    // children; a shared one would lose the outer position.
    wxTreeItemIdValue c1, c2;
    for (wxTreeItemId m = tree->GetFirstChild(tree->GetRootItem(), c1); m.IsOk();
         m = tree->GetNextChild(tree->GetRootItem(), c1)) {
      // A module without the wanted item does not end the search: a later module with the same
      // label is looked at too.
      if (tree->GetItemText(m) != module) continue;
      for (wxTreeItemId p = tree->GetFirstChild(m, c2); p.IsOk(); p = tree->GetNextChild(m, c2))
        if (tree->GetItemText(p) == name) return p;
    }
    // A default item answers false to IsOk(), which is how the tests see that an exported
    // parameter has left the tree.
    return {};
  }
  // Labels come in the order the tree shows them, so callers can check places as well as presence.
  // An unknown module gives an empty list.
  static std::vector<std::string> childTexts(wxTreeCtrl* tree, const std::string& module) {
    std::vector<std::string> out;
    wxTreeItemIdValue c1, c2;
    for (wxTreeItemId m = tree->GetFirstChild(tree->GetRootItem(), c1); m.IsOk();
         m = tree->GetNextChild(tree->GetRootItem(), c1)) {
      if (tree->GetItemText(m) != module) continue;
      for (wxTreeItemId p = tree->GetFirstChild(m, c2); p.IsOk(); p = tree->GetNextChild(m, c2))
        out.push_back(tree->GetItemText(p).utf8_string());
    }
    return out;
  }
  // ProcessEvent runs the handler before it returns, so the entries, list and tree can be checked
  // on the next line, without an event loop and before the dialog is shown.
  static void command(VirtualParametersDialog& d, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    d.GetEventHandler()->ProcessEvent(event);
  }
  // Selects one tree item and sends the Add command. The ASSERT leaves only this helper: the test
  // is marked failed but carries on after the call.
  static void exportItem(VirtualParametersDialog& d, const std::string& module,
                         const std::string& name) {
    const wxTreeItemId item = treeItem(d.tree(), module, name);
    ASSERT_TRUE(item.IsOk()) << module << "/" << name;
    // Drops what an earlier call selected, so that Add acts on this item alone.
    d.tree()->UnselectAll();
    d.tree()->SelectItem(item);
    command(d, VirtualParametersDialog::kAddId);
  }
  // Makes the selection exactly the given rows. The mask limits each call to the selected bit, and
  // an empty vector leaves nothing selected.
  static void selectOnly(VirtualParametersDialog& d, std::vector<long> rows) {
    wxListCtrl* list = d.list();
    for (long r = 0; r < list->GetItemCount(); ++r) list->SetItemState(r, 0, wxLIST_STATE_SELECTED);
    for (long r : rows) list->SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }
  static std::string cell(VirtualParametersDialog& d, long row, int column) {
    return d.list()->GetItemText(row, column).utf8_string();
  }
  // The items of the module's own parameters (its built-in ones left out).
  static std::vector<std::string> userParameterItems(wxTreeCtrl* tree, const std::string& module) {
    std::vector<std::string> out;
    // Picks by label, so it suits TwoKnobs only; the order of the tree is kept.
    for (const std::string& text : childTexts(tree, module))
      if (text == "Attack" || text == "Decay") out.push_back(text);
    return out;
  }
  // True only for a link in this direction. Both ends are compared, so a link from follower to
  // start does not count.
  static bool linked(Parameter* start, Parameter* follower) {
    std::vector<ParameterLink> links;
    ParameterPool::instance()->getLinksOfParameter(start, links);
    // Pointers are compared, so after exports are renumbered or a board is loaded the caller must
    // pass the objects fetched anew.
    for (const ParameterLink& l : links)
      if (l.start == start && l.follower == follower) return true;
    return false;
  }

  ZimbleGroup* g = nullptr;
  GainModule* amp = nullptr;
  TwoKnobs* env = nullptr;
  GainModule* outside = nullptr;
  std::vector<std::string> poolMessages;
};

TEST_F(VirtualParametersDialogTest, NewExportsTakeTheNextIdentifierAndTheirNamesByRule) {
  VirtualParametersDialog d(nullptr, g);
  EXPECT_EQ(d.GetTitle(), "Exported group parameters");
  EXPECT_EQ(d.hint()->GetLabel(), "Defaults to parameter names, press s for source names");
  // The only user parameter of a module is named after the module; first identifier 0.
  exportItem(d, "Amp", "Gain");
  // Stops the test here if the export failed, since the lines below index the entries.
  ASSERT_EQ(d.entries().size(), 1u);
  EXPECT_EQ(d.entries()[0].identifier, 0);
  EXPECT_EQ(d.entries()[0].name, "Amp");
  EXPECT_EQ(cell(d, 0, 0), "Amp");
  EXPECT_EQ(cell(d, 0, 2), "Slider");  // the control type of GainModule's parameter
  EXPECT_EQ(cell(d, 0, 3), "Gain");
  // An exported parameter leaves the tree, so it cannot be picked a second time.
  EXPECT_FALSE(treeItem(d.tree(), "Amp", "Gain").IsOk());
  // Several parameters: the parameter's name; after "s" the module's.
  exportItem(d, "Env", "Decay");
  EXPECT_EQ(d.entries()[1].name, "Decay");
  wxKeyEvent s(wxEVT_KEY_DOWN);
  // Key-down events carry letters as upper-case codes whether or not Shift is held; the character
  // itself goes in m_uniChar.
  s.m_keyCode = 'S';
  s.m_uniChar = 's';
  d.tree()->GetEventHandler()->ProcessEvent(s);
  EXPECT_EQ(d.hint()->GetLabel(), "Defaults to source names, press p for parameter names");
  // The same module as for Decay, so the only thing that changes the name from the parameter's to
  // "Env" is the naming mode.
  exportItem(d, "Env", "Attack");
  EXPECT_EQ(d.entries()[2].name, "Env");
  EXPECT_EQ(d.entries()[2].identifier, 2);

  // ShowModal blocks, so Return is sent from a timer tick inside the run. Answering true ends the
  // driving after one key; if Return did not close the dialog, the run would end with -1 and fail
  // here instead of hanging.
  EXPECT_EQ(runDriven(d, [&] {
              pressKey(d, WXK_RETURN);
              return true;
            }),
            wxID_OK);
  ASSERT_NE(g->getExport(0), nullptr);
  EXPECT_EQ(g->getExport(0)->getTarget(), amp->gain);
  EXPECT_EQ(g->getExport(1)->getName(), "Decay");
  EXPECT_EQ(g->getExport(2)->getTarget(), env->first);
  // The dialog must register its new exports with the pool as exportTo does by hand.
  EXPECT_TRUE(ParameterPool::instance()->isRegistered(g->getExport(2)));
}

TEST_F(VirtualParametersDialogTest, IdentifiersAfterAGapContinueAboveTheGreatest) {
  exportTo(0, amp->gain, "A");
  exportTo(1, env->first, "B");
  exportTo(4, env->second, "C");
  // The three exports use up the user parameters of Amp and Env, so another module is needed to
  // have something left to export.
  auto& extra = member<GainModule>(*g, 3.0);
  extra.setName("Extra");
  VirtualParametersDialog d(nullptr, g);
  ASSERT_EQ(d.entries().size(), 3u);
  // Rows go by position, not by identifier: C has identifier 4 and stands in row 2.
  EXPECT_EQ(cell(d, 2, 1), "C");
  EXPECT_EQ(userParameterItems(d.tree(), "Env"), std::vector<std::string>{});  // exported
  exportItem(d, "Extra", "Gain");
  // With 0, 1 and 4 taken the next is 4 + 1 = 5; neither the gap at 2 nor the number of entries,
  // 3, is used.
  EXPECT_EQ(d.entries()[3].identifier, 5);
}

TEST_F(VirtualParametersDialogTest, UpSwapsIdentifiersAndMakesTheLinksOfTheRenumberedExportsAgain) {
  VirtualParameter* a = exportTo(0, amp->gain, "A");
  exportTo(1, env->first, "B");
  exportTo(2, env->second, "C");
  // One link in each direction, so that an export is the follower in one and the start in the
  // other. Both exports get a new identifier below.
  ASSERT_TRUE(ParameterPool::instance()->link(outside->gain, g->getExport(1), nullptr, true));
  ASSERT_TRUE(ParameterPool::instance()->link(a, outside->gain, nullptr, true));
  VirtualParametersDialog d(nullptr, g);
  selectOnly(d, {1});
  // A(0), B(1), C(2) become B(0), A(1), C(2): the entries change places while the identifiers stay
  // with the rows.
  command(d, VirtualParametersDialog::kUpId);
  EXPECT_EQ(d.entries()[0].name, "B");
  EXPECT_EQ(d.entries()[0].identifier, 0);
  EXPECT_EQ(d.entries()[1].name, "A");
  EXPECT_EQ(d.entries()[1].identifier, 1);
  EXPECT_EQ(cell(d, 0, 1), "B");
  // The selection moves with the entry, so B is now selected in row 0 and its old row is not.
  EXPECT_EQ(d.list()->GetItemState(0, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
  EXPECT_EQ(d.list()->GetItemState(1, wxLIST_STATE_SELECTED), 0);
  // First row and another selected: Up does nothing; the last row alone: Down does nothing.
  selectOnly(d, {0, 2});
  command(d, VirtualParametersDialog::kUpId);
  selectOnly(d, {2});
  command(d, VirtualParametersDialog::kDownId);
  EXPECT_EQ(d.entries()[2].name, "C");
  EXPECT_EQ(d.entries()[0].name, "B");

  EXPECT_EQ(runDriven(d, [&] {
              pressKey(d, WXK_NUMPAD_ENTER);
              return true;
            }),
            wxID_OK);
  ASSERT_NE(g->getExport(0), nullptr);
  ASSERT_NE(g->getExport(1), nullptr);
  EXPECT_EQ(g->getExport(0)->getTarget(), env->first);
  EXPECT_EQ(g->getExport(0)->getName(), "B");
  EXPECT_EQ(g->getExport(1)->getTarget(), amp->gain);
  EXPECT_EQ(g->getExport(2)->getTarget(), env->second);
  // The link follows the parameter, not the number: Outside drove B as identifier 1 and must now
  // drive identifier 0. Had it stayed with the number it would drive A, which the next line rules
  // out.
  EXPECT_TRUE(linked(outside->gain, g->getExport(0)));
  EXPECT_FALSE(linked(outside->gain, g->getExport(1)));
  EXPECT_TRUE(linked(g->getExport(1), outside->gain));
  // Making the links again must not draw a message from the pool. The streamed front() is
  // evaluated only on failure, when the vector is not empty.
  EXPECT_TRUE(poolMessages.empty()) << poolMessages.front();
}

TEST_F(VirtualParametersDialogTest, RemovePutsTheParameterBackAtItsPlaceAndOkRemovesTheExport) {
  exportTo(0, env->first, "Attack");
  exportTo(1, amp->gain, "Amp");
  VirtualParametersDialog d(nullptr, g);
  EXPECT_EQ(userParameterItems(d.tree(), "Env"), std::vector<std::string>{"Decay"});
  selectOnly(d, {0});
  command(d, VirtualParametersDialog::kRemoveId);
  ASSERT_EQ(d.entries().size(), 1u);
  EXPECT_EQ(d.list()->GetItemCount(), 1);
  EXPECT_EQ(cell(d, 0, 1), "Amp");  // the row left still shows its entry
  // Back between the built-in parameters (negative identifiers) and Decay (3).
  const std::vector<std::string> items = childTexts(d.tree(), "Env");
  // Without two items the unsigned size() - 2 below would wrap around.
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[items.size() - 2], "Attack");
  EXPECT_EQ(items.back(), "Decay");
  EXPECT_EQ(runDriven(d, [&] {
              pressKey(d, WXK_RETURN);
              return true;
            }),
            wxID_OK);
  // Removal does not close the gap: Amp keeps identifier 1 although it now stands in row 0.
  EXPECT_EQ(g->getExport(0), nullptr);
  ASSERT_NE(g->getExport(1), nullptr);
  EXPECT_EQ(g->getExport(1)->getTarget(), amp->gain);
  EXPECT_FALSE(g->exportsParameter(env->first));
}

TEST_F(VirtualParametersDialogTest, ExportsAndLinksMadeThroughTheDialogSurviveSavingAndOpeningTheBoard) {
  testenv::usePluginFactory<filetest::KnobFactory>();
  // Makes a knob through the factory, as loading a board needs its type to be known there. The
  // checks are EXPECTs because ASSERT cannot be used in a lambda that returns a value.
  auto knobIn = [&](ZimbleGroup& parent, const std::string& name) {
    auto* k = static_cast<filetest::Knob*>(
        Factory::instance()->newInstance(instance.get(), filetest::kKnobType, ""));
    EXPECT_NE(k, nullptr);
    k->setName(name);
    EXPECT_TRUE(k->init(instance.get(), dsp()));
    parent.addZimble(k);
    return k;
  };
  // A board of its own beside the fixture's root, so that it can be deleted and read back from the
  // file.
  auto* board = new ZimbleGroup(nullptr);
  board->setName("Board");
  board->init(instance.get(), dsp());
  ZimbleGroup& strip = group(*board, {}, "Strip");
  filetest::Knob* a = knobIn(strip, "A");
  filetest::Knob* b = knobIn(strip, "B");
  filetest::Knob* out = knobIn(*board, "Out");
  {
    VirtualParametersDialog d(nullptr, &strip);
    exportItem(d, "A", "Level");
    exportItem(d, "B", "Steps");
    // Level was exported as 0 and Steps as 1; after Up, Steps is 0 and Level is 1. The file
    // therefore has to keep an order that differs from the order of export.
    selectOnly(d, {1});
    command(d, VirtualParametersDialog::kUpId);
    EXPECT_EQ(runDriven(d, [&] {
                pressKey(d, WXK_RETURN);
                return true;
              }),
              wxID_OK);
  }
  ASSERT_NE(strip.getExport(0), nullptr);
  ASSERT_NE(strip.getExport(1), nullptr);
  EXPECT_EQ(strip.getExport(0)->getTarget(), b->steps);
  EXPECT_EQ(strip.getExport(1)->getTarget(), a->level);
  // Links are made in both directions across the group's border, as each end is written and found
  // again in its own role.
  ASSERT_TRUE(ParameterPool::instance()->link(out->level, strip.getExport(1), nullptr, true));
  ASSERT_TRUE(ParameterPool::instance()->link(strip.getExport(0), out->steps, nullptr, true));

  testenv::TempDir folder;
  const std::string file = folder / "exports.zimble";
  ASSERT_TRUE(XMLSerializer().save(board, file, instance.get(), false));
  // The first board is gone before the file is read, so what is checked below comes from the file.
  delete board;
  XMLSerializer reader;
  ZimbleGroupPtr loaded = reader.load(file, instance.get(), nullptr);
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(reader.isIncomplete());
  // Children are keyed by uid, so they are looked up by name. A missing name yields a null pointer
  // from operator[], which dynamic_cast passes on and the ASSERT below catches.
  std::map<std::string, Zimble*> byName;
  for (const auto& [uid, m] : loaded->getChildren()) byName[m->getName()] = m;
  auto* strip2 = dynamic_cast<ZimbleGroup*>(byName["Strip"]);
  auto* out2 = dynamic_cast<filetest::Knob*>(byName["Out"]);
  ASSERT_TRUE(strip2 != nullptr && out2 != nullptr);
  std::map<std::string, filetest::Knob*> inner;
  for (const auto& [uid, m] : strip2->getChildren())
    if (auto* k = dynamic_cast<filetest::Knob*>(m)) inner[k->getName()] = k;
  ASSERT_TRUE(inner["A"] != nullptr && inner["B"] != nullptr);
  VirtualParameter* first = strip2->getExport(0);
  VirtualParameter* second = strip2->getExport(1);
  ASSERT_TRUE(first != nullptr && second != nullptr);
  EXPECT_EQ(first->getTarget(), inner["B"]->steps);
  EXPECT_EQ(first->getName(), "Steps");
  EXPECT_EQ(second->getTarget(), inner["A"]->level);
  EXPECT_EQ(second->getName(), "Level");
  EXPECT_EQ(strip2->getExport(2), nullptr);
  EXPECT_TRUE(linked(out2->level, second));
  EXPECT_TRUE(linked(first, out2->steps));
  // Rules out that the two exports changed places on loading while their links stayed with the
  // numbers.
  EXPECT_FALSE(linked(out2->level, first));
  // The loaded board goes before the factory, and the environment set for this test is cleared
  // last.
  loaded.reset(nullptr);
  Factory::destroy();
  Factory::setEnvironment({});
}

TEST_F(VirtualParametersDialogTest, RemoveOfARowWithoutAnEntryLogsAndDeletesNothing) {
  exportTo(0, env->first, "Attack");
  exportTo(1, amp->gain, "Amp");
  // The Remove button and a double-click in the list both take the removal path.
  struct RemoveCase {
    const char* name;
    // The row is used only by the double-click, whose event names it; the Remove command goes by
    // the selection.
    std::function<void(VirtualParametersDialog&, long)> remove;
  };
  const std::vector<RemoveCase> cases = {
      {"Remove", [](VirtualParametersDialog& d, long) {
         command(d, VirtualParametersDialog::kRemoveId);
       }},
      {"double-click", [](VirtualParametersDialog& d, long row) {
         wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, d.list()->GetId());
         activated.m_itemIndex = row;
         activated.SetEventObject(d.list());
         d.list()->GetEventHandler()->ProcessEvent(activated);
       }},
  };
  for (const RemoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualParametersDialog d(nullptr, g);
    // Taken after the exports have left the tree, so it shows whether a refused removal puts an
    // item back.
    const std::vector<std::string> envItems = childTexts(d.tree(), "Env");
    // A row past the entries: what removal meets when row i does not show entry i.
    const long stray = d.list()->InsertItem(d.list()->GetItemCount(), "Stray");
    // With two entries the valid indexes are 0 and 1, so row 2 is the first one past them.
    ASSERT_EQ(stray, 2);
    selectOnly(d, {stray});
    std::string log;
    {
      testenv::CapturedLog captured;
      c.remove(d, stray);
      // Copied out before the capture ends with the scope.
      log = captured.text();
    }
    EXPECT_NE(log.find("VirtualParametersDialog::remove - invalid ID!"), std::string::npos);
    EXPECT_EQ(d.list()->GetItemCount(), 3);
    ASSERT_EQ(d.entries().size(), 2u);
    EXPECT_EQ(cell(d, 0, 1), "Attack");
    EXPECT_EQ(cell(d, 1, 1), "Amp");
    EXPECT_EQ(cell(d, 2, 0), "Stray");
    EXPECT_EQ(childTexts(d.tree(), "Env"), envItems);
    // OK writes the two entries and not the stray row, so no export 2 appears. The group ends as
    // it began, which lets the second case start from the same state.
    EXPECT_EQ(runDriven(d, [&] {
                pressKey(d, WXK_RETURN);
                return true;
              }),
              wxID_OK);
    ASSERT_NE(g->getExport(0), nullptr);
    EXPECT_EQ(g->getExport(0)->getTarget(), env->first);
    ASSERT_NE(g->getExport(1), nullptr);
    EXPECT_EQ(g->getExport(1)->getTarget(), amp->gain);
    EXPECT_EQ(g->getExport(2), nullptr);
  }
}

TEST_F(VirtualParametersDialogTest, EscapeCancelAndTheCloseBoxAfterChangesLeaveTheGroupUntouched) {
  VirtualParameter* attack = exportTo(0, env->first, "Attack");
  exportTo(1, amp->gain, "Amp");
  ASSERT_TRUE(ParameterPool::instance()->link(outside->gain, attack, nullptr, true));
  struct EndCase {
    const char* name;
    std::function<void(VirtualParametersDialog&)> end;
  };
  // All three ways must end with wxID_CANCEL, which also tells them from the -1 of a run that did
  // not close.
  const std::vector<EndCase> cases = {
      {"Escape", [](VirtualParametersDialog& d) { pressKey(d, WXK_ESCAPE); }},
      {"Cancel", [](VirtualParametersDialog& d) { command(d, wxID_CANCEL); }},
      {"close box", [](VirtualParametersDialog& d) { d.Close(); }},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, after the setup and any earlier case, so a nonzero value at the end
    // can only come from this dialog.
    instance->modifiedFlag.store(0);
    VirtualParametersDialog d(nullptr, g);
    selectOnly(d, {1});
    // Amp moves to row 0 and stays selected, so the rename reaches it and the removal of row 0
    // then takes it out. Together with the new export and the column choice, each kind of edit is
    // pending when the dialog is cancelled.
    command(d, VirtualParametersDialog::kUpId);
    d.renameSelected("Loud");
    exportItem(d, "Env", "Decay");
    selectOnly(d, {0});
    command(d, VirtualParametersDialog::kRemoveId);
    d.columns()->SetSelection(5);
    EXPECT_EQ(runDriven(d, [&] {
                c.end(d);
                return true;
              }),
              wxID_CANCEL);
    // Compares pointers: the export must be the same object, not an equal one made again.
    EXPECT_EQ(g->getExport(0), attack);
    EXPECT_EQ(g->getExport(0)->getTarget(), env->first);
    EXPECT_EQ(g->getExport(0)->getName(), "Attack");
    EXPECT_EQ(g->getExport(1)->getName(), "Amp");
    EXPECT_EQ(g->getExport(2), nullptr);
    EXPECT_TRUE(linked(outside->gain, attack));
    int32_t columns = 0;
    g->getParameter(-9)->getValue(columns);
    EXPECT_EQ(columns, 1);
    EXPECT_EQ(instance->modifiedFlag.load(), 0);
  }
}

TEST_F(VirtualParametersDialogTest, RenameAndGUIControlReachEverySelectedRow) {
  exportTo(0, env->first, "Attack");
  exportTo(1, env->second, "Decay");
  exportTo(2, amp->gain, "Amp");
  VirtualParametersDialog d(nullptr, g);
  selectOnly(d, {0, 1, 2});
  // Equal names are allowed, as exports are told apart by their identifiers.
  d.renameSelected("Same");
  // The place in the choice is not the stored code: position 4 stands for code 6, position 12 for
  // 4 and position 7 for 12. A mix-up of the two shows in each case.
  struct ControlCase {
    int position;
    int32_t code;
    const char* shown;
  };
  for (const ControlCase& c : {ControlCase{4, 6, "Button"}, ControlCase{12, 4, "Text Box"},
                               ControlCase{7, 12, "Label (Large)"}}) {
    SCOPED_TRACE(c.shown);
    selectOnly(d, {0, 2});
    // Ctrl+G's command opens the library's choice; it is answered from inside its run.
    wxTimer answer;
    answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      // The choice is made inside the dialog's handler, so it is looked for among the top-level
      // windows. A tick that comes before it is modal does nothing and the next one tries again.
      for (wxWindow* top : wxTopLevelWindows)
        if (auto* choice = dynamic_cast<wxSingleChoiceDialog*>(top); choice && choice->IsModal()) {
          EXPECT_EQ(choice->GetTitle(), "GUI Control Selection");
          choice->SetSelection(c.position);
          choice->EndModal(wxID_OK);
        }
    });
    answer.Start(5);
    command(d, VirtualParametersDialog::kGUIControlId);
    answer.Stop();
    EXPECT_EQ(d.entries()[0].controlType, c.code);
    EXPECT_EQ(d.entries()[2].controlType, c.code);
    EXPECT_EQ(cell(d, 2, 2), c.shown);
    // Row 1 is not selected and keeps its control type through all three cases.
    EXPECT_EQ(d.entries()[1].controlType, 1);
  }
  EXPECT_EQ(runDriven(d, [&] {
              pressKey(d, WXK_RETURN);
              return true;
            }),
            wxID_OK);
  for (int32_t id : {0, 1, 2}) EXPECT_EQ(g->getExport(id)->getName(), "Same") << id;
  // The last case wins: 12 from "Label (Large)" is what OK stores for the selected rows.
  EXPECT_EQ(g->getExport(0)->getControlType(), 12);
  EXPECT_EQ(g->getExport(1)->getControlType(), 1);
}

// The choice runs from 1 to 32: a stored 0 shows as 1, 40 shows as 32, and 7 is shown as it is. OK
// writes the shown number back even when the user touched nothing, so the stored value ends within
// the range.
TEST_F(VirtualParametersDialogTest, ColumnCountOutsideTheChoiceShowsTheNearestAndOkStoresIt) {
  struct ColumnsCase {
    int32_t stored;
    int shown;
  };
  for (const ColumnsCase& c : {ColumnsCase{0, 1}, ColumnsCase{40, 32}, ColumnsCase{7, 7}}) {
    SCOPED_TRACE(c.stored);
    Parameter* columns = g->getParameter(-9);
    ASSERT_NE(columns, nullptr);
    g->setParameterInt(columns, c.stored);
    VirtualParametersDialog d(nullptr, g);
    EXPECT_EQ(d.columns()->GetStringSelection(), std::to_string(c.shown));
    EXPECT_EQ(runDriven(d, [&] {
                pressKey(d, WXK_RETURN);
                return true;
              }),
              wxID_OK);
    // Starts at a value no case expects, so a getValue that wrote nothing would fail the check.
    int32_t now = -1;
    columns->getValue(now);
    EXPECT_EQ(now, c.shown);
  }
}

}  // namespace
}  // namespace korvane::testing
