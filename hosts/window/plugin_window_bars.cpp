/*
 * Builds the two tool bars of a plug-in window and keeps them in step with the module in both
 * directions. A control's command goes through runBarCommand to runCommand or syncChosen, which
 * set parameters, open dialogs or change the sync source; changes made elsewhere come back through
 * showChangedParameters and the sync source and name listeners. The sync choice and syncSources
 * are parallel lists, entry 0 being "None" with a null source, so whatever changes one must change
 * the other. build has to run before the other bar methods, and listen before the window's
 * commands and updates, since these use barsModule.
 */
#include "hosts/window/plugin_window_bars.h"

#include <wx/choicdlg.h>

#include <set>

#include "board/module_settings.h"
#include "dialogs/entry_dialogs.h"
#include "dialogs/locked_parameters_dialog.h"
#include "dialogs/parameter_properties_dialog.h"
#include "engine/zimble_group.h"
#include "model/parameter.h"
#include "model/sync.h"
#include "model/zimble.h"
#include "model/zimble_context.h"
#include "widgets/file_selector.h"
#include "widgets/k_buttons.h"
#include "widgets/parameter_widgets.h"
#include "widgets/static_text.h"
#include "widgets/ui_scale.h"

namespace korvane {

using namespace pluginwindow;

// Makes the program bar, then the module bar. programControl decides whether programChoice or
// presetButton is made; later methods test these pointers to learn which kind of window they
// serve.
void PluginWindowBars::build(wxWindow* parent, PluginWindowModule* module,
                             ControlListener* listener, int programBarId, int moduleBarId,
                             int syncWidth, PluginProgramControl programControl) {
  programBar = new KToolBar(parent, programBarId, wxDefaultPosition, wxDefaultSize, true);
  if (programControl == PluginProgramControl::PresetButton) {
    const wxSize size(150, static_cast<int>(22 * widgetUIScale()));
    presetButton = new KPullUpButton(programBar, kProgramChoiceId, size, "", nullptr);
    // Starts disabled, and setProgramsEnabled does not touch it: enabling it is left to the
    // window.
    presetButton->Enable(false);
    programBar->addButton(presetButton);
  } else {
    programChoice =
        new Choice(programBar, kProgramChoiceId, wxDefaultPosition, wxDefaultSize, 0, nullptr);
    programChoice->setControlListener(listener, parent);
    programBar->addControl(programChoice);
  }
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
  if (Parameter* mode = module->zimble().getParameter(kParamMode)) {
    for (const std::string& text : mode->getChoices()) modeChoice->Append(wxString::FromUTF8(text));
  }
  moduleBar->addControl(modeChoice);
  // Comes after the choices are appended, because showBarParameter ignores an index beyond the
  // entries present.
  showBarParameter(module, kParamMode);
  moduleBar->addSpacer(2, false);
  syncLabel = new StaticText(moduleBar, kSyncLabelId, "Sync");
  moduleBar->addControl(syncLabel);
  syncChoice =
      new Choice(moduleBar, kSyncChoiceId, wxDefaultPosition, wxSize(syncWidth, -1), 0, nullptr);
  // Gives the list its first entry for display; syncSources is filled by fillSyncChoice, and until
  // then syncChosen finds no matching source and returns.
  syncChoice->Append("None");
  syncChoice->SetSelection(0);
  moduleBar->addControl(syncChoice);
}

// Covers the program list and its Rename button; Load, Save and the parameter commands keep their
// state.
void PluginWindowBars::setProgramsEnabled(bool enabled) {
  if (programChoice != nullptr) programChoice->Enable(enabled);
  renameProgram->Enable(enabled);
}

void PluginWindowBars::appendProgramName(const std::string& name) {
  if (programChoice == nullptr) return;
  programChoice->Append(wxString::FromUTF8(name));
  // Selects the first name after a clear, so a freshly filled list shows an entry; later names
  // leave the selection as it is.
  if (firstProgram) programChoice->SetSelection(0);
  firstProgram = false;
}

void PluginWindowBars::clearProgramNames() {
  if (programChoice == nullptr) return;
  programChoice->Clear();
  firstProgram = true;
}

void PluginWindowBars::setCurrentProgram(int32_t index) {
  if (programChoice == nullptr) return;
  // An index outside the list leaves the selection unchanged: with 3 names, 0 to 2 are taken and 3
  // or -1 is not.
  if (index >= 0 && index < static_cast<int32_t>(programChoice->GetCount()))
    programChoice->SetSelection(index);
}

void PluginWindowBars::setCurrentProgramName(const std::string& name) {
  if (programChoice == nullptr) return;
  // Renames the entry now selected, so the current program has to be selected first.
  const int at = programChoice->GetSelection();
  if (at != wxNOT_FOUND) programChoice->SetString(at, wxString::FromUTF8(name));
}

// Copies a parameter's value to its control without firing anything. True means the parameter
// belongs to a bar, even if its value lies outside the list and the selection stays; false means
// that no bar control shows it or the module lacks it.
bool PluginWindowBars::showBarParameter(PluginWindowModule* module, int32_t id) {
  Choice* choice = id == kParamPresetNumber ? programChoice
                   : id == kParamMode       ? modeChoice
                                            : nullptr;
  Parameter* p = module->zimble().getParameter(id);
  // Has to come before the null test below: with a preset button there is no programChoice, yet
  // the preset number still counts as handled.
  if (id == kParamPresetNumber && presetButton != nullptr) return true;  // the window's menu
  if (choice == nullptr || p == nullptr) return false;
  int32_t index = 0;
  p->getValue(index);
  if (index >= 0 && index < static_cast<int32_t>(choice->GetCount())) choice->SetSelection(index);
  return true;
}

// Maps a control id to the parameter behind it, the reverse of the mapping in showBarParameter;
// null for a control without one, such as the sync choice.
Parameter* PluginWindowBars::barParameter(PluginWindowModule* module, int controlId) {
  if (controlId == kProgramChoiceId) return module->zimble().getParameter(kParamPresetNumber);
  if (controlId == kModeChoiceId) return module->zimble().getParameter(kParamMode);
  return nullptr;
}

namespace {

// Stores and fires a value as a control does.
Parameter* setFromWindow(PluginWindowModule* module, int32_t id, double value) {
  Parameter* p = module->zimble().getParameter(id);
  if (p == nullptr) return nullptr;
  // The value is stored before the update is fired, so those told of the change can read the new
  // value.
  module->zimble().setParameterDouble(p, value);
  module->zimble().fireParameterUpdate(p, true);
  return p;
}

}  // namespace

Parameter* PluginWindowBars::choosePreset(PluginWindowModule* module, int32_t number) {
  return setFromWindow(module, kParamPresetNumber, number);
}

// True means the id was one of the bars' commands, even if its dialog was cancelled or the
// parameter is missing. touched is set just for commands that changed a parameter, which
// runBarCommand hands on to MIDI learn.
bool PluginWindowBars::runCommand(PluginWindowModule* module, wxWindow* owner, int id,
                                  Parameter*& touched) {
  touched = nullptr;
  switch (id) {
    case kProgramChoiceId:
      // The list position serves as the preset number, so the names must be appended in program
      // order.
      if (programChoice != nullptr) touched = choosePreset(module, programChoice->GetSelection());
      return true;
    case kModeChoiceId:
      touched = setFromWindow(module, kParamMode, modeChoice->GetSelection());
      return true;
    case kRandomId:
      // Random and Mutate are parameters too, triggered by the value 1.0, so they go the same way
      // as a control's change and can be learned.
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
      RenameDialog dialog(owner, module->zimble().getName());
      if (dialog.ShowModal() == wxID_OK && !dialog.getValue().empty())
        module->zimble().postRename(dialog.getValue());
      return true;
    }
    case kLoadId: {
      const PluginProgramFiles files = module->programFiles();
      std::vector<std::string> paths;
      if (selectFiles(paths, files.loadTitle, files.extensions, files.loadFolder, owner, false) &&
          !paths.empty())
        module->loadProgramFile(paths.front());
      return true;
    }
    case kSaveId: {
      const PluginProgramFiles files = module->programFiles();
      std::string path;
      selectSaveFile(path, files.saveTitle, files.extensions, "", module->zimble().getName(), owner,
                     nullptr);
      // An empty path stands for no file chosen, and nothing is saved.
      if (!path.empty()) module->saveProgramFile(path);
      return true;
    }
    case kParamsId: {
      ParameterPropertiesDialog dialog(owner, &module->zimble());
      dialog.ShowModal();
      return true;
    }
    case kLockId: {
      LockedParametersDialog dialog(owner, &module->zimble());
      dialog.ShowModal();
      return true;
    }
    default:
      return false;
  }
}

// ---- Sync choice ----

namespace {
// Event kind 0: the board's change flag.
constexpr int32_t kPluginSyncChangedEvent = 0;

// A group is itself a sync source; the cast tells it from the others, which the list treats
// differently.
bool isGroupSyncSource(SyncSource* source) { return dynamic_cast<ZimbleGroup*>(source) != nullptr; }
}  // namespace

// Rebuilds both lists from the sync source manager, selects the module's source and decides
// whether the choice stays in view. Without a context or manager just "None" is left.
void PluginWindowBars::fillSyncChoice(PluginWindowModule* module, bool editorRule) {
  syncChoice->Clear();
  syncSources.clear();
  syncChoice->Append("None");
  syncSources.push_back(nullptr);
  ZimbleContext* context = module->zimble().getContext();
  SyncSourceManager* manager = context != nullptr ? context->getSyncSourceManager() : nullptr;
  if (manager != nullptr) {
    std::vector<SyncSource*> sources;
    manager->getSources(sources);
    // syncSourceAdded filters the sources, so entry numbers can differ from positions in the
    // manager's list.
    for (SyncSource* source : sources) syncSourceAdded(module, source);
  }
  selectSyncOfModule(module);
  const bool follower = module->zimble().hasFlags(kFlagSyncFollower);
  // A follower keeps the choice in either case. With editorRule, a module that is no follower
  // keeps it too if a source is selected: entry 2 keeps it, entry 0 hides it. Without editorRule
  // both are hidden.
  const bool keep = editorRule ? follower || syncChoice->GetSelection() > 0 : follower;
  if (!keep) {
    // Changes the display alone; the module's sync source is not touched.
    syncChoice->SetSelection(0);
    showSync(false);
  }
}

void PluginWindowBars::selectSyncOfModule(PluginWindowModule* module) {
  SyncSource* current = module->zimble().getSyncSource();
  // Sources are matched by their owner's UID, not by pointer. A module without a source gets entry
  // 0, "None".
  const size_t entry = current != nullptr ? syncEntryOf(syncSources, current->getOwnerUID()) : 0;
  const int selection = static_cast<int>(entry);
  if (syncChoice->GetSelection() != selection) syncChoice->SetSelection(selection);
}

void PluginWindowBars::syncParameterChanged(PluginWindowModule* module) {
  Parameter* p = module->zimble().getParameter(kParamSyncSource);
  // Brings the choice into view once the sync parameter is enabled; nothing here hides it again.
  if (p != nullptr && p->isEnabled() && !syncChoice->IsShown()) showSync(true);
  selectSyncOfModule(module);
}

void PluginWindowBars::syncChosen(PluginWindowModule* module) {
  const int at = syncChoice->GetSelection();
  // Covers both no selection (-1) and a list whose sources are not filled in yet.
  if (at < 0 || static_cast<size_t>(at) >= syncSources.size()) return;
  if (SyncSource* source = syncSources[static_cast<size_t>(at)]) {
    module->zimble().setSyncSource(source);
    // The module has to listen to the source it follows as well as hold it.
    source->addListener(&module->zimble());
  } else {
    module->zimble().setSyncSource(nullptr);
  }
  if (ZimbleContext* context = module->zimble().getContext())
    context->pushEvent(kPluginSyncChangedEvent, nullptr);
}

// Appends one source to both lists, or to neither. Each refusal returns before the first Append,
// since a name without its source would shift the later entries against each other.
void PluginWindowBars::syncSourceAdded(PluginWindowModule* module, SyncSource* source) {
  if (source == nullptr) return;
  if (isGroupSyncSource(source)) {
    ZimbleGroup* group = module->zimble().getGroup();
    // Of the groups, just the one the module sits in is offered, under a fixed text in place of
    // its name.
    if (group == nullptr || source->getOwnerUID() != group->getUID()) return;
    syncChoice->Append("Same as group");
  } else {
    // A module cannot be offered itself as its sync source.
    if (source->getOwnerUID() == module->zimble().getUID()) return;
    syncChoice->Append(wxString::FromUTF8(source->getName()));
  }
  syncSources.push_back(source);
}

void PluginWindowBars::syncSourceRemoved(SyncSource* source) {
  // Group entries are not taken out here; they go when fillSyncChoice rebuilds the lists.
  if (source == nullptr || isGroupSyncSource(source)) return;
  // Entry 0 means no match, so "None" can never be deleted.
  if (const size_t i = syncEntryOf(syncSources, source->getOwnerUID()); i != 0) {
    syncChoice->Delete(static_cast<unsigned>(i));
    // Both lists lose the same index. From None, A, B, C, removing A (1) moves B to 1 and C to 2
    // in each.
    syncSources.erase(syncSources.begin() + static_cast<std::ptrdiff_t>(i));
    syncChoice->SetSelection(0);
  }
}

void PluginWindowBars::syncSourceRenamed(NamedObject* object, const std::string& name) {
  // Any named object can arrive here, and the cast drops those that are not sync sources.
  auto* source = dynamic_cast<SyncSource*>(object);
  if (source == nullptr || isGroupSyncSource(source)) return;
  if (const size_t i = syncEntryOf(syncSources, source->getOwnerUID()); i != 0) {
    // Noted before the text is replaced, so that a renamed entry which was selected is selected
    // again afterwards.
    const bool selected = syncChoice->GetSelection() == static_cast<int>(i);
    syncChoice->SetString(static_cast<unsigned>(i), wxString::FromUTF8(name));
    if (selected) syncChoice->SetSelection(static_cast<int>(i));
  }
}

void PluginWindowBars::showSync(bool shown) {
  syncChoice->Show(shown);
  syncLabel->Show(shown);
  // The bar must be laid out again, as showing or hiding a control does not by itself move its
  // neighbours.
  moduleBar->Layout();
}

void PluginWindowBase::nameChanged(NamedObject* object, const std::string& oldName,
                                   const std::string& newName) {
  (void)oldName;
  bars.syncSourceRenamed(object, newName);
}

// Learn and sync are handled first because runCommand does not know them: one needs the learn
// session, the other changes a source and so reports no touched parameter. False leaves the id to
// the caller.
bool PluginWindowBase::runBarCommand(wxWindow* owner, int id, MIDILearnSession& learn) {
  if (id == kMidiLearnId) {
    learn.toggled(bars.midiLearn);
    return true;
  }
  if (id == kSyncChoiceId) {
    bars.syncChosen(barsModule);
    return true;
  }
  Parameter* touched = nullptr;
  if (!bars.runCommand(barsModule, owner, id, touched)) return false;
  if (touched != nullptr) learn.touchedInWindow(touched);
  return true;
}

void PluginWindowBase::showChangedParameters(ChangedParameterFlags& changes) {
  std::set<int32_t> ids;
  // A true answer from take stands for a change of everything and is turned into kParamAll, so
  // that one loop serves both cases. Ids listed beside it may refresh a control twice, which does
  // no harm because each refresh reads the current value.
  if (changes.take(ids)) ids.insert(kParamAll);
  for (int32_t id : ids) {
    if (id == kParamAll) {
      bars.syncParameterChanged(barsModule);
      showPresetNumber();
      bars.showBarParameter(barsModule, kParamMode);
    } else if (id == kParamSyncSource) {
      // The parameter is checked first, so a module without a sync parameter leaves the choice
      // alone.
      if (barsModule->zimble().getParameter(id) != nullptr) bars.syncParameterChanged(barsModule);
    } else if (id == kParamPresetNumber) {
      showPresetNumber();
    } else {
      bars.showBarParameter(barsModule, id);
    }
  }
}

void PluginWindowBase::showPresetNumber() {
  bars.showBarParameter(barsModule, kParamPresetNumber);
}

// Registers with the context's sync source manager, if there is one, and with the name
// broadcaster. The module is kept as a plain pointer, so stopListening must run while both the
// module and this window still exist.
void PluginWindowBase::listen(PluginWindowModule* module) {
  barsModule = module;
  if (ZimbleContext* context = module->zimble().getContext()) {
    if (SyncSourceManager* manager = context->getSyncSourceManager()) manager->addListener(this);
  }
  NameChangeBroadcaster::instance()->addListener(this);
}

// Undoes listen. A second call, or one without a listen before it, returns at once because
// barsModule is null.
void PluginWindowBase::stopListening() {
  if (barsModule == nullptr) return;
  if (ZimbleContext* context = barsModule->zimble().getContext()) {
    if (SyncSourceManager* manager = context->getSyncSourceManager()) manager->removeListener(this);
  }
  NameChangeBroadcaster::instance()->removeListener(this);
  barsModule = nullptr;
}

void storeWindowPosition(PluginWindowModule* module, wxWindow* frame) {
  // The stored rectangle is read first so that its width and height survive; just the position is
  // replaced by the frame's.
  WindowRect rect = module->zimble().getGUIRect();
  const wxPoint at = frame->GetPosition();
  rect.x = static_cast<float>(at.x);
  rect.y = static_cast<float>(at.y);
  module->zimble().setGUIRect(rect);
}

}  // namespace korvane
