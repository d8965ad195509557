#include "hosts/vst2/plugin_window_bars.h"

#include <wx/choicdlg.h>

#include "dialogs/entry_dialogs.h"
#include "dialogs/locked_parameters_dialog.h"
#include "dialogs/parameter_properties_dialog.h"
#include "hosts/vst2/zimble_vst.h"
#include "model/parameter.h"
#include "widgets/file_selector.h"
#include "widgets/k_buttons.h"
#include "widgets/parameter_widgets.h"
#include "widgets/static_text.h"

namespace korvane {

using namespace pluginwindow;

void PluginWindowBars::build(wxWindow* parent, ZimbleVST* module, ControlListener* listener,
                             int programBarId, int moduleBarId, int syncWidth) {
  programBar = new KToolBar(parent, programBarId, wxDefaultPosition, wxDefaultSize, true);
  programChoice = new Choice(programBar, kProgramChoiceId, wxDefaultPosition, wxDefaultSize, 0,
                             nullptr);
  programChoice->setControlListener(listener, parent);
  programBar->addControl(programChoice);
  renameProgram = new KButton(programBar, kRenameProgramId, "Rename", false);
  programBar->addButton(renameProgram);
  load = new KButton(programBar, kLoadId, "Load", false);
  programBar->addButton(load);
  save = new KButton(programBar, kSaveId, "Save", false);
  programBar->addButton(save);
  programBar->addButton(new KButton(programBar, kParamsId, "Params", false));
  programBar->addButton(new KButton(programBar, kLockId, "Lock", false));
  programBar->addButton(new KButton(programBar, kRandomId, "Random", false));
  programBar->addButton(new KButton(programBar, kMutateId, "Mutate", false));

  moduleBar = new KToolBar(parent, moduleBarId, wxDefaultPosition, wxDefaultSize, true);
  moduleBar->addButton(new KButton(moduleBar, kRenameModuleId, "Rename", false));
  midiLearn = new KToggleButton(moduleBar, kMidiLearnId, "MIDI Learn", "Learning");
  moduleBar->addButton(midiLearn);
  moduleBar->addSpacer(2, false);
  moduleBar->addControl(new StaticText(moduleBar, wxID_ANY, "Mode"));
  modeChoice = new Choice(moduleBar, kModeChoiceId, wxDefaultPosition, wxDefaultSize, 0, nullptr);
  modeChoice->setControlListener(listener, parent);
  if (Parameter* mode = module->getParameter(kParamMode)) {
    for (const std::string& text : mode->getChoices()) modeChoice->Append(wxString::FromUTF8(text));
  }
  moduleBar->addControl(modeChoice);
  showBarParameter(module, kParamMode);
  moduleBar->addSpacer(2, false);
  syncLabel = new StaticText(moduleBar, kSyncLabelId, "Sync");
  moduleBar->addControl(syncLabel);
  syncChoice = new Choice(moduleBar, kSyncChoiceId, wxDefaultPosition, wxSize(syncWidth, -1), 0,
                          nullptr);
  syncChoice->Append("None");
  syncChoice->SetSelection(0);
  moduleBar->addControl(syncChoice);
}

void PluginWindowBars::setProgramsEnabled(bool enabled) {
  programChoice->Enable(enabled);
  renameProgram->Enable(enabled);
}

void PluginWindowBars::appendProgramName(const std::string& name) {
  programChoice->Append(wxString::FromUTF8(name));
  if (firstProgram) programChoice->SetSelection(0);
  firstProgram = false;
}

void PluginWindowBars::clearProgramNames() {
  programChoice->Clear();
  firstProgram = true;
}

void PluginWindowBars::setCurrentProgram(int32_t index) {
  if (index >= 0 && index < static_cast<int32_t>(programChoice->GetCount()))
    programChoice->SetSelection(index);
}

void PluginWindowBars::setCurrentProgramName(const std::string& name) {
  const int at = programChoice->GetSelection();
  if (at != wxNOT_FOUND) programChoice->SetString(at, wxString::FromUTF8(name));
}

bool PluginWindowBars::showBarParameter(ZimbleVST* module, int32_t id) {
  Choice* choice = id == kParamPresetNumber ? programChoice : id == kParamMode ? modeChoice : nullptr;
  Parameter* p = module->getParameter(id);
  if (choice == nullptr || p == nullptr) return false;
  int32_t index = 0;
  p->getValue(index);
  if (index >= 0 && index < static_cast<int32_t>(choice->GetCount())) choice->SetSelection(index);
  return true;
}

Parameter* PluginWindowBars::barParameter(ZimbleVST* module, int controlId) {
  if (controlId == kProgramChoiceId) return module->getParameter(kParamPresetNumber);
  if (controlId == kModeChoiceId) return module->getParameter(kParamMode);
  return nullptr;
}

namespace {

// Stores and fires a value as a control does.
Parameter* setFromWindow(ZimbleVST* module, int32_t id, double value) {
  Parameter* p = module->getParameter(id);
  if (p == nullptr) return nullptr;
  module->setParameterDouble(p, value);
  module->fireParameterUpdate(p, true);
  return p;
}

const std::vector<std::string> kFxExtensions{"fxb", "fxp"};

}  // namespace

bool PluginWindowBars::runCommand(ZimbleVST* module, wxWindow* owner, int id,
                                  Parameter*& touched) {
  touched = nullptr;
  switch (id) {
    case kProgramChoiceId:
      touched = setFromWindow(module, kParamPresetNumber, programChoice->GetSelection());
      return true;
    case kModeChoiceId:
      touched = setFromWindow(module, kParamMode, modeChoice->GetSelection());
      return true;
    case kRandomId:
      touched = setFromWindow(module, kParamRandomize, 1.0);
      return true;
    case kMutateId:
      touched = setFromWindow(module, kParamMutate, 1.0);
      return true;
    case kRenameProgramId: {
      RenameDialog dialog(owner, module->currentProgramNameText());
      if (dialog.ShowModal() == wxID_OK) module->renameProgram(dialog.getValue());
      return true;
    }
    case kRenameModuleId: {
      RenameDialog dialog(owner, module->getName());
      if (dialog.ShowModal() == wxID_OK && !dialog.getValue().empty())
        module->postRename(dialog.getValue());
      return true;
    }
    case kLoadId: {
      std::vector<std::string> paths;
      if (selectFiles(paths, "Load bank or program", kFxExtensions, "", owner, false) &&
          !paths.empty())
        module->loadFxFile(paths.front());
      return true;
    }
    case kSaveId: {
      std::string path;
      selectSaveFile(path, "Save bank or program", kFxExtensions, "", module->getName(), owner,
                     nullptr);
      if (!path.empty()) module->saveFx(path);
      return true;
    }
    case kParamsId: {
      ParameterPropertiesDialog dialog(owner, module);
      dialog.ShowModal();
      return true;
    }
    case kLockId: {
      LockedParametersDialog dialog(owner, module);
      dialog.ShowModal();
      return true;
    }
    default:
      return false;
  }
}

void ChangedParameterIds::add(int32_t id) {
  if (!mutex.tryLock()) return;
  ids.insert(id);
  mutex.unlock();
}

std::set<int32_t> ChangedParameterIds::take() {
  std::set<int32_t> out;
  if (!mutex.tryLock()) return out;
  out.swap(ids);
  mutex.unlock();
  return out;
}

void storeWindowPosition(ZimbleVST* module, wxWindow* frame) {
  WindowRect rect = module->getGUIRect();
  const wxPoint at = frame->GetPosition();
  rect.x = static_cast<float>(at.x);
  rect.y = static_cast<float>(at.y);
  module->setGUIRect(rect);
}

}  // namespace korvane
