#include "editors/editor_setup.h"

#include "dialogs/entry_dialogs.h"
#include "dialogs/learn_dialogs.h"
#include "dialogs/locked_parameters_dialog.h"
#include "dialogs/parameter_links_dialog.h"
#include "dialogs/parameter_properties_dialog.h"
#include "dialogs/presets_dialogs.h"
#include "editors/gui_container_frame.h"
#include "model/zimble_editor.h"
#include "widgets/gui_generic.h"

namespace korvane {

bool ProgramEditorDialogs::offers(EditorDialogKind kind) const {
  switch (kind) {
    case EditorDialogKind::Rename:
    case EditorDialogKind::TextEntry:
    case EditorDialogKind::IntegerEntry:
    case EditorDialogKind::ValueEntry:
    case EditorDialogKind::LinksManagement:
    case EditorDialogKind::LockedParameters:
    case EditorDialogKind::ParameterProperties:
    case EditorDialogKind::PresetsOrganize:
    case EditorDialogKind::PresetsRemoveMultiple:
    case EditorDialogKind::LearnSourceChoice:
    case EditorDialogKind::CCTypeChoice:
      return true;
    default:
      return false;
  }
}

bool ProgramEditorDialogs::askRename(wxWindow* parent, const std::string& current,
                                     std::string& entered) {
  RenameDialog dialog(parent, current);
  if (dialog.ShowModal() != kEditorDialogConfirmed) return false;
  entered = dialog.getValue();
  return true;
}

bool ProgramEditorDialogs::askText(wxWindow* parent, const std::string& prompt,
                                   const std::string& caption, const std::string& initial,
                                   std::string& entered) {
  SelectedTextEntryDialog dialog(parent, prompt, caption, initial);
  if (dialog.ShowModal() != kEditorDialogConfirmed) return false;
  entered = dialog.getValue();
  return true;
}

bool ProgramEditorDialogs::askInteger(wxWindow* parent, const std::string& prompt,
                                      const std::string& caption, int32_t initial, int32_t& value) {
  SelectedIntegerEntryDialog dialog(parent, prompt, caption, initial);
  if (dialog.ShowModal() != kEditorDialogConfirmed) return false;
  value = dialog.getValue();
  return true;
}

bool ProgramEditorDialogs::askValue(wxWindow* parent, const std::string& prompt,
                                    const std::string& caption, double initial, double& value) {
  SelectedDoubleEntryDialog dialog(parent, prompt, caption, initial);
  if (dialog.ShowModal() != kEditorDialogConfirmed) return false;
  value = dialog.getValue();
  return true;
}

void ProgramEditorDialogs::manageLinks(wxWindow* parent,
                                       const std::vector<ParameterLinkPair>& links) {
  if (links.empty()) return;
  ParameterLinksManagementDialog dialog(parent, links);
  dialog.ShowModal();
}

LearnSourceChoice ProgramEditorDialogs::chooseLearnSource(wxWindow* parent,
                                                          const std::vector<std::string>& names,
                                                          bool withCCType) {
  LearnSourceChoice choice;
  if (withCCType) {
    SingleCCSourceChoiceDialog dialog(parent, names);
    if (dialog.ShowModal() != kEditorDialogConfirmed) return choice;
    choice.index = dialog.getSource();
    choice.ccType = dialog.getCCType();
  } else {
    SingleCCChoiceDialog dialog(parent, names);
    if (dialog.ShowModal() != kEditorDialogConfirmed) return choice;
    choice.index = dialog.getSelection();
  }
  choice.confirmed = choice.index >= 0;
  return choice;
}

bool ProgramEditorDialogs::chooseCCType(wxWindow* parent, const std::string& sourceName,
                                        int32_t& ccType) {
  CCTypeChoiceDialog dialog(parent, sourceName);
  if (dialog.ShowModal() != kEditorDialogConfirmed) return false;
  ccType = dialog.getCCType();
  return true;
}

namespace {
// The module dialogs apply their changes themselves; the result needs no reading.
template <class ModuleDialog>
void runModuleDialog(wxWindow* parent, Zimble* module) {
  ModuleDialog dialog(parent, module);
  dialog.ShowModal();
}
}  // namespace

void ProgramEditorDialogs::editLockedParameters(wxWindow* parent, Zimble* module) {
  runModuleDialog<LockedParametersDialog>(parent, module);
}

void ProgramEditorDialogs::editParameterProperties(wxWindow* parent, Zimble* module) {
  runModuleDialog<ParameterPropertiesDialog>(parent, module);
}

void ProgramEditorDialogs::organizePresets(wxWindow* parent, Zimble* module) {
  runModuleDialog<PresetsDialog>(parent, module);
}

void ProgramEditorDialogs::removeMultiplePresets(wxWindow* parent, Zimble* module) {
  runModuleDialog<DeletePresetsDialog>(parent, module);
}

namespace {
ProgramEditorDialogs programEditorDialogs;
}  // namespace

void installModuleEditors() {
  setGUIContainerFactory(&createGUIContainerFrame);
  setGenericEditorFactory(&createGenericEditor);
  setEditorDialogs(&programEditorDialogs);
}

void clearModuleEditors() {
  if (editorDialogs() == &programEditorDialogs) setEditorDialogs(nullptr);
  setGenericEditorFactory(nullptr);
  setGUIContainerFactory(nullptr);
}

}  // namespace korvane
