#pragma once
// The presets row of a module's editor frame: the presets choice and the "Presets" pull-up menu
// (add, add N, copies, rename, remove, ".zprs" load and save, organize, remove multiple) for
// modules with presets, then "Params", "Lock", "Random" and "Mutate" for modules that randomize.
// The row is a toolbar child of the frame and the sink of its own controls: the choice, the
// buttons and the menu items send their events to it. What it needs of the frame is the small
// PresetsRowHost below. Dialogs come from the installed EditorDialogs (widgets/contained_gui.h);
// entries whose dialog is not offered are disabled. GUI thread only.

#include <string>

#include "widgets/k_buttons.h"

class wxChoice;
class wxCommandEvent;
class wxMenu;
class wxMenuItem;

namespace korvane {

class ControlListener;
class Parameter;
class Zimble;

// What the presets row needs of the frame it sits in.
class PresetsRowHost {
 public:
  virtual ~PresetsRowHost() = default;
  // The edited module.
  virtual Zimble* presetsModule() = 0;
  // The listener of the presets choice's parameter menu (its id 204 names "Preset Number").
  virtual ControlListener* presetsControlListener() = 0;
  // Tells MIDI learn about the touched parameter, then fires it (notify true).
  virtual void touchAndFire(Zimble* module, Parameter* parameter) = 0;
};

class PresetsRow : public KToolBar {
 public:
  // Control ids.
  static constexpr int kRandomId = 200;
  static constexpr int kLockId = 201;
  static constexpr int kParamsId = 202;
  static constexpr int kMutateId = 203;
  static constexpr int kChoiceId = 204;
  static constexpr int kRenameId = 205;
  static constexpr int kAddId = 206;
  static constexpr int kAddCopyId = 207;
  static constexpr int kRemoveMultipleId = 208;
  static constexpr int kLoadId = 209;
  static constexpr int kSaveId = 210;
  static constexpr int kAddCopyReadOnlyId = 216;
  static constexpr int kAddNId = 217;
  static constexpr int kAddNCopiesId = 218;
  static constexpr int kOrganizeId = 219;
  static constexpr int kRemoveId = 220;

  // Whether a module gets the row at all: flag 32 (presets) or flag 16 (randomize and mutate).
  static bool wanted(Zimble* module);

  // Builds the row as a child of the frame window; the frame adds it to its sizer.
  PresetsRow(wxWindow* frame, PresetsRowHost& host);
  ~PresetsRow() override;

  // Enables or disables the choice and the entries that need a preset ("Rename", "Remove",
  // "Save", and "Organize" / "Remove multiple" when their dialogs are offered).
  void setPresetControlsEnabled(bool enabled);
  // Refills the choice from the module's presets and selects "Preset Number".
  void rebuildPresetsChoice();
  // A preset the module added through one of its own commands: appended, not selected.
  void presetAdded(const std::string& name);
  // "Preset Number" changed: the choice selects its int value.
  void presetNumberChanged();

  // A menu or button command of the row (also what the bound handlers call); false for ids the
  // row does not know.
  bool runCommand(int id);

  // What the frame's table entries for the row's ids run: the preset choice selects, the
  // other ids run their command.
  void handleCommand(wxCommandEvent& event);

  // Null without flag 32.
  wxChoice* getChoice() const { return choice_; }
  wxMenu* getMenu() const { return menu_; }
  KPullUpButton* getPresetsButton() const { return presetsButton_; }

 private:
  void onCommand(wxCommandEvent& event);
  void onChoice(wxCommandEvent& event);

  // The choice cleared and filled with the module's preset names; the controls follow.
  void fillChoice();
  // "Preset Number" set to index through the module and fired.
  void selectPreset(int index);
  // A new preset; the controls are enabled when it is the first; its name appended.
  int appendNewPreset(bool readOnly, int copyFrom);
  int copySource() const;

  void renamePreset();
  void addPresets(bool copies, bool askCount, bool readOnly);
  void removePreset();
  void loadPresets();
  void savePresets();
  void removeMultiple();
  void fireBuiltIn(int parameterId);

  PresetsRowHost& host_;
  Zimble* module_;
  wxChoice* choice_ = nullptr;
  wxMenu* menu_ = nullptr;
  KPullUpButton* presetsButton_ = nullptr;
  // Enabled and disabled together with the choice.
  wxMenuItem* dependentItems_[5] = {};
};

}  // namespace korvane
