// The module dialogs of an editor frame, opened from the frame's own entries in real windows on
// the private X server: "Lock" and "Params" clicked with xdotool, the presets menu's "Organize"
// and "Remove multiple" chosen. The dialog gets the keyboard focus as a window manager gives it
// to a new window; keys and clicks are typed with xdotool. Return and keypad Enter apply from
// whichever child has the focus, Escape and the close box change nothing; the results reach the
// module's parameters and presets.

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/locked_parameters_dialog.h"
#include "dialogs/parameter_properties_dialog.h"
#include "dialogs/presets_dialogs.h"
#include "editors/presets_row.h"
#include "tests/board/patchbay_window_fixture.h"
#include "tests/editors/editor_frame_support.h"
#include "tests/support/command_output.h"
#include "widgets/k_buttons.h"

namespace korvane::testing {
namespace {

// Level (0, 0..1), Gain (1, dB scaling over 0..+10 dB, locked), a text parameter (2), a
// media-pool shortcut (3) and Depth (4, 0..10).
class ModuleDialogsModule : public LevelModule {
 public:
  ModuleDialogsModule() {
    auto* gain = new Parameter(this, 1, "Gain", 1.0, 1, true, "dB", 3, 0.0, std::pow(10.0, 0.5),
                               0.01, kScalingGain, "");
    gain->setLocked(true);
    insertParameter(gain);
    insertParameter(new Parameter(this, 2, "Label", std::string("text"), 4, true, "", 0));
    insertParameter(new Parameter(this, 3, "Pool", 0.0, kControlNoRandom, true, "", 3, 0.0, 1.0,
                                  0.01, kScalingLinear, ""));
    insertParameter(new Parameter(this, 4, "Depth", 2.0, 1, true, "", 3, 0.0, 10.0, 0.5,
                                  kScalingLinear, ""));
  }
  int32_t deletePreset(int32_t index) override {
    deleted.push_back(index);
    return LevelModule::deletePreset(index);
  }
  std::vector<int32_t> deleted;  // the indices deletePreset was called with, in order
};

class ModuleDialogsWindowTest : public EditorFrameTest {
 protected:
  void SetUp() override {
    EditorFrameTest::SetUp();
    if (IsSkipped()) return;
    if (!boardtest::haveTool("xdotool")) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    installModuleEditors();  // the program's own dialogs in place of the fakes
    module = new ModuleDialogsModule;
    ASSERT_TRUE(module->init(instance.get(), root->getDSPInfo()));
    module->setName("Dialogs");
    root->addZimble(module);
  }

  static void xdo(const std::string& args) {
    EXPECT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
  }
  static void clickAt(wxWindow* w, const wxPoint& local, const std::string& modifier = "") {
    const wxPoint p = w->ClientToScreen(local);
    xdo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y));
    if (modifier.empty()) {
      xdo("click 1");
    } else {
      xdo("keydown " + modifier + " click 1 keyup " + modifier);
    }
  }
  static void clickCentre(wxWindow* w) {
    const wxSize s = w->GetClientSize();
    clickAt(w, wxPoint(s.x / 2, s.y / 2));
  }
  // The keyboard focus to the dialog's window, as a window manager gives it to a new window (the
  // private server has none); the dialog's own focus child then gets the keys. The window is
  // looked for while the event loop goes on: this program's own loop maps it (a search that
  // waited in xdotool, the loop stopped, could wait for good).
  static void focusDialog(wxDialog& d) {
    const std::string title = d.GetTitle().utf8_string();
    std::string id;
    ASSERT_TRUE(session()->pumpUntil(
        [&] {
          id = testenv::trimmedCommandOutput("xdotool search --onlyvisible --name '^" + title +
                                             "$' 2>/dev/null | head -1");
          return !id.empty();
        },
        20000))
        << "no window titled " << title;
    xdo("windowfocus --sync " + id);
    EXPECT_TRUE(session()->pumpUntil([&] { return d.IsActive(); })) << "no focus";
    session()->pump(30);
  }
  // A key typed to the focused window; waits until the dialog saw it.
  static void press(const std::string& key) {
    xdo("key " + key);
    session()->pump(80);
  }
  static bool focusIsIn(wxWindow* w) {
    for (wxWindow* f = wxWindow::FindFocus(); f != nullptr; f = f->GetParent())
      if (f == w) return true;
    return false;
  }
  static void clickButton(wxDialog& d, int id) {
    wxWindow* button = d.FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->IsEnabled()) << id;
    clickCentre(button);
    session()->pump(60);
  }
  // Ends the dialog with one of the keys; "close" closes it through its close box.
  static void endWith(wxDialog& d, const std::string& key) {
    if (key == "close") {
      d.Close();
    } else {
      press(key);
    }
  }

  template <class Dialog>
  static Dialog* shownDialog() {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<Dialog*>(w); d != nullptr && d->IsModal()) return d;
    return nullptr;
  }
  // Runs `open`, which brings the dialog up modally; `act` gets it once it runs and ends it.
  template <class Dialog>
  void whileShown(const std::function<void()>& open, const std::function<void(Dialog&)>& act) {
    bool acted = false;
    std::function<void()> poll;
    wxTimer watchdog;
    poll = [&] {
      Dialog* d = shownDialog<Dialog>();
      if (d == nullptr) {
        wxMilliSleep(5);
        wxTheApp->CallAfter(poll);
        return;
      }
      acted = true;
      // From the action that ends it (act's last), the dialog must end: a dialog that stays
      // open is failed and ended so that the suite goes on. The time act itself takes (clicks
      // and keys of a slow build on a loaded machine) does not count.
      watchdog.Bind(wxEVT_TIMER, [d](wxTimerEvent&) {
        if (shownDialog<Dialog>() == d) {
          ADD_FAILURE() << "the dialog did not end";
          d->EndModal(-1);
        }
      });
      act(*d);
      watchdog.StartOnce(8000);
    };
    wxTheApp->CallAfter(poll);
    open();
    EXPECT_TRUE(session()->pumpUntil([&] { return acted && shownDialog<Dialog>() == nullptr; },
                                     15000));
  }
  static toolkit_test::XvfbSession* session() { return toolkit_test::XvfbSession::get(); }

  GUIContainerFrame& frame() {
    GUIContainerFrame& f = openEditor(*module);
    f.Raise();
    pump(200);
    return f;
  }
  // Clicks a button of the frame's presets row as the user does.
  std::function<void()> clickRowButton(GUIContainerFrame& f, int id) {
    return [&f, id] {
      wxWindow* button = f.getPresetsRow()->FindWindow(id);
      ASSERT_NE(button, nullptr);
      EXPECT_TRUE(button->IsEnabled());
      clickCentre(button);
    };
  }
  // A presets menu entry chosen: the row gets its menu command.
  std::function<void()> chooseMenuEntry(GUIContainerFrame& f, int id) {
    return [&f, id] {
      wxCommandEvent event(wxEVT_MENU, id);
      f.getPresetsRow()->GetEventHandler()->ProcessEvent(event);
    };
  }
  void addPresets(int count) {
    for (int i = 0; i < count; ++i) {
      module->addPreset(false, true);
      module->renamePreset(i, "P" + std::to_string(i));
    }
  }
  std::vector<std::string> presetNames() {
    std::vector<std::string> names;
    for (const auto& p : module->getPresets()) names.push_back(p->name);
    return names;
  }
  bool locked(int id) { return module->getParameter(id)->isLocked(); }

  ModuleDialogsModule* module = nullptr;
};

std::vector<std::string> treeChildren(wxTreeCtrl* tree) {
  std::vector<std::string> names;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree->GetFirstChild(tree->GetRootItem(), cookie); c.IsOk();
       c = tree->GetNextChild(tree->GetRootItem(), cookie))
    names.push_back(tree->GetItemText(c).utf8_string());
  return names;
}
std::vector<std::string> listRows(wxListCtrl* list) {
  std::vector<std::string> rows;
  for (long i = 0; i < list->GetItemCount(); ++i) rows.push_back(list->GetItemText(i).utf8_string());
  return rows;
}
using Names = std::vector<std::string>;

wxRect treeItemRect(wxTreeCtrl* tree, const std::string& name) {
  wxRect r;
  wxTreeItemIdValue cookie;
  const wxTreeItemId root = tree->GetRootItem();
  if (tree->GetItemText(root) == name) tree->GetBoundingRect(root, r, true);
  for (wxTreeItemId c = tree->GetFirstChild(root, cookie); c.IsOk();
       c = tree->GetNextChild(root, cookie))
    if (tree->GetItemText(c) == name) tree->GetBoundingRect(c, r, true);
  return r;
}
wxPoint centreOf(const wxRect& r) { return wxPoint(r.x + r.width / 2, r.y + r.height / 2); }
wxRect listRowRect(wxListCtrl* list, long row) {
  wxRect r;
  list->GetItemRect(row, r);
  return r;
}
wxPoint listRowPoint(wxListCtrl* list, long row) {
  const wxRect r = listRowRect(list, row);
  return wxPoint(r.x + 20, r.y + r.height / 2);
}

// Where the keyboard focus is when the dialog ends: the tree or the list clicked, or Tab typed
// from the tree.
enum class LockFocus { Tree, List, TabFromTree };

TEST_F(ModuleDialogsWindowTest, LockReturnOrKeypadEnterUnlocksBeforeLockingFromEveryChild) {
  GUIContainerFrame& f = frame();
  struct LockKeyCase {
    const char* key;
    LockFocus focus;
  };
  const LockKeyCase cases[] = {
      {"Return", LockFocus::Tree}, {"KP_Enter", LockFocus::List}, {"Return", LockFocus::TabFromTree}};
  for (const LockKeyCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " focus " + std::to_string(int(c.focus)));
    for (int id : {0, 4}) module->getParameter(id)->setLocked(false);
    module->getParameter(1)->setLocked(true);
    whileShown<LockedParametersDialog>(
        clickRowButton(f, PresetsRow::kLockId), [&](LockedParametersDialog& d) {
          focusDialog(d);
          EXPECT_EQ(d.GetTitle(), "Locked Parameters");
          auto* tree = dynamic_cast<wxTreeCtrl*>(d.findDescendant(LockedParametersDialog::kTreeId));
          auto* list = dynamic_cast<wxListCtrl*>(d.findDescendant(LockedParametersDialog::kListId));
          ASSERT_TRUE(tree && list);
          EXPECT_EQ(tree->GetItemText(tree->GetRootItem()), "Dialogs");
          EXPECT_EQ(treeChildren(tree), (Names{"Level", "Depth"}));
          EXPECT_EQ(listRows(list), (Names{"Gain"}));
          EXPECT_FALSE(d.findDescendant(LockedParametersDialog::kAddId)->IsEnabled());
          // Gain back into the tree goes between by id; then Depth (double-clicked), Gain and
          // Level (selected together) into the list.
          clickButton(d, LockedParametersDialog::kRemoveAllId);
          EXPECT_EQ(treeChildren(tree), (Names{"Level", "Gain", "Depth"}));
          EXPECT_FALSE(d.findDescendant(LockedParametersDialog::kRemoveAllId)->IsEnabled());
          const wxPoint depth = tree->ClientToScreen(centreOf(treeItemRect(tree, "Depth")));
          xdo("mousemove " + std::to_string(depth.x) + " " + std::to_string(depth.y) +
              " click --repeat 2 --delay 60 1");
          ASSERT_TRUE(session()->pumpUntil([&] { return listRows(list).size() == 1; }))
              << "double-click moved nothing";
          clickAt(tree, centreOf(treeItemRect(tree, "Gain")));
          session()->pump(60);
          EXPECT_TRUE(d.findDescendant(LockedParametersDialog::kAddId)->IsEnabled());
          clickAt(tree, centreOf(treeItemRect(tree, "Level")), "ctrl");
          session()->pump(60);
          clickButton(d, LockedParametersDialog::kAddId);
          EXPECT_EQ(treeChildren(tree), Names{});
          EXPECT_EQ(listRows(list), (Names{"Depth", "Level", "Gain"}));
          EXPECT_FALSE(d.findDescendant(LockedParametersDialog::kAddAllId)->IsEnabled());
          // Level out again: it stays unlocked.
          clickAt(list, listRowPoint(list, 1));
          ASSERT_TRUE(session()->pumpUntil(
              [&] { return d.findDescendant(LockedParametersDialog::kRemoveId)->IsEnabled(); }));
          clickButton(d, LockedParametersDialog::kRemoveId);
          EXPECT_EQ(treeChildren(tree), (Names{"Level"}));
          EXPECT_FALSE(locked(4)) << "nothing before OK";
          switch (c.focus) {
            case LockFocus::Tree:
              clickAt(tree, centreOf(treeItemRect(tree, "Level")));
              session()->pump(60);
              EXPECT_TRUE(focusIsIn(tree));
              break;
            case LockFocus::List:
              clickAt(list, listRowPoint(list, 0));
              session()->pump(60);
              EXPECT_TRUE(focusIsIn(list));
              break;
            case LockFocus::TabFromTree:
              clickAt(tree, centreOf(treeItemRect(tree, "Level")));
              session()->pump(60);
              press("Tab");
              EXPECT_FALSE(focusIsIn(tree)) << "Tab left the focus in the tree";
              break;
          }
          press(c.key);
        });
    EXPECT_FALSE(locked(0));
    EXPECT_TRUE(locked(1));
    EXPECT_TRUE(locked(4));
  }
}

TEST_F(ModuleDialogsWindowTest, LockEscapeAndCloseBoxChangeNothing) {
  GUIContainerFrame& f = frame();
  struct LockCancelCase {
    const char* how;
    LockFocus focus;
  };
  const LockCancelCase cases[] = {
      {"Escape", LockFocus::Tree}, {"Escape", LockFocus::List}, {"close", LockFocus::Tree}};
  for (const LockCancelCase& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " focus " + std::to_string(int(c.focus)));
    whileShown<LockedParametersDialog>(
        clickRowButton(f, PresetsRow::kLockId), [&](LockedParametersDialog& d) {
          focusDialog(d);
          auto* tree = dynamic_cast<wxTreeCtrl*>(d.findDescendant(LockedParametersDialog::kTreeId));
          auto* list = dynamic_cast<wxListCtrl*>(d.findDescendant(LockedParametersDialog::kListId));
          clickButton(d, LockedParametersDialog::kAddAllId);
          clickButton(d, LockedParametersDialog::kRemoveAllId);
          clickButton(d, LockedParametersDialog::kAddAllId);
          EXPECT_EQ(listRows(list), (Names{"Level", "Gain", "Depth"}));
          if (c.focus == LockFocus::Tree) {
            clickAt(tree, centreOf(treeItemRect(tree, "Dialogs")));
          } else {
            clickAt(list, listRowPoint(list, 1));
          }
          session()->pump(60);
          endWith(d, c.how);
        });
    EXPECT_FALSE(locked(0));
    EXPECT_TRUE(locked(1));
    EXPECT_FALSE(locked(4));
  }
}

// One edit of the properties: the row clicked, the fields typed, a button.
struct PropertiesCase {
  const char* name;
  int row;  // 0 Level, 1 Gain, 2 Depth
  const char* min;
  const char* max;
  const char* mutation;
  int button;
  double rangeMin, rangeMax, mutate;
  const char* shownMin;
  const char* shownMax;
  const char* shownMutation;
};

TEST_F(ModuleDialogsWindowTest, ParamsAppliesRangesMutationAndLockAsTyped) {
  addPresets(2);
  GUIContainerFrame& f = frame();
  const double db6 = std::pow(10.0, 0.3);
  const PropertiesCase cases[] = {
      {"swapped bounds", 2, "5", "1", "20", ParameterPropertiesDialog::kApplyId, 1, 5, 0.2, "1.0",
       "5.0", "20.0"},
      {"text that is no number keeps", 2, "abc", "8", "x", ParameterPropertiesDialog::kApplyId, 1,
       8, 0.2, "1.0", "8.0", "20.0"},
      {"range moved wholly above the old one", 2, "9", "10", "250",
       ParameterPropertiesDialog::kApplyAllPresetsId, 9, 10, 1.0, "9.0", "10.0", "100.0"},
      {"bounds outside the full range", 2, "-4", "12,5", "-3", ParameterPropertiesDialog::kApplyId,
       0, 10, 0.0, "0.0", "10.0", "0.0"},
      {"dB above the ceiling keeps the bound", 1, "-20", "12", "10",
       ParameterPropertiesDialog::kApplyId, 0.1, std::pow(10.0, 0.5), 0.1, "-20.0", "10.0", "10.0"},
      {"dB bound within the ceiling", 1, "-20", "6", "10", ParameterPropertiesDialog::kApplyId, 0.1,
       db6, 0.1, "-20.0", "6.0", "10.0"},
      {"reset into all presets", 2, "3", "4", "50", ParameterPropertiesDialog::kResetAllPresetsId, 0,
       10, 0.1, "0.0", "10.0", "10.0"},
  };
  whileShown<ParameterPropertiesDialog>(
      clickRowButton(f, PresetsRow::kParamsId), [&](ParameterPropertiesDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Parameters properties");
        auto* list = dynamic_cast<wxListCtrl*>(d.findDescendant(ParameterPropertiesDialog::kListId));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(listRows(list), (Names{"Level", "Gain", "Depth"}));
        auto field = [&](int id) { return dynamic_cast<wxTextCtrl*>(d.findDescendant(id)); };
        EXPECT_FALSE(field(ParameterPropertiesDialog::kMinFieldId)->IsEnabled());
        int selectedRow = -1;
        for (const PropertiesCase& c : cases) {
          SCOPED_TRACE(c.name);
          if (selectedRow != c.row) {
            wxRect r;
            list->GetItemRect(c.row, r);
            clickAt(list, wxPoint(r.x + 20, r.y + r.height / 2));
            ASSERT_TRUE(session()->pumpUntil(
                [&] { return field(ParameterPropertiesDialog::kMinFieldId)->IsEnabled(); }));
            session()->pump(50);
            selectedRow = c.row;
          }
          EXPECT_TRUE(d.findDescendant(ParameterPropertiesDialog::kApplyAllPresetsId)->IsEnabled());
          field(ParameterPropertiesDialog::kMinFieldId)->ChangeValue(c.min);
          field(ParameterPropertiesDialog::kMaxFieldId)->ChangeValue(c.max);
          field(ParameterPropertiesDialog::kMutationFieldId)->ChangeValue(c.mutation);
          clickButton(d, c.button);
          Parameter* p = module->getParameter(c.row == 0 ? 0 : c.row == 1 ? 1 : 4);
          EXPECT_NEAR(p->getRangeMin(), c.rangeMin, 1e-9);
          EXPECT_NEAR(p->getRangeMax(), c.rangeMax, 1e-9);
          EXPECT_NEAR(p->getMutateAmount(), c.mutate, 1e-9);
          EXPECT_EQ(field(ParameterPropertiesDialog::kMinFieldId)->GetValue(), c.shownMin);
          EXPECT_EQ(field(ParameterPropertiesDialog::kMaxFieldId)->GetValue(), c.shownMax);
          EXPECT_EQ(field(ParameterPropertiesDialog::kMutationFieldId)->GetValue(), c.shownMutation);
          double value = 0;
          p->getValue(value);
          EXPECT_GE(value, p->getRangeMin());
          EXPECT_LE(value, p->getRangeMax());
          if (c.button == ParameterPropertiesDialog::kApplyAllPresetsId) {
            for (const auto& preset : module->getPresets()) {
              const PresetEntry& e = preset->entries.at(4);
              EXPECT_DOUBLE_EQ(e.rangeMin, 9);
              EXPECT_DOUBLE_EQ(e.rangeMax, 10);
            }
          }
        }
        // OK (keypad Enter in a field) applies the fields once more, with the lock clicked.
        focusDialog(d);
        clickCentre(field(ParameterPropertiesDialog::kMaxFieldId));
        press("ctrl+a");
        xdo("type 6");
        press("Tab");
        EXPECT_TRUE(focusIsIn(field(ParameterPropertiesDialog::kMutationFieldId)));
        clickCentre(d.findDescendant(ParameterPropertiesDialog::kLockedBoxId));
        session()->pump(60);
        press("KP_Enter");
      });
  EXPECT_TRUE(locked(4));
  EXPECT_DOUBLE_EQ(module->getParameter(4)->getRangeMax(), 6);
  for (const auto& preset : module->getPresets()) {
    EXPECT_DOUBLE_EQ(preset->entries.at(4).rangeMin, 0) << "reset reached the presets";
    EXPECT_DOUBLE_EQ(preset->entries.at(4).rangeMax, 10);
  }
}

TEST_F(ModuleDialogsWindowTest, ParamsReturnAppliesTypedNumbersEscapeAndCloseBoxDoNot) {
  GUIContainerFrame& f = frame();
  struct ParamsKeyCase {
    const char* how;
    bool applied;
  };
  for (const ParamsKeyCase& c : {ParamsKeyCase{"Escape", false}, ParamsKeyCase{"close", false},
                                 ParamsKeyCase{"Return", true}}) {
    SCOPED_TRACE(c.how);
    whileShown<ParameterPropertiesDialog>(
        clickRowButton(f, PresetsRow::kParamsId), [&](ParameterPropertiesDialog& d) {
          focusDialog(d);
          auto* list =
              dynamic_cast<wxListCtrl*>(d.findDescendant(ParameterPropertiesDialog::kListId));
          clickAt(list, listRowPoint(list, 0));
          auto* min = d.findDescendant(ParameterPropertiesDialog::kMinFieldId);
          ASSERT_TRUE(session()->pumpUntil([&] { return min->IsEnabled(); }));
          clickCentre(min);
          press("ctrl+a");
          xdo("type 0.25");
          press("Tab");
          EXPECT_TRUE(focusIsIn(d.findDescendant(ParameterPropertiesDialog::kMaxFieldId)));
          endWith(d, c.how);
        });
    EXPECT_DOUBLE_EQ(module->getParameter(0)->getRangeMin(), c.applied ? 0.25 : 0.0);
  }
}

// The row window of the list that takes the drops (below the header), and a point of a row in
// its coordinates.
wxWindow* presetsDropWindow(wxListCtrl* list) {
  for (wxWindow* child : list->GetChildren())
    if (child->GetDropTarget() != nullptr && child->GetDropTarget() == list->GetDropTarget())
      return child;
  return list;
}
wxPoint presetsDropPoint(wxListCtrl* list, long row, bool upperHalf) {
  wxRect r = listRowRect(list, row);
  r.y -= presetsDropWindow(list)->GetPosition().y;
  return wxPoint(r.x + 20, upperHalf ? r.y + 1 : r.y + r.height - 2);
}

TEST_F(ModuleDialogsWindowTest, OrganizeDropsRowsAfterTheRowUnderThePointAndReturnReorders) {
  addPresets(5);
  GUIContainerFrame& f = frame();
  struct DropCase {
    const char* text;
    int row;
    bool upperHalf;
    Names after;
  };
  const DropCase drops[] = {
      {"3,3-", 0, false, {"P0", "P3", "P1", "P2", "P4"}},
      {"4,4-", 0, true, {"P4", "P0", "P3", "P1", "P2"}},
      {"0,4-2,3-", 3, false, {"P0", "P1", "P4", "P3", "P2"}},
      {"no comma", 1, false, {"P0", "P1", "P4", "P3", "P2"}},
      {"1,9-2,-1-x,1,2-", 1, false, {"P0", "P1", "P4", "P3", "P2"}},
      {"4,2-", 4, false, {"P0", "P1", "P4", "P3", "P2"}},
      {"0,0-", 4, false, {"P1", "P4", "P3", "P2", "P0"}},
      {"0,0-2,5-", 0, true, {"P0", "P1", "P4", "P3", "P2"}},
  };
  Names seen;
  whileShown<PresetsDialog>(chooseMenuEntry(f, PresetsRow::kOrganizeId), [&](PresetsDialog& d) {
    focusDialog(d);
    EXPECT_EQ(d.GetTitle(), "Presets");
    auto* list = dynamic_cast<wxListCtrl*>(d.findDescendant(PresetsDialog::kListId));
    ASSERT_NE(list, nullptr);
    auto* target = dynamic_cast<wxTextDropTarget*>(list->GetDropTarget());
    ASSERT_NE(target, nullptr);
    // Texts as another program drops them, through the list's drop target.
    for (const DropCase& c : drops) {
      SCOPED_TRACE(c.text);
      const wxPoint at = presetsDropPoint(list, c.row, c.upperHalf);
      EXPECT_TRUE(target->OnDropText(at.x, at.y, c.text));
      EXPECT_EQ(listRows(list), c.after);
    }
    // The drag text of the selected rows, in list order; the selection goes.
    session()->pump(200);  // the list lays its new rows out when idle
    clickAt(list, listRowPoint(list, 2));
    ASSERT_TRUE(session()->pumpUntil([&] { return list->GetSelectedItemCount() == 1; }));
    clickAt(list, listRowPoint(list, 0), "ctrl");
    ASSERT_TRUE(session()->pumpUntil([&] { return list->GetSelectedItemCount() == 2; }));
    EXPECT_EQ(d.takeSelectionForDrag(), "0,0-2,4-");
    EXPECT_EQ(list->GetSelectedItemCount(), 0);
    // A real drag of the first row onto the lower half of the fourth one.
    const wxPoint from = list->ClientToScreen(listRowPoint(list, 0));
    wxRect r = listRowRect(list, 3);
    const wxPoint to = list->ClientToScreen(wxPoint(r.x + 20, r.y + r.height - 3));
    auto at = [](const wxPoint& p) { return std::to_string(p.x) + " " + std::to_string(p.y); };
    xdo("mousemove " + at(from) + " click 1");
    session()->pump(60);
    std::string gesture = "(xdotool mousemove " + at(from) + " mousedown 1";
    for (int step = 1; step <= 8; ++step) {
      const wxPoint p(from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8);
      gesture += "; sleep 0.05; xdotool mousemove " + at(p);
    }
    // The gesture's end is told by a file: on a loaded machine its steps take what they take,
    // and the list is looked at once the button is up.
    const std::filesystem::path ended = std::filesystem::temp_directory_path() /
                                        ("zimble-drag-" + std::to_string(::getpid()));
    std::filesystem::remove(ended);
    gesture += "; sleep 0.2; xdotool mousemove " + at(to) + " mouseup 1; touch " +
               ended.string() + ") &";
    EXPECT_EQ(std::system(gesture.c_str()), 0);
    ASSERT_TRUE(session()->pumpUntil([&] { return std::filesystem::exists(ended); }, 120000))
        << "the gesture did not end";
    std::filesystem::remove(ended);
    ASSERT_TRUE(session()->pumpUntil(
        [&] { return listRows(list) == Names{"P1", "P4", "P3", "P0", "P2"}; }, 5000))
        << "the drag moved nothing";
    clickAt(list, listRowPoint(list, 1));
    session()->pump(60);
    clickButton(d, PresetsDialog::kToggleReadOnlyId);
    EXPECT_EQ(list->GetItemText(1, 1), "X");
    seen = listRows(list);
    EXPECT_EQ(presetNames(), (Names{"P0", "P1", "P2", "P3", "P4"})) << "nothing before OK";
    press("Tab");
    EXPECT_FALSE(focusIsIn(list)) << "Tab left the focus in the list";
    press("Return");
  });
  EXPECT_EQ(presetNames(), seen);
  ASSERT_EQ(module->getPresets().size(), 5u);
  EXPECT_TRUE(module->getPresets()[1]->isStatic);
  EXPECT_FALSE(module->getPresets()[0]->isStatic);
}

TEST_F(ModuleDialogsWindowTest, RemoveMultipleDeletesHighestFirstOnReturnOrKeypadEnterEscapeKeepsThem) {
  GUIContainerFrame& f = frame();
  auto* choice = dynamic_cast<wxChoice*>(f.getPresetsRow()->FindWindow(PresetsRow::kChoiceId));
  ASSERT_NE(choice, nullptr);
  struct RemoveCase {
    const char* key;
    bool applies;
  };
  for (const RemoveCase& c : {RemoveCase{"Escape", false}, RemoveCase{"close", false},
                              RemoveCase{"Return", true}, RemoveCase{"KP_Enter", true}}) {
    SCOPED_TRACE(c.key);
    // Five presets again, as the row shows them.
    while (!module->getPresets().empty()) module->LevelModule::deletePreset(0);
    module->deleted.clear();
    addPresets(5);
    f.getPresetsRow()->rebuildPresetsChoice();
    whileShown<DeletePresetsDialog>(
        chooseMenuEntry(f, PresetsRow::kRemoveMultipleId), [&](DeletePresetsDialog& d) {
          focusDialog(d);
          EXPECT_EQ(d.GetTitle(), "Delete Presets");
          auto* list = dynamic_cast<wxListCtrl*>(d.findDescendant(DeletePresetsDialog::kListId));
          clickAt(list, listRowPoint(list, 1));
          clickAt(list, listRowPoint(list, 3), "ctrl");
          session()->pump(60);
          ASSERT_EQ(list->GetSelectedItemCount(), 2);
          clickButton(d, DeletePresetsDialog::kDeleteId);
          EXPECT_EQ(listRows(list), (Names{"P0", "P2", "P4"}));
          EXPECT_EQ(presetNames().size(), 5u) << "nothing before OK";
          clickAt(list, listRowPoint(list, 0));
          session()->pump(60);
          endWith(d, c.key);
        });
    if (c.applies) {
      EXPECT_EQ(module->deleted, (std::vector<int32_t>{3, 1}));
      EXPECT_EQ(presetNames(), (Names{"P0", "P2", "P4"}));
      EXPECT_EQ(choice->GetCount(), 3u) << "the frame's presets choice rebuilt";
    } else {
      EXPECT_EQ(presetNames().size(), 5u);
      EXPECT_TRUE(module->deleted.empty());
    }
  }
}

}  // namespace
}  // namespace korvane::testing
