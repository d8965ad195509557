/*
 * Carries out the module settings offered on the board: processing mode, fades, DSP worker, sync,
 * MIDI control and feedback, and OSC export. The selection helpers turn selected Bodies into
 * modules, which the other functions then change one at a time. Sync works on two roles, a source
 * and a listener, which need not be the module itself, so the functions resolve them through
 * syncSourceOf and syncListenerOf. Most results tell the caller whether something was changed or
 * why it was not.
 */
#include "board/module_settings.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "board/body.h"
#include "board/scene.h"
#include "devices/midi_device.h"
#include "engine/dsp_adapter.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/midi_parameter_source.h"
#include "model/parameter.h"
#include "model/sync.h"
#include "model/worker_pool.h"
#include "model/zimble.h"

namespace korvane {

namespace {

// Holds a pointer that is not owned here; while it is null, toggleOSCExport called with it does
// nothing.
std::atomic<OSCClientExports*> g_oscClient{nullptr};

// Type id parts of the device modules that run on the driver's own thread.
constexpr const char* kAudioDeviceKinds[] = {"AudioOutput_", "AudioDuplex_", "SlaveDuplex_",
                                             "PluginDuplex_"};
constexpr const char* kMIDIDeviceKinds[] = {"MidiInput_", "MidiVirtual_"};

bool containsAny(const std::string& text, const auto& parts) {
  return std::any_of(std::begin(parts), std::end(parts),
                     [&](const char* part) { return text.find(part) != std::string::npos; });
}

// Walks from a module down through everything that follows it, looking for the key. If B follows A
// and C follows B, asking whether A may follow C visits A, B, C and returns true. The seen set
// ends the walk when listeners already form a loop. Listeners that are not modules are passed
// over.
bool circularFrom(Zimble* module, const std::string& key, std::set<SyncSource*>& seen) {
  SyncSource* source = syncSourceOf(module);
  if (source == nullptr || !seen.insert(source).second) return false;
  if (module->getUID() == key) return true;
  for (SyncListener* listener : source->getListeners()) {
    auto* follower = dynamic_cast<Zimble*>(listener);
    if (follower != nullptr && circularFrom(follower, key, seen)) return true;
  }
  return false;
}

// Sets the module's "Sync Source" parameter to 0, which refreshes its editor control.
void clearSyncParameter(Zimble* module) {
  if (Parameter* p = module->getParameter(kParamSyncSource)) module->setParameterInt(p, 0);
}

}  // namespace

void setOSCClientExports(OSCClientExports* client) { g_oscClient.store(client); }
OSCClientExports* oscClientExports() { return g_oscClient.load(); }

// ---- selection ------------------------------------------------------------------------------

std::vector<Zimble*> selectedModules(Scene* scene) {
  std::vector<Zimble*> modules;
  if (scene == nullptr) return modules;
  std::vector<GLObject*> bodies;
  scene->collectSelected(bodies, kSelectBodies);
  for (GLObject* object : bodies) {
    // The cast relies on the kSelectBodies filter delivering nothing but Bodies. A module with
    // several selected Bodies is listed once, at its first place.
    Zimble* module = static_cast<Body*>(object)->getModule();
    if (module != nullptr && std::find(modules.begin(), modules.end(), module) == modules.end())
      modules.push_back(module);
  }
  return modules;
}

Zimble* lastSelectedModule(Scene* scene) {
  if (scene == nullptr) return nullptr;
  std::vector<GLObject*> bodies;
  scene->collectSelected(bodies, kSelectBodies);
  return bodies.empty() ? nullptr : static_cast<Body*>(bodies.back())->getModule();
}

// ---- processing mode and fades --------------------------------------------------------------

bool applyProcessingMode(Zimble* module, int id) {
  if (module == nullptr || !module->hasFlags(kFlagModes)) return false;
  // Tested before the mode range, since this id flips a parameter instead of choosing a mode.
  if (id == kUseFadesId) {
    Parameter* fades = module->getParameter(kParamUseFades);
    if (fades == nullptr) return false;
    module->setParameterBool(fades, !module->getUseFades());
    module->fireParameterUpdate(fades, true);
    return true;
  }
  if (id < kModeProcessingId || id > kModeBypassId) return false;
  // Menu ids map to modes counted from 0, so kModeProcessingId gives mode 0.
  module->setMode(id - kModeProcessingId, true);
  return true;
}

// ---- DSP worker assignment ------------------------------------------------------------------

const char* mpAssignRefusal(Zimble* module) {
  // Returns the first reason that applies, or null when the module may be assigned. Only the first
  // output's kind is examined, and the empty check must come before front(). The module must not
  // be null.
  const std::vector<PortDescriptor>& outputs = module->getPorts(kSideOutput);
  if (outputs.empty()) return kMPAssignNoOutputs;
  const PortKind first = outputs.front().kind;
  if (first != PortKind::Sample && first != PortKind::MIDI && first != PortKind::Discrete)
    return kMPAssignNoAudioMIDIDiscrete;
  const std::string& type = module->getTypeId();
  if (containsAny(type, kAudioDeviceKinds)) return kMPAssignAudioDevice;
  if (containsAny(type, kMIDIDeviceKinds)) return kMPAssignMIDIDevice;
  if (ZimbleGroup::insideGroup(*module)) return kMPAssignInsideGroup;
  return nullptr;
}

int32_t toggleWorkerAssignment(ZimbleInstance* instance, Zimble* module, int32_t worker) {
  // The pool is made at start-up; a menu entry never creates it.
  if (!DSPWorkerThreadPool::exists() || module == nullptr || worker < 0) return -1;
  DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
  if (pool == nullptr) return -1;
  // The cycle skips its block rather than run while the module changes worker.
  const bool locked = instance != nullptr && instance->lockGraph();
  // A stored worker index counts only while the module is really processed off thread.
  const int32_t current = module->isProcessedOffThread() ? module->getWorkerIndex() : -1;
  // Choosing the current worker switches it off, choosing another moves the module. From worker 2,
  // picking 2 unassigns and ends at -1; picking 0 unassigns from 2 and then assigns to 0.
  if (current >= 0) {
    pool->unassignWorker(uint32_t(current), module);
    if (current == worker) module->setWorkerIndex(-1);
  }
  if (current != worker) pool->assignWorker(module, uint32_t(worker));
  if (locked) instance->unlockGraph();
  // Read back from the module, so the caller sees what the pool actually did; -1 also stands for
  // the early refusals.
  return module->isProcessedOffThread() ? module->getWorkerIndex() : -1;
}

// ---- sync -----------------------------------------------------------------------------------

SyncListener* syncListenerOf(Zimble* module) {
  // An adapter that uses a sample rate multiplier is represented by its inner group. Syncing and
  // unsyncing both resolve the listener here, so the one removed is the one that was added,
  // provided the adapter's setup has not changed in between.
  if (auto* adapter = dynamic_cast<DSPAdapter*>(module)) {
    if (adapter->usesSampleRateMultiplier() && adapter->getInnerGroup() != nullptr)
      return adapter->getInnerGroup();
  }
  return module;
}

SyncSource* syncSourceOf(Zimble* module) {
  if (module == nullptr) return nullptr;
  // A source the module owns takes precedence over the module acting as a source itself.
  if (SyncSource* own = module->getOwnSyncSource()) return own;
  return dynamic_cast<SyncSource*>(module);
}

bool isSyncCircular(Zimble* module, const std::string& key) {
  std::set<SyncSource*> seen;
  return module != nullptr && circularFrom(module, key, seen);
}

bool unsyncModule(Zimble* module) {
  SyncListener* listener = syncListenerOf(module);
  // Fetched before the listener is told, because the pointer is still needed to take the listener
  // off the source. A module without a source returns false and keeps its parameter.
  SyncSource* source = module->getSyncSource();
  if (source == nullptr) return false;
  listener->sourceRemoved();
  source->removeListener(listener);
  clearSyncParameter(module);
  return true;
}

SyncOutcome syncModule(ZimbleInstance* instance, Zimble* module, const std::string& key) {
  SyncSourceManager* manager = instance != nullptr ? instance->getSyncSourceManager() : nullptr;
  if (manager == nullptr) return SyncOutcome::NoSource;
  std::vector<SyncSource*> sources;
  manager->getSources(sources);
  // The selectable sources are merged in without duplicates, so a source found in both lists is
  // handled once.
  for (SyncSource* offered : manager->getSelectableSources()) {
    if (std::find(sources.begin(), sources.end(), offered) == sources.end())
      sources.push_back(offered);
  }
  SyncListener* listener = syncListenerOf(module);
  auto* listenerModule = dynamic_cast<Zimble*>(listener);
  SyncOutcome outcome = SyncOutcome::NoSource;
  for (SyncSource* source : sources) {
    if (source->getOwnerUID() != key) continue;
    // The check starts from the listener's module, which for an adapter may be its inner group,
    // and runs before anything is linked. A key equal to the UID of a starting module that is a
    // source is circular as well.
    if (isSyncCircular(listenerModule != nullptr ? listenerModule : module, key))
      return SyncOutcome::Circular;
    module->setSyncSource(source);
    source->addListener(listener);
    clearSyncParameter(module);
    outcome = SyncOutcome::Synced;
  }
  return outcome;
}

size_t syncEntryOf(const std::vector<SyncSource*>& sources, const std::string& key) {
  // Entry 0 doubles as the answer for no match, so the search starts at 1. With sources {null, A,
  // B}, B's key gives 2 and an unknown key gives 0.
  for (size_t i = 1; i < sources.size(); ++i)
    if (sources[i] != nullptr && sources[i]->getOwnerUID() == key) return i;
  return 0;
}

// ---- MIDI control ---------------------------------------------------------------------------

std::vector<MIDIParamsSource*> midiControlCandidates() {
  std::vector<MIDIParamsSource*> candidates;
  for (const auto& [uid, module] : Zimble::uidRegistry()) {
    auto* source = dynamic_cast<MIDIParamsSource*>(module);
    // Only learn sources that currently sit in a group are offered.
    if (source != nullptr && source->isLearnSource() && source->getGroup() != nullptr)
      candidates.push_back(source);
  }
  return candidates;
}

// ---- MIDI feedback --------------------------------------------------------------------------

bool hasMIDIFeedback(MIDIDevice* input, MIDIDevice* output) {
  return input != nullptr && output != nullptr && input->isFeedbackDestination(output);
}

bool toggleMIDIFeedback(Zimble* outputModule, Zimble* inputModule) {
  auto* output = dynamic_cast<MIDIDevice*>(outputModule);
  auto* input = dynamic_cast<MIDIDevice*>(inputModule);
  if (output == nullptr || input == nullptr || !output->isOutput() || input->isOutput())
    return false;
  // The state is read from the input alone, so both branches must update both devices to keep the
  // two ends in agreement.
  if (hasMIDIFeedback(input, output)) {
    input->removeFeedbackDestination(output);
    output->removeFeedbackSource(input);
  } else {
    input->addFeedbackDestination(output);
    output->addFeedbackSource(input);
  }
  return true;
}

// ---- OSC ------------------------------------------------------------------------------------

void toggleOSCExport(OSCClientExports* client, Zimble* module, int32_t serverId) {
  if (client == nullptr || module == nullptr) return;
  const std::string& uid = module->getUID();
  if (client->hasExport(uid, serverId)) {
    client->removeExport(uid, serverId);
  } else {
    client->addExport(uid, serverId);
  }
  // Members are toggled by their own export state rather than set to the group's, and nested
  // groups are reached by the recursion.
  if (auto* group = dynamic_cast<ZimbleGroup*>(module)) {
    for (const auto& [childUid, child] : group->getChildren())
      toggleOSCExport(client, child, serverId);
  }
}

}  // namespace korvane
