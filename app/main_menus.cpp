// The main window's menu bar, toolbar and event table, and the command handlers that are not
// document commands. Menu items, toolbar buttons and the accelerators of the command table
// send the same command ids; the table below routes each to one handler. Commands that act on
// the board go to the board window's own handlers.

#include <wx/cmdproc.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/textentry.h>
#include <wx/toplevel.h>

#include <vector>

#include "app/command_manager.h"
#include "app/main_window.h"
#include "app/splash_screen.h"
#include "app/version_check.h"
#include "app/zimble_app.h"
#include "board/board_dialogs.h"
#include "board/board_menus.h"
#include "app/services.h"
#include "board/board_services.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "engine/zimble_document.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "registry/factory.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "widgets/window_geometry.h"
#include "widgets/k_buttons.h"

namespace korvane {

namespace {

// The board window's context commands the main window hands on.
constexpr int kBoardCopyPasteId = 60902;
// These ids travel as plain arguments to onContextCommand and are not menu events of this frame,
// so they have no entry in the event table. Their values have to match the ones the board window
// switches on.
constexpr int kBoardCutId = 60903;
constexpr int kBoardCopyId = 60904;
constexpr int kBoardMonitorId = 60906;
// The two locate ids go to onLocate instead of onContextCommand.
constexpr int kBoardLocateSourceId = 60982;
constexpr int kBoardLocateTargetId = 60983;

// A text without an entry in the loaded catalogs comes back unchanged, so a missing translation
// shows the English label.
wxString translated(const char* text) { return wxGetTranslation(wxString::FromUTF8(text)); }
// For labels that skip the catalog lookup and read the same in every language.
wxString plain(const char* text) { return wxString::FromUTF8(text); }

// The commands of keys without modifiers (and of the zoom keys, which a text field also
// uses), given up to a focused text field.
bool isTextFieldKeyCommand(int id) {
  // Select All, Undo, Redo, Cut, Copy and Paste are not in the list, so keyBelongsToTextField
  // answers false for them even while a text field has the focus. An id added here stops acting on
  // the board whenever its key is pressed inside a text field.
  switch (id) {
    case kCmdSceneDelete:
    case kCmdSceneParent:
    case kCmdSceneLeft:
    case kCmdSceneRight:
    case kCmdSceneUp:
    case kCmdSceneDown:
    case kCmdSceneZoomIn:
    case kCmdSceneZoomOut:
    case kCmdSceneHome:
    case kCmdSceneUnselectAll:
    case kCmdHelp:
    case kCmdSceneRename:
      return true;
    default:
      return false;
  }
}

// Maps a command to its slot in toolWindows. The result may index that array only when found comes
// back true; for other ids it is Count, which stands for no window. The palette is such an id,
// because it lives in a member of its own.
ToolWindowKind toolWindowOf(int id, bool& found) {
  found = true;
  switch (id) {
    case kCmdMediaPool:
      return ToolWindowKind::MediaPool;
    case kCmdParameterPool:
      return ToolWindowKind::ParameterPool;
    case kCmdGroupManager:
      return ToolWindowKind::GroupManager;
    case kCmdReWireDevices:
      return ToolWindowKind::ReWireDevices;
    case kCmdOSCServer:
      return ToolWindowKind::OSCServer;
    case kCmdOSCClient:
      return ToolWindowKind::OSCClient;
    case kCmdOSCMonitor:
      return ToolWindowKind::OSCMonitor;
    default:
      found = false;
      return ToolWindowKind::Count;
  }
}

// The cast gives null both without an application object and with one of another class, and the
// scale then falls back to 1.0.
double uiScale() {
  if (auto* app = dynamic_cast<ZimbleApp*>(wxTheApp)) return app->getUIScale();
  return 1.0;
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ZimbleMainWindow, wxFrame)
  EVT_CLOSE(ZimbleMainWindow::OnClose)
  EVT_IDLE(ZimbleMainWindow::OnIdle)
  EVT_MENU(kCmdOpen, ZimbleMainWindow::OnOpen)
  EVT_MENU(kCmdNew, ZimbleMainWindow::OnNew)
  EVT_MENU(kCmdSave, ZimbleMainWindow::OnSave)
  EVT_MENU(kCmdSaveAs, ZimbleMainWindow::OnSaveAs)
  EVT_MENU(kCmdSaveCopy, ZimbleMainWindow::OnSaveCopy)
  EVT_MENU(kCmdSetAsDefault, ZimbleMainWindow::OnSetAsDefault)
  EVT_MENU(kCmdQuit, ZimbleMainWindow::OnQuit)
  EVT_MENU(kCmdPreferences, ZimbleMainWindow::OnPreferences)
  EVT_MENU(kCmdScanPlugins, ZimbleMainWindow::OnScanPlugins)
  EVT_MENU(kCmdScanGroups, ZimbleMainWindow::OnScanGroups)
  EVT_MENU(kCmdUpdatePluginsAndGroups, ZimbleMainWindow::OnUpdatePluginsAndGroups)
  EVT_MENU(kCmdPlayToggleButton, ZimbleMainWindow::OnPlayToggleButton)
  EVT_MENU(kCmdPlayToggleKey, ZimbleMainWindow::OnPlayToggleKey)
  EVT_MENU(kCmdPlayToggleMenu, ZimbleMainWindow::OnPlayToggleMenu)
  EVT_MENU(kCmdMediaPool, ZimbleMainWindow::OnToggleMediaPool)
  EVT_MENU(kCmdParameterPool, ZimbleMainWindow::OnToggleParameterPool)
  EVT_MENU(kCmdGroupManager, ZimbleMainWindow::OnToggleGroupManager)
  EVT_MENU(kCmdPalette, ZimbleMainWindow::OnTogglePalette)
  EVT_MENU(kCmdHelp, ZimbleMainWindow::OnHelpContent)
  EVT_MENU(kCmdAbout, ZimbleMainWindow::OnAbout)
  EVT_MENU(kCmdVersionCheck, ZimbleMainWindow::OnVersionCheck)
  EVT_MENU(kCmdImport, ZimbleMainWindow::OnImport)
  EVT_MENU(kCmdParent, ZimbleMainWindow::OnParent)
  EVT_MENU(kCmdOffline, ZimbleMainWindow::OnOfflineProcessing)
  EVT_MENU(kCmdGhostMode, ZimbleMainWindow::OnGhostMode)
  EVT_MENU(kCmdAutoSave, ZimbleMainWindow::OnAutoSave)
  EVT_MENU(kCmdReWireDevices, ZimbleMainWindow::OnToggleReWireDevices)
  EVT_MENU(kCmdClearReWireMode, ZimbleMainWindow::OnClearReWireModeStatus)
  EVT_MENU(kCmdClearFileHistory, ZimbleMainWindow::OnClearFileHistory)
  EVT_MENU(kCmdOSCServer, ZimbleMainWindow::OnToggleOSCServer)
  EVT_MENU(kCmdOSCClient, ZimbleMainWindow::OnToggleOSCClient)
  EVT_MENU(kCmdOSCMonitor, ZimbleMainWindow::OnToggleOSCMonitor)
  EVT_MENU(kCmdSceneDelete, ZimbleMainWindow::OnDelete)
  EVT_MENU(kCmdSceneSelectAll, ZimbleMainWindow::OnSelectAll)
  EVT_MENU(kCmdSceneLeft, ZimbleMainWindow::OnSceneMove)
  EVT_MENU(kCmdSceneRight, ZimbleMainWindow::OnSceneMove)
  EVT_MENU(kCmdSceneUp, ZimbleMainWindow::OnSceneMove)
  EVT_MENU(kCmdSceneDown, ZimbleMainWindow::OnSceneMove)
  EVT_MENU(kCmdSceneZoomIn, ZimbleMainWindow::OnSceneMove)
  EVT_MENU(kCmdSceneZoomOut, ZimbleMainWindow::OnSceneMove)
  EVT_MENU(kCmdSceneUnselectAll, ZimbleMainWindow::OnSceneUnselect)
  EVT_MENU(kCmdSceneHome, ZimbleMainWindow::OnSceneHome)
  EVT_MENU(kCmdSceneParent, ZimbleMainWindow::OnSceneParent)
  EVT_MENU(kCmdSceneRename, ZimbleMainWindow::OnSceneRename)
  EVT_MENU(kCmdFind, ZimbleMainWindow::OnFindZimble)
  EVT_MENU(kCmdHideCables, ZimbleMainWindow::OnHideCables)
  EVT_MENU(wxID_UNDO, ZimbleMainWindow::OnUndo)
  EVT_MENU(wxID_REDO, ZimbleMainWindow::OnRedo)
  EVT_MENU(wxID_CUT, ZimbleMainWindow::OnCut)
  EVT_MENU(wxID_COPY, ZimbleMainWindow::OnCopy)
  EVT_MENU(wxID_PASTE, ZimbleMainWindow::OnPaste)
  EVT_MENU(kCmdCopyPaste, ZimbleMainWindow::OnCopyPaste)
  EVT_MENU_RANGE(wxID_FILE1, wxID_FILE9, ZimbleMainWindow::OnRecentFile)
  EVT_MENU_RANGE(kCmdModeProcessing, kCmdModeBypass, ZimbleMainWindow::OnModeCommand)
  EVT_MENU(kCmdGroupProperties, ZimbleMainWindow::OnGroupProperties)
  EVT_MENU(kCmdGroupParameters, ZimbleMainWindow::OnGroupParameters)
  EVT_MENU(kCmdMonitoring, ZimbleMainWindow::OnMonitoring)
  EVT_MENU(kCmdEditPolyphony, ZimbleMainWindow::OnEditPolyphony)
  EVT_MENU(kCmdLocateSource, ZimbleMainWindow::OnLocateParametersSource)
  EVT_MENU(kCmdLocateTarget, ZimbleMainWindow::OnLocateParametersTarget)
  EVT_MENU(kCmdGroupSelected, ZimbleMainWindow::OnGroupSelected)
  EVT_TIMER(kCmdNonGuiTimer, ZimbleMainWindow::OnNonGuiTimer)
  EVT_TIMER(kCmdGuiTimer, ZimbleMainWindow::OnGuiTimer)
  EVT_MENU(kCmdResetWindowSizes, ZimbleMainWindow::OnResetWindowSizes)
wxEND_EVENT_TABLE()
    // clang-format on

    // ---- menu bar
    // ---------------------------------------------------------------------------------

    void ZimbleMainWindow::buildMenuBar() {
  // Read once per build: the mode decides which entries exist at all, not just whether they are
  // enabled. Menus are made with new and not deleted here, since each passes to the menu bar on
  // Append and the bar passes to the frame in SetMenuBar.
  const bool deviceMode = ZimbleApp::isReWireDeviceMode();

  auto* file = new wxMenu;
  file->Append(kCmdNew, translated("&New..."));
  file->Append(kCmdOpen, translated("&Open... "));
  file->Append(kCmdImport, translated("&Import... "));
  file->Append(kCmdSave, translated("&Save"));
  file->Append(kCmdSaveAs, translated("Save &As..."));
  file->Append(kCmdSaveCopy, plain("Save Copy..."));
  file->AppendSeparator();
  // Starts empty; recentFiles gets the pointer at the end of this method and looks after the
  // entries, whose ids the table routes to OnRecentFile.
  auto* recent = new wxMenu;
  file->Append(kCmdRecentFiles, plain("Recent files"), recent, plain("AAA"));
  file->AppendSeparator();
  file->Append(kCmdClearFileHistory, plain("Clear File History"));
  file->AppendSeparator();
  file->Append(kCmdQuit, translated("&Quit"));

  auto* edit = new wxMenu;
  edit->Append(wxID_UNDO, translated("Undo"));
  edit->Append(wxID_REDO, translated("Redo"));
  edit->AppendSeparator();
  edit->Append(wxID_CUT, translated("Cu&t"));
  edit->Append(wxID_COPY, translated("&Copy"));
  edit->Append(wxID_PASTE, translated("&Paste"));
  edit->Append(kCmdCopyPaste, plain("Copy+Paste"));
  edit->AppendSeparator();
  // The toolkit flips the mark of a check item before it sends the command, so a handler that
  // reads event.IsChecked() sees the new state.
  edit->AppendCheckItem(kCmdAutoSave, plain("Auto-save"));
  edit->AppendSeparator();
  // Processing has three ids, for menu, toolbar button and key, each with its own handler, so a
  // handler knows where the request came from.
  edit->AppendCheckItem(kCmdPlayToggleMenu, translated("Processing"));
  // In device mode the entry is not created, so a FindItem for kCmdOffline gives null there and
  // has to be checked before use.
  if (!deviceMode) {
    edit->AppendSeparator();
    edit->AppendCheckItem(kCmdOffline, translated("&Offline Processing"));
  }
  edit->AppendSeparator();
  edit->AppendCheckItem(kCmdGhostMode, plain("Ghost Mo&de"));
  edit->AppendSeparator();
  edit->AppendCheckItem(kCmdHideCables, plain("Hide Cables"));
  edit->AppendSeparator();
  edit->Append(kCmdPreferences, translated("&Preferences"));
  edit->AppendSeparator();
  edit->Append(kCmdScanPlugins, translated("&Scan plugins"));
  edit->Append(kCmdScanGroups, translated("Scan &groups"));
  edit->Append(kCmdUpdatePluginsAndGroups, plain("&Update plugins and groups"));
  edit->AppendSeparator();
  // Both labels send the same id; the mode changes the wording here, not the routing.
  edit->Append(kCmdSetAsDefault, deviceMode ? plain("Set &current patch as ReWire default")
                                            : translated("Set &current patch as default"));
  if (deviceMode) {
    edit->AppendSeparator();
    edit->Append(kCmdClearReWireMode, plain("C&lear ReWire Mode status"));
  }

  auto* tools = new wxMenu;
  tools->Append(kCmdMediaPool, translated("&MediaPool"));
  tools->Append(kCmdParameterPool, translated("&Parameters"));
  tools->Append(kCmdPalette, translated("P&alette"));
  tools->Append(kCmdGroupManager, translated("Group Manager"));
  tools->Append(kCmdReWireDevices, plain("ReWire Devices Config"));
  tools->Append(kCmdOSCServer, translated("OSC Server"));
  tools->Append(kCmdOSCClient, translated("OSC Client"));
  tools->Append(kCmdOSCMonitor, plain("OSC Monitor"));
  tools->AppendSeparator();
  tools->Append(kCmdFind, plain("Find/Highlight..."));
  tools->AppendSeparator();
  tools->Append(kCmdResetWindowSizes, plain("Reset all window sizes"));

  auto* help = new wxMenu;
  help->Append(kCmdHelp, translated("&Content"));
  help->Append(kCmdVersionCheck, translated("&Latest version check"));
  help->AppendSeparator();
  help->Append(kCmdAbout, plain("&About Zimble"));

  auto* bar = new wxMenuBar;
  bar->Append(file, translated("&File"));
  bar->Append(edit, translated("&Edit"));
  bar->Append(tools, translated("&Tools"));
  bar->Append(help, translated("&Help"));
  SetMenuBar(bar);

  // The undo history relabels Undo and Redo ("&Undo " and the name, "\tCtrl+Z", ...) and
  // enables them whenever it changes.
  editHistory = undoHistoryOf(instance);
  // The menu has to be set before Initialize, which writes the labels and enabled states of Undo
  // and Redo into whatever menu the history holds at that moment.
  if (editHistory) {
    editHistory->SetEditMenu(edit);
    editHistory->Initialize();
  } else {
    // Without a history nothing else would grey these two, and they would look usable although
    // OnUndo and OnRedo do nothing then.
    edit->Enable(wxID_UNDO, false);
    edit->Enable(wxID_REDO, false);
  }

  recentFiles.setMenu(recent);
  recentFiles.setEmptyText("No recent files");
}

// Has to run before the menus are destroyed, because the history and recentFiles were given bare
// pointers to them. The stored history is touched only if the instance still reports the same one;
// a history that has been replaced is compared by address and not dereferenced.
void ZimbleMainWindow::detachEditMenu() {
  // The menu goes with the frame; the history may live on with the instance.
  if (editHistory && undoHistoryOf(instance) == editHistory) editHistory->SetEditMenu(nullptr);
  editHistory = nullptr;
  recentFiles.setMenu(nullptr);
}

// ---- toolbar ----------------------------------------------------------------------------------

void ZimbleMainWindow::buildToolBar() {
  // A second call changes nothing, so parentButton and the play button stay the ones of the first
  // build.
  if (toolBar) return;
  toolBar = new KToolBar(this, wxID_ANY, wxDefaultPosition, wxSize(20, 22), true);
  // Hands the button back so that one expression can both add it and keep it, as for parentButton.
  // The buttons are children of the toolbar, which lets updateMenuStates find them again by
  // command id.
  const auto add = [this](KButton* button) {
    toolBar->addButton(button);
    return button;
  };
  toolBar->addSpacer(2, false);
  add(new KButton(toolBar, kCmdNew, translated("New"), false));
  add(new KButton(toolBar, kCmdOpen, translated("Open"), false));
  add(new KButton(toolBar, kCmdSave, translated("Save"), false));
  toolBar->addSpacer(10, false);
  add(new KButton(toolBar, wxID_UNDO, translated("Undo"), false));
  add(new KButton(toolBar, wxID_REDO, translated("Redo"), false));
  toolBar->addSpacer(10, false);
  parentButton = add(new KButton(toolBar, kCmdParent, translated("Parent"), false));
  toolBar->addSpacer(10, false);
  add(new KButton(toolBar, kCmdParameterPool, translated("Parameters"), false));
  add(new KButton(toolBar, kCmdMediaPool, translated("Media"), false));
  add(new KButton(toolBar, kCmdPalette, translated("Palette"), false));
  toolBar->addSpacer(10, false);
  // Down while the board plays: the label tells the state, "on" while playing.
  auto* play =
      new KToggleButton(toolBar, kCmdPlayToggleButton, translated("off"), translated("on"));
  // The button has its own id instead of the menu's kCmdPlayToggleMenu, so a press arrives in
  // OnPlayToggleButton.
  add(play);
  setPlayButton(play);
}

// The button is enabled when the displayed group has a parent group and disabled at the top one.
// Before the toolbar, the board window or a group exists the state is left as it is, so the method
// may be called at any stage of the set-up. Whatever changes the displayed group needs to call it
// afterwards.
void ZimbleMainWindow::updateParentButton() {
  if (!parentButton || !boardWindow) return;
  ZimbleGroup* shown = boardWindow->getGroup();
  if (!shown) return;
  parentButton->Enable(shown->getGroup() != nullptr);
}

// ---- availability -----------------------------------------------------------------------------

bool ZimbleMainWindow::isCommandEnabled(int id) {
  // Answers for two kinds of caller: updateMenuStates greys menu entries and buttons by it, and
  // the group, monitor and locate handlers ask it again before they act. Ids without a rule here
  // count as enabled.
  bool isToolWindow = false;
  const ToolWindowKind kind = toolWindowOf(id, isToolWindow);
  if (isToolWindow) {
    // The ReWire devices of the mixer side: none in device mode, none without the engine.
    if (kind == ToolWindowKind::ReWireDevices &&
        (ZimbleApp::isReWireDeviceMode() ||
         laterServiceDeviceCount(LaterService::ReWireManager) == 0))
      return false;
    // A null slot means that the window was not created, and toggleToolWindow would do nothing for
    // it. The index is good because isToolWindow was checked first.
    return toolWindows[int(kind)] != nullptr;
  }
  switch (id) {
    case kCmdPalette:
      return palette != nullptr;
    case kCmdPreferences:
      return windowParts().offersPreferences();
    case kCmdVersionCheck:
      return isVersionCheckAvailable();
    // Grouping the selection has no gate of its own; it is offered exactly when the group
    // properties dialog is.
    case kCmdGroupProperties:
    case kCmdGroupSelected:
      return boardDialogOffered(BoardDialogKind::GroupProperties);
    case kCmdGroupParameters:
      return boardDialogOffered(BoardDialogKind::ExportedParameters);
    case kCmdEditPolyphony:
      return boardDialogOffered(BoardDialogKind::Polyphony);
    // The same gates as the board window's "&Monitor" and "Locate in Parameters" entries.
    case kCmdMonitoring:
      return boardMenuFeatures().portMonitor;
    case kCmdLocateSource:
    case kCmdLocateTarget:
      return boardMenuFeatures().parameterWindow;
    default:
      return true;
  }
}

// Call it again whenever something isCommandEnabled looks at has changed, such as a tool window or
// the palette being created; states are worked out here and not tracked.
void ZimbleMainWindow::updateMenuStates() {
  // The group, monitor and locate commands are left out, so their entries are not greyed here and
  // the check in their handlers is what holds them back.
  static constexpr int kGated[] = {
      kCmdMediaPool, kCmdParameterPool, kCmdPalette,    kCmdGroupManager, kCmdReWireDevices,
      kCmdOSCServer, kCmdOSCClient,     kCmdOSCMonitor, kCmdPreferences,  kCmdVersionCheck};
  wxMenuBar* bar = GetMenuBar();
  for (int id : kGated) {
    const bool on = isCommandEnabled(id);
    // wxMenuBar::Enable asserts on an id it does not hold, so the entry is looked up first.
    if (bar && bar->FindItem(id)) bar->Enable(id, on);
    if (toolBar) {
      // Few of the ids have a button: for kCmdPalette both the menu entry and the button change,
      // while for kCmdPreferences FindWindow gives null and the menu entry alone does.
      if (wxWindow* button = toolBar->FindWindow(id)) button->Enable(on);
    }
  }
  // Handled apart from the table because it depends on the displayed group and not on which
  // windows or services exist.
  updateParentButton();
}

// ---- keys that belong to a text field ---------------------------------------------------------

bool ZimbleMainWindow::keyBelongsToTextField(const wxEvent& event) {
  // True only when all the tests agree: a command on the list, sent by a key, with the focus in a
  // text field of this very frame. Choosing the same command from the menu therefore still reaches
  // the board while a text field has the focus.
  if (!isTextFieldKeyCommand(event.GetId())) return false;
  // Accelerators come without an object (or with this frame); menu items and buttons with
  // their own.
  if (event.GetEventObject() != nullptr && event.GetEventObject() != this) return false;
  wxWindow* focus = wxWindow::FindFocus();
  // A field in a dialog or tool window has another top-level parent, and its keys are not given up
  // by this frame.
  if (!focus || wxGetTopLevelParent(focus) != this) return false;
  // wxTextEntry is a separate base beside wxWindow, so this cross-cast catches every control with
  // editable text, combo boxes as well as wxTextCtrl, without naming their classes.
  return dynamic_cast<wxTextEntry*>(focus) != nullptr;
}

// Runs ahead of the event table, which makes it the one place where a key can be held back from
// all the handlers at once. Accelerators arrive as wxEVT_MENU, like menu choices, so
// keyBelongsToTextField has to tell the two apart.
bool ZimbleMainWindow::TryBefore(wxEvent& event) {
  if (event.GetEventType() == wxEVT_MENU && keyBelongsToTextField(event)) {
    // Unhandled: the toolkit then gives the key to the focused text field.
    event.Skip();
    // True ends the search for a handler, so the table entry does not run; the Skip above makes
    // ProcessEvent still report the event as unhandled. Returning false instead would let Delete
    // in a text field also delete the board's selection.
    return true;
  }
  return wxFrame::TryBefore(event);
}

// ---- simple commands --------------------------------------------------------------------------

void ZimbleMainWindow::OnQuit(wxCommandEvent&) { Close(false); }

void ZimbleMainWindow::OnPreferences(wxCommandEvent&) {
  // Asked again here, since the table routes the command whatever state the menu entry is in.
  if (windowParts().offersPreferences()) windowParts().showPreferences(this, instance);
}

void ZimbleMainWindow::OnScanPlugins(wxCommandEvent&) { Factory::instance()->scanPlugins(); }
void ZimbleMainWindow::OnScanGroups(wxCommandEvent&) { Factory::instance()->scanGroups(); }
void ZimbleMainWindow::OnUpdatePluginsAndGroups(wxCommandEvent&) {
  Factory::instance()->updatePluginsAndGroups();
}

void ZimbleMainWindow::OnAbout(wxCommandEvent& event) {
  if (event.GetId() != kCmdAbout) return;
  // Lives on the stack: ShowModal returns when the dialog is closed, and it is destroyed on
  // leaving the handler.
  AboutDialog about(this, uiScale());
  about.ShowModal();
}

void ZimbleMainWindow::OnVersionCheck(wxCommandEvent&) {
  // Made at the first request and reused by later ones. The callback captures this frame, so it
  // must not be called once the frame is gone.
  if (!versionCheck) {
    versionCheck = std::make_unique<VersionCheck>([this](const std::string& message) {
      if (auto* app = dynamic_cast<ZimbleApp*>(wxTheApp)) {
        app->showMessageFor(this, message, true, 2, false);
      } else {
        // Without a ZimbleApp there is no window to show the message in, so it goes to the log.
        logInfo(message);
      }
    });
  }
  versionCheck->start();
}

void ZimbleMainWindow::OnGhostMode(wxCommandEvent& event) { setGhostMode(event.IsChecked()); }

void ZimbleMainWindow::OnHideCables(wxCommandEvent& event) {
  // An event without an object comes from no check item, so its IsChecked would say nothing about
  // the wanted state, and it is ignored.
  if (!event.GetEventObject() || !boardWindow) return;
  if (Scene* scene = boardWindow->getScene()) {
    scene->setCablesHidden(event.IsChecked());
    boardWindow->refresh();
  }
}

// ---- tool windows and palette -----------------------------------------------------------------

void ZimbleMainWindow::toggleToolWindow(ToolWindowKind kind) {
  // Hides a visible window and shows a hidden one; the frame is kept either way, so its contents
  // and position survive. An empty slot is ignored, which matches isCommandEnabled reporting the
  // command as unavailable.
  wxFrame* w = toolWindows[int(kind)];
  if (!w) return;
  if (w->IsShown()) {
    w->Show(false);
  } else {
    // Shown whole on the screen wherever it was placed or kept (beside another main window's
    // place, or at another UI scale).
    keepWithinWorkArea(w);
    w->Show(true);
    w->Raise();
  }
}

void ZimbleMainWindow::OnToggleMediaPool(wxCommandEvent&) {
  toggleToolWindow(ToolWindowKind::MediaPool);
}
void ZimbleMainWindow::OnToggleParameterPool(wxCommandEvent&) {
  toggleToolWindow(ToolWindowKind::ParameterPool);
}
void ZimbleMainWindow::OnToggleGroupManager(wxCommandEvent&) {
  toggleToolWindow(ToolWindowKind::GroupManager);
}
void ZimbleMainWindow::OnToggleReWireDevices(wxCommandEvent&) {
  toggleToolWindow(ToolWindowKind::ReWireDevices);
}
void ZimbleMainWindow::OnToggleOSCServer(wxCommandEvent&) {
  toggleToolWindow(ToolWindowKind::OSCServer);
}
void ZimbleMainWindow::OnToggleOSCClient(wxCommandEvent&) {
  toggleToolWindow(ToolWindowKind::OSCClient);
}
void ZimbleMainWindow::OnToggleOSCMonitor(wxCommandEvent&) {
  toggleToolWindow(ToolWindowKind::OSCMonitor);
}

void ZimbleMainWindow::OnTogglePalette(wxCommandEvent&) {
  // Once the palette exists, a toggle just flips its visibility. The code below the return runs
  // only while there is none, and creates it.
  if (palette) {
    if (palette->IsShown()) {
      palette->Show(false);
    } else {
      // Fitted at each showing, because the board window may have been resized while the palette
      // was hidden.
      if (boardWindow)
        windowParts().paletteFitHeight(palette, boardWindow->GetClientSize().GetHeight());
      palette->Show(true);
    }
    return;
  }
  // The palette is created on the board window, so without one there is nothing to put it on.
  if (!boardWindow) return;
  palette = windowParts().createPalette(boardWindow);
  if (!palette) return;
  palette->Move(0, 40);
  // Preset with the default, which stands unless the stored setting replaces it.
  int shown = Palette_shownDefault;
  readRegistryInt(settingsRoot, Palette_shown, shown);
  // Exactly 1 shows it. With 0 or another number the new palette stays hidden, and the next toggle
  // takes the branch above and shows it.
  palette->Show(shown == 1);
  // The palette entry and button depend on the pointer that has just been set, so they are
  // refreshed now.
  updateMenuStates();
}

// ---- board keys -------------------------------------------------------------------------------

bool ZimbleMainWindow::sendBoardKey(int keyCode, bool ctrl) {
  // Commands reach the scene as the key presses it already understands. The event is made up here
  // and handed straight to keyDown, so the board window does not need the focus. The result tells
  // whether the scene used the key; it is also false when there is no board window or scene.
  Scene* scene = boardWindow ? boardWindow->getScene() : nullptr;
  if (!scene) return false;
  wxKeyEvent key(wxEVT_KEY_DOWN);
  key.m_keyCode = keyCode;
  key.m_controlDown = ctrl;
  key.SetEventObject(boardWindow);
  // A key the scene did not use leaves no dirty event and no repaint behind.
  if (!scene->keyDown(key)) return false;
  // The instance may be missing and is checked; the board window needs no check, because the scene
  // was taken from it.
  if (instance) instance->pushEvent(Dirty_Board, nullptr);
  boardWindow->refresh();
  return true;
}

void ZimbleMainWindow::OnDelete(wxCommandEvent& event) {
  // Nothing selected: the key goes on to whoever else wants it.
  if (!sendBoardKey(WXK_DELETE, false)) event.Skip();
}

void ZimbleMainWindow::OnSelectAll(wxCommandEvent&) {
  // Selecting changes which edit commands make sense, so they are updated, but only after the
  // scene has taken the key.
  if (sendBoardKey('A', true) && boardWindow) boardWindow->updateEditCommands();
}

void ZimbleMainWindow::OnSceneMove(wxCommandEvent& event) {
  // Moving and zooming share the arrow keys and differ by the control flag: kCmdSceneUp sends
  // plain Up, kCmdSceneZoomIn sends Up with control. Unlike in OnDelete the result is dropped, so
  // an unused key is not passed on.
  switch (event.GetId()) {
    case kCmdSceneLeft:
      sendBoardKey(WXK_LEFT, false);
      break;
    case kCmdSceneRight:
      sendBoardKey(WXK_RIGHT, false);
      break;
    case kCmdSceneUp:
      sendBoardKey(WXK_UP, false);
      break;
    case kCmdSceneDown:
      sendBoardKey(WXK_DOWN, false);
      break;
    case kCmdSceneZoomIn:
      sendBoardKey(WXK_UP, true);
      break;
    case kCmdSceneZoomOut:
      sendBoardKey(WXK_DOWN, true);
      break;
    default:
      break;
  }
}

void ZimbleMainWindow::OnSceneHome(wxCommandEvent&) { sendBoardKey(WXK_HOME, false); }

void ZimbleMainWindow::OnSceneUnselect(wxCommandEvent&) {
  if (sendBoardKey(WXK_ESCAPE, false) && boardWindow) boardWindow->updateEditCommands();
}

void ZimbleMainWindow::OnSceneParent(wxCommandEvent&) {
  // Goes through the scene's Backspace handling, whereas OnParent calls the board window directly.
  // The button is updated whether or not the key was used, since the displayed group may have
  // changed.
  sendBoardKey(WXK_BACK, false);
  updateParentButton();
}

// ---- commands of the board window -------------------------------------------------------------

void ZimbleMainWindow::OnSceneRename(wxCommandEvent&) {
  if (boardWindow) boardWindow->onContextCommand(kBoardRenameId);
}

void ZimbleMainWindow::OnParent(wxCommandEvent&) {
  if (!boardWindow) return;
  ZimbleGroup* shown = boardWindow->getGroup();
  // The top group has no parent group to go to, so the command does nothing there even if it
  // arrives while the button is disabled.
  if (shown && shown->getGroup()) boardWindow->onParentGroup();
  updateParentButton();
}

void ZimbleMainWindow::OnUndo(wxCommandEvent&) {
  // Taken from the instance at each call and not from editHistory, so it is the instance's present
  // history even if that changed after the menu was built.
  wxCommandProcessor* history = undoHistoryOf(instance);
  if (history && history->CanUndo()) history->Undo();
}

void ZimbleMainWindow::OnRedo(wxCommandEvent&) {
  // No test beforehand is needed: wxCommandProcessor::Redo returns false by itself when there is
  // no command ahead.
  if (wxCommandProcessor* history = undoHistoryOf(instance)) history->Redo();
}

void ZimbleMainWindow::OnCut(wxCommandEvent&) {
  if (boardWindow) boardWindow->onContextCommand(kBoardCutId);
}
void ZimbleMainWindow::OnCopy(wxCommandEvent&) {
  if (boardWindow) boardWindow->onContextCommand(kBoardCopyId);
}
void ZimbleMainWindow::OnPaste(wxCommandEvent&) {
  // Under the screen cursor (the board's own Paste uses the stored mouse position).
  if (boardWindow) boardWindow->pasteAt(boardWindow->getPastePosition());
}
void ZimbleMainWindow::OnCopyPaste(wxCommandEvent&) {
  if (boardWindow) boardWindow->onContextCommand(kBoardCopyPasteId);
}

void ZimbleMainWindow::OnModeCommand(wxCommandEvent& event) {
  // The table sends the whole range from kCmdModeProcessing to kCmdModeBypass here, and the offset
  // is the mode: the first id gives 0, the next 1. The ids therefore have to stay consecutive and
  // in the order of the modes.
  if (boardWindow) boardWindow->setProcessingModeOfSelection(event.GetId() - kCmdModeProcessing);
}

void ZimbleMainWindow::OnGroupProperties(wxCommandEvent& event) {
  // The gate is asked with the event's own id, here and in the handlers that follow, so the rule
  // for each command stays in isCommandEnabled alone.
  if (boardWindow && isCommandEnabled(event.GetId())) boardWindow->onGroupProperties();
}
void ZimbleMainWindow::OnGroupParameters(wxCommandEvent& event) {
  if (boardWindow && isCommandEnabled(event.GetId())) boardWindow->onGroupParameters();
}
void ZimbleMainWindow::OnEditPolyphony(wxCommandEvent& event) {
  if (boardWindow && isCommandEnabled(event.GetId())) boardWindow->onPolyphonicAdapter();
}
void ZimbleMainWindow::OnGroupSelected(wxCommandEvent& event) {
  // Passes through the same gate as the group properties, so both become available together.
  if (boardWindow && isCommandEnabled(event.GetId())) boardWindow->onGroupSelection();
}
void ZimbleMainWindow::OnMonitoring(wxCommandEvent& event) {
  if (boardWindow && isCommandEnabled(event.GetId())) {
    boardWindow->onContextCommand(kBoardMonitorId);
  }
}
void ZimbleMainWindow::OnLocateParametersSource(wxCommandEvent& event) {
  if (boardWindow && isCommandEnabled(event.GetId())) boardWindow->onLocate(kBoardLocateSourceId);
}
void ZimbleMainWindow::OnLocateParametersTarget(wxCommandEvent& event) {
  if (boardWindow && isCommandEnabled(event.GetId())) boardWindow->onLocate(kBoardLocateTargetId);
}

// ---- window sizes -----------------------------------------------------------------------------

void ZimbleMainWindow::OnResetWindowSizes(wxCommandEvent&) {
  // Without an instance, document or main group the editors are skipped, and the OSC monitor below
  // is still resized.
  ZimbleDocument* doc = instance ? instance->getDocument() : nullptr;
  if (doc && doc->getMainGroup()) {
    // Every saved editor rectangle keeps its place and gets the size 0 by 0 (the editor's
    // own size at its next opening); the shown editors are closed, listed and opened again,
    // the ones the user closed stay closed.
    std::vector<Zimble*> closed;
    // Fills the list with the editors it closes; openModuleUIs needs exactly that list, so the
    // hiding has to come first.
    doc->getMainGroup()->hideAllEditors(closed);
    instance->openModuleUIs(closed);
    // The saved rectangles belong to the document and have changed even if no editor was open, so
    // it counts as edited in either case.
    instance->markEdited();
  }
  if (wxFrame* monitor = toolWindows[int(ToolWindowKind::OSCMonitor)]) {
    const double scale = uiScale();
    // The products are cut to whole pixels: at a scale of 1.5 the size is 1057 by 990. The
    // position stays, as only width and height are given.
    monitor->SetSize(int(705 * scale), int(660 * scale));
  }
}

}  // namespace korvane
