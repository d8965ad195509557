#pragma once
// The module editor frame: the tool window in which one module's editor is shown. Above the
// module's panel it carries the presets row (modules with presets or randomize and mutate), the
// module row ("Rename", "MIDI Learn", "Mode", "Sync"), and below it a one-field status line.
//
// The frame is also the module's refresh gateway: parameterChanged records a changed id from any
// thread in one atomic flag per id (sized from the module's parameters when the frame is built;
// an id outside them raises the overflow flag, which refreshes everything), never blocking and
// never allocating; the GUI idle tick reads and clears the flags and refreshes the frame's
// choices and the panel. Everything else runs on the GUI thread.

#include <wx/frame.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editors/edit_watch.h"
#include "editors/presets_row.h"
#include "model/changed_parameter_flags.h"
#include "model/gui_timer.h"
#include "model/midi_parameter_source.h"
#include "model/named_object.h"
#include "model/sync.h"
#include "model/zimble_editor.h"
#include "widgets/contained_gui.h"
#include "widgets/midi_learn_session.h"
#include "widgets/window_geometry.h"

class wxChoice;
class wxFlexGridSizer;
class wxStatusBar;
class wxCloseEvent;
class wxMoveEvent;

namespace korvane {

class KButton;
class KToggleButton;
class KToolBar;
class StaticText;

class GUIContainerFrame : public wxFrame,
                          public GUIContainer,
                          public GuiIdleListener,
                          public ParameterUpdateCallback,
                          public SyncSourceListener,
                          public NameChangeListener,
                          public MIDIParamsSourceLifeListener,
                          public ControlListener,
                          public EditorFrameServices,
                          public PresetsRowHost {
 public:
  // Control ids of the frame.
  static constexpr int kFrameId = 199;
  static constexpr int kRenameId = 211;
  static constexpr int kModeId = 212;
  static constexpr int kLearnId = 213;
  static constexpr int kSyncLabelId = 214;
  static constexpr int kSyncId = 215;
  // The id counter before the rows are built: the panel's first id is one above.
  static constexpr int kLastFrameId = 220;

  GUIContainerFrame(Zimble* module, const WindowRect& placement, wxWindow* parent);
  ~GUIContainerFrame() override;

  // Event table handlers: the presets row's choice and commands go to the row; "Rename",
  // "MIDI Learn" and the Mode and Sync choices to the frame.
  void OnCommand(wxCommandEvent& event);
  void OnModeCommand(wxCommandEvent& event);

  // ---- GUIContainer
  void setTitleFromModule(const std::string& name) override;
  void parameterChanged(int32_t id) override;
  void refreshPresetList() override;
  bool executeCommand(const std::string& command, const std::string& argument) override;
  GuiIdleListener* getIdleListener() override { return this; }
  void show(bool visible) override;
  bool isShown() override { return geometry_.isShown(); }

  // The window geometry (the shared rules of the program's windows).
  int32_t width() { return geometry_.width(); }
  int32_t height() { return geometry_.height(); }
  int32_t x() { return geometry_.x(); }
  int32_t y() { return geometry_.y(); }
  WindowRect getGeometry() { return geometry_.getGeometry(); }
  // The shared check; an accepted rectangle moves and sizes the frame at once.
  bool setGeometry(const WindowRect& rect);

  // ---- GuiIdleListener
  void onGuiIdle(double elapsedMs) override;

  // ---- ParameterUpdateCallback
  void parameterTouched(Parameter* parameter) override;

  // ---- SyncSourceListener
  void sourceAdded(SyncSource* source) override;
  void sourceRemoved(SyncSource* source) override;

  // ---- NameChangeListener
  void nameChanged(NamedObject* object, const std::string& oldName,
                   const std::string& newName) override;

  // ---- MIDIParamsSourceLifeListener
  void sourceDestroyed() override;

  // ---- ControlListener: 204 "Preset Number", 212 "Mode" (the wrapper's for a wrapped group).
  Parameter* getParameter(int controlId) override;

  // ---- EditorFrameServices
  int32_t allocateControlIds(int32_t count = 0) override;
  KToolBar* getToolBar() override { return moduleRow_; }
  wxSizer* getSizer() override;
  Zimble* getZimble() override { return module_; }
  void setStatusText(const std::string& text) override;
  wxWindow* getFrameWindow() override { return this; }

  // ---- PresetsRowHost
  Zimble* presetsModule() override { return module_; }
  ControlListener* presetsControlListener() override { return this; }
  // When learning, tells MIDI learn about the parameter; then fires it with notification.
  void touchAndFire(Zimble* module, Parameter* parameter) override;

  // The module row's actions (the event handlers call them; tests too).
  void renameModule();
  void modeChosen(int selection);
  // false when the choice was refused (circular) and the previous entry selected again.
  bool syncChosen(int selection);
  // The "MIDI Learn" toggle pressed.
  void learnToggled();

  ContainedGUI* getPanel() const { return panel_; }
  PresetsRow* getPresetsRow() const { return presetsRow_; }
  wxChoice* getModeChoice() const { return modeChoice_; }
  wxChoice* getSyncChoice() const { return syncChoice_; }
  KToggleButton* getLearnButton() const { return learnButton_; }
  StaticText* getSyncLabel() const { return syncLabel_; }
  bool isLearning() const { return learn_.isLearning(); }
  std::string getStatusText() const;
  // The sync source of each entry of the "Sync" choice (null for "None").
  const std::vector<SyncSource*>& syncEntrySources() const { return syncSources_; }

 private:
  // Window geometry read from the frame.
  class FrameGeometry : public ZimbleGeometryGUI {
   public:
    explicit FrameGeometry(wxFrame& frame) : frame_(frame) {}
    int32_t width() override;
    int32_t height() override;
    int32_t x() override;
    int32_t y() override;
    void setShown(bool visible) { shown = visible; }

   private:
    wxFrame& frame_;
  };

  void buildModuleRow();
  void fillSyncChoice();
  void selectSyncOfModule();
  void setSyncEnabled(bool enabled);
  // The module whose Mode parameter the row drives (the wrapper of a wrapped group).
  Zimble* modeModule();
  void sizeAndPlace(const WindowRect& placement);
  // Grows the text controls to what their texts need and the window to hold the rows, the panel
  // and the status line; never shrinks it.
  void growToContent();

  void onCommand(wxCommandEvent& event);
  void onModeChoice(wxCommandEvent& event);
  void onSyncChoice(wxCommandEvent& event);
  void onClose(wxCloseEvent& event);
  void onMove(wxMoveEvent& event);
  // The window manager's frame around the window is known only once it has been shown the first
  // time (the toolkit first takes it for none), and the window then keeps its outer size: its
  // client area shrinks by the frame. Any client area smaller than the rows and the panel need
  // is grown back to hold them.
  void onSize(wxSizeEvent& event);

  // Reads and clears the dirty flags; negative ids by index -id.
  void takeChanges(std::set<int32_t>& positive, std::set<int32_t>& negative);

  Zimble* module_;
  ContainedGUI* panel_ = nullptr;
  FrameGeometry geometry_;
  wxFlexGridSizer* sizer_ = nullptr;
  PresetsRow* presetsRow_ = nullptr;
  KToolBar* moduleRow_ = nullptr;
  KToggleButton* learnButton_ = nullptr;
  wxChoice* modeChoice_ = nullptr;
  StaticText* syncLabel_ = nullptr;
  wxChoice* syncChoice_ = nullptr;
  std::vector<SyncSource*> syncSources_;
  int syncSelection_ = 0;
  wxStatusBar* statusLine_ = nullptr;
  int32_t nextControlId_ = kLastFrameId;
  // The size that holds the rows and the panel: no saved size makes the window smaller.
  wxSize fittedSize_;
  // The client size last asked for to hold the content (asked once: the window manager decides).
  wxSize grownClient_;

  // Change flags: one per parameter id >= 0 (sized at construction) and per built-in id < 0.
  ChangedParameterFlags changes_;
  std::atomic<bool> closing_{false};

  bool registered_ = false;
  bool wrapped_ = false;
  std::string wrapperUID_;

  MIDILearnSession learn_;
  // Marks the board changed after an edit in the frame (made once the panel is built).
  std::unique_ptr<EditWatch> editWatch_;

  wxDECLARE_EVENT_TABLE();
};

// The factory the shell installs with setGUIContainerFactory.
GUIContainer* createGUIContainerFrame(Zimble* module, const WindowRect& placement,
                                      void* parentWindow);

}  // namespace korvane
