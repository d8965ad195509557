// The main window's menus, toolbar and event table under a private X server with a real
// running instance: the event table entry by entry, every menu item and accelerator reaching
// the main window (with the board window focused and not, real keys through the X server),
// the items disabled while their windows or dialogs are absent, the undo history's labels,
// keys left to a focused text field, the board keys, and the recent files after a restart.

#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/button.h>
#include <wx/cmdproc.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/command_manager.h"
#include "app/main_window.h"
#include "board/board_dialogs.h"
#include "board/board_menus.h"
#include "board/board_services.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "engine/device_manager.h"
#include "engine/timers.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "main_window_fixture.h"
#include "model/gui_timer.h"
#include "runtime/settings.h"
#include "tests/model/zimble_test_support.h"
#include "widgets/k_buttons.h"

namespace korvane {
namespace {

using testing::TestModule;

// Records the command events that reach a window and, when consume is set, ends them there
// (no handler runs, so no dialog opens).
class CommandRecorder : public wxEvtHandler {
 public:
  // Binding without an id catches menu commands of any id. The recorder sees a window's events
  // once it is pushed in front of that window's own handler, as record() does.
  explicit CommandRecorder(bool consume) : consume_(consume) {
    Bind(wxEVT_MENU, &CommandRecorder::onCommand, this);
  }
  // The ids in order of arrival, repeats included, so comparing the whole list also catches a
  // command that was delivered twice or in the wrong place.
  std::vector<int> ids;

 private:
  // The id is noted first, whatever happens to the event next. Without Skip() wxWidgets takes the
  // event as handled and stops there. With it the search goes on to the window's own handler and,
  // if that leaves the event too, to the parent window.
  void onCommand(wxCommandEvent& event) {
    ids.push_back(event.GetId());
    if (!consume_) event.Skip();
  }
  bool consume_;
};

// Tool windows, palette and preferences as a later part of the program gives them.
class FakeParts : public MainWindowParts {
 public:
  // Two kinds get no window, so their menu items must stay disabled even when parts are set. The
  // tests' lists of disabled items rely on exactly these two. The other frames are children of the
  // given parent, and wxWidgets destroys them along with it.
  wxFrame* createToolWindow(ToolWindowKind kind, wxWindow* parent, const wxSize& size) override {
    if (kind == ToolWindowKind::OSCMonitor || kind == ToolWindowKind::ReWireDevices) {
      return nullptr;
    }
    return new wxFrame(parent, wxID_ANY, "tool", wxDefaultPosition, size);
  }
  wxWindow* createPalette(wxWindow* board) override {
    return new wxWindow(board, wxID_ANY, wxDefaultPosition, wxSize(120, 300));
  }
  bool offersPreferences() override { return true; }
  // Opens nothing and just counts, so a test can choose Preferences without a modal dialog
  // stopping it.
  void showPreferences(wxWindow*, ZimbleInstance*) override { ++preferencesShown; }
  int preferencesShown = 0;
};

// Its presence is what matters: once it is set through setBoardDialogs(), the commands that need a
// dialog become enabled. The answers are empty values, and -1 for the device choice.
class OfferingDialogs : public BoardDialogs {
 public:
  GroupPropertiesChoice askGroupProperties(wxWindow*, ZimbleGroup*) override { return {}; }
  PolyphonyChoice askPolyphony(wxWindow*, Zimble*) override { return {}; }
  int chooseMIDIDevice(wxWindow*, const std::vector<std::string>&) override { return -1; }
  void learnParameter(wxWindow*, Parameter*, MIDIParamsSource*) override {}
  void editExportedParameters(wxWindow*, ZimbleGroup*) override {}
};

// An undoable step that counts its Do and Undo.
class CountingCommand : public wxCommand {
 public:
  // The level is shared by the commands of one test, so it reads as the number of steps currently
  // done. Passing false for undoable gives a step that the history cannot take back.
  CountingCommand(int* level, const wxString& name, bool undoable = true)
      : wxCommand(undoable, name), level_(level) {}
  // Returning true matters: wxCommandProcessor drops a command whose Do() fails instead of storing
  // it, and there would be nothing to undo.
  bool Do() override {
    ++*level_;
    return true;
  }
  bool Undo() override {
    --*level_;
    return true;
  }

 private:
  // Not owned. It points at a local of the test body, so no step may be done or undone once that
  // body has returned.
  int* level_;
};

// Copies the characters within the same statement, since the buffer utf8_str() returns may be a
// temporary that ends with it. The result compares with literals, and gtest prints it readably.
std::string text(const wxString& s) { return std::string(s.utf8_str()); }

// Tests call open() first and record() after it, as the recorders are pushed onto windows that
// must already exist. A test that wants the real handlers to run leaves record() out.
class MainMenusTest : public apptest::MainWindowFixture {
 protected:
  // The dialogs are set outside the window, so closing it does not unset them. Left in place, they
  // would enable the dialog commands in the next test and point at a local object that is gone.
  void TearDown() override {
    apptest::MainWindowFixture::TearDown();
    setBoardDialogs(nullptr);
  }
  // wxWidgets requires pushed handlers to be off a window before it is destroyed, so both
  // recorders are taken off here. In a test that never called record() both pointers are null and
  // nothing is removed.
  void beforeClose() override {
    if (frameRecorder) window->RemoveEventHandler(frameRecorder.get());
    if (boardRecorder && window->getBoardWindow()) {
      window->getBoardWindow()->RemoveEventHandler(boardRecorder.get());
    }
    // The window deletes nothing of these; they go after it is closed.
    closedRecorders.push_back(std::move(frameRecorder));
    // The moves leave both members null, so a test may open a second window and call record()
    // again. Without a record() this merely stores null pointers, which does no harm.
    closedRecorders.push_back(std::move(boardRecorder));
  }
  // Both recorders: the main window's ends the events there, the board's watches.
  void record() {
    // Each recorder goes in front of its window's own handler. As the main window's recorder
    // consumes what it sees, Quit does not quit and Open shows no dialog, while the board window
    // still acts on its own commands because its recorder skips them.
    frameRecorder = std::make_unique<CommandRecorder>(true);
    boardRecorder = std::make_unique<CommandRecorder>(false);
    window->PushEventHandler(frameRecorder.get());
    window->getBoardWindow()->PushEventHandler(boardRecorder.get());
  }
  // The module is initialised and placed before the group gets it. The group takes over the raw
  // pointer, so a caller may use the returned module but must not delete it.
  TestModule* addModule(double x0, double y0) {
    auto* m = new TestModule(TestModule::Ports{1, 1});
    EXPECT_TRUE(m->init(instance.get(), instance->getDSPInfo()));
    m->setViewRect(0, WindowRect(float(x0), float(y0), 0, 0));
    group->addZimble(m);
    return m;
  }

  std::unique_ptr<CommandRecorder> frameRecorder;
  std::unique_ptr<CommandRecorder> boardRecorder;
  // Holds the recorders of windows already closed until the fixture itself goes, so that none is
  // freed while its window may still be shutting down.
  std::vector<std::unique_ptr<CommandRecorder>> closedRecorders;
};

// A test-only view of the frame's static event table.
struct TableView : ZimbleMainWindow {
  // The macro that declares an event table makes sm_eventTable protected, so a derived type is
  // needed to reach it. No TableView object is ever created.
  static const wxEventTable& table() { return sm_eventTable; }
};

// What one table entry should hold. A lastId of -1 marks an entry for a single id; otherwise id
// and lastId are the inclusive ends of a range, as for the recent files from wxID_FILE1 to
// wxID_FILE9.
struct Binding {
  wxEventType type;
  int id;
  int lastId;
  wxObjectEventFunction method;
};

// wxCommandEventHandler casts the method to the general handler type, which lets methods taking
// different event classes sit in one list and be compared with the table's.
#define MENU(id, fn) \
  Binding { wxEVT_MENU, id, -1, wxCommandEventHandler(ZimbleMainWindow::fn) }

// Reads the static table and needs no window, so open() is not called. Commands may share a
// handler: the four scene moves and the two zooms all go to OnSceneMove, which has to tell them
// apart by id.
TEST_F(MainMenusTest, EventTableHoldsEveryEntryInOrderWithItsHandler) {
  const std::vector<Binding> want = {
      {wxEVT_CLOSE_WINDOW, wxID_ANY, -1, wxCloseEventHandler(ZimbleMainWindow::OnClose)},
      {wxEVT_IDLE, wxID_ANY, -1, wxIdleEventHandler(ZimbleMainWindow::OnIdle)},
      MENU(kCmdOpen, OnOpen),
      MENU(kCmdNew, OnNew),
      MENU(kCmdSave, OnSave),
      MENU(kCmdSaveAs, OnSaveAs),
      // The copy keeps the document's path (not the Save As behaviour).
      MENU(kCmdSaveCopy, OnSaveCopy),
      MENU(kCmdSetAsDefault, OnSetAsDefault),
      MENU(kCmdQuit, OnQuit),
      MENU(kCmdPreferences, OnPreferences),
      MENU(kCmdScanPlugins, OnScanPlugins),
      MENU(kCmdScanGroups, OnScanGroups),
      MENU(kCmdUpdatePluginsAndGroups, OnUpdatePluginsAndGroups),
      MENU(kCmdPlayToggleButton, OnPlayToggleButton),
      MENU(kCmdPlayToggleKey, OnPlayToggleKey),
      MENU(kCmdPlayToggleMenu, OnPlayToggleMenu),
      MENU(kCmdMediaPool, OnToggleMediaPool),
      MENU(kCmdParameterPool, OnToggleParameterPool),
      MENU(kCmdGroupManager, OnToggleGroupManager),
      MENU(kCmdPalette, OnTogglePalette),
      MENU(kCmdHelp, OnHelpContent),
      MENU(kCmdAbout, OnAbout),
      MENU(kCmdVersionCheck, OnVersionCheck),
      MENU(kCmdImport, OnImport),
      MENU(kCmdParent, OnParent),
      MENU(kCmdOffline, OnOfflineProcessing),
      MENU(kCmdGhostMode, OnGhostMode),
      MENU(kCmdAutoSave, OnAutoSave),
      MENU(kCmdReWireDevices, OnToggleReWireDevices),
      MENU(kCmdClearReWireMode, OnClearReWireModeStatus),
      MENU(kCmdClearFileHistory, OnClearFileHistory),
      MENU(kCmdOSCServer, OnToggleOSCServer),
      MENU(kCmdOSCClient, OnToggleOSCClient),
      MENU(kCmdOSCMonitor, OnToggleOSCMonitor),
      MENU(kCmdSceneDelete, OnDelete),
      MENU(kCmdSceneSelectAll, OnSelectAll),
      MENU(kCmdSceneLeft, OnSceneMove),
      MENU(kCmdSceneRight, OnSceneMove),
      MENU(kCmdSceneUp, OnSceneMove),
      MENU(kCmdSceneDown, OnSceneMove),
      MENU(kCmdSceneZoomIn, OnSceneMove),
      MENU(kCmdSceneZoomOut, OnSceneMove),
      MENU(kCmdSceneUnselectAll, OnSceneUnselect),
      MENU(kCmdSceneHome, OnSceneHome),
      MENU(kCmdSceneParent, OnSceneParent),
      MENU(kCmdSceneRename, OnSceneRename),
      MENU(kCmdFind, OnFindZimble),
      MENU(kCmdHideCables, OnHideCables),
      MENU(wxID_UNDO, OnUndo),
      MENU(wxID_REDO, OnRedo),
      MENU(wxID_CUT, OnCut),
      MENU(wxID_COPY, OnCopy),
      MENU(wxID_PASTE, OnPaste),
      MENU(kCmdCopyPaste, OnCopyPaste),
      {wxEVT_MENU, wxID_FILE1, wxID_FILE9, wxCommandEventHandler(ZimbleMainWindow::OnRecentFile)},
      {wxEVT_MENU, kCmdModeProcessing, kCmdModeBypass,
       wxCommandEventHandler(ZimbleMainWindow::OnModeCommand)},
      MENU(kCmdGroupProperties, OnGroupProperties),
      MENU(kCmdGroupParameters, OnGroupParameters),
      MENU(kCmdMonitoring, OnMonitoring),
      MENU(kCmdEditPolyphony, OnEditPolyphony),
      MENU(kCmdLocateSource, OnLocateParametersSource),
      MENU(kCmdLocateTarget, OnLocateParametersTarget),
      MENU(kCmdGroupSelected, OnGroupSelected),
      {wxEVT_TIMER, kCmdNonGuiTimer, -1, wxTimerEventHandler(ZimbleMainWindow::OnNonGuiTimer)},
      {wxEVT_TIMER, kCmdGuiTimer, -1, wxTimerEventHandler(ZimbleMainWindow::OnGuiTimer)},
      MENU(kCmdResetWindowSizes, OnResetWindowSizes),
  };
  // The literal fixes the length of the list above, so an entry removed from both the table and
  // the list still fails the test. Adding an entry means changing the table, the list and this
  // number.
  ASSERT_EQ(want.size(), 66u);
  const wxEventTableEntry* entries = TableView::table().entries;
  // wxWidgets closes a table with an entry that has no handler function, and counting stops at it.
  // The table carries no length of its own.
  size_t n = 0;
  while (entries[n].m_fn != nullptr) ++n;
  // Must be an ASSERT: the loop below indexes both arrays up to n and would run past the shorter
  // one if the lengths differed.
  ASSERT_EQ(n, want.size());
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i) + " id " + std::to_string(want[i].id));
    EXPECT_EQ(entries[i].m_eventType, want[i].type);
    EXPECT_EQ(entries[i].m_id, want[i].id);
    EXPECT_EQ(entries[i].m_lastId, want[i].lastId);
    // The handler method the entry calls (the table names no handler object of its own).
    EXPECT_TRUE(entries[i].m_fn->GetEvtMethod() == want[i].method);
    // A handler object named here would receive the call in place of the window that got the
    // event.
    EXPECT_EQ(entries[i].m_fn->GetEvtHandler(), nullptr);
  }
}

// One expected menu line. For a separator neither label nor check is looked at.
struct Item {
  int id;  // 0: separator
  const char* label;
  bool check;
};

// Labels are compared as stored, with the & before the mnemonic letter, the tab before a shortcut,
// and trailing spaces such as the one in "&Open... ". Undo and Redo alone carry their shortcut in
// the label; the other accelerators do not show there.
TEST_F(MainMenusTest, FourMenusWithTheirItemsInOrder) {
  open();
  wxMenuBar* bar = window->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetMenuCount(), 4u);
  const char* titles[] = {"&File", "&Edit", "&Tools", "&Help"};
  for (size_t m = 0; m < 4; ++m) EXPECT_EQ(text(bar->GetMenuLabel(m)), titles[m]);

  // The outer index matches titles, so want[1] describes the Edit menu. The order within a menu is
  // part of the check.
  const std::vector<std::vector<Item>> want = {
      {{kCmdNew, "&New...", false},
       {kCmdOpen, "&Open... ", false},
       {kCmdImport, "&Import... ", false},
       {kCmdSave, "&Save", false},
       {kCmdSaveAs, "Save &As...", false},
       {kCmdSaveCopy, "Save Copy...", false},
       {0, "", false},
       {kCmdRecentFiles, "Recent files", false},
       {0, "", false},
       {kCmdClearFileHistory, "Clear File History", false},
       {0, "", false},
       {kCmdQuit, "&Quit", false}},
      {{wxID_UNDO, "&Undo\tCtrl+Z", false},
       {wxID_REDO, "&Redo\tCtrl+Y", false},
       {0, "", false},
       {wxID_CUT, "Cu&t", false},
       {wxID_COPY, "&Copy", false},
       {wxID_PASTE, "&Paste", false},
       {kCmdCopyPaste, "Copy+Paste", false},
       {0, "", false},
       {kCmdAutoSave, "Auto-save", true},
       {0, "", false},
       {kCmdPlayToggleMenu, "Processing", true},
       {0, "", false},
       {kCmdOffline, "&Offline Processing", true},
       {0, "", false},
       {kCmdGhostMode, "Ghost Mo&de", true},
       {0, "", false},
       {kCmdHideCables, "Hide Cables", true},
       {0, "", false},
       {kCmdPreferences, "&Preferences", false},
       {0, "", false},
       {kCmdScanPlugins, "&Scan plugins", false},
       {kCmdScanGroups, "Scan &groups", false},
       {kCmdUpdatePluginsAndGroups, "&Update plugins and groups", false},
       {0, "", false},
       {kCmdSetAsDefault, "Set &current patch as default", false}},
      {{kCmdMediaPool, "&MediaPool", false},
       {kCmdParameterPool, "&Parameters", false},
       {kCmdPalette, "P&alette", false},
       {kCmdGroupManager, "Group Manager", false},
       {kCmdReWireDevices, "ReWire Devices Config", false},
       {kCmdOSCServer, "OSC Server", false},
       {kCmdOSCClient, "OSC Client", false},
       {kCmdOSCMonitor, "OSC Monitor", false},
       {0, "", false},
       {kCmdFind, "Find/Highlight...", false},
       {0, "", false},
       {kCmdResetWindowSizes, "Reset all window sizes", false}},
      {{kCmdHelp, "&Content", false},
       {kCmdVersionCheck, "&Latest version check", false},
       {0, "", false},
       {kCmdAbout, "&About Zimble", false}},
  };
  for (size_t m = 0; m < 4; ++m) {
    const wxMenuItemList& items = bar->GetMenu(m)->GetMenuItems();
    // Stops the test on a length mismatch, because want[m][i++] below would otherwise read past
    // the expected items.
    ASSERT_EQ(items.size(), want[m].size()) << titles[m];
    size_t i = 0;
    for (wxMenuItem* item : items) {
      // The index moves on before the trace is built, so failure messages count from one: the
      // first File item is reported as "&File item 1".
      const Item& w = want[m][i++];
      SCOPED_TRACE(std::string(titles[m]) + " item " + std::to_string(i));
      if (w.id == 0) {
        EXPECT_TRUE(item->IsSeparator());
        continue;
      }
      EXPECT_EQ(item->GetId(), w.id);
      EXPECT_EQ(text(item->GetItemLabel()), w.label);
      EXPECT_EQ(item->IsCheckable(), w.check);
    }
  }
  wxMenuItem* recent = bar->FindItem(kCmdRecentFiles);
  ASSERT_NE(recent, nullptr);
  ASSERT_NE(recent->GetSubMenu(), nullptr);
  EXPECT_EQ(text(recent->GetHelp()), "AAA");
  // The list of recent files has to fill this very submenu. If it held another wxMenu, files could
  // be added and the user would never see them.
  EXPECT_EQ(window->getRecentFiles().menu(), recent->GetSubMenu());

  // The toolbar, left to right, with the play toggle held by the window.
  ASSERT_NE(window->getToolBar(), nullptr);
  // Children are listed in the order they were added to the toolbar, so the comparison below
  // checks the order of the buttons as well as their presence.
  std::vector<int> ids;
  for (wxWindow* child : window->getToolBar()->GetChildren()) {
    ids.push_back(child->GetId());
    // Laid out at the label's size, not shrunk to a dot by the toolbar's sizer.
    EXPECT_GE(child->GetSize().GetWidth(), 15) << child->GetId();
    EXPECT_GE(child->GetSize().GetHeight(), 10) << child->GetId();
  }
  EXPECT_EQ(
      ids, (std::vector<int>{kCmdNew, kCmdOpen, kCmdSave, wxID_UNDO, wxID_REDO, kCmdParent,
                             kCmdParameterPool, kCmdMediaPool, kCmdPalette, kCmdPlayToggleButton}));
  // A null result means either that no such child exists or that it is some other kind of control.
  EXPECT_NE(dynamic_cast<KToggleButton*>(window->getToolBar()->FindWindow(kCmdPlayToggleButton)),
            nullptr);
  EXPECT_EQ(window->getParentButton(), window->getToolBar()->FindWindow(kCmdParent));
}

// Every item of the menus, chosen as the toolkit does when the user clicks it, reaches the
// main window and never the board window; the items of absent windows, dialogs and services
// are disabled.
TEST_F(MainMenusTest, EveryMenuItemReachesTheMainWindowOrIsDisabled) {
  // Declared outside the loop so that it outlives the window opened with it. The parts are set
  // before open(), so each round's window is built with or without them from the start.
  FakeParts fakeParts;
  for (bool withParts : {false, true}) {
    SCOPED_TRACE(withParts ? "with the tool windows" : "without them");
    ZimbleMainWindow::setParts(withParts ? &fakeParts : nullptr);
    open();
    record();
    // Without parts twelve items are off, with them five. The seven that come alive are the four
    // pool, palette and group windows, the OSC server and client, and Preferences. Undo and Redo
    // stay off in both rounds because nothing has been submitted to the history.
    const std::set<int> disabled =
        withParts
            ? std::set<int>{kCmdReWireDevices, kCmdOSCMonitor, kCmdVersionCheck, wxID_UNDO,
                            wxID_REDO}
            : std::set<int>{kCmdMediaPool,     kCmdParameterPool, kCmdPalette,   kCmdGroupManager,
                            kCmdReWireDevices, kCmdOSCServer,     kCmdOSCClient, kCmdOSCMonitor,
                            kCmdPreferences,   kCmdVersionCheck,  wxID_UNDO,     wxID_REDO};
    // Where the focus sits must not change the route of a menu command, so the whole walk runs
    // twice. The toolbar stands for a focus outside the board.
    for (bool boardFocused : {true, false}) {
      if (boardFocused) {
        window->getBoardWindow()->SetFocus();
      } else {
        window->getToolBar()->SetFocus();
      }
      // Lets the focus change be processed before the first item is chosen; otherwise the round
      // could still run with the earlier focus.
      x->pump(50);
      wxMenuBar* bar = window->GetMenuBar();
      for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
        for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
          if (item->IsSeparator() || item->IsSubMenu()) continue;
          const int id = item->GetId();
          SCOPED_TRACE("item " + text(item->GetItemLabel()));
          const bool off = disabled.count(id) != 0;
          // Cut, Copy and Paste follow the selection and the clipboard.
          if (id == wxID_CUT || id == wxID_COPY || id == wxID_PASTE) continue;
          EXPECT_EQ(item->IsEnabled(), !off);
          // SendEvent() delivers the command without asking whether the item is enabled, so a
          // disabled item is checked for its state and not sent.
          if (off) continue;
          // Cleared before every item, so the comparison demands exactly one event for this item
          // and none left from the one before.
          frameRecorder->ids.clear();
          boardRecorder->ids.clear();
          // A check item sends 1 or 0 for its state, a plain item -1. SendEvent() does not flip
          // the check mark itself, so here the present state goes out, and the consuming recorder
          // keeps the command from changing anything.
          bar->GetMenu(m)->SendEvent(id, item->IsCheckable() ? int(item->IsChecked()) : -1);
          EXPECT_EQ(frameRecorder->ids, std::vector<int>{id});
          EXPECT_TRUE(boardRecorder->ids.empty());
        }
      }
    }
    // The toolbar's buttons of absent windows are disabled too.
    EXPECT_EQ(window->getToolBar()->FindWindow(kCmdMediaPool)->IsEnabled(), withParts);
    // Ends the round: the recorders come off and the next pass opens a fresh window with the other
    // choice of parts.
    closeWindow();
  }
}

// One entry may be a sequence separated by spaces: "alt+f q" presses Alt+F and then Q.
struct Key {
  const char* keys;  // xdotool's names
  int id;
};

// The 40 accelerators, pressed on the real keyboard, with the board window focused and with
// another window of the frame focused: each reaches the main window with its command; none
// reaches the board window, except F2 and Ctrl+A, the board window's own accelerators.
TEST_F(MainMenusTest, EveryAcceleratorReachesTheMainWindowWithTheBoardFocusedAndNot) {
  // Some commands have two keys: Ctrl+Up and Prior (Page Up) both zoom in, Ctrl+Down and Next
  // (Page Down) both zoom out. The checks therefore compare lists and not sets of ids.
  const std::vector<Key> table = {
      {"ctrl+p", kCmdParameterPool},
      {"ctrl+m", kCmdMediaPool},
      {"ctrl+s", kCmdSave},
      {"ctrl+n", kCmdNew},
      {"ctrl+g", kCmdGroupSelected},
      {"ctrl+o", kCmdOpen},
      {"alt+F4", kCmdQuit},
      {"ctrl+z", wxID_UNDO},
      {"ctrl+y", wxID_REDO},
      {"ctrl+b", kCmdPalette},
      {"ctrl+x", wxID_CUT},
      {"ctrl+c", wxID_COPY},
      {"ctrl+v", wxID_PASTE},
      {"ctrl+d", kCmdCopyPaste},
      {"Delete", kCmdSceneDelete},
      {"ctrl+a", kCmdSceneSelectAll},
      {"BackSpace", kCmdSceneParent},
      {"F1", kCmdHelp},
      {"ctrl+f", kCmdFind},
      {"ctrl+1", kCmdModeProcessing},
      {"ctrl+2", kCmdModeMute},
      {"ctrl+3", kCmdModeBypass},
      {"ctrl+9", kCmdGroupProperties},
      {"ctrl+0", kCmdGroupParameters},
      {"ctrl+8", kCmdMonitoring},
      {"ctrl+7", kCmdEditPolyphony},
      {"ctrl+bracketleft", kCmdLocateSource},
      {"ctrl+bracketright", kCmdLocateTarget},
      {"F2", kCmdSceneRename},
      {"Home", kCmdSceneHome},
      {"Escape", kCmdSceneUnselectAll},
      {"ctrl+Up", kCmdSceneZoomIn},
      {"ctrl+Down", kCmdSceneZoomOut},
      {"Prior", kCmdSceneZoomIn},
      {"Next", kCmdSceneZoomOut},
      {"Left", kCmdSceneLeft},
      {"Right", kCmdSceneRight},
      {"Up", kCmdSceneUp},
      {"Down", kCmdSceneDown},
      {"ctrl+space", kCmdPlayToggleKey},
  };
  // Ties this list to the program's own table: an accelerator added there fails here until it gets
  // a row.
  ASSERT_EQ(table.size(), CommandManager::kTableSize);
  open();
  record();
  // A focus target outside the board window that keeps no text, unlike a text field. The main
  // window owns it, so it is not deleted here.
  auto* other = new wxButton(window, wxID_ANY, "other", wxPoint(900, 5));
  focusFrame();
  for (bool boardFocused : {true, false}) {
    SCOPED_TRACE(boardFocused ? "board focused" : "button focused");
    if (boardFocused) {
      window->getBoardWindow()->SetFocus();
    } else {
      other->SetFocus();
    }
    x->pump(100);
    // All keys are sent in one run and the expected ids are gathered in the same order. With the
    // board focused that is 38 of the 40, since F2 and Ctrl+A go to the board's own commands; with
    // the button focused it is all 40. Commands that are disabled at this moment, such as Undo
    // with an empty history, are expected as well.
    std::string list;
    std::vector<int> want;
    for (const Key& k : table) {
      list += std::string(" ") + k.keys;
      if (boardFocused && (k.id == kCmdSceneRename || k.id == kCmdSceneSelectAll)) continue;
      want.push_back(k.id);
    }
    frameRecorder->ids.clear();
    boardRecorder->ids.clear();
    keys(list);
    std::vector<int> got;
    for (int id : frameRecorder->ids) {
      // The board's recorder lets its commands pass, so they can climb to the main window and be
      // recorded there too. Ids from kBoardRenameId upwards are the board's own and are left out,
      // which relies on the main window's ids lying below it.
      if (id < kBoardRenameId) got.push_back(id);
    }
    EXPECT_EQ(got, want);
    for (int id : boardRecorder->ids) {
      EXPECT_TRUE(id == kBoardRenameId || id == kBoardSelectAllId) << id;
    }
    if (boardFocused) {
      // Select all comes first because Ctrl+A stands before F2 in the table.
      EXPECT_EQ(boardRecorder->ids, (std::vector<int>{kBoardSelectAllId, kBoardRenameId}));
    }
  }
}

// The menus opened from the keyboard (Alt and the title's letter, then an item's letter).
TEST_F(MainMenusTest, MenusOpenFromTheKeyboard) {
  open();
  record();
  focusFrame();
  window->getBoardWindow()->SetFocus();
  x->pump(100);
  // The second letter is the one after the & in the item's label, not its first letter: D picks
  // "Ghost Mo&de", and S picks "&Scan plugins" while "Scan &groups" answers to G.
  const std::vector<Key> table = {
      {"alt+f q", kCmdQuit},
      {"alt+e d", kCmdGhostMode},
      {"alt+h a", kCmdAbout},
      {"alt+e s", kCmdScanPlugins},
  };
  for (const Key& k : table) {
    SCOPED_TRACE(k.keys);
    frameRecorder->ids.clear();
    keys(k.keys);
    EXPECT_EQ(frameRecorder->ids, std::vector<int>{k.id});
  }
  // A disabled item does not answer its letter: the menu stays open until Escape.
  frameRecorder->ids.clear();
  // No parts are set, so the MediaPool item behind M is disabled. Escape is needed to close the
  // menu, which would otherwise go on holding the keyboard.
  keys("alt+t m Escape");
  EXPECT_EQ(frameRecorder->ids, std::vector<int>{});
  // The board's recorder is not cleared in this test, so this covers all the menus opened above.
  EXPECT_TRUE(boardRecorder->ids.empty());
}

TEST_F(MainMenusTest, UndoAndRedoFollowTheHistoryAndCtrlZUndoesOneStep) {
  open();
  // The history belongs to the instance, and the window's menu shows its state. Commands submitted
  // to the instance therefore change the labels without going through the window.
  wxCommandProcessor* history = undoHistoryOf(instance.get());
  ASSERT_NE(history, nullptr);
  wxMenuBar* bar = window->GetMenuBar();
  auto label = [&](int id) { return text(bar->GetLabel(id)); };
  EXPECT_EQ(label(wxID_UNDO), "&Undo\tCtrl+Z");
  EXPECT_EQ(label(wxID_REDO), "&Redo\tCtrl+Y");
  EXPECT_FALSE(bar->IsEnabled(wxID_UNDO));

  int level = 0;
  // Submitting runs Do() at once, which is why the level is 3 after three steps. The history owns
  // the commands from here on, and the labels name the newest one.
  ASSERT_TRUE(submitCommand(instance.get(), new CountingCommand(&level, "Add Zimble")));
  ASSERT_TRUE(submitCommand(instance.get(), new CountingCommand(&level, "Align")));
  ASSERT_TRUE(submitCommand(instance.get(), new CountingCommand(&level, "Move")));
  EXPECT_EQ(level, 3);
  EXPECT_EQ(label(wxID_UNDO), "&Undo Move\tCtrl+Z");
  EXPECT_TRUE(bar->IsEnabled(wxID_UNDO));
  EXPECT_FALSE(bar->IsEnabled(wxID_REDO));

  // Ctrl+Z, in the table and in the label, undoes exactly one step.
  focusFrame();
  window->getBoardWindow()->SetFocus();
  x->pump(100);
  keys("ctrl+z");
  // Ctrl+Z stands both in the accelerator table and in the menu label. If both answered one key
  // press, the level would fall from 3 to 1 instead of 2.
  EXPECT_EQ(level, 2);
  EXPECT_EQ(label(wxID_UNDO), "&Undo Align\tCtrl+Z");
  EXPECT_EQ(label(wxID_REDO), "&Redo Move\tCtrl+Y");
  EXPECT_TRUE(bar->IsEnabled(wxID_REDO));
  keys("ctrl+y");
  EXPECT_EQ(level, 3);

  // The menu items and toolbar buttons reach the same history.
  bar->GetMenu(1)->SendEvent(wxID_UNDO);
  EXPECT_EQ(level, 2);
  // Sent to the button's own handler with the button as its source, as for a real click. The event
  // then climbs through the toolbar to the main window, so the path is tested along with the
  // handler.
  wxCommandEvent redo(wxEVT_MENU, wxID_REDO);
  redo.SetEventObject(window->getToolBar()->FindWindow(wxID_REDO));
  window->getToolBar()->FindWindow(wxID_REDO)->GetEventHandler()->ProcessEvent(redo);
  EXPECT_EQ(level, 3);

  // A step that cannot be undone and has no name. It still runs, and wxWidgets supplies the
  // wording "Can't &Undo" and "Unnamed command".
  ASSERT_TRUE(submitCommand(instance.get(), new CountingCommand(&level, "", false)));
  EXPECT_EQ(label(wxID_UNDO), "Can't &Undo Unnamed command\tCtrl+Z");
  // Clearing empties the list of steps; SetMenuStrings() then rewrites the labels from it, which
  // brings back the plain "&Undo".
  history->ClearCommands();
  history->SetMenuStrings();
  EXPECT_EQ(label(wxID_UNDO), "&Undo\tCtrl+Z");
}

// With a text field of the main window focused, the keys without modifiers edit the text and
// leave the board alone; the same keys with the board focused move it.
TEST_F(MainMenusTest, FocusedTextFieldKeepsTheUnmodifiedKeys) {
  open();
  Scene* scene = window->getBoardWindow()->getScene();
  ASSERT_NE(scene, nullptr);
  auto* field = new wxTextCtrl(window, wxID_ANY, "", wxPoint(900, 5), wxSize(200, 30));
  focusFrame();
  field->SetFocus();
  x->pump(100);
  const BoardPoint before = scene->getScroll();
  const double zoom = scene->getZoom();
  // "abc" is typed, Home and X give "Xabc", Delete removes the a, Right and BackSpace remove the
  // b, leaving "Xc". The two Lefts put the caret at the start, the keys from Escape to F2 must
  // change nothing, and End with d gives "Xcd". A key taken by the board would break the text or
  // move the scene.
  keys("a b c Home X Delete Right BackSpace Left Left Escape Up Down Prior Next F2 End d");
  EXPECT_EQ(text(field->GetValue()), "Xcd");
  EXPECT_EQ(scene->getScroll().x, before.x);
  EXPECT_EQ(scene->getScroll().y, before.y);
  EXPECT_EQ(scene->getZoom(), zoom);

  // A menu item (or button) of such a command still acts while the field has the focus.
  wxCommandEvent fromMenu(wxEVT_MENU, kCmdSceneLeft);
  // The event's source is what sets a menu choice apart from a key press, which comes from the
  // window itself. The menu's own contents do not matter here, as it has no item for this command.
  fromMenu.SetEventObject(window->GetMenuBar()->GetMenu(1));
  EXPECT_TRUE(window->ProcessWindowEvent(fromMenu));
  EXPECT_EQ(scene->getScroll().x, before.x + 5);

  window->getBoardWindow()->SetFocus();
  x->pump(100);
  keys("Left Left Up");
  // One step to the left from the menu event and two from the keys, 5 each, make 15. The Up key
  // adds the 5 in y.
  EXPECT_EQ(scene->getScroll().x, before.x + 15);
  EXPECT_EQ(scene->getScroll().y, before.y + 5);
  EXPECT_EQ(text(field->GetValue()), "Xcd");
}

// The board keys as the accelerators send them: the scene moves, zooms, selects and goes
// home; Delete with nothing selected lets the event go on.
TEST_F(MainMenusTest, BoardKeysReachTheScene) {
  addModule(0, 0);
  addModule(100, 50);
  open();
  window->getBoardWindow()->setGroup(group.get(), true);
  Scene* scene = window->getBoardWindow()->getScene();
  ASSERT_NE(scene, nullptr);
  // Returns whether a handler took the event. A handler that calls Skip() gives false, which is
  // how the Delete check below sees that the key was passed on.
  auto send = [&](int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(window);
    return window->ProcessWindowEvent(event);
  };
  // The change each command should make to the scroll position and the zoom; a zero means that
  // this value must stay as it was.
  struct Move {
    int id;
    double dx, dy, dzoom;
  };
  const Move moves[] = {
      {kCmdSceneLeft, 5, 0, 0},  {kCmdSceneRight, -5, 0, 0},   {kCmdSceneUp, 0, 5, 0},
      {kCmdSceneDown, 0, -5, 0}, {kCmdSceneZoomIn, 0, 0, 0.1}, {kCmdSceneZoomOut, 0, 0, -0.1},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.id);
    // Read anew for each move, so a wrong step does not spoil the checks after it. The pairs also
    // cancel out: +5 then -5 in x, +0.1 then -0.1 in zoom.
    const BoardPoint at = scene->getScroll();
    const double zoom = scene->getZoom();
    EXPECT_TRUE(send(m.id));
    EXPECT_DOUBLE_EQ(scene->getScroll().x, at.x + m.dx);
    EXPECT_DOUBLE_EQ(scene->getScroll().y, at.y + m.dy);
    // Compared with a tolerance because 0.1 has no exact binary form and the sums can differ in
    // the last digits.
    EXPECT_NEAR(scene->getZoom(), zoom + m.dzoom, 1e-9);
  }
  EXPECT_TRUE(send(kCmdSceneHome));

  EXPECT_EQ(scene->countSelected(), 0);
  // Nothing selected: Delete is not used and goes on.
  EXPECT_FALSE(send(kCmdSceneDelete));
  // Comes after the Delete check, which needs an empty selection. The two bodies are the modules
  // added before the window opened.
  EXPECT_TRUE(send(kCmdSceneSelectAll));
  EXPECT_EQ(scene->countSelectedBodies(), 2);
  EXPECT_TRUE(send(kCmdSceneUnselectAll));
  EXPECT_EQ(scene->countSelected(), 0);
}

TEST_F(MainMenusTest, CheckItemsToolWindowsAndPalette) {
  FakeParts fakeParts;
  ZimbleMainWindow::setParts(&fakeParts);
  open();
  wxMenuBar* bar = window->GetMenuBar();
  // Does what the toolkit does on a click: a check item flips its mark first and then sends the
  // new state. The ASSERT leaves just the lambda, so after a missing item the test body carries
  // on.
  auto choose = [&](int id) {
    wxMenuItem* item = bar->FindItem(id);
    ASSERT_NE(item, nullptr);
    if (item->IsCheckable()) item->Check(!item->IsChecked());
    item->GetMenu()->SendEvent(id, item->IsCheckable() ? int(item->IsChecked()) : -1);
  };
  Scene* scene = window->getBoardWindow()->getScene();
  choose(kCmdHideCables);
  EXPECT_TRUE(scene->cablesHidden());
  choose(kCmdHideCables);
  EXPECT_FALSE(scene->cablesHidden());
  choose(kCmdGhostMode);
  EXPECT_TRUE(window->isGhostMode());
  choose(kCmdGhostMode);
  EXPECT_FALSE(window->isGhostMode());

  // Each toggle shows its window, then hides it.
  const std::pair<int, ToolWindowKind> tools[] = {
      {kCmdMediaPool, ToolWindowKind::MediaPool},
      {kCmdParameterPool, ToolWindowKind::ParameterPool},
      {kCmdGroupManager, ToolWindowKind::GroupManager},
      {kCmdOSCServer, ToolWindowKind::OSCServer},
      {kCmdOSCClient, ToolWindowKind::OSCClient},
  };
  // The tool windows exist but stay hidden until first chosen, so a pointer that is not null says
  // nothing about visibility. The two kinds for which FakeParts gives no window are left out of
  // the list.
  for (const auto& [id, kind] : tools) {
    wxFrame* w = window->getToolWindow(kind);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->IsShown());
    choose(id);
    EXPECT_TRUE(w->IsShown());
    choose(id);
    EXPECT_FALSE(w->IsShown());
  }
  ASSERT_NE(window->getPalette(), nullptr);
  // Whether the palette starts shown is not assumed: the first choice must change the state and
  // the second must bring it back.
  const bool shown = window->getPalette()->IsShown();
  choose(kCmdPalette);
  EXPECT_NE(window->getPalette()->IsShown(), shown);
  choose(kCmdPalette);
  EXPECT_EQ(window->getPalette()->IsShown(), shown);
  choose(kCmdPreferences);
  EXPECT_EQ(fakeParts.preferencesShown, 1);
}

// The accelerators of commands whose dialogs are absent are disabled; so are Monitoring and
// the two locate commands while the port monitor and parameter windows are absent (the board
// window's menu entries follow the same gates).
TEST_F(MainMenusTest, DialogCommandsFollowTheirDialogs) {
  open();
  const int dialogCommands[] = {kCmdGroupProperties, kCmdGroupParameters, kCmdEditPolyphony,
                                kCmdGroupSelected};
  // Asks the window directly, which covers commands that have no menu item, such as the group
  // properties.
  for (int id : dialogCommands) EXPECT_FALSE(window->isCommandEnabled(id)) << id;
  EXPECT_FALSE(window->isCommandEnabled(kCmdMonitoring));
  EXPECT_FALSE(window->isCommandEnabled(kCmdLocateSource));
  EXPECT_FALSE(window->isCommandEnabled(kCmdLocateTarget));
  for (int id : {kCmdModeProcessing, kCmdModeMute, kCmdModeBypass, kCmdSceneRename}) {
    EXPECT_TRUE(window->isCommandEnabled(id)) << id;
  }
  OfferingDialogs dialogs;
  // Set while the window is already open. The state must therefore be worked out on each question
  // and not fixed when the window was built.
  setBoardDialogs(&dialogs);
  for (int id : dialogCommands) EXPECT_TRUE(window->isCommandEnabled(id)) << id;
  BoardMenuFeatures features;
  features.portMonitor = true;
  features.parameterWindow = true;
  setBoardMenuFeatures(features);
  EXPECT_TRUE(window->isCommandEnabled(kCmdMonitoring));
  EXPECT_TRUE(window->isCommandEnabled(kCmdLocateSource));
  // TearDown() resets the dialogs but not these features, so they are put back here for the tests
  // that follow.
  setBoardMenuFeatures(BoardMenuFeatures());
}

TEST_F(MainMenusTest, ParentButtonFollowsTheShownGroup) {
  ZimbleGroupPtr inner = ZimbleGroup::create();
  inner->init(instance.get(), instance->getDSPInfo());
  // The plain pointer is taken before reset(), as the smart pointer no longer holds the group
  // afterwards.
  ZimbleGroup* sub = inner.get();
  inner.reset(nullptr, true);  // the main group takes it
  group->addZimble(sub);
  open();
  // The main group is shown at first and has no parent to go to. Showing the inner group enables
  // the button, and going back disables it again.
  EXPECT_FALSE(window->getParentButton()->IsEnabled());
  window->getBoardWindow()->setGroup(sub, false);
  window->updateParentButton();
  EXPECT_TRUE(window->getParentButton()->IsEnabled());
  window->getBoardWindow()->setGroup(group.get(), false);
  window->updateParentButton();
  EXPECT_FALSE(window->getParentButton()->IsEnabled());
}

TEST_F(MainMenusTest, RecentFilesSurviveARestart) {
  open();
  // Starts from an empty list, since entries kept from an earlier run would appear among the two
  // expected ones.
  window->getRecentFiles().clear();
  window->getRecentFiles().add("/boards/one.zimble");
  window->getRecentFiles().add("/boards/two.zimble");
  // No save() is called before this, so closing the window must itself store the list for the next
  // one to read.
  closeWindow();
  open();
  wxMenu* recent = window->GetMenuBar()->FindItem(kCmdRecentFiles)->GetSubMenu();
  ASSERT_NE(recent, nullptr);
  std::vector<std::pair<int, std::string>> items;
  for (wxMenuItem* item : recent->GetMenuItems()) {
    items.emplace_back(item->GetId(), text(item->GetItemLabel()));
  }
  // The newest file comes first: two.zimble was added last and takes wxID_FILE1.
  EXPECT_EQ(items, (std::vector<std::pair<int, std::string>>{{wxID_FILE1, "/boards/two.zimble"},
                                                             {wxID_FILE2, "/boards/one.zimble"}}));
  // Clears the stored list as well, so that the files do not turn up in later tests.
  window->getRecentFiles().clear();
  window->getRecentFiles().save();
}

// The toolbar's play toggle tells the state: "on" while the board plays, "off" when stopped,
// whether Ctrl+Space or a click on the toggle itself changed it.
TEST_F(MainMenusTest, ThePlayToggleReadsOnWhilePlayingAndOffWhenStopped) {
  open();
  auto* play =
      dynamic_cast<KToggleButton*>(window->getToolBar()->FindWindow(kCmdPlayToggleButton));
  ASSERT_NE(play, nullptr);
  DeviceManager* dm = DeviceManager::instance();
  // Waits up to three seconds for both the device manager and the label, since neither need change
  // at the moment of the input. It returns false on a timeout, so a label that disagrees with the
  // real state fails.
  const auto shows = [&](bool playing, const char* label) {
    return x->pumpUntil(
        [&] {
          return dm->isPlaying(instance.get(), true) == playing && text(play->GetLabel()) == label;
        },
        3000);
  };
  const auto clickOnTheToggle = [&] {
    // The centre of the button in screen coordinates, worked out for each click: a button at (300,
    // 40) of size 60 by 20 is clicked at (330, 50). The real pointer is used, so the toggle
    // handles the click by itself.
    const wxPoint at =
        play->GetScreenPosition() + wxPoint(play->GetSize().x / 2, play->GetSize().y / 2);
    ASSERT_EQ(apptest::shell("xdotool mousemove " + std::to_string(at.x) + " " +
                             std::to_string(at.y) + " click 1"),
              0);
  };
  EXPECT_TRUE(shows(false, "off"));
  // Starts with the key, stops and starts with clicks, and stops with the key. Each way thus has
  // to undo what the other did, which fails if the toggle keeps a state of its own apart from the
  // playing.
  focusFrame();
  keys("ctrl+space");
  EXPECT_TRUE(shows(true, "on"));
  clickOnTheToggle();
  EXPECT_TRUE(shows(false, "off"));
  clickOnTheToggle();
  EXPECT_TRUE(shows(true, "on"));
  keys("ctrl+space");
  EXPECT_TRUE(shows(false, "off"));
}

}  // namespace
}  // namespace korvane
