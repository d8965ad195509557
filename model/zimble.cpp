#include "model/zimble.h"
#include "model/zimble_commands.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/parameter_pool.h"
#include "model/parameter_range.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"

namespace korvane {

namespace {

// The registry is walked by the GUI thread, the OSC server thread and the parameter pool, so
// every access goes through this lock.
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
// The modules by UID, hashed: a lookup, and a module's coming and going, which a board's edits
// make many times per module, cost the same on any size of board. The rare walks in UID order
// (uidRegistry) sort a copy.
struct Registry {
  std::unordered_map<std::string, Zimble*> byUID;

  Zimble* find(const std::string& uid) const {
    const auto it = byUID.find(uid);
    return it == byUID.end() ? nullptr : it->second;
  }
  void put(const std::string& uid, Zimble* module) { byUID[uid] = module; }
  // Only the module's own entry goes: another module may have taken the UID over.
  void dropIf(const std::string& uid, const Zimble* module) {
    const auto it = byUID.find(uid);
    if (it == byUID.end() || it->second != module) return;
    byUID.erase(it);
  }
};
Registry& registry() {
  static Registry r;
  return r;
}
int64_t uidCounter = 0;  // guarded by registryMutex

std::once_flag settingsOnce;
bool presetIntegerScalingFlag = false;
bool mutateOverRangeFlag = true;

void readProcessSettings() {
  int value = Parameter_presetUsesIntegerScalingDefault;
  readRegistryInt(settingsRoot, Parameter_presetUsesIntegerScaling, value);
  if (value == 1) {
    presetIntegerScalingFlag = true;
    logInfo("Preset integer scaling enabled");
  }
  value = Parameter_useMutateOverRangeDefault;
  readRegistryInt(settingsRoot, Parameter_useMutateOverRange, value);
  mutateOverRangeFlag = value == 1;
  logInfo(mutateOverRangeFlag ? "Mutate over range enabled" : "Mutate over range disabled");
}

// Next free UID; the caller holds the registry lock.
std::string nextUID() {
  for (;;) {
    if (uidCounter == 0) uidCounter = static_cast<int64_t>(std::time(nullptr));
    std::string text = "UID_" + std::to_string(uidCounter);
    ++uidCounter;
    if (registry().find(text) == nullptr) return text;
  }
}

}  // namespace

Zimble::Zimble() {
  noteBaseEntryPoints();  // while this is still only a module base
  deferred_.reserve(32);
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    uid_ = nextUID();
    registry().put(uid_, this);
  }
  std::call_once(settingsOnce, readProcessSettings);

  auto real = [this](int32_t id, const char* name, bool exposed, int32_t control, double max,
                     int32_t scaling) {
    return insertParameter(
        new Parameter(this, id, name, 0.0, control, exposed, "", 0, 0.0, max, 1.0, scaling, ""));
  };
  auto boolean = [this](int32_t id, const char* name, bool value, int32_t control, bool exposed) {
    return insertParameter(new Parameter(this, id, name, value, control, exposed, kScalingLinear));
  };
  real(kParamMode, "Mode", true, 3, 2.0, kScalingLinear)
      ->addChoices({"Processing", "Mute", "Bypass"});
  for (int32_t id : {kParamRandomize, kParamMutate}) {
    Parameter* p = boolean(id, id == kParamRandomize ? "Randomize" : "Mutate", false, 6, true);
    p->setSaveable(false);
    p->setStrictThreshold(true);
  }
  real(kParamPresetNumber, "Preset Number", true, 3, 0.0,
       presetIntegerScalingFlag ? kScalingSteps : kScalingLinear)
      ->setAttribute("isDynamicChoice", "1");
  real(kParamSyncSource, "Sync Source", false, 0, 0.0, kScalingLinear)->setSaveable(false);
  boolean(kParamUseFades, "Use fades", true, 2, false);
  Parameter* openUI = boolean(kParamOpenUI, "Open UI", false, 2, true);
  openUI->setSaveable(false);
  openUI->setStrictThreshold(true);
  real(kParamNumColumns, "Num Columns", false, 0, 0.0, kScalingLinear)->setValue(int32_t{1});
}

Zimble::~Zimble() {
  graphChanged();  // no recorded order may name this module any more
  // Removal from a group took it off its worker already; this catches a module deleted
  // without one, before its buffers go.
  leaveWorker();
  delete doneCondition_;
  doneCondition_ = nullptr;
  Zimble::closeGUI();
  // An open meter window reads this module every tick; a module deleted without a group event
  // (one at the top of the board) closes it here.
  if (monitorWindow_ != nullptr) {
    MonitorGUI* window = monitorWindow_;
    setMonitoring(false);
    if (MonitorGUIAction gone = monitorGUIActions().moduleDestroyed) gone(window);
  }
  for (InputConnection* c : connections_) delete c;
  connections_.clear();
  freeChannelBuffers();
  ParameterPool::instance()->removeZimble(this, false);
  clearPresets();
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    registry().dropIf(uid_, this);
  }
}

Parameter* Zimble::builtIn(int32_t id) { return getParameter(id); }

void Zimble::makeUniqueUID(std::string& out) {
  std::lock_guard<std::mutex> lock(registryMutex());
  out = nextUID();
}

Zimble* Zimble::findByUID(const std::string& uid) {
  std::lock_guard<std::mutex> lock(registryMutex());
  return registry().find(uid);
}

std::map<std::string, Zimble*> Zimble::uidRegistry() {
  std::vector<std::pair<std::string, Zimble*>> entries;
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    entries.assign(registry().byUID.begin(), registry().byUID.end());
  }
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::map<std::string, Zimble*> ordered;
  for (auto& [uid, module] : entries) ordered.emplace_hint(ordered.end(), std::move(uid), module);
  return ordered;
}

std::mutex& Zimble::uidRegistryMutex() { return registryMutex(); }

bool Zimble::presetIntegerScaling() { return presetIntegerScalingFlag; }
bool Zimble::mutateOverRange() { return mutateOverRangeFlag; }

void Zimble::setUID(const std::string& uid) {
  // The registry follows the module's UID.
  std::lock_guard<std::mutex> lock(registryMutex());
  registry().dropIf(uid_, this);
  uid_ = uid;
  registry().put(uid_, this);
}

bool Zimble::init(ZimbleContext* context, DSPInfo* dsp) {
  setContext(context);
  dsp_ = dsp;
  if (!createChannels()) return false;
  initialize();
  parameterChanged(kParamAll, nullptr);
  return true;
}

bool Zimble::resetDSPInfo(DSPInfo* dsp) {
  const std::vector<PortDescriptor> oldInputs = inputPorts_;
  const std::vector<PortDescriptor> oldOutputs = outputPorts_;
  destroyChannels();
  dsp_ = dsp;
  if (!createChannels()) return false;
  for (size_t i = 0; i < inputPorts_.size() && i < oldInputs.size(); ++i)
    inputPorts_[i].connectionCount = oldInputs[i].connectionCount;
  for (size_t i = 0; i < outputPorts_.size() && i < oldOutputs.size(); ++i)
    outputPorts_[i].connectionCount = oldOutputs[i].connectionCount;
  dspSettingsChanged();
  return true;
}

void Zimble::stop() { clearAllOutputs(); }

void Zimble::setProcessedOffThread(bool offThread) {
  graphChanged();
  if (offThread) {
    if (doneCondition_ == nullptr) doneCondition_ = new Condition("ZimMP");
    offThread_.store(true, std::memory_order_release);
  } else {
    offThread_.store(false, std::memory_order_release);
    delete doneCondition_;
    doneCondition_ = nullptr;
  }
}

std::vector<PortDescriptor>& Zimble::getPorts(int side) {
  return side == kSideOutput ? outputPorts_ : inputPorts_;
}

void Zimble::listPorts(int side, PortKind kind, std::vector<PortDescriptor>& out) {
  if (side != kSideInput && side != kSideOutput) return;
  for (const PortDescriptor& p : getPorts(side))
    if (p.kind == kind) out.push_back(p);
}

WindowRect Zimble::getViewRect(int index) {
  if (index < 0 || static_cast<size_t>(index) >= viewRects_.size()) return WindowRect();
  return viewRects_[index];
}

void Zimble::setViewRect(int index, const WindowRect& rect) {
  if (index < 0) return;
  if (static_cast<size_t>(index) >= viewRects_.size()) viewRects_.resize(index + 1);
  viewRects_[index] = rect;
}

void Zimble::getAttributeKeys(std::vector<std::string>& out) {
  for (const auto& [key, value] : attributes_) out.push_back(key);
}

}  // namespace korvane
