#include "app/main_window.h"

#include <wx/app.h>
#include <wx/bmpbndl.h>
#include <wx/dialog.h>
#include <wx/filefn.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "app/command_manager.h"
#include "app/dispatch_queue.h"
#include "app/status_bar.h"
#include "app/system_hook.h"
#include "app/version_check.h"
#include "app/zimble_app.h"
#include "board/board_services.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "devices/midi_registry.h"
#include "dialogs/entry_dialogs.h"
#include "editors/edit_watch.h"
#include "engine/device_manager.h"
#include "engine/zimble_document.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/gui_timer.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "runtime/timebase.h"
#include "widgets/contained_gui.h"
#include "widgets/k_buttons.h"

namespace korvane {

namespace {

ZimbleMainWindow* liveWindow = nullptr;
MainWindowParts defaultParts;
MainWindowParts* parts = &defaultParts;

// Process-wide values of the system hook.
bool restartAudioOnResume = false;
void* hookWindowHandle = nullptr;
bool stoppedForSuspend = false;

// The main window as the board window reaches it.
class MainWindowBoardShell : public BoardShell {
 public:
  explicit MainWindowBoardShell(ZimbleMainWindow* window) : window_(window) {}
  void setStatusText(const std::string& text, int field) override {
    window_->setStatusText(text, field);
  }
  void setStatusMessage(const std::string& text) override { window_->setStatusMessage(text); }
  bool isGhostMode() override { return window_->isGhostMode(); }
  wxWindow* mainWindow() override { return window_; }
  bool hasEditMenu() override {
    wxMenuBar* bar = window_->GetMenuBar();
    return bar && bar->FindItem(kEditCutId) && bar->FindItem(kEditCopyId) &&
           bar->FindItem(kEditPasteId);
  }
  void enableEditItem(int id, bool enabled) override {
    if (wxMenuBar* bar = window_->GetMenuBar()) {
      if (bar->FindItem(id)) bar->Enable(id, enabled);
    }
  }
  void showMessage(const std::string& text) override {
    if (auto* app = dynamic_cast<ZimbleApp*>(wxTheApp)) {
      app->showMessageFor(window_, text, false, 2, false);
    } else {
      logError(text);
    }
  }
  void updateParentButton() override { window_->updateParentButton(); }
  bool chooseBoardFile(int kind, bool saveMode, std::string& out,
                       const std::string& defaultName) override {
    return window_->chooseBoardFile(kind, saveMode, out, defaultName);
  }
  void locateParameters(const std::string& uid, bool asTarget) override {
    window_->locateParameters(uid, asTarget);
  }
  bool askRename(const std::string& current, int x, int y, std::string& out) override {
    RenameDialog dialog(window_, current, wxPoint(x, y));
    if (dialog.ShowModal() != kEditorDialogConfirmed) return false;
    out = dialog.getValue();
    return true;
  }
  bool askYesNo(const std::string& caption, const std::string& text) override {
    wxMessageDialog question(window_, wxString::FromUTF8(text), wxString::FromUTF8(caption),
                             wxYES_NO | wxICON_QUESTION);
    return question.ShowModal() == wxID_YES;
  }

 private:
  ZimbleMainWindow* window_;
};

}  // namespace

// Watches every window of the program for a top-level window other than the main window that
// hides (or goes) while it has the keyboard, the last window of the program shown beside the
// main window; the main window then takes the keyboard back.
class KeyboardReturn : public wxEventFilter {
 public:
  explicit KeyboardReturn(ZimbleMainWindow* main) : main_(main) { wxEvtHandler::AddFilter(this); }
  ~KeyboardReturn() override { wxEvtHandler::RemoveFilter(this); }
  KeyboardReturn(const KeyboardReturn&) = delete;
  KeyboardReturn& operator=(const KeyboardReturn&) = delete;

  int FilterEvent(wxEvent& event) override {
    const wxEventType type = event.GetEventType();
    if (type != wxEVT_SHOW && type != wxEVT_DESTROY) return Event_Skip;
    auto* top = dynamic_cast<wxTopLevelWindow*>(event.GetEventObject());
    if (top == nullptr || top == main_) return Event_Skip;
    if (type == wxEVT_SHOW && static_cast<wxShowEvent&>(event).IsShown()) {
      ++shown_;
      return Event_Skip;
    }
    if (!top->IsActive()) return Event_Skip;
    // While another window of the program shows (an editor the user works in, the one a dialog
    // came from), the desktop gives the keyboard back to it.
    for (wxWindow* other : wxTopLevelWindows) {
      if (other != main_ && other != top && other->IsShown()) return Event_Skip;
    }
    // A window opened meanwhile (the next editor) keeps the keyboard the desktop gives it.
    main_->CallAfter([this, main = main_, shownThen = shown_] {
      if (shown_ == shownThen) main->takeKeyboardBack();
    });
    return Event_Skip;
  }

 private:
  ZimbleMainWindow* main_;
  // Top-level windows shown so far.
  uint64_t shown_ = 0;
};

ZimbleMainWindow::ZimbleMainWindow(wxWindow* parent, wxWindowID id, const wxString& title,
                                   const wxPoint& pos, const wxSize& size, long style,
                                   ZimbleInstance* inst)
    : wxFrame(parent, id, title, pos, size, style, wxString::FromAscii("TopFrame")),
      instance(inst) {
  restartAudioOnResume =
      registryIntOr(settingsRoot, Application_restartAudioOnResume, Application_restartAudioOnResumeDefault) == 1;
  applySkinWindowBackground(this);
  // The idle handler runs the instance's GUI idle list between timer ticks.
  SetExtraStyle(GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
  liveWindow = this;
}

ZimbleMainWindow::~ZimbleMainWindow() {
  logInfo("ZimbleMainWindow::~ZimbleMainWindow()");
  if (wxTheApp != nullptr)
    wxTheApp->Unbind(wxEVT_CHAR_HOOK, &ZimbleMainWindow::onAnyWindowKey, this);
  keyboardReturn.reset();
  if (registryIntOr(settingsRoot, Application_keepAutosaveSetting, Application_keepAutosaveSettingDefault) != 0) {
    writeRegistryInt(settingsRoot, Application_autosave, autoSaveOn ? 1 : 0);
  }
  // A window destroyed without its close handler still leaves no listener or timer behind.
  if (idleRegistered && HostGUITimer::exists()) {
    HostGUITimer::instance()->removeListener(this);
    if (deviceWatcher) HostGUITimer::instance()->removeListener(deviceWatcher.get());
  }
  delete nonGuiTimer;
  delete guiTimer;
  // The board window goes before the board editor it is attached to.
  if (boardWindow) {
    boardWindow->Destroy();
    boardWindow = nullptr;
  }
  if (BoardEditor* editor = boardEditorOf(instance);
      editor && editor->getShell() == boardShell.get()) {
    editor->setShell(nullptr);
  }
  detachEditMenu();
  versionCheck.reset();
  ownedEditor.reset();
  if (dispatchTarget && MainDispatchQueue::exists() &&
      MainDispatchQueue::instance()->target() == dispatchTarget.get()) {
    MainDispatchQueue::instance()->setTarget(nullptr);
  }
  if (liveWindow == this) liveWindow = nullptr;
  if (hookWindowHandle == this) hookWindowHandle = nullptr;
}

ZimbleMainWindow* ZimbleMainWindow::current() { return liveWindow; }

MainWindowParts& ZimbleMainWindow::windowParts() { return *parts; }

void ZimbleMainWindow::setParts(MainWindowParts* p) { parts = p ? p : &defaultParts; }

wxRect ZimbleMainWindow::boardRectFrom(const float saved[4]) {
  wxRect r(251, 0, 600, 500);
  if (saved[0] > 0) r.x = int(saved[0]);
  if (saved[1] > 0) r.y = int(saved[1]);
  if (saved[2] > 0) r.width = int(saved[2]);
  if (saved[3] > 0) r.height = int(saved[3]);
  return r;
}

int ZimbleMainWindow::guiPeriodForRate(int rate) {
  if (rate < Application_refreshRateMin) rate = Application_refreshRateMin;
  if (rate > Application_refreshRateMax) rate = Application_refreshRateMax;
  return int(float(1000.0 / rate));
}

void ZimbleMainWindow::buildGUI() {
  logInfo("ZimbleMainWindow::buildGUI() in");
  onlyShowFileName = registryIntOr(settingsRoot, MainWindow_onlyShowFilename, MainWindow_onlyShowFilenameDefault) == 1;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // The stored list is read even before the menus exist, so closing writes it back whole.
  recentFiles.load();
  // The board editor first: the Edit menu joins its undo history.
  if (instance && !boardEditorOf(instance)) ownedEditor = std::make_unique<BoardEditor>(instance);
  buildMenuBar();
  buildStatusBar();

  ZimbleGroup* group = nullptr;
  if (instance) {
    ZimbleDocument* doc = instance->getDocument();
    group = doc && doc->getMainGroup() ? doc->getMainGroup() : instance->getMainGroup();
  }
  float saved[4] = {-1, -1, 0, 0};
  if (group) {
    const WindowRect r = group->getViewRect(0);
    saved[0] = r.x;
    saved[1] = r.y;
    saved[2] = r.width;
    saved[3] = r.height;
  }
  boardRect = boardRectFrom(saved);

  buildToolBar();
  if (toolBar) sizer->Add(toolBar, 0, wxEXPAND);

  logInfo("ZimbleMainWindow::buildGUI() new Patchbay in");
  // The board window reaches this window through the instance's board editor.
  boardShell = std::make_unique<MainWindowBoardShell>(this);
  if (BoardEditor* editor = boardEditorOf(instance)) editor->setShell(boardShell.get());
  boardWindow =
      new Patchbay(instance, group, this, wxID_ANY, boardRect.GetPosition(), boardRect.GetSize());
  logInfo("ZimbleMainWindow::buildGUI() new Patchbay out");
  boardWindow->SetName(wxString::FromAscii("Patchbay"));
  boardWindow->SetMinSize(boardRect.GetSize());
  sizer->Add(boardWindow, 1, wxEXPAND);

  const wxSize toolSizes[int(ToolWindowKind::Count)] = {
      wxSize(600, 600), wxSize(700, 600), wxSize(300, 400), wxSize(600, 400),
      wxSize(330, 200), wxSize(430, 600), wxSize(705, 660)};
  bool reWireDevice = false;
  if (instance && instance->getDocument() && instance->getDocument()->getEnvironment()) {
    reWireDevice = instance->getDocument()->getEnvironment()->isReWireDevice();
  }
  for (int k = 0; k < int(ToolWindowKind::Count); ++k) {
    const auto kind = ToolWindowKind(k);
    if (kind == ToolWindowKind::ReWireDevices && (reWireDevice || !parts->hasReWireDevices())) {
      continue;
    }
    wxFrame* w = parts->createToolWindow(kind, this, toolSizes[k]);
    if (!w) continue;
    w->SetAutoLayout(true);
    // At a larger UI scale the contents outgrow the window's first (or saved) size: the window
    // grows to hold them whole.
    if (w->GetSizer() != nullptr) {
      wxSize fits = w->GetSize();
      fits.IncTo(w->GetBestSize());
      if (fits != w->GetSize()) w->SetSize(fits);
    }
    w->Show(false);
    keepWithinWorkAreaWhenResized(w);
    toolWindows[k] = w;
  }

  std::string icon = parts->iconPath();
  if (icon.empty()) icon = imagePath("zimble-icon.svg");
  if (wxFileExists(wxString::FromUTF8(icon))) {
    // No error box can come up from a file that does not load.
    wxLogNull quiet;
    wxIcon frameIcon;
#ifdef wxHAS_SVG
    if (icon.size() > 4 && icon.compare(icon.size() - 4, 4, ".svg") == 0) {
      const wxBitmapBundle bundle =
          wxBitmapBundle::FromSVGFile(wxString::FromUTF8(icon), wxSize(64, 64));
      if (bundle.IsOk()) frameIcon = bundle.GetIcon(wxSize(64, 64));
    }
#endif
    if (!frameIcon.IsOk()) {
      wxImage image;
      if (image.LoadFile(wxString::FromUTF8(icon)) && image.IsOk()) {
        frameIcon.CopyFromBitmap(wxBitmap(image));
      }
    }
    if (frameIcon.IsOk()) SetIcon(frameIcon);
  }

  CommandManager::instance()->attachTo(this);
  // Ctrl+Q quits as on the desktop, through the close of File > Quit (which asks to save a
  // modified board); the command table keeps its own entries.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& key) {
    if (key.GetModifiers() == wxMOD_CONTROL && key.GetKeyCode() == 'Q') {
      logInfo("quit key shortcut");
      Close(false);
      return;
    }
    key.Skip();
  });

  if (wxTheApp != nullptr) wxTheApp->Bind(wxEVT_CHAR_HOOK, &ZimbleMainWindow::onAnyWindowKey, this);
  Bind(wxEVT_MENU_OPEN, &ZimbleMainWindow::onMenuShown, this);
  Bind(wxEVT_MENU_CLOSE, &ZimbleMainWindow::onMenuHidden, this);
  keyboardReturn = std::make_unique<KeyboardReturn>(this);

  loadTicker = std::make_unique<IntervalTicker>(2.0);
  messageTicker = std::make_unique<IntervalTicker>(0.2);
  pendingStatusMessage.clear();
  hasPendingStatusMessage = false;

  HostGUITimer* guiTimerService = HostGUITimer::instance();
  guiTimerService->addListener(this);
  // Device changes: the MIDI port comparison calls the hook with the device-change code.
  deviceWatcher = std::make_unique<DeviceChangeWatcher>(
      [] { systemHook(hookWindowHandle, kDeviceChange, kDeviceNodesChanged, 0); });
  guiTimerService->addListener(deviceWatcher.get());
  idleRegistered = true;

  SetSizer(sizer);
  Fit();
  // The board's first size only decides the fitted size; the user may shrink the window.
  boardWindow->SetMinSize(wxDefaultSize);

  int rate = registryIntOr(settingsRoot, Application_refreshRate, Application_refreshRateDefault);
  if (rate < Application_refreshRateMin) rate = Application_refreshRateMin;
  if (rate > Application_refreshRateMax) rate = Application_refreshRateMax;
  logInfof("GUI Refresh in use:%d Hz.", rate);

  nonGuiTimer = new wxTimer(this, kNonGuiTimerId);
  nonGuiTimer->Start(100, wxTIMER_CONTINUOUS);
  guiPeriodMs = guiPeriodForRate(rate);
  guiTimer = new wxTimer(this, kGuiTimerId);
  guiTimer->Start(guiPeriodMs, wxTIMER_CONTINUOUS);

  hookWindowHandle = this;
  dispatchTarget = makeDispatchTarget();
  MainDispatchQueue::instance()->setTarget(dispatchTarget.get());
  // Suspend and resume: logind's PrepareForSleep stands for the power messages.
  sleepWatcher = std::make_unique<SleepWatcher>([](bool start) {
    systemHook(hookWindowHandle, kPowerBroadcast, start ? kPowerSuspend : kPowerResumeAutomatic, 0);
  });

  boardWindow->Refresh(true);

  setOffline(instance && instance->isOffline());

  if (registryIntOr(settingsRoot, Application_keepAutosaveSetting, Application_keepAutosaveSettingDefault) != 0 &&
      registryIntOr(settingsRoot, Application_autosave, Application_autosaveDefault) != 0) {
    setAutoSave(true);
    if (wxMenuBar* bar = GetMenuBar()) {
      if (wxMenuItem* item = bar->FindItem(kAutoSaveMenuId)) item->Check(true);
    }
  }
  if (registryIntOr(settingsRoot, MainWindow_ghostMode, MainWindow_ghostModeDefault) > 0) {
    if (wxMenuBar* bar = GetMenuBar()) {
      if (wxMenuItem* item = bar->FindItem(kGhostModeMenuId)) item->Check(true);
    }
    setGhostMode(true);
  }

  if (isPlaying(true)) {
    if (playButton) playButton->setDown();
    if (DSPInfo* info = instance->getDSPInfo()) {
      setStatusText(playingText(int(info->sampleRateInt), int(info->bufferSize)), kStatusPlayField);
    }
    playStartStamp = DeviceManager::instance()->getCycleStamp(instance);
  } else {
    setStatusText(stoppedWord(), kStatusPlayField);
    setStatusText("", kStatusLoadField);
    setStatusText("", kStatusDiskField);
  }

  palette = parts->createPalette(boardWindow);
  if (palette) {
    palette->Move(0, 40);
    palette->Show(registryIntOr(settingsRoot, Palette_shown, Palette_shownDefault) == 1);
  }
  if (saved[2] <= 0 || saved[3] <= 0) sizeToShowBoard();
  holdToolBar();
  keepWithinWorkAreaWhenResized(this);
  // The Parent button and the items whose windows or dialogs are absent.
  updateMenuStates();
  logInfo("ZimbleMainWindow::buildGUI() out");
}

void ZimbleMainWindow::sizeToShowBoard() {
  Scene* scene = boardWindow ? boardWindow->getScene() : nullptr;
  double left = 0, bottom = 0, right = 0, top = 0;
  if (scene == nullptr) return;
  // The first frame builds the bodies and measures their names.
  boardWindow->renderIfAsked();
  if (!scene->bodiesExtent(left, bottom, right, top)) return;
  // Board units to window pixels; the view's centre is the board's origin.
  const double scale = scene->getZoom() / scene->getPixelScale();
  constexpr double kMargin = 20;
  double paletteRight = 0;
  if (palette && palette->IsShown()) paletteRight = palette->GetPosition().x + palette->GetSize().x;
  const wxSize now = boardWindow->GetSize();
  int width = int(std::ceil(2 * std::max(right * scale + kMargin,
                                         paletteRight + kMargin - left * scale)));
  int height = int(std::ceil(2 * (std::max(top, -bottom) * scale + kMargin)));
  // Within the work area of the display the window opens on.
  const wxPoint at = GetPosition();
  const std::vector<ScreenArea> screens = screenAreas();
  const ScreenArea* screen = screens.empty() ? nullptr : &screens.front();
  for (const ScreenArea& s : screens) {
    if (at.x >= s.x && at.y >= s.y && at.x < s.x + s.width && at.y < s.y + s.height) screen = &s;
  }
  if (screen != nullptr && screen->workWidth > 0 && screen->workHeight > 0) {
    const wxSize around = GetSize() - now;
    width = std::min(width, screen->workWidth - around.x);
    height = std::min(height, screen->workHeight - around.y);
  }
  width = std::max(width, now.x);
  height = std::max(height, now.y);
  if (width == now.x && height == now.y) return;
  boardWindow->SetMinSize(wxSize(width, height));
  Fit();
  boardWindow->SetMinSize(wxDefaultSize);
  // The bars' and the window manager's frame's heights may not be known yet, nor counted above.
  keepWithinWorkArea(this);
}

void ZimbleMainWindow::holdToolBar() {
  // A board's size kept at a smaller UI scale (or a small board) would cut the toolbar, whose
  // buttons grow with the scale: the window is at least as wide as the toolbar's buttons need,
  // within the work area.
  if (toolBar == nullptr) return;
  const int needed = toolBar->GetBestSize().x;
  const wxSize client = GetClientSize();
  if (client.x >= needed) return;
  SetClientSize(needed, client.y);
  keepWithinWorkArea(this);
}

void ZimbleMainWindow::takeTypedText() {
  commitFocusedField();
  // The editors see what their fields committed (now or a moment ago, when the focus left one)
  // at their next idle tick: they compare now, so the board is marked changed before the
  // command asks, and no comparison left for later marks the board the command saves.
  EditWatch::settleAll();
}

void ZimbleMainWindow::commitFocusedField() {
  wxWeakRef<wxTextCtrl> field(dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus()));
  if (!field || !field->IsEditable()) return;
  // A field that acts on Enter takes its text so; the others (the toolkit's edits, the widgets'
  // text boxes) take it when the focus leaves them.
  if (field->HasFlag(wxTE_PROCESS_ENTER)) {
    wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
    enter.SetEventObject(field.get());
    enter.SetString(field->GetValue());
    if (field->GetEventHandler()->ProcessEvent(enter)) return;
  }
  if (!field) return;
  wxFocusEvent leave(wxEVT_KILL_FOCUS, field->GetId());
  leave.SetEventObject(field.get());
  field->GetEventHandler()->ProcessEvent(leave);
}

void ZimbleMainWindow::onAnyWindowKey(wxKeyEvent& key) {
  key.Skip();
  auto* source = dynamic_cast<wxWindow*>(key.GetEventObject());
  // This window's own accelerators run its commands here.
  if (source == nullptr || wxGetTopLevelParent(source) == this) return;
  if (key.GetModifiers() == wxMOD_CONTROL &&
      dynamic_cast<wxDialog*>(wxGetTopLevelParent(source)) == nullptr) {
    // The document commands, from an editor or tool window; each takes the typed text first.
    const int command = CommandManager::instance()->commandFor(wxACCEL_CTRL, key.GetKeyCode());
    if (command == kCmdSave || command == kCmdOpen || command == kCmdNew) {
      key.Skip(false);
      wxCommandEvent run(wxEVT_MENU, command);
      run.SetEventObject(this);
      GetEventHandler()->ProcessEvent(run);
      return;
    }
  }
  if (key.GetModifiers() != wxMOD_CONTROL || key.GetKeyCode() != WXK_SPACE) return;
  if (dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus()) != nullptr) return;
  key.Skip(false);
  wxCommandEvent command(wxEVT_MENU, kCmdPlayToggleKey);
  command.SetEventObject(this);
  GetEventHandler()->ProcessEvent(command);
}

void ZimbleMainWindow::takeKeyboardBack() {
  if (!IsShown() || IsBeingDeleted()) return;
  wxWindow* focus = wxWindow::FindFocus();
  if (!IsActive()) Raise();
  if (focus == nullptr || wxGetTopLevelParent(focus) != this || !focus->IsShownOnScreen()) {
    if (boardWindow != nullptr) boardWindow->SetFocus();
  }
}

// A menu of the menu bar opened by a click has no item chosen yet, and GTK passes the keys typed
// then on to the window's own key handling: the accelerators of the board's plain keys took
// them (Escape unselected the board instead of closing the menu, which stayed open, so the next
// click on the board only closed it). With the accelerators off the keys come back to the menu.
void ZimbleMainWindow::onMenuShown(wxMenuEvent& event) {
  event.Skip();
  SetAcceleratorTable(wxNullAcceleratorTable);
}

void ZimbleMainWindow::onMenuHidden(wxMenuEvent& event) {
  event.Skip();
  // A submenu that closes leaves its menu open.
  if (event.GetMenu() != nullptr && event.GetMenu()->GetParent() != nullptr) return;
  CommandManager::instance()->attachTo(this);
}

bool ZimbleMainWindow::Show(bool show) {
  const bool result = wxFrame::Show(show);
  if (show && instance && instance->getDocument()) instance->getDocument()->openPendingModuleUIs();
  return result;
}

// ---- idle work --------------------------------------------------------------------------------

void ZimbleMainWindow::onGuiIdle(double elapsedMs) {
  if (isPlaying(false) && loadTicker && loadTicker->isDue()) updateLoadStatus();
  updatePlayStatus();
  const int modified = instance ? instance->modifiedFlag.load(std::memory_order_relaxed) : 0;
  if (modified != lastModifiedState) updateTitle();
  if (autoSaveOn) {
    autoSaveElapsedMs += elapsedMs;
    if (autoSaveElapsedMs >= autoSaveIntervalMs) {
      autoSaveElapsedMs = 0;
      writeAutoSave();
    }
  }
}

void ZimbleMainWindow::OnIdle(wxIdleEvent& event) {
  if (instance) instance->dispatchGuiIdle();
  // No RequestMore: the idle tick must not keep the GUI thread spinning.
  event.Skip();
}

void ZimbleMainWindow::OnNonGuiTimer(wxTimerEvent&) {
  if (instance) instance->dispatchNonGuiIdle();
}

void ZimbleMainWindow::OnGuiTimer(wxTimerEvent&) {
  if (instance) instance->dispatchGuiIdle();
}

bool ZimbleMainWindow::timersRunning() const {
  return nonGuiTimer && guiTimer && nonGuiTimer->IsRunning() && guiTimer->IsRunning();
}

// ---- title ------------------------------------------------------------------------------------

std::string ZimbleMainWindow::documentName() {
  std::string path;
  if (instance && instance->getDocument()) path = instance->getDocument()->getFilePath();
  if (path.empty())
    return std::string(wxGetTranslation(wxString::FromAscii("Untitled")).utf8_str());
  if (onlyShowFileName) {
    size_t cut = path.find_last_of('\\');
    if (cut == std::string::npos) cut = path.find_last_of('/');
    if (cut != std::string::npos) path = path.substr(cut + 1);
  }
  return path;
}

void ZimbleMainWindow::updateTitle() {
  std::string prefix = "Zimble";
  bool reWireDevice = false;
  if (instance && instance->getDocument() && instance->getDocument()->getEnvironment()) {
    DocumentEnvironment* env = instance->getDocument()->getEnvironment();
    env->getIniOverrideText("MainWindowTitle", prefix);
    reWireDevice = env->isReWireDevice();
  }
  std::string title = prefix + " ";
  if (reWireDevice) title += "(ReWire Mode) ";
  title += "(64-bit processing) ";
  title += "[ " + documentName() + " ]";
  // The idle tick rebuilds the title when the flag differs from the one shown here.
  lastModifiedState = instance ? instance->modifiedFlag.load(std::memory_order_relaxed) : 0;
  if (lastModifiedState == 1) title += "*";
  if (autoSaveOn) title += " (auto-save mode)";
  const wxString value = wxString::FromUTF8(title);
  if (GetTitle() != value) SetTitle(value);
}

// ---- ghost mode -------------------------------------------------------------------------------

void ZimbleMainWindow::setGhostMode(bool on) {
  ghostMode = on;
  writeRegistryInt(settingsRoot, MainWindow_ghostMode, on ? 1 : 0);
  int percentage = registryIntOr(settingsRoot, MainWindow_ghostModeAlpha, MainWindow_ghostModeAlphaDefault);
  // A percentage past 100 would wrap round to a nearly invisible window.
  if (percentage < 0) percentage = 0;
  if (percentage > 100) percentage = 100;
  // The first call makes the frame translucent-capable; it stays so afterwards.
  layeredStyleSet = true;
  opacity = on ? int(uint8_t(int(percentage * 2.55))) : 255;
  // Without a compositor (Xvfb) the frame stays opaque; the value is kept.
  if (CanSetTransparent()) SetTransparent(wxByte(opacity));
}

// ---- document commands that come with the menus ----------------------------------------------

void ZimbleMainWindow::locateParameters(const std::string& uid, bool asTarget) {
  // The links window selects the module's node; the OSC server window its address.
  for (ToolWindowKind kind : {ToolWindowKind::ParameterPool, ToolWindowKind::OSCServer}) {
    if (wxFrame* w = toolWindows[int(kind)]) windowParts().locateInToolWindow(kind, w, uid, asTarget);
  }
}

// ---- window geometry interface ----------------------------------------------------------------

int32_t ZimbleMainWindow::width() { return GetScreenRect().width; }
int32_t ZimbleMainWindow::height() { return GetScreenRect().height; }
int32_t ZimbleMainWindow::x() { return GetScreenRect().x; }
int32_t ZimbleMainWindow::y() { return GetScreenRect().y; }

bool ZimbleMainWindow::setGeometry(const WindowRect& rect) {
  const bool accepted = ZimbleGeometryGUI::setGeometry(rect);
  if (accepted && rect.width > 0 && rect.height > 0) {
    if (IsMaximized()) Maximize(false);
    SetSize(int(rect.x), int(rect.y), int(rect.width), int(rect.height), wxSIZE_AUTO);
  }
  return accepted;
}

// ---- close ------------------------------------------------------------------------------------

void ZimbleMainWindow::OnClose(wxCloseEvent& event) {
  // A close asked for while the question of an earlier one is up (the session's end, a second
  // Ctrl+Q) joins it: the answer given there decides for both.
  if (closeAsking) {
    logInfo("ZimbleMainWindow closing while the save question is up: the answer decides");
    if (event.CanVeto()) event.Veto();
    return;
  }
  closeAsking = true;
  const bool goOn = askSaveChanges();
  closeAsking = false;
  if (!goOn) {
    if (event.CanVeto()) event.Veto();
    return;
  }
  if (isPlaying(true)) DeviceManager::instance()->playStopRequest(instance, false);
  logInfo("ZimbleMainWindow closing...");
  if (idleRegistered && HostGUITimer::exists()) {
    HostGUITimer::instance()->removeListener(this);
    if (deviceWatcher) HostGUITimer::instance()->removeListener(deviceWatcher.get());
  }
  idleRegistered = false;
  sleepWatcher.reset();
  Hide();
  if (IsMaximized()) {
    writeRegistryInt(settingsRoot, MainWindow_maximized, 1);
  } else {
    writeRegistryInt(settingsRoot, MainWindow_maximized, 0);
    if (!IsIconized()) saveWindowGeometry(this);
  }
  if (boardWindow) boardWindow->setGroup(nullptr, false);
  if (instance && instance->getDocument()) instance->getDocument()->closeModuleUIs();
  if (nonGuiTimer) nonGuiTimer->Stop();
  if (guiTimer) guiTimer->Stop();
  delete nonGuiTimer;
  delete guiTimer;
  nonGuiTimer = nullptr;
  guiTimer = nullptr;
  loadTicker.reset();
  messageTicker.reset();
  for (wxFrame*& w : toolWindows) {
    if (w) w->Destroy();
    w = nullptr;
  }
  if (MainDispatchQueue::exists() &&
      MainDispatchQueue::instance()->target() == dispatchTarget.get()) {
    MainDispatchQueue::instance()->setTarget(nullptr);
  }
  recentFiles.save();
  if (boardWindow) {
    boardWindow->Destroy();
    boardWindow = nullptr;
  }
  palette = nullptr;
  if (BoardEditor* editor = boardEditorOf(instance);
      editor && editor->getShell() == boardShell.get()) {
    editor->setShell(nullptr);
  }
  detachEditMenu();
  versionCheck.reset();
  ownedEditor.reset();
  if (hookWindowHandle == this) hookWindowHandle = nullptr;
  Destroy();
}

// ---- the system hook --------------------------------------------------------------------------

void ZimbleMainWindow::setRestartAudioOnResume(bool on) { restartAudioOnResume = on; }
bool ZimbleMainWindow::getRestartAudioOnResume() { return restartAudioOnResume; }
bool ZimbleMainWindow::isStoppedForSuspend() { return stoppedForSuspend; }
void* ZimbleMainWindow::mainWindowHandle() { return hookWindowHandle; }

intptr_t ZimbleMainWindow::systemHook(void* window, uint32_t message, uintptr_t wParam,
                                      intptr_t lParam) {
  if (window == nullptr || window != hookWindowHandle) return 0;
  ZimbleMainWindow* self = liveWindow;
  ZimbleInstance* inst = self ? self->instance : nullptr;
  if (message == kPowerBroadcast) {
    logInfof("WM_POWERBROADCAST! window:0x%llx,0x%llx,0x%llx",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)),
             static_cast<unsigned long long>(wParam),
             static_cast<unsigned long long>(static_cast<uintptr_t>(lParam)));
    if (wParam == kPowerSuspend) {
      if (inst && DeviceManager::instance()->isPlaying(inst, true)) {
        logInfo("PBT_APMSUSPEND and processing is on, so stopping audio");
        inst->pushEvent(Stop_Request, nullptr);
        stoppedForSuspend = true;
      }
    } else if (wParam == kPowerResumeAutomatic) {
      if (stoppedForSuspend && restartAudioOnResume) {
        stoppedForSuspend = false;
        logInfo("PBT_APMRESUMEAUTOMATIC and processing was on, so restarting audio");
        if (inst) inst->pushEvent(Start_Request, nullptr);
      }
    }
  } else if (message == kDeviceChange && wParam == kDeviceNodesChanged) {
    logInfo("WM_DEVICECHANGE - DBT_DEVNODES_CHANGED");
    MIDIDriverFactory::instance()->rescan();
  }
  return 0;
}

}  // namespace korvane
