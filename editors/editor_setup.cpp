#include "editors/editor_setup.h"

#include "dialogs/entry_dialogs.h"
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
