#pragma once
// The two bars every plug-in window (of every plug-in format) shows above its editor area,
// built and handled in one place; the module is reached through PluginWindowModule. Program bar:
// the program choice, or a preset button whose window fills its menu (9999), "Rename" (201), "Load" (10000), "Save" (10001), "Params" (203), "Lock"
// (202), "Random" (200), "Mutate" (204). Module bar: "Rename" (10002), "MIDI Learn" (10003,
// "Learning" while pressed), "Mode" with the Mode choice (10004), "Sync" (206) with the Sync choice
// (205). The program and Mode choices carry the parameter menu of "Preset Number" and "Mode". Also
// the windows' MIDI learn and their Sync choice with its source list. GUI thread only.

#include <wx/window.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/window/plugin_window_module.h"
#include "model/changed_parameter_flags.h"
#include "model/named_object.h"
#include "model/sync.h"
#include "widgets/contained_gui.h"
#include "widgets/midi_learn_session.h"

namespace korvane {

class Choice;
class ControlListener;
class KPullUpButton;
class NamedObject;
class SyncSource;
class KButton;
class KToggleButton;
class KToolBar;
class Parameter;
class StaticText;
class Zimble;

namespace pluginwindow {
inline constexpr int kFrameId = 199;
inline constexpr int kRandomId = 200;
inline constexpr int kRenameProgramId = 201;
inline constexpr int kLockId = 202;
inline constexpr int kParamsId = 203;
inline constexpr int kMutateId = 204;
inline constexpr int kSyncChoiceId = 205;
inline constexpr int kSyncLabelId = 206;
inline constexpr int kProgramChoiceId = 9999;
inline constexpr int kLoadId = 10000;
inline constexpr int kSaveId = 10001;
inline constexpr int kRenameModuleId = 10002;
inline constexpr int kMidiLearnId = 10003;
inline constexpr int kModeChoiceId = 10004;
inline constexpr int kProgramBarId = 10005;
inline constexpr int kModuleBarId = 10006;
inline constexpr int kFirstParameterControlId = 11000;
}  // namespace pluginwindow

// What the program bar shows first: the choice of the module's programs, or a pull-up button
// (150 pixels wide, 22 high at the UI scale, no label, disabled) with the window's preset menu.
enum class PluginProgramControl { Choice, PresetButton };

struct PluginWindowBars {
  KToolBar* programBar = nullptr;
  KToolBar* moduleBar = nullptr;
  Choice* programChoice = nullptr;       // null with the preset button
  KPullUpButton* presetButton = nullptr;  // null with the choice
  KButton* renameProgram = nullptr;
  KButton* load = nullptr;
  KButton* save = nullptr;
  KToggleButton* midiLearn = nullptr;
  Choice* modeChoice = nullptr;
  StaticText* syncLabel = nullptr;
  Choice* syncChoice = nullptr;
  std::vector<SyncSource*> syncSources;  // the source of each Sync entry ("None": null)
  bool firstProgram = true;

  // Both bars as children of parent; listener answers the choices' parameter menus.
  void build(wxWindow* parent, PluginWindowModule* module, ControlListener* listener,
             int programBarId, int moduleBarId, int syncWidth,
             PluginProgramControl programControl = PluginProgramControl::Choice);

  // The program list.
  void setProgramsEnabled(bool enabled);
  void appendProgramName(const std::string& name);
  void clearProgramNames();
  void setCurrentProgram(int32_t index);
  void setCurrentProgramName(const std::string& name);

  // Shows what "Preset Number" (-5) and "Mode" (-2) hold now; other ids: false.
  bool showBarParameter(PluginWindowModule* module, int32_t id);

  // "Preset Number" set to number as a control sets it, and fired; the parameter, or null.
  static Parameter* choosePreset(PluginWindowModule* module, int32_t number);

  // The commands of the bars; false when id is none of theirs. touched is the parameter a
  // command changed (for MIDI learn), or null.
  bool runCommand(PluginWindowModule* module, wxWindow* owner, int id, Parameter*& touched);

  // The parameter behind a bar control (program choice, Mode choice), or null.
  static Parameter* barParameter(PluginWindowModule* module, int controlId);

  // The Sync choice: "None", then the module's own group as "Same as group" and every other
  // source but the module itself. The module's current source is selected; without it
  // (editorRule: and without flag 2; otherwise: without flag 2 whatever it follows) "None" is
  // selected and the choice and its label are hidden.
  void fillSyncChoice(PluginWindowModule* module, bool editorRule);
  // The entry of the module's current source, or "None".
  void selectSyncOfModule(PluginWindowModule* module);
  // "Sync Source" changed: a hidden choice shows again when the parameter is enabled.
  void syncParameterChanged(PluginWindowModule* module);
  // The chosen entry: the module follows its source (or none); the board is marked changed.
  void syncChosen(PluginWindowModule* module);
  void syncSourceAdded(PluginWindowModule* module, SyncSource* source);
  void syncSourceRemoved(SyncSource* source);
  void syncSourceRenamed(NamedObject* object, const std::string& name);
  void showSync(bool shown);
};

// What both plug-in windows share: the bars, the program list shown in them, and the Sync
// choice following the sources being added, removed and renamed.
class PluginWindowBase : public PluginProgramList,
                         public SyncSourceListener,
                         public NameChangeListener {
 public:
  void setProgramsEnabled(bool enabled) { bars.setProgramsEnabled(enabled); }
  void appendProgramName(const std::string& name) { bars.appendProgramName(name); }
  void clearProgramNames() override { bars.clearProgramNames(); }
  void setCurrentProgram(int32_t index) override { bars.setCurrentProgram(index); }
  void setCurrentProgramName(const std::string& name) override { bars.setCurrentProgramName(name); }
  void sourceAdded(SyncSource* source) override { bars.syncSourceAdded(barsModule, source); }
  void sourceRemoved(SyncSource* source) override { bars.syncSourceRemoved(source); }
  void nameChanged(NamedObject* object, const std::string& oldName,
                   const std::string& newName) override;

 protected:
  // The idle step's "Preset Number": by default the program choice selects it.
  virtual void showPresetNumber();
  // The idle step of the bars: what the module's ids changed since the last tick show.
  void showChangedParameters(ChangedParameterFlags& changes);
  // The bars' commands, MIDI learn and the Sync choice included; false when id is none of theirs.
  bool runBarCommand(wxWindow* owner, int id, MIDILearnSession& learn);
  // Joins the module's sync-source manager and the name broadcaster; stopListening leaves them.
  void listen(PluginWindowModule* module);
  void stopListening();

  PluginWindowBars bars;
  PluginWindowModule* barsModule = nullptr;
};

// A move of a plug-in window stores its position in the module's window rectangle.
void storeWindowPosition(PluginWindowModule* module, wxWindow* frame);

}  // namespace korvane
