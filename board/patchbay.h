#pragma once
// The board window: a wxPanel that shows one group of the running board
// through its Scene and turns mouse input into edits. It draws with cairo:
// every paint copies the last frame, kept in a cairo image surface; a new
// frame is rendered only when a flag or the 60 Hz ticker asks and no document
// is being opened. GUI thread only.

#include <cairo.h>
#include <wx/panel.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "board/board_services.h"
#include "model/gui_timer.h"
#include "model/records.h"
#include "model/zimble_editor.h"
#include "registry/browser/browser_data_source.h"
#include "runtime/timebase.h"

class wxCommandEvent;
class wxMenu;
class wxMouseEvent;
class wxMouseCaptureLostEvent;
class wxPaintEvent;
class wxSizeEvent;
class wxEraseEvent;

namespace korvane {

class MenuModel;
class ToolkitMenuIds;
class PatchbayDropTarget;
class Scene;
class Zimble;
class ZimbleGroup;
class ZimbleInstance;

// The step of Patchbay::rebuildAfterPortChange that changes the module's
// ports (the VST2 host installs the one that adds "Latency in samples");
// without one the ports are read as they are.
using PortChangeStep = std::function<void(Zimble*)>;
void setPortChangeStep(PortChangeStep step);

// Menu ids of the board window's two accelerators.
inline constexpr int kBoardRenameId = 60900;
inline constexpr int kBoardSelectAllId = 60916;

class Patchbay : public wxPanel,
                 public ZimbleGUI,
                 public GuiIdleListener,
                 public BrowserDataSourceListener,
                 public BoardWindow {
 public:
  // Attaches itself as the board window of the instance's BoardEditor when
  // one is installed.
  Patchbay(ZimbleInstance* instance, ZimbleGroup* group, wxWindow* parent, wxWindowID id,
           const wxPoint& position, const wxSize& size);
  ~Patchbay() override;

  // ---- BoardWindow ----
  ZimbleGroup* getGroup() override { return group; }
  Scene* getScene() override { return scene; }
  // Sets dirty and invalidates the whole window.
  void refresh() override;
  int32_t getPasteCount() override { return pasteCount; }
  void setPasteCount(int32_t count) override { pasteCount = count; }
  std::string getPreviousGroupUID() override { return previousGroupUID; }
  // Unlinks the module's links, rebuilds its bodies after the port change and
  // relinks the links whose ports still exist (by kind and index within kind).
  void rebuildAfterPortChange(Zimble* module) override;

  void setGroup(ZimbleGroup* group, bool forgetPrevious) override;
  void refreshScene();
  void reapplySkin();
  void setMouseWheelAsZoom(bool on) { mouseWheelAsZoom = on; }
  bool getMouseWheelAsZoom() const { return mouseWheelAsZoom; }
  // A module of the kind at the mouse position, undoably; then the stored
  // mouse position moves by (dx, dy).
  void addZimble(const std::string& typeId, int32_t dx, int32_t dy);
  // Enables Cut, Copy and Paste on the main window from the selection and
  // whether the clipboard offers text.
  void updateEditCommands();
  // The board position under the screen cursor (clamped to the window).
  WindowRect getPastePosition();
  // The board position of the stored mouse position.
  WindowRect getMouseBoardPosition();
  void hideAllWindows();
  ZimbleInstance* getInstance() const { return instance; }
  PatchbayDropTarget* getDropTarget() const { return dropTarget; }
  double getPixelScale() const { return pixelScale; }
  int32_t getMouseX() const { return mouseX; }
  int32_t getMouseY() const { return mouseY; }
  bool isDirty() const { return dirty; }
  // The last frame drawn (owned by the window; null before the first frame).
  cairo_surface_t* getFrameSurface() const { return frame; }
  // Frames rendered since construction.
  uint64_t getFrameCount() const { return frameCount; }

  // The board itself takes the keyboard, never a pane over it (the palette, hidden or shown):
  // its keys and the main window's shortcuts reach it from there.
  void SetFocus() override { SetFocusIgnoringChildren(); }
  // The board stays able to hold the keyboard while panes lie over it.
  void SetCanFocus(bool) override { wxPanel::SetCanFocus(true); }

  // ---- ZimbleGUI ----
  void show(bool visible) override { Show(visible); }
  // ---- GuiIdleListener ----
  void onGuiIdle(double elapsedMs) override;
  // ---- BrowserDataSourceListener ----
  void dataSourceChanged(BrowserDataSource* source) override;

  // ---- Popup menus (board/patchbay_menus.cpp) ----
  // The board menu (nothing selected) and the selection menu, built at
  // construction and rebuilt after a catalogue change; dispatch by menu id.
  void buildMenus();
  void rebuildMenus();
  MenuModel* getBoardMenu() const { return boardMenu.get(); }
  MenuModel* getSelectionMenu() const { return selectionMenu.get(); }
  // The module tree the menus are built from; null (the default) is the
  // palette's tree. Rebuilds the menus.
  void setMenuDataSource(BrowserDataSource* source);
  BrowserDataSource* menuDataSource() const;
  // Prepares the menu that fits the selection (the steps of a right release
  // short of showing it) and makes the toolkit menu shown for it, owned by
  // the window until the next popup. selection tells which menu it is.
  wxMenu* preparePopupMenu(bool* selection = nullptr);
  wxMenu* getShownMenu() const { return shownMenu.get(); }
  // The id the shown toolkit menu gives the board id's entry; -1 when none.
  int toolkitIdOf(int32_t boardId) const;
  bool isContextMenuOpen() const { return contextMenuOpen; }
  // Runs the handler of a board menu id; false for an id outside the board's
  // ranges. Ids inside a range that find nothing (a stale menu) do nothing.
  bool dispatchMenuCommand(int id);
  // An add entry: a module of the entry's kind at the stored mouse position.
  void onAddEntry(int id);
  // Filled while the menus are built: menu id -> module-tree node (add and
  // replace entries), "Sync to" id -> sync source key, "MIDI Feedback" id ->
  // MIDI device module UID, "Send to OSC Servers" entry index -> server id.
  // The settings handlers read the ones filled by the last popup.
  std::map<int32_t, uint64_t>& menuNodeMap() { return menuNodes; }
  std::map<int32_t, std::string>& syncItemMap() { return syncItems; }
  std::map<int32_t, std::string>& feedbackItemMap() { return feedbackItems; }
  std::map<int32_t, int32_t>& oscItemMap() { return oscItems; }

  // ---- Edit handlers (board/patchbay_edit.cpp) ----
  // 60900-60906: rename, delete, copy+paste, cut, copy, paste, monitor.
  void onContextCommand(int id);
  void selectAll();
  // 60920-60927.
  void onAlign(int id);
  // 60939 change, 60940 reset.
  void onColour(int id);
  // 60982 source, 60983 target.
  void onLocate(int id);
  // A paste at a board position (the main window's Paste: getPastePosition()); the paste
  // count grows by 1. With cascade, a paste asked for at the point the last one was asked for
  // (the pointer has not moved) lands one step right of and above where that one landed.
  void pasteAt(const WindowRect& position, bool cascade = true);
  // "&Monitor": a port monitor per selected module with ports (an open one is raised).
  void openPortMonitors();

  // ---- Replace handlers (board/patchbay_replace.cpp) ----
  // 32899-60899 by kind, 60931 renew.
  void onReplace(int id);
  // 60937.
  void onReplaceWithPaste();

  // ---- Group handlers (board/patchbay_group.cpp) ----
  void onGroupSelection();
  void saveGroup(ZimbleGroup* group);
  void onGroupProperties();
  void onShownGroupProperties();
  void onExpand();
  void onParentGroup();
  void onGroupParameters();

  // ---- Adapter handlers (board/patchbay_adapters.cpp) ----
  // 60929.
  void onPolyphonicAdapter();
  // 60936 one sample, 60941-60948 the rate ratios.
  void onDSPAdapter(int id);

  // ---- Module settings (board/patchbay_settings.cpp) ----
  void onProcessingMode(int id);
  void setProcessingModeOfSelection(int index);
  void onMPAssign(int id);
  void onSync(int id);
  void onControlFromMIDI(int id);
  void onMIDIFeedback(int id);
  void onSendToOSC(int id);

  // Window event handlers (bound at construction; tests call them directly).
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnEraseBackground(wxEraseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMiddleDown(wxMouseEvent& event);
  void OnMiddleUp(wxMouseEvent& event);
  void OnMiddleDClick(wxMouseEvent& event);
  void OnLeftDClick(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnRightUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnMouseWheel(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);

  // Renders a new frame into the frame surface when a flag or the ticker asks
  // (and no document is loading); returns whether a frame was rendered. The
  // paint handler calls it and then copies the frame surface.
  bool renderIfAsked();

 private:
  void populateScene();
  void storePosition(const wxMouseEvent& event);
  void redraw();
  // True when the ghost-mode raise took the click.
  bool raiseGhostWindows(const wxMouseEvent& event);
  // Whether a press of the left button is the second press of a double click that came as a
  // plain press; remembers the press.
  bool completesDoubleClick(const wxMouseEvent& event);
  bool render();
  WindowRect boardPositionOf(int32_t x, int32_t y);
  void hideWindowsOf(ZimbleGroup* group);
  void bindMenuRanges();
  void onMenuEvent(wxCommandEvent& event);

  bool dirty = true;
  ZimbleInstance* instance;
  ZimbleGroup* group;
  std::string previousGroupUID;
  std::unique_ptr<IntervalTicker> paintTicker;
  int32_t wheelCount = 0;
  // Where the pointer was when the board last saw the held button (its press or a drag step).
  wxPoint lastHeldAt;
  // The last plain press of the left button that a second one may pair with into a double
  // click (time 0: none), and the time of the last press taken as a double click.
  long lastPressTime = 0;
  wxPoint lastPressAt;
  long pairedPressTime = 0;
  int32_t mouseX = 100;
  int32_t mouseY = 100;
  Scene* scene = nullptr;
  int32_t pasteCount = 0;
  // The board point the last paste was asked for and the one it landed at.
  bool pastedBefore = false;
  WindowRect lastPasteAsked;
  WindowRect lastPasteLanded;
  bool needsRebuild = true;
  bool sizeChanged = false;
  bool menusStale = false;
  bool contextMenuOpen = false;
  bool modalOpen = false;
  double pixelScale = 1.0;
  bool mouseWheelAsZoom = true;
  PatchbayDropTarget* dropTarget = nullptr;  // owned by the window once installed
  cairo_surface_t* frame = nullptr;
  uint64_t frameCount = 0;
  bool registeredBrowser = false;
  std::unique_ptr<MenuModel> boardMenu;
  std::unique_ptr<MenuModel> selectionMenu;
  std::unique_ptr<wxMenu> shownMenu;
  std::unique_ptr<ToolkitMenuIds> shownIds;  // toolkit id -> board id of shownMenu
  BrowserDataSource* menuSource = nullptr;
  std::map<int32_t, uint64_t> menuNodes;
  std::map<int32_t, std::string> syncItems;
  std::map<int32_t, std::string> feedbackItems;
  std::map<int32_t, int32_t> oscItems;
};

}  // namespace korvane
