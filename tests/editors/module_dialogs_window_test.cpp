// The module dialogs of an editor frame, opened from the frame's own entries in real windows on
// the private X server: "Lock" and "Params" clicked with xdotool, the presets menu's "Organize"
// and "Remove multiple" chosen. Return (typed with xdotool over the dialog) applies, Escape and
// the close box change nothing; the results reach the module's parameters and presets.

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/locked_parameters_dialog.h"
#include "dialogs/parameter_properties_dialog.h"
#include "dialogs/presets_dialogs.h"
#include "editors/presets_row.h"
#include "tests/board/patchbay_window_fixture.h"
#include "tests/editors/editor_frame_support.h"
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
  // Keys go to the window under the pointer (the private server has no window manager).
  static void typeOver(wxWindow* dialog, const std::string& key) {
    const wxRect r = dialog->GetScreenRect();
    xdo("mousemove " + std::to_string(r.x + 4) + " " + std::to_string(r.y + r.height - 4) +
        " key " + key);
  }
  static void command(wxWindow* dialog, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    dialog->GetEventHandler()->ProcessEvent(event);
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
      watchdog.Bind(wxEVT_TIMER, [d](wxTimerEvent&) {
        if (shownDialog<Dialog>() == d) {
          ADD_FAILURE() << "the dialog did not end";
          d->EndModal(-1);
        }
      });
      watchdog.StartOnce(8000);
      act(*d);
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

TEST_F(ModuleDialogsWindowTest, LockShowsLockableParametersAndReturnUnlocksBeforeLocking) {
  GUIContainerFrame& f = frame();
  whileShown<LockedParametersDialog>(
      clickRowButton(f, PresetsRow::kLockId), [&](LockedParametersDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Locked Parameters");
        auto* tree = dynamic_cast<wxTreeCtrl*>(d.findDescendant(LockedParametersDialog::kTreeId));
        auto* list = dynamic_cast<wxListCtrl*>(d.findDescendant(LockedParametersDialog::kListId));
        ASSERT_TRUE(tree && list);
        EXPECT_EQ(tree->GetItemText(tree->GetRootItem()), "Dialogs");
        EXPECT_EQ(treeChildren(tree), (Names{"Level", "Depth"}));
        EXPECT_EQ(listRows(list), (Names{"Gain"}));
        EXPECT_FALSE(d.findDescendant(LockedParametersDialog::kAddId)->IsEnabled());
        // Gain back into the tree goes between by id; Depth and then Gain (again) locked.
        command(&d, LockedParametersDialog::kRemoveAllId);
        EXPECT_EQ(treeChildren(tree), (Names{"Level", "Gain", "Depth"}));
        EXPECT_FALSE(d.findDescendant(LockedParametersDialog::kRemoveAllId)->IsEnabled());
        wxTreeItemIdValue cookie;
        wxTreeItemId level = tree->GetFirstChild(tree->GetRootItem(), cookie);
        wxTreeItemId gain = tree->GetNextChild(tree->GetRootItem(), cookie);
        wxTreeItemId depth = tree->GetNextChild(tree->GetRootItem(), cookie);
        tree->UnselectAll();
        tree->SelectItem(depth);
        command(&d, LockedParametersDialog::kAddId);
        tree->UnselectAll();
        tree->SelectItem(gain);
        tree->SelectItem(level);
        command(&d, LockedParametersDialog::kAddId);
        EXPECT_EQ(treeChildren(tree), Names{});
        EXPECT_FALSE(d.findDescendant(LockedParametersDialog::kAddAllId)->IsEnabled());
        // Level out again: it stays unlocked.
        for (long row = 0; row < list->GetItemCount(); ++row)
          if (list->GetItemText(row) == "Level")
            list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        command(&d, LockedParametersDialog::kRemoveId);
        EXPECT_EQ(treeChildren(tree), (Names{"Level"}));
        EXPECT_FALSE(locked(4)) << "nothing before OK";
        typeOver(&d, "Return");
      });
  EXPECT_FALSE(locked(0));
  EXPECT_TRUE(locked(1));
  EXPECT_TRUE(locked(4));
}

TEST_F(ModuleDialogsWindowTest, LockEscapeAndCloseBoxChangeNothing) {
  GUIContainerFrame& f = frame();
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Escape");
    whileShown<LockedParametersDialog>(clickRowButton(f, PresetsRow::kLockId),
                                       [&](LockedParametersDialog& d) {
                                         command(&d, LockedParametersDialog::kAddAllId);
                                         command(&d, LockedParametersDialog::kRemoveAllId);
                                         command(&d, LockedParametersDialog::kAddAllId);
                                         if (closeBox) {
                                           d.Close();
                                         } else {
                                           typeOver(&d, "Escape");
                                         }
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
          command(&d, c.button);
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
        // OK (Return) applies the fields once more, with the lock.
        dynamic_cast<wxCheckBox*>(d.findDescendant(ParameterPropertiesDialog::kLockedBoxId))
            ->SetValue(true);
        field(ParameterPropertiesDialog::kMaxFieldId)->ChangeValue("6");
        typeOver(&d, "KP_Enter");
      });
  EXPECT_TRUE(locked(4));
  EXPECT_DOUBLE_EQ(module->getParameter(4)->getRangeMax(), 6);
  for (const auto& preset : module->getPresets()) {
    EXPECT_DOUBLE_EQ(preset->entries.at(4).rangeMin, 0) << "reset reached the presets";
    EXPECT_DOUBLE_EQ(preset->entries.at(4).rangeMax, 10);
  }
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
  };
  Names seen;
  whileShown<PresetsDialog>(chooseMenuEntry(f, PresetsRow::kOrganizeId), [&](PresetsDialog& d) {
    EXPECT_EQ(d.GetTitle(), "Presets");
    auto* list = dynamic_cast<wxListCtrl*>(d.findDescendant(PresetsDialog::kListId));
    ASSERT_NE(list, nullptr);
    for (const DropCase& c : drops) {
      SCOPED_TRACE(c.text);
      wxRect r;
      list->GetItemRect(c.row, r);
      d.dropItems(r.x + 20, c.upperHalf ? r.y + 1 : r.y + r.height - 2, c.text);
      EXPECT_EQ(listRows(list), c.after);
    }
    // The drag text of the selected rows, in list order; the selection goes.
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(d.takeSelectionForDrag(), "0,1-2,3-");
    EXPECT_EQ(list->GetSelectedItemCount(), 0);
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    command(&d, PresetsDialog::kToggleReadOnlyId);
    EXPECT_EQ(list->GetItemText(1, 1), "X");
    seen = listRows(list);
    EXPECT_EQ(presetNames(), (Names{"P0", "P1", "P2", "P3", "P4"})) << "nothing before OK";
    typeOver(&d, "Return");
  });
  EXPECT_EQ(presetNames(), seen);
  ASSERT_EQ(module->getPresets().size(), 5u);
  EXPECT_TRUE(module->getPresets()[1]->isStatic);
  EXPECT_FALSE(module->getPresets()[0]->isStatic);
}

TEST_F(ModuleDialogsWindowTest, RemoveMultipleDeletesTheRowsOnReturnAndEscapeKeepsThem) {
  addPresets(5);
  GUIContainerFrame& f = frame();
  auto* choice = dynamic_cast<wxChoice*>(f.getPresetsRow()->FindWindow(PresetsRow::kChoiceId));
  ASSERT_NE(choice, nullptr);
  for (const char* key : {"Escape", "Return"}) {
    SCOPED_TRACE(key);
    whileShown<DeletePresetsDialog>(chooseMenuEntry(f, PresetsRow::kRemoveMultipleId),
                                    [&](DeletePresetsDialog& d) {
                                      EXPECT_EQ(d.GetTitle(), "Delete Presets");
                                      auto* list = dynamic_cast<wxListCtrl*>(
                                          d.findDescendant(DeletePresetsDialog::kListId));
                                      for (long row : {1, 3})
                                        list->SetItemState(row, wxLIST_STATE_SELECTED,
                                                           wxLIST_STATE_SELECTED);
                                      command(&d, DeletePresetsDialog::kDeleteId);
                                      EXPECT_EQ(listRows(list), (Names{"P0", "P2", "P4"}));
                                      typeOver(&d, key);
                                    });
    if (std::string(key) == "Escape") EXPECT_EQ(presetNames().size(), 5u);
  }
  EXPECT_EQ(presetNames(), (Names{"P0", "P2", "P4"}));
  EXPECT_EQ(choice->GetCount(), 3u) << "the frame's presets choice rebuilt";
}

}  // namespace
}  // namespace korvane::testing
