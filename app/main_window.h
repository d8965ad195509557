#pragma once
// The program's one top-level frame: the board window of the running
// instance, a four-field status bar, the hidden tool windows, the 100 ms and
// refresh-rate timers, the idle tick, the title, ghost (translucent) mode,
// the play toggle and the reactions to suspend, resume and device changes.
// GUI thread only.

#include <wx/frame.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/recent_files.h"
#include "widgets/window_geometry.h"
#include "model/gui_timer.h"

class wxCommandProcessor;

namespace korvane {

struct IntervalTicker;
class ZimbleInstance;
class ZimbleGroup;
class DeviceChangeWatcher;
class SleepWatcher;
class KeyboardReturn;
class BoardEditor;
class BoardShell;
class DispatchTarget;
class Patchbay;
class KButton;
class KToggleButton;
class KToolBar;
class VersionCheck;

// The windows that later parts of the program provide: the tool windows and
// the module palette. Null answers mean the window is absent; its commands then
// do nothing.
enum class ToolWindowKind : int {
  ParameterPool,
  GroupManager,
  ReWireDevices,
  MediaPool,
  OSCClient,
  OSCServer,
  OSCMonitor,
  Count
};

class MainWindowParts {
 public:
  virtual ~MainWindowParts() = default;
  virtual wxFrame* createToolWindow(ToolWindowKind kind, wxWindow* parent, const wxSize& size) {
    (void)kind, (void)parent, (void)size;
    return nullptr;
  }
  // Shows the module of that UID in a tool window built by createToolWindow (the parameter
  // links window's source or target tree); nothing by default.
  virtual void locateInToolWindow(ToolWindowKind kind, wxFrame* window, const std::string& uid,
                                  bool asTarget) {
    (void)kind, (void)window, (void)uid, (void)asTarget;
  }
  // The ReWire mixer side knows at least one device.
  virtual bool hasReWireDevices() { return false; }
  // The module palette inside the board window, or null.
  virtual wxWindow* createPalette(wxWindow* board) {
    (void)board;
    return nullptr;
  }
  // The main window's icon file (an image path), or empty.
  virtual std::string iconPath() { return {}; }
  // The preferences dialog: whether one exists, and showing it modally over the main window
  // for the instance.
  virtual bool offersPreferences() { return false; }
  virtual void showPreferences(wxWindow* parent, ZimbleInstance* instance) {
    (void)parent, (void)instance;
  }
  // Before the palette is shown again: the board window's height, which it shrinks to fit.
  virtual void paletteFitHeight(wxWindow* palette, int boardHeight) {
    (void)palette, (void)boardHeight;
  }
};

class ZimbleMainWindow : public wxFrame, public GuiIdleListener, public ZimbleGeometryGUI {
 public:
  static constexpr int kNonGuiTimerId = 1022;
  static constexpr int kGuiTimerId = 1023;
  static constexpr int kPlayToggleButtonId = 1008;
  static constexpr int kPlayToggleKeyId = 1030;
  static constexpr int kPlayToggleMenuId = 1031;
  static constexpr int kGhostModeMenuId = 1059;
  static constexpr int kAutoSaveMenuId = 1051;

  // Builds the empty frame (window name "TopFrame"); buildGUI fills it.
  ZimbleMainWindow(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                   const wxSize& size, long style, ZimbleInstance* instance);
  ~ZimbleMainWindow() override;

  // The live main window, or null.
  static ZimbleMainWindow* current();
  // What later parts of the program provide (not owned; null: nothing).
  static void setParts(MainWindowParts* parts);

  void buildGUI();
  bool Show(bool show = true) override;

  // ---- idle tick, title, ghost mode ------------------------------------------------------
  void onGuiIdle(double elapsedMs) override;
  void updateTitle();
  void setGhostMode(bool on);
  bool isGhostMode() const { return ghostMode; }
  // The opacity last given to the frame (255 opaque).
  int ghostOpacity() const { return opacity; }

  // ---- status bar and play toggle --------------------------------------------------------
  void setStatusText(const std::string& text, int field);
  void setStatusMessage(const std::string& text);
  void updatePlayStatus();
  // The status bar's tool tip names what drives the playing board (a device or the timer).
  void updateDriverToolTip();
  void updateLoadStatus();
  void togglePlay(bool fromButton, bool fromMenu);
  void OnPlayToggleButton(wxCommandEvent& event);
  void OnPlayToggleKey(wxCommandEvent& event);
  void OnPlayToggleMenu(wxCommandEvent& event);
  // The field's text as shown.
  std::string statusText(int field) const;

  // ---- window geometry interface ---------------------------------------------------------
  int32_t width() override;
  int32_t height() override;
  int32_t x() override;
  int32_t y() override;
  bool setGeometry(const WindowRect& rect) override;

  // ---- document commands (app/main_documents.cpp) ---------------------------------------
  // True when the caller may discard the current board (false also when a chosen save
  // failed or was cancelled). discarded (may be null): whether the user answered No, which
  // clears the modified state.
  bool askSaveChanges(bool* discarded = nullptr);
  // The text of the field being typed in, in whichever window of the program has the keyboard
  // focus, taken as the field itself takes it (Enter, or the focus leaving it), and the editors'
  // edits counted as changes of the board at once, so that a document action that follows sees
  // them.
  void takeTypedText();
  // kind 0 layouts, kind 2 groups.
  bool chooseBoardFile(int kind, bool saveMode, std::string& out, const std::string& defaultName);
  // True when the file's board (whole or damaged) replaced the board; a missing file or one
  // that is no board leaves the board as it is and says so in a message.
  bool openFile(const std::string& path);
  // asCopy: the document keeps its path, modified state, history entry and title. True when
  // the file was written.
  bool saveFile(const std::string& path, bool asCopy);
  void importLayout(const std::string& path);
  void setOffline(bool offline);
  void setAutoSave(bool on);
  bool isAutoSaveOn() const { return autoSaveOn; }
  // Writes the "(Autosaved)" file of the document (the idle tick calls it) when the board has
  // changes that differ from what the last write wrote; the file before it is kept as its
  // ".previous".
  void writeAutoSave();
  // At start: when the board's autosave file is newer than the board's file, asks whether to open
  // it; Yes opens it in place of the board, under the board's name and marked changed (a Save
  // then writes the board's file). Until answered, auto-save does not write. No keeps the file,
  // no longer offered (without a board file, as the autosave file's ".previous").
  void offerAutoSavedCopy();
  // The autosave file of a document path; folder0 is the application's folder 0 (may be
  // empty). Empty when there is nowhere to write it.
  static std::string autoSaveFileNameFor(const std::string& documentPath,
                                         const std::string& folder0);
  // Appends the dotted path and "\n" of every module below group (in UID order) that cannot
  // render offline; groups lacking the capability are walked into.
  static void collectOfflineIncapable(ZimbleGroup* group, std::string& text);
  void OnNew(wxCommandEvent& event);
  void OnOpen(wxCommandEvent& event);
  void OnImport(wxCommandEvent& event);
  void OnSave(wxCommandEvent& event);
  void OnSaveAs(wxCommandEvent& event);
  void OnSaveCopy(wxCommandEvent& event);
  void OnSetAsDefault(wxCommandEvent& event);
  void OnRecentFile(wxCommandEvent& event);
  void OnClearFileHistory(wxCommandEvent& event);
  void OnAutoSave(wxCommandEvent& event);
  void OnOfflineProcessing(wxCommandEvent& event);
  void OnClearReWireModeStatus(wxCommandEvent& event);
  void OnHelpContent(wxCommandEvent& event);
  void OnFindZimble(wxCommandEvent& event);
  // ---- end of document commands ----------------------------------------------------------

  void locateParameters(const std::string& uid, bool asTarget);

  // ---- menus and toolbar (app/main_menus.cpp) --------------------------------------------
  // Enables the Parent button when the shown group has a containing group.
  void updateParentButton();
  // Whether a command is available now: its window, dialog or service exists. The menu items
  // follow it (updateMenuStates); an accelerator of an unavailable command does nothing.
  bool isCommandEnabled(int id);
  // Enables or disables the menu items and toolbar buttons by isCommandEnabled.
  void updateMenuStates();
  KToolBar* getToolBar() const { return toolBar; }
  KButton* getParentButton() const { return parentButton; }
  wxWindow* getPalette() const { return palette; }

  void OnQuit(wxCommandEvent& event);
  void OnPreferences(wxCommandEvent& event);
  void OnScanPlugins(wxCommandEvent& event);
  void OnScanGroups(wxCommandEvent& event);
  void OnUpdatePluginsAndGroups(wxCommandEvent& event);
  void OnToggleMediaPool(wxCommandEvent& event);
  void OnToggleParameterPool(wxCommandEvent& event);
  void OnToggleGroupManager(wxCommandEvent& event);
  void OnTogglePalette(wxCommandEvent& event);
  void OnToggleReWireDevices(wxCommandEvent& event);
  void OnToggleOSCServer(wxCommandEvent& event);
  void OnToggleOSCClient(wxCommandEvent& event);
  void OnToggleOSCMonitor(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);
  void OnVersionCheck(wxCommandEvent& event);
  void OnParent(wxCommandEvent& event);
  void OnGhostMode(wxCommandEvent& event);
  void OnDelete(wxCommandEvent& event);
  void OnSelectAll(wxCommandEvent& event);
  void OnSceneMove(wxCommandEvent& event);
  void OnSceneHome(wxCommandEvent& event);
  void OnSceneUnselect(wxCommandEvent& event);
  void OnSceneParent(wxCommandEvent& event);
  void OnSceneRename(wxCommandEvent& event);
  void OnHideCables(wxCommandEvent& event);
  void OnUndo(wxCommandEvent& event);
  void OnRedo(wxCommandEvent& event);
  void OnCut(wxCommandEvent& event);
  void OnCopy(wxCommandEvent& event);
  void OnPaste(wxCommandEvent& event);
  void OnCopyPaste(wxCommandEvent& event);
  void OnModeCommand(wxCommandEvent& event);
  void OnGroupProperties(wxCommandEvent& event);
  void OnGroupParameters(wxCommandEvent& event);
  void OnMonitoring(wxCommandEvent& event);
  void OnEditPolyphony(wxCommandEvent& event);
  void OnLocateParametersSource(wxCommandEvent& event);
  void OnLocateParametersTarget(wxCommandEvent& event);
  void OnGroupSelected(wxCommandEvent& event);
  void OnResetWindowSizes(wxCommandEvent& event);
  // ---- end of menus and toolbar ----------------------------------------------------------

  // ---- events ----------------------------------------------------------------------------
  void OnClose(wxCloseEvent& event);
  void OnIdle(wxIdleEvent& event);
  void OnNonGuiTimer(wxTimerEvent& event);
  void OnGuiTimer(wxTimerEvent& event);

  // ---- the system hook -------------------------------------------------------------------
  static constexpr uint32_t kPowerBroadcast = 0x0218;
  static constexpr uint32_t kDeviceChange = 0x0219;
  static constexpr uintptr_t kPowerSuspend = 4;
  static constexpr uintptr_t kPowerResumeAutomatic = 18;
  static constexpr uintptr_t kDeviceNodesChanged = 7;
  // Power and device messages for a window; only the main window's count.
  // Always 0 (default processing goes on).
  static intptr_t systemHook(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  static void setRestartAudioOnResume(bool on);
  static bool getRestartAudioOnResume();
  static bool isStoppedForSuspend();
  // The handle the hook compares against (this frame once built).
  static void* mainWindowHandle();

  // ---- parts for tests and later subsystems ----------------------------------------------
  Patchbay* getBoardWindow() const { return boardWindow; }
  wxFrame* getToolWindow(ToolWindowKind kind) const { return toolWindows[int(kind)]; }
  // The toolbar's play toggle (the toolbar is built with the menus).
  void setPlayButton(KToggleButton* button) { playButton = button; }
  ZimbleInstance* getInstance() const { return instance; }
  int guiTimerPeriodMs() const { return guiPeriodMs; }
  SleepWatcher* getSleepWatcher() const { return sleepWatcher.get(); }
  RecentFiles& getRecentFiles() { return recentFiles; }
  // What the dispatch queue calls while this window lives.
  DispatchTarget* getDispatchTarget() const { return dispatchTarget.get(); }
  bool timersRunning() const;
  const wxRect& initialBoardRect() const { return boardRect; }
  // The board window's rectangle before the saved one of the group (board coordinates of
  // the frame client): position (251, 0), 600 by 500, each replaced by a saved value > 0.
  static wxRect boardRectFrom(const float savedRect[4]);
  // The GUI timer period for a refresh rate: clamped to 10..60 Hz.
  static int guiPeriodForRate(int rate);

 protected:
  // Keys without modifiers that a focused text field of this window owns (Delete, Backspace,
  // arrows, Home, Escape, F1, F2, Page Up and Down) pass their accelerator commands by, so the
  // text field gets the key.
  bool TryBefore(wxEvent& event) override;

 private:
  // Ctrl+Space in any other window of the program (its key reaches the application object after
  // the window's own handlers) plays and stops as here, except while a text entry has the focus;
  // the keys of Save, Open and New there run those commands here.
  void onAnyWindowKey(wxKeyEvent& key);
  // After another window of the program that had the keyboard hid or closed (a tool window, an
  // editor window, a dialog of this window's): this window is activated again and its board
  // takes the keyboard.
  void takeKeyboardBack();
  // A menu's opening and closing (wxEVT_MENU_OPEN, wxEVT_MENU_CLOSE): while a menu is open the
  // window's accelerators are off, so the keys typed go to the menu.
  void onMenuShown(wxMenuEvent& event);
  void onMenuHidden(wxMenuEvent& event);
  // The focused text field of any window of the program takes its text (takeTypedText).
  void commitFocusedField();
  // Hands a key to the shown scene's key handler; true when the board used it.
  bool sendBoardKey(int keyCode, bool ctrl);
  // The accelerator command of an unmodified key while a text field here has the focus.
  bool keyBelongsToTextField(const wxEvent& event);
  void toggleToolWindow(ToolWindowKind kind);
  // What later parts of the program provide (setParts).
  static MainWindowParts& windowParts();
  // Before the menu bar goes: the undo history and the recent files forget its menus.
  void detachEditMenu();
  void buildMenuBar();
  void buildToolBar();
  void buildStatusBar();
  // A board without its saved board-window size: the window grows until the view shows every
  // body beside the palette, within the work area of the display.
  void sizeToShowBoard();
  // Widens the window to hold its toolbar whole.
  void holdToolBar();
  // The field widths: the shares of statusFieldWidths, except that fields 1 to 3 are never
  // narrower than their texts (field 0, the hover texts, gives way).
  void fitStatusFields();
  void flipPlayButton();
  void flipProcessingMenuItem();
  bool isPlaying(bool lock);
  std::string documentName();
  std::unique_ptr<DispatchTarget> makeDispatchTarget();

  RecentFiles recentFiles{RecentFiles::kDefaultCapacity, wxID_FILE1};
  KButton* parentButton = nullptr;
  KToolBar* toolBar = nullptr;
  KToggleButton* playButton = nullptr;
  std::unique_ptr<IntervalTicker> loadTicker;
  std::unique_ptr<IntervalTicker> messageTicker;
  wxTimer* nonGuiTimer = nullptr;
  wxTimer* guiTimer = nullptr;
  std::string pendingStatusMessage;
  bool hasPendingStatusMessage = false;
  uint64_t playStartStamp = 0;
  float lastDiskLoad = -1.0f;
  int lastModifiedState = 0;
  wxFrame* toolWindows[int(ToolWindowKind::Count)] = {};
  wxWindow* palette = nullptr;
  Patchbay* boardWindow = nullptr;
  std::unique_ptr<BoardEditor> ownedEditor;
  std::unique_ptr<BoardShell> boardShell;
  std::unique_ptr<DispatchTarget> dispatchTarget;
  std::unique_ptr<VersionCheck> versionCheck;
  wxCommandProcessor* editHistory = nullptr;  // the undo history that holds our Edit menu
  ZimbleInstance* instance = nullptr;
  bool autoSaveOn = false;
  bool onlyShowFileName = false;
  bool ghostMode = false;
  bool layeredStyleSet = false;
  double autoSaveElapsedMs = 0;
  double autoSaveIntervalMs = 0;
  // The autosave file last written and a hash of the board text written there; no write while
  // the start-up question about an autosaved copy is open.
  std::string lastAutoSaveName;
  size_t lastAutoSaveHash = 0;
  bool autoSaveHeld = false;
  int opacity = 255;
  int guiPeriodMs = 0;
  wxRect boardRect;
  bool idleRegistered = false;
  // The close handler's save question is up.
  bool closeAsking = false;
  std::unique_ptr<DeviceChangeWatcher> deviceWatcher;
  std::unique_ptr<SleepWatcher> sleepWatcher;
  std::unique_ptr<KeyboardReturn> keyboardReturn;
  friend class KeyboardReturn;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
