// The VST3 module's state: the component's and the controller's state as named values of the
// board (compressed, base64, checksum and size), the state of a VST 2.x plug-in it replaces,
// and ".vstpreset" files in the preset folders.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "hosts/vst2/vst2_fx_bank.h"
#include "hosts/vst3/abi/vst3_fuid.h"
#include "hosts/vst3/abi/vst3_preset_file.h"
#include "hosts/vst3/abi/vst3_streams.h"
#include "hosts/vst3/window/vst3_gui.h"
#include "hosts/vst3/zimble_vst3.h"
#include "model/parameter.h"
#include "model/zimble_context.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/state_block.h"

namespace korvane {

using namespace vst3;

namespace {

constexpr char kComponentKey[] = "VST3ComponentState";
constexpr char kControllerKey[] = "VST3ControllerState";
constexpr char kChunkKey[] = "VSTChunk";
constexpr char kChunkSizeKey[] = "VSTChunkSize";
constexpr char kChunkSumKey[] = "VSTChunkSum";
constexpr char kChunkCompressedKey[] = "VSTChunkCompressed";
constexpr char kLoadPresetCommand[] = "VST3_LoadPreset";
constexpr int32_t kEventModified = 1;

std::string checksumKey(const std::string& key) { return key + "CheckSum"; }
std::string sizeKey(const std::string& key) { return key + "Size"; }

// The board writer leaves out empty values, so an empty one counts as absent.
bool hasValue(Zimble& m, const std::string& key) {
  return m.hasAttribute(key) && !m.getAttribute(key).empty();
}

void clearValues(Zimble& m) {
  std::vector<std::string> keys;
  m.getAttributeKeys(keys);
  for (const std::string& key : keys) m.setAttribute(key, "");
}

// Folder and file names from a vendor's or plug-in's name.
std::string folderName(std::string text) {
  for (char& c : text)
    if (std::string_view("\\*?/:<>|").find(c) != std::string_view::npos) c = '_';
  return text;
}

// A stream over bytes, at its start.
MemoryStream* streamOver(const std::vector<uint8_t>& bytes) {
  auto* stream = new MemoryStream;
  stream->bytes() = bytes;
  return stream;
}

bool readBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

// ---------------------------------------------------------------- board state

void ZimbleVST3::storeState(const std::string& key, const std::vector<uint8_t>& state) {
  StateBlockText block;
  // A state that cannot be compressed writes no keys: the keys of an earlier save stay.
  if (!encodeStateBlock(state.data(), state.size(), block)) {
    logError(getName() + " ZimbleVST3::preSave() compress error");
    return;
  }
  setAttribute(key, block.data);
  setAttribute(checksumKey(key), block.checksum);
  setAttribute(sizeKey(key), block.size);
}

void ZimbleVST3::keepEditorPlace() {
  if (m_editorWindow != nullptr) {
    setGUIRect(WindowRect{float(m_editorWindow->x()), float(m_editorWindow->y()),
                          float(m_editorWindow->width()), float(m_editorWindow->height())});
  }
}

void ZimbleVST3::preSave() {
  keepEditorPlace();
  // A state the plug-in would not take goes back to the file as the board held it.
  if (m_component && m_lastState.writeHeld(*this)) return;
  const std::string name = getName();
  // The state an owner gives, stored under key; a failing owner stores nothing, and the reason
  // is kept for the user.
  std::string failure;
  const auto save = [&](auto* owner, const char* key, const char* failed, const char* size) {
    auto* stream = new MemoryStream;
    tresult r = kResultFalse;
    PluginThrow thrown;
    if (!guardedPluginCall([&] { r = owner->getState(stream); }, thrown)) {
      logError(name + failed);
      failure = "it threw " + thrownText(thrown);
    } else if (r != kResultOk) {
      if (r != kNotImplemented) {
        logInfo(name + failed);
        failure = "it refused";
      }
    } else {
      logInfo(name + size + std::to_string(stream->bytes().size()));
      if (!stream->bytes().empty()) storeState(key, stream->bytes());
    }
    stream->release();
  };
  if (m_component)
    save(m_component, kComponentKey, " Can't get state from component", " component data size: ");
  if (m_controller && !m_controllerIsComponent)
    save(m_controller, kControllerKey, " Can't getstate from controller",
         " controller data size: ");
  if (failure.empty()) {
    m_lastState.keep(*this);
  } else {
    m_lastState.missed(*this, m_faults.who(), failure);
  }
}

bool ZimbleVST3::decodeState(const std::string& key, std::vector<uint8_t>& state) {
  const StateBlockStatus status = decodeStateBlock(getAttribute(key), getAttribute(sizeKey(key)),
                                                   getAttribute(checksumKey(key)), state);
  if (status == StateBlockStatus::ChecksumMismatch) {
    logError(getName() + " has a chunk checksum failure");
  } else if (status == StateBlockStatus::SizeMismatch) {
    logError(getName() + " has a chunk size failure");
  }
  return status == StateBlockStatus::Ok;
}

bool ZimbleVST3::holdsSavedState() {
  const auto hasBlock = [this](const std::string& key) {
    return hasValue(*this, key) && hasValue(*this, sizeKey(key)) &&
           hasValue(*this, checksumKey(key));
  };
  return hasBlock(kComponentKey) || hasBlock(kControllerKey) ||
         (m_replacedVST2Id != 0 && hasValue(*this, kChunkKey));
}

void ZimbleVST3::postLoad() {
  Zimble::postLoad();
  // Without a loaded plug-in the named values stay as the board gave them, so that the next
  // save writes them back unchanged.
  if (!m_component) return;
  const std::string name = getName();
  const auto hasBlock = [this](const std::string& key) {
    return hasValue(*this, key) && hasValue(*this, sizeKey(key)) &&
           hasValue(*this, checksumKey(key));
  };
  bool given = false;
  bool controllerTookIt = false;
  std::string refusal;  // why the plug-in did not take the board's state
  if (hasBlock(kComponentKey)) {
    // A state that fails its checks reaches neither the component nor the controller.
    std::vector<uint8_t> state;
    if (decodeState(kComponentKey, state)) {
      dropWaitingValues();
      MemoryStream* stream = streamOver(state);
      tresult r = kResultFalse;
      if (m_faults.runNoting(refusal, [&] { r = m_component->setState(stream); }) && r != kResultOk)
        refusal = "it refused";
      if (r != kResultOk)
        logError("Have sent state to " + name + " with result:" + std::to_string(r));
      given = r == kResultOk;
      stream->seek(0, kIBSeekSet, nullptr);
      if (m_controller) {
        tresult r = kResultFalse;
        m_faults.runTold("could not take its state from the board",
                         [&] { r = m_controller->setComponentState(stream); });
        if (r != kResultOk && r != kNotImplemented)
          logError("Have sent controller.componentState to " + name +
                   " with result:" + std::to_string(r));
        controllerTookIt = r == kResultOk;
      }
      stream->release();
    }
  } else if (m_replacedVST2Id != 0) {
    given = takeOverVST2State();
  }
  if (given) {
    // The state made the plug-in's values; the board's preset choice is only shown.
    const auto& waiting = getDeferredTexts();
    const auto preset = waiting.find(kParamPresetNumber);
    if (Parameter* p = getParameter(kParamPresetNumber); p != nullptr && preset != waiting.end()) {
      setParameterText(p, preset->second);
      fireParameterUpdate(p, false);
    }
    if (controllerTookIt) {
      // The values of the component's state, as the controller took them. A board text that
      // such a value would not have saved is a change the processor had not taken when the
      // board was saved (a board saved while stopped): that newer value follows the state. A
      // program change would replace the state: it never follows.
      readParametersFromController();
      restoreDeferredTexts(*this, [this](int32_t id, const std::string& text) {
        Parameter* p = getParameter(id);
        std::string held;
        return id >= 0 && ParamID(id) != m_programChangeParam && p != nullptr &&
               p->formatValue(held) && held != text;
      });
    }
    forgetDeferredTexts();
  } else {
    // No state reached the component: the board's values stand for it.
    restoreDeferredTexts(*this);
  }
  if (m_controller) {
    // The board's values reach the controller before its own state; newer values than a
    // component state's follow that state and the controller's own one.
    if (!given) giveValuesToController();
    if (hasBlock(kControllerKey)) {
      std::vector<uint8_t> state;
      if (decodeState(kControllerKey, state)) {
        MemoryStream* stream = streamOver(state);
        tresult r = kResultFalse;
        if (m_faults.runNoting(refusal, [&] { r = m_controller->setState(stream); }) &&
            r != kResultOk && r != kNotImplemented)
          refusal = "it refused";
        if (r != kResultOk)
          logError("Have sent controller state to " + name + " with result:" + std::to_string(r));
        stream->release();
      }
    }
    giveValuesToController();
    readParametersFromController();
  }
  // The board's state of the plug-in stays at hand for a save that cannot have the plug-in's.
  m_lastState.keep(*this);
  if (!refusal.empty()) m_lastState.refused(*this, m_faults.who(), refusal);
  clearValues(*this);
}

void ZimbleVST3::readParametersFromController() {
  std::vector<Parameter*> parameters;
  collectAllParameters(parameters);
  for (Parameter* p : parameters) {
    if (p == nullptr || p->getId() < 0) continue;
    double value = 0;
    if (!m_faults.run("getParamNormalized",
                      [&] { value = m_controller->getParamNormalized(ParamID(p->getId())); }))
      return;
    setParameterDouble(p, value);
    fireParameterUpdate(p, false);
  }
}

// The VST 2.x module's chunk keys, handed to the component: a bank or program image as it is,
// any other chunk in a wrapped chunk bank carrying the VST 2.x plug-in's id.
bool ZimbleVST3::takeOverVST2State() {
  if (!hasValue(*this, kChunkKey)) return false;
  std::vector<uint8_t> decoded;
  int64_t checksum = 0;
  if (!base64DecodeChecked(getAttribute(kChunkKey), decoded, checksum)) return false;
  const uint64_t size = std::strtoull(getAttribute(kChunkSizeKey).c_str(), nullptr, 10);
  const int64_t sum = std::strtoll(getAttribute(kChunkSumKey).c_str(), nullptr, 10);
  if (sum != checksum) return false;
  std::vector<uint8_t> chunk;
  if (getAttribute(kChunkCompressedKey) == "yes") {
    if (uncompressBytes(decoded.data(), decoded.size(), size, chunk) != StateBlockStatus::Ok)
      return false;
  } else {
    if (size != decoded.size()) return false;
    chunk = std::move(decoded);
  }
  VSTFxBank bank;
  std::vector<uint8_t> image;
  if (bank.loadMemory(chunk.data(), chunk.size())) {
    image = chunk;
  } else {
    if (!bank.createWrappedChunkBank(int32_t(chunk.size())) || bank.chunkData() == nullptr)
      return false;
    bank.setFxID(int32_t(m_replacedVST2Id));
    std::copy(chunk.begin(), chunk.end(), bank.chunkData());
    bank.wrappedHeaderToFileOrder();
    image.assign(bank.data(), bank.data() + bank.size());
  }
  MemoryStream* stream = streamOver(image);
  dropWaitingValues();
  const bool taken = m_component->setState(stream) == kResultOk;
  stream->seek(0, kIBSeekSet, nullptr);
  if (m_controller) m_controller->setComponentState(stream);
  stream->release();
  return taken;
}

// ---------------------------------------------------------------- preset files

bool ZimbleVST3::presetsFolder(int kind, std::string& path, bool create) const {
  std::string p;
  if (kind == 1) {
    p = "/usr/share/vst3/presets";
  } else if (kind == 2) {
    p = "/usr/local/share/vst3/presets";
  } else {
    const char* home = std::getenv("HOME");
    p = std::string(home != nullptr ? home : "") + "/.vst3/presets";
  }
  // Only the user's folder is ever created.
  const bool make = create && kind != 1 && kind != 2;
  for (const std::string& level : {std::string(), folderName(m_vendor), folderName(m_pluginName)}) {
    if (!level.empty()) p += "/" + level;
    if (!isDirectory(p) && make) createDirectories(p);
    if (!isDirectory(p)) {
      logError(p + " doesn't exist");
      return false;
    }
  }
  path = p;
  return true;
}

void ZimbleVST3::listPresetFiles(std::vector<std::string>& list) {
  for (int kind = 0; kind < 3; ++kind) {
    std::string folder;
    if (!presetsFolder(kind, folder, false)) continue;
    std::set<std::string> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_regular_file(error) && it->path().extension() == ".vstpreset")
        found.insert(it->path().string());
    }
    list.insert(list.end(), found.begin(), found.end());
  }
}

bool ZimbleVST3::writePresetFile(const std::string& path) {
  if (!m_component) return false;
  PresetFileContents contents;
  ClassId id{};
  fuidFromRegistryString(m_classId, id);
  contents.classId = fuidToString(id.data());
  const auto stateOf = [](auto* owner, std::optional<std::vector<uint8_t>>& out) {
    auto* stream = new MemoryStream;
    if (owner->getState(stream) == kResultOk) out = stream->bytes();
    stream->release();
  };
  stateOf(m_component, contents.componentState);
  if (m_controller && !m_controllerIsComponent) stateOf(m_controller, contents.controllerState);
  const std::vector<uint8_t> bytes = presetFileBytes(contents);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

bool ZimbleVST3::savePresetFile(const std::string& name) {
  // A name that would leave the preset folder is refused.
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
    logError("VST3: the preset name \"" + name + "\" cannot be a file name");
    return false;
  }
  std::string folder;
  if (!presetsFolder(0, folder, true)) return false;
  const std::string path = folder + "/" + name + ".vstpreset";
  logInfo("saving to " + path);
  if (!writePresetFile(path)) return false;
  // The file joins the presets behind "Preset Number" (a file saved again under its name gets
  // a second entry) and the open window's menu, as the current one.
  std::vector<Preset> table = presets();
  const int32_t number = static_cast<int32_t>(table.size());
  table.push_back({-1, name, path, name});
  publishPresets(std::move(table));
  if (Parameter* presetNumber = getParameter(kParamPresetNumber)) {
    presetNumber->setExposed(true);
    presetNumber->setSecondExposed(true);
    presetNumber->addChoices({name});
    presetNumber->setMax(double(number));
  }
  if (m_editorWindow != nullptr) {
    m_editorWindow->setPresetsEnabled(true);
    m_editorWindow->addPreset(name, number, true);
    m_editorWindow->rebuildPresetMenu();
  }
  return true;
}

void ZimbleVST3::publishPresets(std::vector<Preset> table) {
  m_presetTables.push_back(std::make_unique<const std::vector<Preset>>(std::move(table)));
  m_presetTable.store(m_presetTables.back().get(), std::memory_order_release);
}

bool ZimbleVST3::loadPresetFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  PresetFileContents contents;
  if (!m_component || !readBytes(path, bytes)) return false;
  ClassId id{};
  fuidFromRegistryString(m_classId, id);
  if (!readPresetFileBytes(bytes, contents) || contents.classId != fuidToString(id.data()) ||
      !contents.componentState) {
    logError("VST3: " + path + " is no preset of " + m_pluginName);
    return false;
  }
  MemoryStream* stream = streamOver(*contents.componentState);
  const tresult r = m_component->setState(stream);
  stream->seek(0, kIBSeekSet, nullptr);
  if (r == kResultOk && m_controller) m_controller->setComponentState(stream);
  stream->release();
  if (r != kResultOk) return false;
  if (m_controller && contents.controllerState) {
    MemoryStream* own = streamOver(*contents.controllerState);
    m_controller->setState(own);
    own->release();
  }
  // The plug-in took a new state: its own is the one to save.
  m_lastState.release();
  if (m_controller) {
    readParametersFromController();
    if (ZimbleContext* c = getContext()) c->pushEvent(kEventModified, nullptr);
  }
  return true;
}

bool ZimbleVST3::executeCommand(const std::string& command, const std::string& argument) {
  const bool done = Zimble::executeCommand(command, argument);
  if (command.rfind(kLoadPresetCommand, 0) == 0) {
    loadPresetFile(argument);
    return true;
  }
  return done;
}

void ZimbleVST3::loadProgramFile(const std::string& path) { loadPresetFile(path); }

void ZimbleVST3::saveProgramFile(const std::string& path) {
  std::string file = path;
  if (file.size() < 10 || file.compare(file.size() - 10, 10, ".vstpreset") != 0)
    file += ".vstpreset";
  logInfo("saving to " + file);
  writePresetFile(file);
}

}  // namespace korvane
