// The module editor frame on a running instance's board, in real windows: its rows after the
// module's flags, the control ids it hands its panel, the "UI_" commands, the module row's
// "Rename", "Mode" and "Sync" (renamed and removed sources, the circular choice refused),
// "MIDI Learn" without a MIDI input, closing and showing again, and the refresh of changed
// parameters at the idle tick; the user's input in the frame that changes what the board keeps
// of the module marks the board changed, and a document command's settling marks it at once.

#include <gtest/gtest.h>
#include <wx/statusbr.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/module_settings.h"
#include "editors/edit_watch.h"
#include "editors/presets_row.h"
#include "engine/dsp_adapter.h"
#include "modules/audio/sync_transport.h"
#include "tests/editors/editor_frame_support.h"
#include "widgets/k_buttons.h"
#include "widgets/parameter_widgets.h"
#include "widgets/static_text.h"

namespace korvane::testing {
namespace {

class EditorFrameRowsTest : public EditorFrameTest {};

TEST_F(EditorFrameRowsTest, RowsFollowTheModuleFlags) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool presetsRow, learn, mode, sync;
  };
  const Case cases[] = {
      {"the default flags", kDefaultFlags, true, true, true, false},
      {"no presets, no randomize", kFlagMIDILearn | kFlagModes, false, true, true, false},
      {"randomize only", kFlagRandomize, true, false, false, false},
      {"a transport follower", kFlagSyncFollower, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LevelModule& m = member<LevelModule>(*root, c.flags);
    m.setName(std::string("M ") + c.what);
    GUIContainerFrame& frame = openEditor(m);
    EXPECT_EQ(frame.GetId(), 199);
    EXPECT_EQ(frame.GetName(), "frame");
    EXPECT_EQ(frame.GetTitle().utf8_string(), m.getName());
    EXPECT_TRUE(frame.IsShown());
    EXPECT_TRUE(frame.isShown());
    EXPECT_EQ(frame.getPresetsRow() != nullptr, c.presetsRow);
    EXPECT_EQ(frame.getLearnButton() != nullptr, c.learn);
    EXPECT_EQ(frame.getModeChoice() != nullptr, c.mode);
    EXPECT_EQ(frame.getSyncChoice() != nullptr, c.sync);
    ASSERT_NE(frame.getToolBar(), nullptr);
    ASSERT_NE(frame.FindWindow(211), nullptr);
    EXPECT_EQ(frame.FindWindow(211)->GetLabel(), "Rename");
    ASSERT_NE(frame.GetStatusBar(), nullptr);
    EXPECT_EQ(frame.GetStatusBar()->GetName(), "status_line");
    EXPECT_EQ(frame.GetStatusBar()->GetFieldsCount(), 1);
    // The panel's row grows: row 2 under the presets row, else row 1; the panel is its only item.
    auto* sizer = dynamic_cast<wxFlexGridSizer*>(frame.getSizer());
    ASSERT_NE(sizer, nullptr);
    EXPECT_TRUE(sizer->IsRowGrowable(c.presetsRow ? 2 : 1));
    ASSERT_NE(FrameProbePanel::last(), nullptr);
    wxSizer* panelRow = sizer->GetItem(size_t(c.presetsRow ? 2 : 1))->GetSizer();
    ASSERT_NE(panelRow, nullptr);
    ASSERT_EQ(panelRow->GetItemCount(), 1u);
    EXPECT_EQ(panelRow->GetItem(size_t(0))->GetWindow(),
              static_cast<wxWindow*>(FrameProbePanel::last()));
    if (c.mode) {
      EXPECT_EQ(frame.getModeChoice()->GetCount(), m.getParameter(kParamMode)->getChoices().size());
    }
  }
}

TEST_F(EditorFrameRowsTest, PanelIdsStartAt221AndAdvanceByTheirCount) {
  LevelModule& m = member<LevelModule>(*root);
  GUIContainerFrame& frame = openEditor(m);
  FrameProbePanel* probe = FrameProbePanel::last();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->firstIds, 221);  // four ids: 221 to 224
  EXPECT_EQ(probe->nextId, 225);
  EXPECT_EQ(frame.allocateControlIds(0), 226);
}

TEST_F(EditorFrameRowsTest, UICommandsReachThePresetsChoiceOrThePanel) {
  LevelModule& m = member<LevelModule>(*root);
  GUIContainerFrame& frame = openEditor(m);
  FrameProbePanel* probe = FrameProbePanel::last();
  ASSERT_NE(frame.getPresetsRow(), nullptr);
  wxChoice* presets = frame.getPresetsRow()->getChoice();
  ASSERT_NE(presets, nullptr);
  const unsigned before = presets->GetCount();
  EXPECT_TRUE(m.executeCommand("UI_CONTAINER_Preset_Add", "Soft"));
  ASSERT_EQ(presets->GetCount(), before + 1);
  EXPECT_EQ(presets->GetString(before), "Soft");
  EXPECT_TRUE(m.executeCommand("UI_CONTAINER_Other", "x"));
  EXPECT_EQ(presets->GetCount(), before + 1);

  EXPECT_TRUE(m.executeCommand("UI_CONTAINED_Known", "arg"));
  EXPECT_FALSE(m.executeCommand("UI_CONTAINED_Unknown", ""));
  EXPECT_EQ(probe->commands, (std::vector<std::string>{"Known|arg", "Unknown|"}));
  EXPECT_FALSE(m.executeCommand("UI_Something", ""));
  EXPECT_FALSE(m.executeCommand("UI_xCONTAINED_Known", ""));
  EXPECT_EQ(probe->commands.size(), 2u);
}

TEST_F(EditorFrameRowsTest, ChangedParametersReachThePanelOncePerTick) {
  LevelModule& m = member<LevelModule>(*root, kFlagModes);
  GUIContainerFrame& frame = openEditor(m);
  FrameProbePanel* probe = FrameProbePanel::last();
  tick();
  probe->refreshes.clear();
  Parameter* level = m.getParameter(0);
  for (double v : {0.1, 0.2, 0.3}) m.setParameterDouble(level, v);
  // The built-in Mode moves the frame's own choice and never reaches the panel.
  m.setParameterInt(m.getParameter(kParamMode), 1);
  tick();
  ASSERT_EQ(probe->refreshes.size(), 1u);
  EXPECT_EQ(probe->refreshes[0], (std::set<int32_t>{0}));
  EXPECT_DOUBLE_EQ(probe->shown[0], 0.3);
  EXPECT_EQ(frame.getModeChoice()->GetSelection(), 1);
  tick();
  EXPECT_EQ(probe->refreshes.size(), 1u) << "nothing changed since";
  // Ids the frame has no flag for (a later parameter) refresh every parameter.
  frame.parameterChanged(5000);
  tick();
  ASSERT_EQ(probe->refreshes.size(), 2u);
  EXPECT_EQ(probe->refreshes[1], (std::set<int32_t>{0}));
}

// After the user's input in the frame, whatever changed of what the board keeps of the module
// marks the board changed at the next idle tick; input that changed nothing leaves it alone.
TEST_F(EditorFrameRowsTest, InputThatChangesWhatTheBoardKeepsMarksTheBoardChanged) {
  LevelModule& m = member<LevelModule>(*root);
  openEditor(m);
  auto* panel = dynamic_cast<wxWindow*>(FrameProbePanel::last());
  ASSERT_NE(panel, nullptr);
  tick();
  Parameter* level = m.getParameter(0);
  struct Case {
    const char* what;
    std::function<void()> edit;
    bool marks;
  };
  const Case cases[] = {
      {"a click that changes nothing", [] {}, false},
      {"an attribute of the module's own state", [&] { m.setAttribute("cells", "1;0;1"); }, true},
      {"a value stored without a fire", [&] { level->setValue(0.75); }, true},
      {"a range", [&] { level->setRangeMax(0.9); }, true},
      {"a preset added", [&] { m.addPreset(false, false); }, true},
      {"a preset renamed", [&] { m.renamePreset(0, "Bright"); }, true},
      {"the name", [&] { m.setName("Renamed"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    instance->modifiedFlag.store(0);
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetEventObject(panel);
    panel->GetEventHandler()->ProcessEvent(down);
    c.edit();
    tick();
    EXPECT_EQ(instance->modifiedFlag.load(), c.marks ? 1 : 0);
  }
  // A change without the user's input (a controller, the processing) is not the frame's to mark.
  instance->modifiedFlag.store(0);
  m.setAttribute("cells", "0;0;0");
  tick();
  EXPECT_EQ(instance->modifiedFlag.load(), 0);
}

// A document command settles the watches once it has taken the text being typed: what the
// user's input changed marks the board at once, before the command asks about changes, and
// no comparison is left for the next tick to mark the board that the command then saves.
TEST_F(EditorFrameRowsTest, SettlingCountsTheEditAtOnceAndLeavesNothingForTheNextTick) {
  LevelModule& m = member<LevelModule>(*root);
  openEditor(m);
  auto* panel = dynamic_cast<wxWindow*>(FrameProbePanel::last());
  ASSERT_NE(panel, nullptr);
  tick();
  instance->modifiedFlag.store(0);
  wxKeyEvent key(wxEVT_KEY_DOWN);
  key.SetEventObject(panel);
  panel->GetEventHandler()->ProcessEvent(key);
  m.setAttribute("cells", "1;1;0");  // what a field's commit writes
  EditWatch::settleAll();
  EXPECT_EQ(instance->modifiedFlag.load(), 1) << "the edit was not counted at once";
  instance->modifiedFlag.store(0);  // as the save that follows leaves it
  tick();
  EXPECT_EQ(instance->modifiedFlag.load(), 0) << "the next tick marked the saved board";
}

TEST_F(EditorFrameRowsTest, ClosingHidesTheFrameAndOpeningShowsTheSameOne) {
  LevelModule& m = member<LevelModule>(*root);
  GUIContainerFrame& frame = openEditor(m);
  ASSERT_TRUE(frame.Close(false) == false || !frame.IsShown());
  pump();
  EXPECT_FALSE(frame.IsShown());
  EXPECT_FALSE(frame.isShown());
  bool open = true;
  m.getParameter(kParamOpenUI)->getValue(open);
  EXPECT_FALSE(open);
  EXPECT_EQ(&openEditor(m), &frame);
  EXPECT_TRUE(frame.IsShown());
}

TEST_F(EditorFrameRowsTest, RenameAsksTheDialogAndRenamesThroughTheQueue) {
  LevelModule& m = member<LevelModule>(*root);
  m.setName("Before");
  GUIContainerFrame& frame = openEditor(m);
  FrameProbePanel* probe = FrameProbePanel::last();
  frame.renameModule();  // cancelled
  EXPECT_EQ(dialogs.renameShown, (std::vector<std::string>{"Before"}));
  EXPECT_EQ(m.getName(), "Before");
  dialogs.renameAnswer = "After";
  wxCommandEvent click(wxEVT_MENU, 211);
  frame.FindWindow(211)->GetEventHandler()->ProcessEvent(click);
  pump();
  instance->dispatchGuiIdle();
  EXPECT_EQ(m.getName(), "After");
  EXPECT_EQ(frame.GetTitle(), "After");
  EXPECT_EQ(probe->renames, (std::vector<std::string>{"After"}));
}

TEST_F(EditorFrameRowsTest, ModeSetsTheParameterAndFiresIt) {
  LevelModule& m = member<LevelModule>(*root);
  GUIContainerFrame& frame = openEditor(m);
  ASSERT_NE(frame.getModeChoice(), nullptr);
  // The Mode choice is parameter-bound through the frame (its right-click menu acts on Mode);
  // the Sync choice has no parameter.
  auto* bound = dynamic_cast<Choice*>(frame.getModeChoice());
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(bound->getControlListener(), &frame);
  EXPECT_EQ(frame.getParameter(212), m.getParameter(kParamMode));
  EXPECT_EQ(frame.getParameter(204), m.getParameter(kParamPresetNumber));
  EXPECT_EQ(frame.getParameter(230), nullptr);
  frame.getModeChoice()->SetSelection(2);
  wxCommandEvent chosen(wxEVT_CHOICE, 212);
  chosen.SetInt(2);
  chosen.SetEventObject(frame.getModeChoice());
  frame.getModeChoice()->GetEventHandler()->ProcessEvent(chosen);
  EXPECT_EQ(m.getMode(), 2);
}

TEST_F(EditorFrameRowsTest, SyncListsSourcesFollowsRenamesAndRemovals) {
  LevelModule& m = member<LevelModule>(*root, kFlagSyncFollower);
  // Transports register themselves as sources of the instance.
  SyncTransport& first = member<SyncTransport>(*root);
  SyncTransport& second = member<SyncTransport>(*root);
  first.setName("Transport A");
  second.setName("Transport B");
  SyncSourceManager* manager = instance->getSyncSourceManager();
  ASSERT_TRUE(manager->hasSource(&first));
  GUIContainerFrame& frame = openEditor(m);
  wxChoice* sync = frame.getSyncChoice();
  ASSERT_NE(sync, nullptr);
  auto entries = [&] {
    std::vector<std::string> out;
    for (unsigned i = 0; i < sync->GetCount(); ++i) out.push_back(sync->GetString(i).utf8_string());
    return out;
  };
  EXPECT_EQ(entries(), (std::vector<std::string>{"None", "Transport A", "Transport B"}));
  EXPECT_EQ(sync->GetSelection(), 0);

  sync->SetSelection(2);  // the user's choice, then its event
  EXPECT_TRUE(frame.syncChosen(2));
  EXPECT_EQ(m.getSyncSource(), static_cast<SyncSource*>(&second));
  second.setName("Renamed B");
  EXPECT_EQ(entries(), (std::vector<std::string>{"None", "Transport A", "Renamed B"}));
  EXPECT_EQ(sync->GetSelection(), 2);

  // What a transport's removal from the board does first.
  manager->removeSource(&second);
  EXPECT_EQ(entries(), (std::vector<std::string>{"None", "Transport A"}));
  EXPECT_EQ(sync->GetSelection(), 0);
  EXPECT_TRUE(frame.syncChosen(0));
  EXPECT_EQ(m.getSyncSource(), nullptr);
  manager->addSource(&second);
  EXPECT_EQ(entries(), (std::vector<std::string>{"None", "Transport A", "Renamed B"}));
}

TEST_F(EditorFrameRowsTest, CircularSyncIsRefusedAndThePreviousEntryStays) {
  // Root > outer > inner > a transport follower: both groups become sources.
  ZimbleGroup& outer = group(*root, {}, "Outer");
  ZimbleGroup& inner = group(outer, {}, "Inner");
  LevelModule& follower = member<LevelModule>(inner, kFlagSyncFollower);
  ASSERT_TRUE(inner.hasFlags(kFlagSyncFollower));
  // A group opens a frame once it exports a parameter, as the exported-parameters dialog does.
  auto* exported = new VirtualParameter(&inner, 0, follower.getParameter(0), "Level", 1);
  ParameterPool::instance()->registerParameter(exported);
  inner.addVirtualParameter(exported);
  // The outer group follows the inner one.
  ASSERT_EQ(syncModule(instance.get(), &outer, inner.getUID()), SyncOutcome::Synced);
  GUIContainerFrame& frame = openEditor(inner);
  wxChoice* sync = frame.getSyncChoice();
  ASSERT_NE(sync, nullptr);
  int sameAsGroup = -1;
  for (unsigned i = 0; i < sync->GetCount(); ++i)
    if (sync->GetString(i) == "Same as group") sameAsGroup = int(i);
  ASSERT_GT(sameAsGroup, 0);
  sync->SetSelection(sameAsGroup);
  EXPECT_FALSE(frame.syncChosen(sameAsGroup));
  EXPECT_EQ(frameTestMessages(),
            (std::vector<std::string>{"error: Circular link detected.\nNot Syncing zimbles"}));
  EXPECT_EQ(sync->GetSelection(), 0);
  EXPECT_EQ(inner.getSyncSource(), nullptr);
  unsyncModule(&outer);
}

TEST_F(EditorFrameRowsTest, LearnWithoutAMIDIInputShowsTheMessageAndSpringsBack) {
  LevelModule& m = member<LevelModule>(*root);
  GUIContainerFrame& frame = openEditor(m);
  KToggleButton* learn = frame.getLearnButton();
  ASSERT_NE(learn, nullptr);
  learn->setDown();  // the press
  frame.learnToggled();
  EXPECT_EQ(frameTestMessages(),
            (std::vector<std::string>{"error: You need at least a MIDI input in the patchbay\n to "
                                      "control a parameter from a MIDI controller"}));
  EXPECT_FALSE(learn->isDown());
  EXPECT_FALSE(frame.isLearning());
  EXPECT_EQ(FrameProbePanel::last()->getParameterUpdateCallback(), nullptr);
}

TEST_F(EditorFrameRowsTest, PlacementFollowsTheSavedRectangleAndMovesAreStored) {
  // No saved size: fitted width + 20, fitted height + 1.
  LevelModule& fitted = member<LevelModule>(*root);
  GUIContainerFrame& first = openEditor(fitted);
  const wxSize best = first.GetSizer()->GetMinSize();
  EXPECT_GE(first.GetSize().x, best.x + 20);
  // A saved rectangle on screen larger than the rows gives the size and place.
  LevelModule& saved = member<LevelModule>(*root);
  saved.setGUIRect(WindowRect{40.0f, 50.0f, 620.0f, 300.0f});
  GUIContainerFrame& second = openEditor(saved);
  EXPECT_EQ(second.GetSize(), wxSize(620, 300));
  EXPECT_EQ(second.GetPosition(), wxPoint(40, 50));
  // A move stores the position only.
  second.Move(70, 80);
  pump();
  const WindowRect moved = saved.getGUIRect();
  EXPECT_EQ(moved.x, 70.0f);
  EXPECT_EQ(moved.y, 80.0f);
  EXPECT_EQ(moved.width, 620.0f);
  EXPECT_EQ(moved.height, 300.0f);
  // Closing the module's editor for good stores the frame's geometry.
  second.SetSize(700, 320);
  saved.closeGUI();
  EXPECT_EQ(saved.getGUIRect().width, 700.0f);
  EXPECT_EQ(saved.getEditorFrame(), nullptr);
}

TEST_F(EditorFrameRowsTest, ModeOfAWrappedGroupDrivesItsWrapper) {
  // A group run at twice the rate: its adapter wraps it, and its editor is the group's frame.
  auto* inner = new ZimbleGroup(nullptr);
  inner->setName("Inner");
  inner->init(instance.get(), dsp());
  LevelModule& level = member<LevelModule>(*inner);
  auto* exported = new VirtualParameter(inner, 0, level.getParameter(0), "Level", 1);
  ParameterPool::instance()->registerParameter(exported);
  inner->addVirtualParameter(exported);
  std::unique_ptr<DSPInfo> settings(DSPAdapter::makeInnerSettings(*dsp(), true, 2.0, false));
  auto* adapter = new DSPAdapter(instance.get(), inner, *settings, true, 2.0);
  ASSERT_TRUE(adapter->init(instance.get(), dsp()));
  root->addZimble(adapter);
  ASSERT_TRUE(inner->isWrapped());
  // A double click on the adapter's body opens the inner group's editor.
  instance->openModuleUIs({adapter});
  pump();
  auto* opened = dynamic_cast<GUIContainerFrame*>(inner->getEditorFrame());
  ASSERT_NE(opened, nullptr);
  GUIContainerFrame& frame = *opened;
  ASSERT_NE(frame.getModeChoice(), nullptr);
  EXPECT_EQ(frame.getParameter(212), adapter->getParameter(kParamMode));
  frame.modeChosen(1);
  int32_t chosen = -1;
  adapter->getParameter(kParamMode)->getValue(chosen);
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(adapter->getMode(), 1);
}

}  // namespace
}  // namespace korvane::testing
