// A module's named commands (GUI thread), its OSC commands (OSC server thread), its monitoring
// state and the sending of all its parameters to the OSC client.
//
// OSC commands that touch windows, presets or files do not run on the OSC thread: they become a
// named command posted to the GUI thread as context event 12. File paths from OSC may come from
// any sender on the network, so they are checked against the user's folders before they are
// posted, and the resolved path is what the GUI thread then uses.

#include "model/zimble_commands.h"

#include <atomic>
#include <exception>
#include <vector>

#include "model/zimble.h"
#include "model/zimble_editor.h"
#include "runtime/command_names.h"
#include "runtime/log.h"
#include "runtime/strings.h"

namespace korvane {

namespace {

std::atomic<PresetFileService*> presetFiles{nullptr};
std::atomic<MonitorGUIFactory> monitorFactory{nullptr};
MonitorGUIActions monitorActions;  // set at start-up, read on the GUI thread
std::atomic<SyncableChildHandler> syncableHandler{nullptr};

constexpr int32_t kNoPosition = -1;
constexpr char kFramePresetAdd[] = "CONTAINER_Preset_Add";

// The first argument as text when there is one and it is a string.
const std::string* firstString(const std::vector<OSCCommandArgument>& arguments) {
  if (arguments.empty() || arguments[0].kind != OSCCommandArgument::kString) return nullptr;
  return &arguments[0].stringValue;
}

void loadPresetsByCommand(Zimble& module, const std::string& path) {
  PresetFileService* files = presetFiles.load(std::memory_order_acquire);
  if (files == nullptr) {
    logError("Zimble::executeCommand presets_load: preset files are not available");
    return;
  }
  try {
    if (files->presetsBelongsToZimble(&module, path) == 0) {
      logErrorf("Zimble::executeCommand presets_load: the presets are not for %s (%s)",
                module.getName().c_str(), module.getTypeId().c_str());
      return;
    }
    module.clearPresets();
    files->loadPresetsFromFile(&module, path);
  } catch (const std::exception& e) {
    logErrorf("Zimble::executeCommand presets_load failed for %s: %s", module.getName().c_str(),
              e.what());
    return;
  } catch (...) {
    logErrorf("Zimble::executeCommand presets_load failed for %s", module.getName().c_str());
    return;
  }
  module.loadInternalData();
  Parameter* number = module.getParameter(kParamPresetNumber);
  if (number == nullptr) return;
  module.setParameterInt(number, 0);
  module.fireParameterUpdate(number, true);
  if (GUIContainer* frame = module.getEditorFrame()) frame->refreshPresetList();
  module.resetParameterChoices(number);
}

void addPresetByCommand(Zimble& module, bool isStatic, const std::string& name) {
  const int32_t index = module.addPreset(isStatic, true) - 1;
  if (!name.empty()) module.renamePreset(index, name);
  // The new preset takes what the module shows now.
  if (module.currentPreset >= 0) module.copyPreset(module.currentPreset, index);
  if (GUIContainer* frame = module.getEditorFrame())
    frame->executeCommand(kFramePresetAdd, module.getPresets()[index]->name);
  if (Parameter* number = module.getParameter(kParamPresetNumber)) {
    module.setParameterInt(number, index);
    module.fireParameterUpdate(number, true);
  }
}

}  // namespace

void setPresetFileService(PresetFileService* service) {
  presetFiles.store(service, std::memory_order_release);
}
void setMonitorGUIFactory(MonitorGUIFactory factory) {
  monitorFactory.store(factory, std::memory_order_release);
}
void setMonitorGUIActions(const MonitorGUIActions& actions) { monitorActions = actions; }
MonitorGUIFactory monitorGUIFactory() { return monitorFactory.load(std::memory_order_acquire); }
const MonitorGUIActions& monitorGUIActions() { return monitorActions; }
void setSyncableChildHandler(SyncableChildHandler handler) {
  syncableHandler.store(handler, std::memory_order_release);
}

bool lastAddressComponent(const std::string& address, std::string& out) {
  std::vector<std::string> parts;
  splitString(address, "/", parts);
  if (parts.empty()) return false;
  out = parts.back();
  return true;
}

bool postModuleCommand(Zimble& module, std::string_view command, std::string_view argument) {
  ZimbleContext* context = module.getContext();
  if (context == nullptr) return false;
  ContextEvent event(kEventModuleCommand, module.getUID(), command, argument);
  context->pushEvent(kEventModuleCommand, &event);
  return true;
}

bool checkRemoteFilePath(const std::string& path, UserPathUse use, std::string_view who,
                         std::string& resolved) {
  return checkUserFilePath(path, use, who, resolved, kMaxCommandArgument);
}

// ---------------------------------------------------------------- named commands

bool Zimble::executeCommand(const std::string& command, const std::string& argument) {
  std::string_view rest;
  if (stripCommandPrefix(command, kEditorCommandPrefix, rest)) {
    if (editorFrame_ == nullptr) return false;
    return editorFrame_->executeCommand(std::string(rest), argument);
  }
  if (!stripCommandPrefix(command, kModuleCommandPrefix, rest)) return false;

  if (rest == kCmdPresetsSave) {
    PresetFileService* files = presetFiles.load(std::memory_order_acquire);
    if (files == nullptr) {
      logError("Zimble::executeCommand presets_save: preset files are not available");
      return false;
    }
    storePresetData();
    try {
      files->savePresetsToFile(this, argument);
    } catch (const std::exception& e) {
      logErrorf("Zimble::executeCommand presets_save failed for %s: %s", getName().c_str(),
                e.what());
    } catch (...) {
      logErrorf("Zimble::executeCommand presets_save failed for %s", getName().c_str());
    }
  } else if (rest == kCmdPresetsLoad) {
    loadPresetsByCommand(*this, argument);
  } else if (rest == kCmdPresetAdd || rest == kCmdPresetSlotAdd) {
    addPresetByCommand(*this, rest == kCmdPresetAdd, argument);
  } else if (rest == kCmdMonitor) {
    const uint32_t audioIn = portCount(kSideInput, PortKind::Sample);
    const uint32_t audioOut = portCount(kSideOutput, PortKind::Sample);
    MonitorGUIFactory factory = monitorFactory.load(std::memory_order_acquire);
    if ((audioIn > 0 || audioOut > 0) && !getMetering() && factory != nullptr) {
      int32_t x = kNoPosition;
      int32_t y = kNoPosition;
      factory(this, static_cast<int32_t>(audioIn), static_cast<int32_t>(audioOut),
              static_cast<int32_t>(portCount(kSideInput, PortKind::MIDI)),
              static_cast<int32_t>(portCount(kSideOutput, PortKind::MIDI)), x, y);
    }
  } else if (rest == kCmdSyncableStateChange) {
    SyncableChildHandler handler = syncableHandler.load(std::memory_order_acquire);
    if (hasFlags(kFlagSyncFollower) && group_ != nullptr && handler != nullptr)
      handler(group_, this);
  } else if (rest == kCmdParametersOscUpdate) {
    sendParametersOSC();
  }
  return false;
}

void Zimble::sendParametersOSC() {
  OSCClientBinding* client = currentOSCClient();
  if (client == nullptr) return;
  std::vector<Parameter*> all;
  collectAllParameters(all);
  for (Parameter* parameter : all) client->sendParameterValue(parameter);
}

// ---------------------------------------------------------------- OSC commands

void Zimble::listOSCCommands(std::vector<std::string>& out) {
  appendCommandNames(kBaseCommands, out);
  if (hasFlags(kFlagPresets)) appendCommandNames(kPresetCommands, out);
}

bool Zimble::getOSCCommandHelp(const std::string& name, std::string& out) {
  return findCommandHelp(kBaseCommands, name, out) || findCommandHelp(kPresetCommands, name, out);
}

void Zimble::executeOSCCommand(const std::string& address,
                               const std::vector<OSCCommandArgument>& arguments) {
  std::string name;
  if (!lastAddressComponent(address, name)) return;
  const std::string* text = firstString(arguments);

  if (name == kCmdPresetsSave || name == kCmdPresetsLoad) {
    if (text == nullptr || !hasFlags(kFlagPresets)) return;
    const bool save = name == kCmdPresetsSave;
    std::string path;
    const std::string who =
        "Zimble::executeOSCCommand " + name + " on " + (getName().empty() ? getUID() : getName());
    if (!checkRemoteFilePath(*text, save ? UserPathUse::Write : UserPathUse::Read, who, path))
      return;
    postModuleCommand(*this, kModuleCommandPrefix + name, path);
  } else if (name == kCmdPresetAdd || name == kCmdPresetSlotAdd) {
    if (!hasFlags(kFlagPresets)) return;
    // Only a single string argument names the preset.
    const std::string presetName = arguments.size() == 1 && text != nullptr ? *text : "";
    postModuleCommand(*this, kModuleCommandPrefix + name, presetName);
  } else if (name == kCmdParameterMinSet || name == kCmdParameterMaxSet) {
    if (arguments.size() != 2 || arguments[0].kind != OSCCommandArgument::kInt) return;
    const OSCCommandArgument& limit = arguments[1];
    double value = 0.0;
    if (limit.kind == OSCCommandArgument::kInt) {
      value = limit.intValue;
    } else if (limit.kind == OSCCommandArgument::kFloat) {
      value = limit.floatValue;
    } else {
      return;
    }
    Parameter* parameter = getParameter(arguments[0].intValue);
    if (parameter == nullptr) return;
    const bool accepted =
        name == kCmdParameterMinSet ? parameter->setRangeMin(value) : parameter->setRangeMax(value);
    if (!accepted) return;
    fireParameterUpdate(parameter, true);
    if (editorFrame_ != nullptr) editorFrame_->parameterChanged(parameter->getId());
  } else if (name == kCmdNameSet) {
    if (text != nullptr) postRename(*text);
  } else if (name == kCmdMonitor) {
    postModuleCommand(*this, kModuleCommandPrefix + name, "");
  } else if (name == kCmdParametersOscUpdate) {
    postModuleCommand(*this, kModuleCommandPrefix + name, "");
  }
}

// ---------------------------------------------------------------- monitoring

void Zimble::setMonitoring(bool on) {
  setMetering(on);
  if (!on) monitorWindow_ = nullptr;
}

namespace {

// Entry index of the side's array, or null for another side, an index past the side's port
// count or arrays not built for it.
template <typename T>
T* portEntry(int side, uint32_t index, T* inputs, T* outputs, const uint32_t (&counts)[3],
             const uint32_t (&built)[2]) {
  if (side != kSideInput && side != kSideOutput) return nullptr;
  const int s = side == kSideOutput ? 1 : 0;
  T* entries = s == 1 ? outputs : inputs;
  if (index >= counts[s] || index >= built[s] || entries == nullptr) return nullptr;
  return entries + index;
}

}  // namespace

LevelMeter* Zimble::getLevelMeter(int side, uint32_t index) {
  const int kind = static_cast<int>(PortKind::Sample);
  return portEntry(side, index, sampleInMeters_, sampleOutMeters_, counts_[kind], built_[kind]);
}

MIDIActivityFlags* Zimble::getMIDIActivity(int side, uint32_t index) {
  const int kind = static_cast<int>(PortKind::MIDI);
  return portEntry(side, index, midiInActivity_, midiOutActivity_, counts_[kind], built_[kind]);
}

}  // namespace korvane
