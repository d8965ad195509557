// The presets row: the presets choice mirrors the module's "Preset Number" parameter, and every
// menu entry calls the module's preset operations in the order the module expects (add, then
// store or copy, then select). Selecting goes through the parameter, so the module recalls the
// preset and the frame's refresh follows.

#include "editors/presets_row.h"

#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/menu.h>

#include "files/preset_serializer.h"
#include "model/parameter.h"
#include "model/zimble.h"
#include "runtime/files.h"
#include "widgets/contained_gui.h"
#include "widgets/file_selector.h"
#include "widgets/parameter_widgets.h"
#include "widgets/window_geometry.h"

namespace korvane {

namespace {

// Serves as the file selector's type and as the extension of the suggested name when saving.
constexpr char kPresetsRowFileType[] = "zprs";
constexpr char kPresetsRowNotForThisType[] = "Presets are not for this type of zimble";

// The presets folder when it exists, else no initial folder.
std::string presetsRowDialogFolder() {
  std::string folder;
  presetsFolder(folder);
  return !folder.empty() && isDirectory(folder) ? folder : std::string();
}

// The installed dialogs when they offer that kind, else null.
EditorDialogs* presetsRowDialogsOffering(EditorDialogKind kind) {
  EditorDialogs* dialogs = editorDialogs();
  return dialogs != nullptr && dialogs->offers(kind) ? dialogs : nullptr;
}

}  // namespace

// Ask this before building a row: it accepts a null module, while the constructor uses the module
// without a check.
bool PresetsRow::wanted(Zimble* module) {
  return module != nullptr && (module->hasFlags(kFlagPresets) || module->hasFlags(kFlagRandomize));
}

// The row keeps a reference to the host, so the host must outlive it. The module is fetched once
// here and is not asked for again.
PresetsRow::PresetsRow(wxWindow* frame, PresetsRowHost& host)
    : KToolBar(frame, wxID_ANY, wxDefaultPosition, wxSize(20, 22), true),
      host_(host),
      module_(host.presetsModule()) {
  // Without this flag choice_, menu_ and the dependent items stay null; the other methods test
  // choice_ to cover them together.
  if (module_->hasFlags(kFlagPresets)) {
    auto* choice = new Choice(this, kChoiceId, wxDefaultPosition, wxDefaultSize, 0, nullptr);
    // Its right-click parameter menu acts on "Preset Number" through the frame.
    choice->setControlListener(host_.presetsControlListener(), frame);
    // GTK's width for an empty choice is in screen pixels: at the UI scale, as the row's buttons.
    choice->SetMinSize(wxSize(scaledLength(choice->GetSize().GetWidth()), -1));
    choice_ = choice;
    addControl(choice_);

    menu_ = new wxMenu;
    // The slots of dependentItems_ must keep the order of the offered array in
    // setPresetControlsEnabled, where 3 is "Organize" and 4 is "Remove multiple".
    dependentItems_[0] = menu_->Append(kRenameId, wxGetTranslation("Rename"));
    menu_->AppendSeparator();
    menu_->Append(kAddId, wxGetTranslation("Add"));
    menu_->Append(kAddNId, "Add N");
    menu_->Append(kAddCopyId, wxGetTranslation("Add Copy"));
    menu_->Append(kAddCopyReadOnlyId, "Add Copy (read-only)");
    menu_->Append(kAddNCopiesId, "Add N copies");
    menu_->AppendSeparator();
    dependentItems_[1] = menu_->Append(kRemoveId, wxGetTranslation("Remove"));
    menu_->AppendSeparator();
    menu_->Append(kLoadId, wxGetTranslation("Load"));
    dependentItems_[2] = menu_->Append(kSaveId, wxGetTranslation("Save"));
    menu_->AppendSeparator();
    dependentItems_[3] = menu_->Append(kOrganizeId, "Organize");
    dependentItems_[4] = menu_->Append(kRemoveMultipleId, "Remove multiple");

    presetsButton_ = new KPullUpButton(this, wxID_ANY, wxGetTranslation("Presets"), menu_);
    addButton(presetsButton_);
    // Comes after the menu is filled, because filling the choice enables or disables the dependent
    // items through their pointers.
    rebuildPresetsChoice();
    addSpacer(2, false);
  }
  // Independent of the preset part: a module can have either group or both.
  if (module_->hasFlags(kFlagRandomize)) {
    struct RowButton {
      int id;
      const char* label;
      EditorDialogKind dialog;
      bool needsDialog;
    };
    // "Random" and "Mutate" act directly on the module, so the dialog kind in their entries is
    // never read.
    const RowButton buttons[] = {
        {kParamsId, "Params", EditorDialogKind::ParameterProperties, true},
        {kLockId, "Lock", EditorDialogKind::LockedParameters, true},
        {kRandomId, "Random", EditorDialogKind::Rename, false},
        {kMutateId, "Mutate", EditorDialogKind::Rename, false},
    };
    for (const RowButton& b : buttons) {
      auto* button = new KButton(this, b.id, wxGetTranslation(b.label), false);
      if (b.needsDialog && !editorDialogOffered(b.dialog)) button->Enable(false);
      addButton(button);
    }
  }
  // The row's commands reach the frame, whose table hands them back (handleCommand).
}

PresetsRow::~PresetsRow() = default;

void PresetsRow::setPresetControlsEnabled(bool enabled) {
  if (choice_ == nullptr) return;
  choice_->Enable(enabled);
  // "Rename", "Remove" and "Save" count as offered here; the other two also need their dialog, so
  // enabling the row leaves them grey without it.
  const bool offered[5] = {true, true, true, editorDialogOffered(EditorDialogKind::PresetsOrganize),
                           editorDialogOffered(EditorDialogKind::PresetsRemoveMultiple)};
  for (int i = 0; i < 5; ++i) dependentItems_[i]->Enable(enabled && offered[i]);
}

// Filling clears the selection, so it has to be restored from the parameter afterwards.
void PresetsRow::rebuildPresetsChoice() {
  if (choice_ == nullptr) return;
  fillChoice();
  presetNumberChanged();
}

void PresetsRow::fillChoice() {
  choice_->Clear();
  const auto& presets = module_->getPresets();
  // An empty preset list disables the controls, and a filled one enables them again.
  setPresetControlsEnabled(!presets.empty());
  for (const auto& preset : presets) choice_->Append(wxString::FromUTF8(preset->name));
}

void PresetsRow::presetAdded(const std::string& name) {
  if (choice_ == nullptr) return;
  choice_->Append(wxString::FromUTF8(name));
  // A count of 1 means the list was empty before, which is when the controls were disabled.
  if (choice_->GetCount() == 1) setPresetControlsEnabled(true);
}

void PresetsRow::presetNumberChanged() {
  if (choice_ == nullptr) return;
  Parameter* number = module_->getParameter(kParamPresetNumber);
  int32_t index = -1;
  if (number != nullptr) number->getValue(index);
  // A number outside the list leaves the selection as it is: with 3 entries, 3 or -1 changes
  // nothing. SetSelection sends no choice event, so the parameter is not set again.
  if (index >= 0 && index < int32_t(choice_->GetCount())) choice_->SetSelection(index);
}

void PresetsRow::onCommand(wxCommandEvent& event) {
  // Skipping lets an id unknown to the row go on to other handlers.
  if (!runCommand(event.GetId())) event.Skip();
}

void PresetsRow::handleCommand(wxCommandEvent& event) {
  // Both the event type and the id must match; anything else is treated as a command by its id.
  if (event.GetEventType() == wxEVT_CHOICE && event.GetId() == kChoiceId) {
    onChoice(event);
  } else {
    onCommand(event);
  }
}

void PresetsRow::onChoice(wxCommandEvent& event) {
  (void)event;
  Parameter* number = module_->getParameter(kParamPresetNumber);
  if (number == nullptr || choice_->GetSelection() < 0) return;
  number->setValue(int32_t(choice_->GetSelection()));
  // A choice made by the user goes through the host, so that MIDI learn hears of the touch;
  // selectPreset fires the parameter without that.
  host_.touchAndFire(module_, number);
}

// True means the id was recognised, not that something changed: a cancelled or missing dialog
// still gives true. The first switch holds the commands that work without presets.
bool PresetsRow::runCommand(int id) {
  switch (id) {
    case kRandomId:
      fireBuiltIn(kParamRandomize);
      return true;
    case kMutateId:
      fireBuiltIn(kParamMutate);
      return true;
    case kLockId:
      if (EditorDialogs* dialogs = presetsRowDialogsOffering(EditorDialogKind::LockedParameters))
        dialogs->editLockedParameters(GetParent(), module_);
      return true;
    case kParamsId:
      if (EditorDialogs* dialogs = presetsRowDialogsOffering(EditorDialogKind::ParameterProperties))
        dialogs->editParameterProperties(GetParent(), module_);
      return true;
    default:
      break;
  }
  // The commands below use the choice, so a row without presets reports them as unknown.
  if (choice_ == nullptr) return false;
  switch (id) {
    case kRenameId:
      renamePreset();
      return true;
    case kAddId:
      addPresets(false, false, false);
      return true;
    case kAddNId:
      addPresets(false, true, false);
      return true;
    case kAddCopyId:
      addPresets(true, false, false);
      return true;
    case kAddCopyReadOnlyId:
      addPresets(true, false, true);
      return true;
    case kAddNCopiesId:
      addPresets(true, true, false);
      return true;
    case kRemoveId:
      removePreset();
      return true;
    case kLoadId:
      loadPresets();
      return true;
    case kSaveId:
      savePresets();
      return true;
    case kOrganizeId:
      if (EditorDialogs* dialogs = presetsRowDialogsOffering(EditorDialogKind::PresetsOrganize))
        dialogs->organizePresets(GetParent(), module_);
      return true;
    case kRemoveMultipleId:
      removeMultiple();
      return true;
    default:
      return false;
  }
}

void PresetsRow::fireBuiltIn(int parameterId) {
  Parameter* parameter = module_->getParameter(parameterId);
  if (parameter == nullptr) return;
  // The parameter works as a trigger: it is set to true and fired, and the row does not set it
  // back.
  module_->setParameterBool(parameter, true);
  host_.touchAndFire(module_, parameter);
}

void PresetsRow::selectPreset(int index) {
  Parameter* number = module_->getParameter(kParamPresetNumber);
  if (number == nullptr) return;
  // The value must be set before the update is fired, so that the update carries the new index.
  module_->setParameterInt(number, index);
  module_->fireParameterUpdate(number, true);
  // The module's change report reaches the frame from any thread; the choice shows the new
  // selection at once all the same.
  presetNumberChanged();
}

int PresetsRow::copySource() const {
  // A disabled choice or one without a selection gives -1, which appendNewPreset takes as no copy.
  return choice_->IsEnabled() ? choice_->GetSelection() : -1;
}

int PresetsRow::appendNewPreset(bool readOnly, int copyFrom) {
  // A new preset holds the module's current values; a copy then takes the source's.
  const int n = module_->addPreset(readOnly, true);
  if (n == 1) setPresetControlsEnabled(true);
  // addPreset returns the new number of presets, so the new one is at n - 1: a return of 4 means
  // index 3. The source index stays valid because the new preset goes to the end.
  if (copyFrom >= 0) module_->copyPreset(copyFrom, n - 1);
  // The name is read after the copy, so the choice shows the name the preset ends up with.
  choice_->Append(wxString::FromUTF8(module_->getPresets()[size_t(n - 1)]->name));
  return n - 1;
}

// Appends one preset, or as many as the user asks for, then selects the first new one. With 4
// presets and a count of 3, the new indexes are 4, 5 and 6, and 4 is selected.
void PresetsRow::addPresets(bool copies, bool askCount, bool readOnly) {
  int32_t count = 1;
  if (askCount) {
    EditorDialogs* dialogs = presetsRowDialogsOffering(EditorDialogKind::IntegerEntry);
    if (dialogs == nullptr) return;
    count = 16;
    if (!dialogs->askInteger(GetParent(), "Add Presets", "Number of presets", 16, count)) return;
    // A count of zero or less adds nothing and leaves the selection alone.
    if (count <= 0) return;
  }
  // Read once before the loop, so that each copy takes the same source.
  const int source = copies ? copySource() : -1;
  int first = -1;
  for (int32_t i = 0; i < count; ++i) {
    const int index = appendNewPreset(readOnly, source);
    if (first < 0) first = index;
  }
  selectPreset(first);
}

void PresetsRow::renamePreset() {
  const int index = choice_->GetSelection();
  if (index < 0) return;
  EditorDialogs* dialogs = presetsRowDialogsOffering(EditorDialogKind::Rename);
  if (dialogs == nullptr) return;
  std::string entered;
  if (!dialogs->askRename(GetParent(), choice_->GetString(unsigned(index)).utf8_string(),
                          entered))
    return;
  choice_->SetString(unsigned(index), wxString::FromUTF8(entered));
  // Selected again in case replacing the text dropped the selection.
  choice_->SetSelection(index);
  module_->renamePreset(index, entered);
}

void PresetsRow::removePreset() {
  const int index = choice_->GetSelection();
  if (index < 0) return;
  // The module deletes first and returns how many presets remain, which decides below whether the
  // controls stay enabled.
  const int32_t left = module_->deletePreset(index);
  if (index < int(choice_->GetCount())) choice_->Delete(unsigned(index));
  if (left == 0) {
    setPresetControlsEnabled(false);
  } else {
    // The deleted entry was the selected one, so the selection is taken anew from "Preset Number".
    presetNumberChanged();
  }
}

void PresetsRow::removeMultiple() {
  EditorDialogs* dialogs = presetsRowDialogsOffering(EditorDialogKind::PresetsRemoveMultiple);
  if (dialogs == nullptr) return;
  // The dialog call gives no result here, so a changed number of presets is the sign that the
  // choice must be refilled.
  const size_t before = module_->getPresets().size();
  dialogs->removeMultiplePresets(GetParent(), module_);
  if (module_->getPresets().size() != before) rebuildPresetsChoice();
}

void PresetsRow::loadPresets() {
  std::string path;
  selectFile(path, "Select a file", kPresetsRowFileType, presetsRowDialogFolder(), "", true, GetParent());
  // An empty path means no file was chosen, and the module's presets stay as they are.
  if (path.empty()) return;
  PresetSerializer serializer;
  // Each failure shows its message and returns before the choice is refilled or a preset is
  // selected.
  switch (serializer.replacePresetsFromFile(module_, path)) {
    case PresetSerializer::FileLoad::Loaded:
      break;
    case PresetSerializer::FileLoad::OtherType:
      showEditorMessage(GetParent(), kPresetsRowNotForThisType, EditorMessageKind::Error);
      return;
    case PresetSerializer::FileLoad::Unreadable:
      showEditorMessage(GetParent(), "The presets file cannot be read:\n" + path,
                        EditorMessageKind::Error);
      return;
    case PresetSerializer::FileLoad::NoPresets:
      showEditorMessage(GetParent(), "The presets file holds no preset:\n" + path,
                        EditorMessageKind::Error);
      return;
  }
  fillChoice();
  // With nothing to select, the choice stays empty and disabled, as fillChoice left it.
  if (module_->getPresets().empty()) return;
  module_->loadInternalData();
  choice_->SetSelection(0);
  if (Parameter* number = module_->getParameter(kParamPresetNumber)) {
    // The first loaded preset becomes current: the number is set to 0 and then fired, even if it
    // was 0 before, so that the new preset at that index is announced.
    number->setValue(int32_t(0));
    module_->fireParameterUpdate(number, true);
  }
}

void PresetsRow::savePresets() {
  std::string path;
  selectFile(path, "Select a file", kPresetsRowFileType, presetsRowDialogFolder(),
             module_->getTypeId() + "." + kPresetsRowFileType, false, GetParent());
  if (path.empty()) return;
  // Runs after the path check, so cancelling leaves the module's preset data untouched, and before
  // the write, so that what it stores reaches the file.
  module_->storePresetData();
  PresetSerializer serializer;
  if (!serializer.savePresetsToFile(module_, path))
    showEditorMessage(GetParent(), "The presets could not be saved to\n" + path,
                      EditorMessageKind::Error);
}

}  // namespace korvane
