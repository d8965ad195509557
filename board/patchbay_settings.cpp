// The board window's handlers of the per-module submenus of the selection
// menu. Each acts at once on the modules and services; none is undoable.

#include "board/board_dialogs.h"
#include "board/board_services.h"
#include "board/module_settings.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "engine/zimble_instance.h"
#include "model/midi_parameter_source.h"
#include "model/zimble.h"

namespace korvane {

void Patchbay::onProcessingMode(int id) {
  for (Zimble* module : selectedModules(scene)) applyProcessingMode(module, id);
}

// The index is an offset into the menu's id range: index 2 arrives in onProcessingMode as
// kModeProcessingId + 2, so both entry points share one path.
void Patchbay::setProcessingModeOfSelection(int index) {
  onProcessingMode(kModeProcessingId + index);
}

void Patchbay::onMPAssign(int id) {
  if (scene == nullptr || scene->countSelectedBodies() != 1) return;
  Zimble* module = lastSelectedModule(scene);
  if (module == nullptr) return;
  // A non-null refusal is both the verdict and the text to show; the assignment then stays as it
  // was.
  if (const char* refusal = mpAssignRefusal(module)) {
    boardShellOf(instance)->showMessage(refusal);
    return;
  }
  toggleWorkerAssignment(instance, module, id - kMPAssignFirstId);
}

void Patchbay::onSync(int id) {
  // The key stays empty for the unsync entry, which needs none; with another id, an empty or
  // absent key ends the call before a module is touched.
  std::string key;
  if (id != kUnSyncId) {
    const auto it = syncItems.find(id);
    if (it != syncItems.end()) key = it->second;
    // No module provides a source with an empty key.
    if (key.empty()) return;
  }
  for (Zimble* module : selectedModules(scene)) {
    // Modules without the follower flag are passed over, so a mixed selection is allowed. A
    // circular outcome shows its message for that module and the loop goes on with the next.
    if (!module->hasFlags(kFlagSyncFollower)) continue;
    if (id == kUnSyncId) {
      unsyncModule(module);
    } else if (syncModule(instance, module, key) == SyncOutcome::Circular) {
      boardShellOf(instance)->showMessage(kSyncCircular);
    }
  }
}

void Patchbay::onControlFromMIDI(int id) {
  if (scene == nullptr || scene->countSelectedBodies() != 1) return;
  Zimble* module = lastSelectedModule(scene);
  if (module == nullptr) return;
  std::vector<Parameter*> parameters;
  module->collectExposedParameters(parameters, false);
  // The id's offset picks from the list collected just now, so the menu's order has to match this
  // collection. The negative test comes before the cast, since -1 as size_t would be a huge index.
  const int index = id - kControlFromMIDIFirstId;
  if (index < 0 || size_t(index) >= parameters.size()) return;
  Parameter* parameter = parameters[size_t(index)];
  std::vector<MIDIParamsSource*> candidates = midiControlCandidates();
  if (candidates.empty()) {
    boardShellOf(instance)->showMessage(kNoMIDIInputForControl);
    return;
  }
  BoardDialogs* dialogs = boardDialogs();
  if (dialogs == nullptr) return;
  MIDIParamsSource* source = candidates.front();
  // A single candidate is used without asking. With several, the names are listed in the order of
  // candidates, so the answer indexes both lists alike.
  if (candidates.size() > 1) {
    std::vector<std::string> names;
    names.reserve(candidates.size());
    for (MIDIParamsSource* candidate : candidates) names.push_back(candidate->getName());
    modalOpen = true;
    const int chosen = dialogs->chooseMIDIDevice(GetParent(), names);
    modalOpen = false;
    // A negative or out-of-range answer ends the call with nothing learned; modalOpen is already
    // false again by then.
    if (chosen < 0 || size_t(chosen) >= candidates.size()) return;
    source = candidates[size_t(chosen)];
  }
  dialogs->learnParameter(GetParent(), parameter, source);
}

void Patchbay::onMIDIFeedback(int id) {
  if (scene == nullptr || scene->countSelectedBodies() != 1) return;
  const auto it = feedbackItems.find(id);
  if (it == feedbackItems.end()) return;
  toggleMIDIFeedback(lastSelectedModule(scene), Zimble::findByUID(it->second));
}

void Patchbay::onSendToOSC(int id) {
  // This map is keyed by the offset from the first id, unlike feedbackItems, which is keyed by the
  // whole id. An offset without an entry gives server id 0, and the toggle still runs with it.
  const auto it = oscItems.find(id - kSendToOSCFirstId);
  const int32_t serverId = it != oscItems.end() ? it->second : 0;
  OSCClientExports* client = oscClientExports();
  if (client == nullptr) return;
  for (Zimble* module : selectedModules(scene)) toggleOSCExport(client, module, serverId);
}

}  // namespace korvane
