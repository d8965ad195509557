#pragma once
// The seams between a module's editor frame, the panel it hosts and the dialogs they open.
//
// - ContainedGUI: the base of every editor panel (the generic editor included). The frame talks
//   to its panel only through it; every operation has a default, so a panel overrides only what
//   it needs.
// - ControlListener: maps the window id of a parameter-bound control to the parameter it edits,
//   with the actions of the controls' right-click parameter menu.
// - ParameterUpdateCallback: what a panel tells while MIDI learn is active (the frame).
// - EditorFrameServices: what panels use of the frame they sit in (control ids, the module row,
//   the status line). The frame (editors/) implements it; panels live below it in widgets/.
// - EditorDialogs: the one way editors reach the program's dialogs. A higher layer installs it;
//   an entry whose dialog is not offered stays disabled. Tests install fakes.
//
// GUI thread only.

#include <cfloat>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class wxWindow;
class wxSizer;

namespace korvane {

class KToolBar;
class Parameter;
class Zimble;

// What the parameter menu actions answer when they changed nothing.
inline constexpr double kParameterUnchanged = DBL_MAX;

// Media kinds of ContainedGUI::openMediaFiles.
enum MediaFileKind : int {
  kMediaFilesAudio = 0,
  kMediaFilesMIDI = 1,
  kMediaFilesPVOC = 2,
  kMediaFilesAny = 3,
};

class ParameterUpdateCallback {
 public:
  virtual ~ParameterUpdateCallback() = default;
  // The user touched the parameter (null: learning of the touched one is cancelled).
  virtual void parameterTouched(Parameter* parameter) = 0;
};

// The frame as its panel sees it.
class EditorFrameServices {
 public:
  virtual ~EditorFrameServices() = default;
  // The next free control id; advances by count (0 meaning one), so the answer is the first of
  // count consecutive ids.
  virtual int32_t allocateControlIds(int32_t count = 0) = 0;
  // The module row; panels append their own buttons and controls to it.
  virtual KToolBar* getToolBar() = 0;
  // The frame's top-level sizer, for panels that lay the frame out again.
  virtual wxSizer* getSizer() = 0;
  // The edited module.
  virtual Zimble* getZimble() = 0;
  // Field 0 of the status line.
  virtual void setStatusText(const std::string& text) = 0;
  // The frame's window (the parent of the panel).
  virtual wxWindow* getFrameWindow() = 0;
};

// The frame services of a panel's parent window (the window a factory receives), or null when the
// window is no editor frame.
EditorFrameServices* editorFrameServicesOf(void* parentWindow);

class ContainedGUI {
 public:
  virtual ~ContainedGUI() = default;
  // Parameter ids (>= 0) changed since the previous idle tick, each once.
  virtual void parametersChanged(const std::set<int32_t>& ids) { (void)ids; }
  // No caller; kept so panels keep their slot order.
  virtual void reservedHook() {}
  // Set while MIDI learn is active, null otherwise.
  virtual void setParameterUpdateCallback(ParameterUpdateCallback* callback) {
    updateCallback = callback;
  }
  // After the user changed a parameter through a control of the panel (the value is already
  // set): tells the learn callback for exposed parameters, then fires the update.
  virtual void notifyParameterEdited(Zimble* module, Parameter* parameter);
  // Right after the frame retitled itself for a rename.
  virtual void moduleRenamed(const std::string& name) { (void)name; }
  // Every GUI idle tick, after the parameter refresh.
  virtual void idle(double elapsedMs) { (void)elapsedMs; }
  // A module command "UI_CONTAINED_<command>"; answers whether it was handled.
  virtual bool handleCommand(const std::string& command, const std::string& argument) {
    (void)command;
    (void)argument;
    return false;
  }
  // The shared path of a control working in normalized positions: sets the parameter, shows
  // "name: value" in the frame's status line when a frame is given, then notifyParameterEdited.
  virtual void setParameterValue(Zimble* module, Parameter* parameter, double normalized,
                                 EditorFrameServices* statusFrame);
  // Each time the frame is shown: the focus window takes the keyboard focus.
  virtual void setFocus();

  // The file dialog of the kind; loads the chosen files into the media pool, one message box per
  // failure, and remembers the folder. Gives the chosen files the pool holds (loaded now or
  // before), in the order chosen.
  static std::vector<std::string> openMediaFiles(wxWindow* panel, int kind);

  ParameterUpdateCallback* getParameterUpdateCallback() const { return updateCallback; }
  void setFocusWindow(wxWindow* window) { focusWindow = window; }

 protected:
  ParameterUpdateCallback* updateCallback = nullptr;
  wxWindow* focusWindow = nullptr;
};

class ControlListener {
 public:
  virtual ~ControlListener() = default;
  // The parameter the control with that window id edits, or null.
  virtual Parameter* getParameter(int controlId) = 0;

  // Parameter menu actions. The two numeric ones answer the parameter's new normalized value,
  // or kParameterUnchanged when nothing changed (also without a parameter).
  double resetToDefault(int controlId);
  // "Set value": the number prompt "Change value" (in dB for the dB scalings).
  double setValueFromDialog(int controlId, wxWindow* owner);
  // The links dialog when the parameter has links at either end.
  void manageLinks(int controlId, wxWindow* owner);
  // Removes every link ending at (To) or starting from (From) the parameter.
  void removeLinksTo(int controlId);
  void removeLinksFrom(int controlId);
  // Whether the parameter of the control has any link (the menu disables its link entries).
  bool hasLinks(int controlId);
};

// ---- dialogs --------------------------------------------------------------------------------

// Results of the program's dialogs.
inline constexpr int kEditorDialogConfirmed = 5100;
inline constexpr int kEditorDialogCancelled = 5101;

enum class EditorDialogKind : int {
  Rename,               // the rename prompt
  TextEntry,            // one line of text
  IntegerEntry,         // one integer
  ValueEntry,           // one real number
  LinksManagement,      // "Parameter links" of one parameter
  LockedParameters,     // the locked parameters of a module
  ParameterProperties,  // the parameter properties of a module
  PresetsOrganize,      // organize the presets of a module
  PresetsRemoveMultiple,
  LearnSourceChoice,  // which MIDI source learns (and the CC type with the advanced setting)
  CCTypeChoice,       // the CC type of the one learn source
};

// One link as (source, target) parameters.
using ParameterLinkPair = std::pair<Parameter*, Parameter*>;

// What a learn-source choice gives back.
struct LearnSourceChoice {
  bool confirmed = false;
  int index = -1;      // into the names offered
  int32_t ccType = 0;  // 0 to 4
};

class EditorDialogs {
 public:
  virtual ~EditorDialogs() = default;
  // Whether this kind of dialog exists; editors disable the entries of the others.
  virtual bool offers(EditorDialogKind kind) const = 0;

  // "Rename" / "New name :"; true with the entered text on OK.
  virtual bool askRename(wxWindow* parent, const std::string& current, std::string& entered) = 0;
  // Free text with the initial text selected; true on OK.
  virtual bool askText(wxWindow* parent, const std::string& prompt, const std::string& caption,
                       const std::string& initial, std::string& entered) = 0;
  // An integer; on OK true with the value (the initial one when the text did not parse).
  virtual bool askInteger(wxWindow* parent, const std::string& prompt, const std::string& caption,
                          int32_t initial, int32_t& value) = 0;
  // A real number; as askInteger.
  virtual bool askValue(wxWindow* parent, const std::string& prompt, const std::string& caption,
                        double initial, double& value) = 0;

  // The kinds below are offered by later dialogs; their defaults do nothing.
  virtual void manageLinks(wxWindow* parent, const std::vector<ParameterLinkPair>& links) {
    (void)parent;
    (void)links;
  }
  virtual void editLockedParameters(wxWindow* parent, Zimble* module) {
    (void)parent;
    (void)module;
  }
  virtual void editParameterProperties(wxWindow* parent, Zimble* module) {
    (void)parent;
    (void)module;
  }
  virtual void organizePresets(wxWindow* parent, Zimble* module) {
    (void)parent;
    (void)module;
  }
  virtual void removeMultiplePresets(wxWindow* parent, Zimble* module) {
    (void)parent;
    (void)module;
  }
  // withCCType: the advanced choice that also gives the CC type.
  virtual LearnSourceChoice chooseLearnSource(wxWindow* parent,
                                              const std::vector<std::string>& names,
                                              bool withCCType) {
    (void)parent;
    (void)names;
    (void)withCCType;
    return {};
  }
  // The CC type for the one source; false when cancelled.
  virtual bool chooseCCType(wxWindow* parent, const std::string& sourceName, int32_t& ccType) {
    (void)parent;
    (void)sourceName;
    (void)ccType;
    return false;
  }
};

// The installed dialogs (not owned), or null.
EditorDialogs* editorDialogs();
void setEditorDialogs(EditorDialogs* dialogs);
// Dialogs are installed and offer that kind.
bool editorDialogOffered(EditorDialogKind kind);

// ---- shell providers ------------------------------------------------------------------------

// Message box kinds.
enum class EditorMessageKind : int { Information, Warning, Error };

// The program's message box (the shell installs it); without one the text goes to the log.
// autoCloseMs > 0 closes the box by itself after that time.
using EditorMessageProvider = void (*)(wxWindow* owner, const std::string& text,
                                       EditorMessageKind kind, int autoCloseMs);
void setEditorMessageProvider(EditorMessageProvider provider);
void showEditorMessage(wxWindow* owner, const std::string& text, EditorMessageKind kind,
                       int autoCloseMs = 5000);

// The "knobLabelAtBottom" setting (false without a provider).
using KnobLabelAtBottomProvider = bool (*)();
void setKnobLabelAtBottomProvider(KnobLabelAtBottomProvider provider);
bool knobLabelAtBottomSetting();

}  // namespace korvane
