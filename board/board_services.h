#pragma once
// What the board editor needs of the main window, and the board's side of the
// running instance.
//
// BoardShell is the main window as the board sees it (status texts, ghost
// mode, the Edit menu's Cut, Copy and Paste items, message boxes, the port
// "Rename" dialog); the application shell implements it, tests give their
// own. BoardWindow is the board window as commands see it (Patchbay, or a
// headless Scene in tests). BoardEditor is what the board installs on the
// instance: it owns the instance's undo history, an unlimited
// wxCommandProcessor, and forwards the instance's board questions to the
// attached BoardWindow. Everything here runs on the GUI thread.

#include <wx/cmdproc.h>
#include <wx/defs.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/engine_services.h"
#include "model/records.h"

class wxWindow;

namespace korvane {

class Scene;
class Zimble;
class ZimbleGroup;
class ZimbleInstance;

// Ids of the main window's Edit menu items that the board enables (the
// toolkit's standard ids, which the menu and the accelerators use too).
inline constexpr int kEditCutId = wxID_CUT;
inline constexpr int kEditCopyId = wxID_COPY;
inline constexpr int kEditPasteId = wxID_PASTE;

// The main window as the board reaches it. The defaults do nothing.
class BoardShell {
 public:
  virtual ~BoardShell() = default;
  // A text in one field of the status bar.
  virtual void setStatusText(const std::string& text, int field) { (void)text, (void)field; }
  // The pending status message, shown on the main window's next tick.
  virtual void setStatusMessage(const std::string& text) { (void)text; }
  // The main window's translucent mode.
  virtual bool isGhostMode() { return false; }
  // The main window itself (skipped by the ghost-mode raise); null when none.
  virtual wxWindow* mainWindow() { return nullptr; }
  // Whether the main window has a menu bar with the Edit items.
  virtual bool hasEditMenu() { return false; }
  // Enables or disables one Edit item (kEditCutId, kEditCopyId, kEditPasteId).
  virtual void enableEditItem(int id, bool enabled) { (void)id, (void)enabled; }
  // An error box captioned "Zimble" that waits for the user's answer.
  virtual void showMessage(const std::string& text) { (void)text; }
  // The "Rename" dialog ("New name :") at a screen point; true and the text
  // when confirmed.
  virtual bool askRename(const std::string& current, int x, int y, std::string& out) {
    (void)current, (void)x, (void)y, (void)out;
    return false;
  }
  // The Parent toolbar button, after a change of the shown group.
  virtual void updateParentButton() {}
  // The board file chooser of the given kind (2: group files); true and the path when chosen.
  virtual bool chooseBoardFile(int kind, bool saveMode, std::string& out,
                               const std::string& defaultName) {
    (void)kind, (void)saveMode, (void)out, (void)defaultName;
    return false;
  }
  // Selects the module's node in the parameter links window (target or source tree).
  virtual void locateParameters(const std::string& uid, bool asTarget) { (void)uid, (void)asTarget; }
  // A Yes/No question over the main window; true for Yes.
  virtual bool askYesNo(const std::string& caption, const std::string& text) {
    (void)caption, (void)text;
    return false;
  }
};

// The board window as the commands and the instance reach it.
class BoardWindow {
 public:
  virtual ~BoardWindow() = default;
  virtual Scene* getScene() = 0;
  virtual ZimbleGroup* getGroup() = 0;
  // Marks the board dirty and invalidates the window.
  virtual void refresh() = 0;
  virtual int32_t getPasteCount() = 0;
  virtual void setPasteCount(int32_t count) = 0;
  virtual std::string getPreviousGroupUID() { return {}; }
  // Shows another group; forgetPrevious drops the remembered previous group.
  virtual void setGroup(ZimbleGroup* group, bool forgetPrevious) {
    (void)group, (void)forgetPrevious;
  }
  // Event kind 13: the module's ports changed; rebuild its links and bodies.
  virtual void rebuildAfterPortChange(Zimble* module) { (void)module; }
};

// The undo history of a board. It keeps its save point, the number of commands done when the
// board was last saved or opened, and after each Submit, Undo and Redo tells the instance
// whether it stands there: the board reads changed exactly when it does not (or when an edit
// outside the history is pending). A save point in a redo branch that a new command drops is
// never reached again.
class BoardHistory : public wxCommandProcessor {
 public:
  explicit BoardHistory(ZimbleInstance* instance);
  bool Submit(wxCommand* command, bool storeIt = true) override;
  bool Undo() override;
  bool Redo() override;
  void ClearCommands() override;
  void markSavePoint() { savePoint_ = commandsDone(); }
  long getSavePoint() const { return savePoint_; }
  void setSavePoint(long point) { savePoint_ = point; }
  bool atSavePoint() const { return savePoint_ == commandsDone(); }

 private:
  // The commands up to and including the current one.
  long commandsDone() const;

  ZimbleInstance* instance_;
  long savePoint_ = 0;  // -1: the saved state is no longer in the history
};

// The board's side of one running instance: created on it (installs itself
// with ZimbleInstance::setBoardEditor), owns the undo history and forwards to
// the attached board window. Destroy it before the instance; it uninstalls
// itself.
class BoardEditor : public InstanceBoardEditor {
 public:
  explicit BoardEditor(ZimbleInstance* instance);
  ~BoardEditor() override;
  BoardEditor(const BoardEditor&) = delete;
  BoardEditor& operator=(const BoardEditor&) = delete;

  // The board window (not owned); null detaches it.
  void setWindow(BoardWindow* window) { window_ = window; }
  BoardWindow* getWindow() const { return window_; }
  // The main window's services (not owned); null gives the do-nothing defaults.
  void setShell(BoardShell* shell) { shell_ = shell; }
  BoardShell* getShell();
  ZimbleInstance* getInstance() const { return instance_; }

  // ---- InstanceBoardEditor ----
  bool hasBoardWindow() override { return window_ != nullptr; }
  ZimbleGroup* shownGroup() override;
  std::string previousGroupUID() override;
  void rebuildModuleLinks(Zimble* module) override;
  // Event kinds 14 and 15: show another group (board/patchbay_group.cpp).
  void changeGroup(ZimbleGroup* from, ZimbleGroup* to) override;
  // Event kind 11: replace the module by the kind, undoably (board/patchbay_replace.cpp).
  void replaceModule(ZimbleGroup* group, Zimble* module, const std::string& typeId) override;
  // The user's rename of a module from its editor, as the board's Rename (board/patchbay_edit.cpp).
  bool renameModule(Zimble* module, const std::string& name) override;
  Scene* getScene() override;
  void refresh() override;
  int32_t getPasteCount() override;
  void setPasteCount(int32_t count) override;
  wxCommandProcessor* getCommandProcessor() override { return history_.get(); }
  void markSavePoint() override { history_->markSavePoint(); }
  long getSavePoint() override { return history_->getSavePoint(); }
  void setSavePoint(long point) override { history_->setSavePoint(point); }

 private:
  ZimbleInstance* instance_;
  BoardWindow* window_ = nullptr;
  BoardShell* shell_ = nullptr;
  std::unique_ptr<BoardHistory> history_;
};

// Lookups through the instance's installed BoardEditor; null or do-nothing
// when none is installed.
BoardEditor* boardEditorOf(ZimbleInstance* instance);
Scene* boardSceneOf(ZimbleInstance* instance);
wxCommandProcessor* undoHistoryOf(ZimbleInstance* instance);
BoardShell* boardShellOf(ZimbleInstance* instance);
void refreshBoardOf(ZimbleInstance* instance);

// The board point under device pixel (x, y) of the Scene's view, the inverse
// of the drawing mapping: ((x - w/2)/zoom - scrollX, (h/2 - y)/zoom + scrollY),
// as a rectangle of size 0.
WindowRect boardPositionAt(Scene* scene, double x, double y);

// The Scene of the instance's board window when it shows that group; null otherwise.
Scene* sceneShowing(ZimbleInstance* instance, ZimbleGroup* group);

// Takes every Body of the module off the Scene and deletes it (nothing without a Scene).
void takeBodiesOff(Scene* scene, Zimble* module);

// Registers a module that came onto the board with the parameter pool: a group
// is first renamed to its UID and back (which re-keys the parameter links
// inside it) and registered with its members; another module alone.
void registerWithParameterPool(Zimble* module);

// Hands a heap command to the instance's undo history, stored for undo. The
// history runs Do; a command whose first Do fails is deleted and leaves no
// entry. Without a history the command is deleted. True when it was stored.
bool submitCommand(ZimbleInstance* instance, wxCommand* command);

}  // namespace korvane
