// The plug-in's own state: its chunk or a bank of all its programs kept as named values of the
// board, and ".fxb"/".fxp" files loaded and saved from the windows or by OSC command.

#include <charconv>
#include <cstring>
#include <new>

#include "hosts/vst2/vst2_fx_bank.h"
#include "hosts/vst2/zimble_vst.h"
#include "model/parameter_pool.h"
#include "model/zimble_commands.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/state_block.h"
#include "runtime/timebase.h"

namespace korvane {

namespace {

constexpr char kKeyCurrentProgram[] = "curProg";
constexpr char kKeyCompressed[] = "VSTChunkCompressed";
constexpr char kKeyChunk[] = "VSTChunk";
constexpr char kKeySum[] = "VSTChunkSum";
constexpr char kKeySize[] = "VSTChunkSize";
// zlib's largest expansion: a declared size above this many times the compressed length is a lie.
constexpr uint64_t kLargestInflateRatio = 1032;

struct FxCommand {
  const char* name;
  const char* help;
  const char* event;
  bool save;
};
constexpr FxCommand kFxCommands[] = {
    {"bank_load", "Load a VST Bank (fxb) file:\n [string]", kVSTLoadFxCommand, false},
    {"patch_load", "Load a VST Patch (fxp) file:\n [string]", kVSTLoadFxCommand, false},
    {"patch_save", "Save a VST Patch (fxp) file (complete path):\n [string]", kVSTSaveFxCommand,
     true},
    {"bank_save", "Save a VST Bank (fxb) file (complete path):\n [string]", kVSTSaveFxCommand, true},
};

const FxCommand* findFxCommand(const std::string& name) {
  for (const FxCommand& c : kFxCommands)
    if (name == c.name) return &c;
  return nullptr;
}

uint64_t unsignedOrZero(const std::string& text) {
  uint64_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  return r.ec == std::errc() ? v : 0;
}
int64_t signedOrZero(const std::string& text) {
  int64_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  return r.ec == std::errc() ? v : 0;
}

// The writer leaves out empty values, so an empty one counts as removed.
bool hasNamedValue(Zimble& m, const char* key) { return m.hasAttribute(key) && !m.getAttribute(key).empty(); }

// Empties every named value (the board writer skips empty ones).
void clearNamedValues(Zimble& m) {
  std::vector<std::string> keys;
  m.getAttributeKeys(keys);
  for (const std::string& key : keys) m.setAttribute(key, "");
}

double secondsNow() {
  double t = 0.0;
  getTimeSeconds(t);
  return t;
}

// At most 27 characters of a zero-filled program name buffer.
void copyProgramName(char (&to)[28], const char* from) {
  std::memset(to, 0, sizeof(to));
  std::strncpy(to, from, 27);
}

}  // namespace

// ---- helpers ----

void ZimbleVST::popup(const std::string& text) {
  if (ZimbleContext* c = context()) {
    ContextEvent box(5, text);
    c->pushEvent(5, &box);
  }
}

void ZimbleVST::refreshMirroredParameter(int32_t index) {
  if (Parameter* p = getParameter(index)) {
    p->setValue(static_cast<double>(getPluginParameter(index)));
    fireParameterUpdate(p, false);
  }
}

void ZimbleVST::refreshMirroredParameters() {
  for (int32_t i = 0; i < numParams; ++i) refreshMirroredParameter(i);
}

bool ZimbleVST::pluginExists() const { return initialized.load() && effect != nullptr; }

bool ZimbleVST::hasChunks() const {
  return effect != nullptr && (effect->flags & vst2::effFlagsProgramChunks) != 0;
}

std::string ZimbleVST::currentProgramNameText() {
  char buffer[128] = {};
  dispatch(vst2::effGetProgramName, 0, 0, buffer);
  buffer[127] = 0;
  return buffer;
}

// ---- bank and program files ----

void ZimbleVST::loadFxFile(const std::string& path) {
  VSTProgramList* list = programList;
  std::string ext;
  fileExtensionOf(path, ext, true);
  std::string systemPath = path;
  toSystemPath(path, systemPath);
  if (ext == "fxp") {
    VSTFxBank file(systemPath);
    // A bank under a program's name loads as nothing, like a damaged file.
    if (file.empty() || file.programName() == nullptr || !pluginExists()) return;
    if (file.fxID() != effect->uniqueID) {
      popup("This program is not made for this plugin!");
      return;
    }
    char name[28] = {};
    std::memcpy(name, file.programName(), 27);
    if (file.isChunk()) {
      if (!hasChunks()) {
        popup("The plugin can't handle that type of chunk programs!");
        return;
      }
      dispatch(vst2::effSetChunk, 1, file.chunkSize(), file.chunkData());
      lastState.release();  // the plug-in took a new state
      dispatch(vst2::effSetProgramName, 0, 0, name);
      if (list != nullptr) list->setCurrentProgramName(name);
      refreshMirroredParameters();
      return;
    }
    dispatch(vst2::effSetProgramName, 0, 0, name);
    if (list != nullptr) list->setCurrentProgramName(name);
    lastState.release();
    const FxProgram* record = file.program(0);
    const int32_t n = std::min(record->numParams(), numParams);
    for (int32_t i = 0; i < n; ++i) {
      setPluginParameter(i, record->params()[i]);
      refreshMirroredParameter(i);
    }
    return;
  }
  if (ext != "fxb") return;
  VSTFxBank file(systemPath);
  if (file.empty() || !file.isBank()) {
    popup("Bank could not be loaded!");
    return;
  }
  if (!pluginExists()) return;
  if (file.fxID() != effect->uniqueID) {
    popup("This bank is not made for this plugin!");
    return;
  }
  if (list != nullptr) list->clearProgramNames();
  Parameter* number = getParameter(kParamPresetNumber);
  if (file.isChunk()) {
    if (!hasChunks()) {
      popup("The plugin can't handle that type of chunk banks!");
      listPresetParameter(false);
      return;
    }
    dispatch(vst2::effSetChunk, 0, file.chunkSize(), file.chunkData());
    lastState.release();
    if (forceProgramChange) listPrograms(true);
    forceProgramChange = false;
    refreshMirroredParameters();
    return;
  }
  const int32_t current = static_cast<int32_t>(dispatch(vst2::effGetProgram));
  applyRegularBank(file);
  lastState.release();
  dispatch(vst2::effSetProgram, 0, current);
  if (list != nullptr) list->setCurrentProgram(current);
  if (number != nullptr) {
    number->setMax(static_cast<double>(file.count()) - 1);
    listPresetParameter(true);
    number->setValue(current);
    if (forceProgramChange) {
      listPrograms(true);
      fireParameterUpdate(number, true);
    }
  }
  forceProgramChange = false;
  refreshMirroredParameters();
}

// Every program of a regular bank into the plug-in; values past a program's own count are 0.
void ZimbleVST::applyRegularBank(VSTFxBank& bank) {
  const FxProgram* first = bank.program(0);
  if (first == nullptr) return;
  const int32_t n = std::min(first->numParams(), numParams);
  for (int32_t k = 0; k < bank.count(); ++k) {
    FxProgram* record = bank.program(k);
    if (record == nullptr) break;
    dispatch(vst2::effSetProgram, 0, k);
    char name[28] = {};
    std::memcpy(name, record->prgName, 27);
    dispatch(vst2::effSetProgramName, 0, 0, name);
    for (int32_t j = 0; j < n; ++j)
      setPluginParameter(j, j < record->numParams() ? record->params()[j] : 0.0f);
  }
}

// A regular bank of all programs with the plug-in's values; the plug-in ends on `current`
// again (when it is not -1).
//
// A plug-in that reloads a program's stored values when it is selected again would lose the
// edits of its current program in the walk: the values it had are stored as that program and
// sent back afterwards.
bool ZimbleVST::buildRegularBank(VSTFxBank& bank, int32_t current) {
  if (!bank.createRegular(effect->numPrograms, numParams, false)) return false;
  const FxProgram* first = bank.program(0);
  const int32_t n = first != nullptr ? first->numParams() : 0;
  std::vector<float> live(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) live[size_t(j)] = getPluginParameter(j);
  for (int32_t k = 0; k < effect->numPrograms; ++k) {
    FxProgram* record = bank.program(k);
    dispatch(vst2::effSetProgram, 0, k);
    copyProgramName(record->prgName, currentProgramNameText().c_str());
    for (int32_t j = 0; j < n; ++j)
      record->params()[j] = k == current ? live[size_t(j)] : getPluginParameter(j);
  }
  if (current != -1) {
    dispatch(vst2::effSetProgram, 0, current);
    for (int32_t j = 0; j < n; ++j)
      if (getPluginParameter(j) != live[size_t(j)]) setPluginParameter(j, live[size_t(j)]);
  }
  bank.setFxID(effect->uniqueID);
  bank.setFxVersion(effect->version);
  return true;
}

PluginProgramFiles ZimbleVST::programFiles() const {
  return {"Load bank or program", "Save bank or program", {"fxb", "fxp"}, {}};
}

void ZimbleVST::saveFx(const std::string& path) {
  std::string ext;
  fileExtensionOf(path, ext, true);
  if (!pluginExists() || (ext != "fxp" && ext != "fxb")) return;
  std::string systemPath = path;
  toSystemPath(path, systemPath);
  VSTFxBank image;
  if (ext == "fxp") {
    if (hasChunks()) {
      void* data = nullptr;
      const auto size = static_cast<int32_t>(dispatch(vst2::effGetChunk, 1, 0, &data));
      logInfo("saveFx() " + getName() + " effGetChunk returned:" + std::to_string(size));
      if (size > 0 && data != nullptr && image.createChunk(size, true)) {
        std::memcpy(image.chunkData(), data, size_t(size));
        char name[28];
        copyProgramName(name, currentProgramNameText().c_str());
        std::memcpy(image.programName(), name, sizeof(name));
      }
    } else if (image.createRegular(1, numParams, true)) {
      FxProgram* record = image.program(0);
      copyProgramName(record->prgName, currentProgramNameText().c_str());
      for (int32_t i = 0; i < numParams; ++i) record->params()[i] = getPluginParameter(i);
    }
    if (!image.empty()) {
      image.setFxID(effect->uniqueID);
      image.setFxVersion(effect->version);
    }
    if (image.empty() || !image.saveProgram(systemPath)) popup("Program could not be saved!");
    return;
  }
  if (hasChunks()) {
    void* data = nullptr;
    const auto size = static_cast<int32_t>(dispatch(vst2::effGetChunk, 0, 0, &data));
    logInfo("saveFx() " + getName() + " effGetChunk returned:" + std::to_string(size));
    if (size > 0 && data != nullptr && image.createChunk(size, false)) {
      std::memcpy(image.chunkData(), data, size_t(size));
      image.setFxID(effect->uniqueID);
      image.setFxVersion(effect->version);
    }
  } else {
    buildRegularBank(image, static_cast<int32_t>(dispatch(vst2::effGetProgram)));
  }
  if (image.empty()) {
    popup("Bank saver could not allocate memory!");
    return;
  }
  if (!image.saveBank(systemPath)) popup("Bank could not be saved!");
}

// ---- OSC commands ----

void ZimbleVST::listOSCCommands(std::vector<std::string>& out) {
  Zimble::listOSCCommands(out);
  for (const FxCommand& c : kFxCommands) out.emplace_back(c.name);
}

bool ZimbleVST::getOSCCommandHelp(const std::string& name, std::string& out) {
  if (Zimble::getOSCCommandHelp(name, out)) return true;
  const FxCommand* c = findFxCommand(name);
  if (c == nullptr) return false;
  out = c->help;
  return true;
}

void ZimbleVST::executeOSCCommand(const std::string& address,
                                  const std::vector<OSCCommandArgument>& arguments) {
  std::string name;
  const FxCommand* c = lastAddressComponent(address, name) ? findFxCommand(name) : nullptr;
  if (c == nullptr) {
    Zimble::executeOSCCommand(address, arguments);
    return;
  }
  if (arguments.size() != 1 || arguments[0].kind != OSCCommandArgument::kString) return;
  // The path came from the network: only the user's folders, read for loads, write for saves.
  std::string resolved;
  if (!checkRemoteFilePath(arguments[0].stringValue, c->save ? UserPathUse::Write : UserPathUse::Read,
                           getName() + ": " + c->name, resolved))
    return;
  postModuleCommand(*this, c->event, resolved);
}

// ---- state in boards ----

// Compresses and encodes a state block into the four named values; `what` names it in the log
// ("chunks" or "param-fxb"), `step` tells the two paths apart in the error lines.
void ZimbleVST::storeStateBlock(const uint8_t* data, size_t size, const char* what,
                                const char* encodedWhat, int step) {
  const std::string name = getName();
  // A board load refuses larger blocks, so storing one would lose it silently.
  if (uint64_t(size) > kMaxStateBlockSize) {
    logError(name + " has state of " + std::to_string(size) + " bytes, more than a board keeps");
    return;
  }
  std::vector<uint8_t> compressed;
  std::string text;
  double start = secondsNow();
  bool packed = false;
  try {
    packed = compressBytes(data, size, compressed);
  } catch (const std::bad_alloc&) {
    logError(std::string("ZimbleVST::preSave not enough memory") + std::to_string(step) + "!");
    return;
  }
  if (!packed) {
    logError(name + " ZimbleVST::preSave()" + std::to_string(step) + " compress error: zlib failed (its code is logged above)");
    return;
  }
  logInfo("Zimble compress " + std::string(what) + " to " + std::to_string(compressed.size()) +
          " in " + std::to_string(secondsNow() - start) + " seconds");
  logInfo("Zimble is encoding " + name + "'s " + encodedWhat + " to base64");
  start = secondsNow();
  const int64_t sum = base64Encode(compressed.data(), compressed.size(), text);
  logInfo("Zimble encoded " + std::string(what) + " to base64 in " +
          std::to_string(secondsNow() - start) + " seconds");
  setAttribute(kKeyCompressed, "yes");
  setAttribute(kKeyChunk, text);
  setAttribute(kKeySum, std::to_string(sum));
  setAttribute(kKeySize, std::to_string(size));
}

void ZimbleVST::preSave() {
  if (!pluginExists()) return;
  const std::string name = getName();
  for (int32_t i = 0; i < numParams; ++i)
    if (Parameter* p = getParameter(i)) p->setValue(static_cast<double>(getPluginParameter(i)));
  // A chunk the plug-in would not take goes back to the file as the board held it.
  if (lastState.writeHeld(*this)) return;
  int32_t current = -1;
  if (effect->numPrograms > 0) {
    current = static_cast<int32_t>(dispatch(vst2::effGetProgram));
    logInfo("saving plug's program:" + std::to_string(current));
    if (current < 0)
      logError("effGetProgram returned negative?!?!");
    else
      setAttribute(kKeyCurrentProgram, std::to_string(current));
  }
  if (hasChunks()) {
    logInfo("Saving chunks for " + name);
    // A chunk the plug-in cannot give leaves the board's last good one in the file.
    const auto notGiven = [&](const std::string& why) {
      lastState.missed(*this, "VST: " + getTypeName(), why);
    };
    try {
      void* data = nullptr;
      const vst2::VstIntPtr size = dispatch(vst2::effGetChunk, 0, 0, &data, 0.0f, true);
      if (size > 0 && data != nullptr) {
        logInfo("Zimble is fetching chunk of size: " + std::to_string(size) + " from " + name);
        storeStateBlock(static_cast<const uint8_t*>(data), size_t(size), "chunks", "chunk", 1);
        lastState.keep(*this);
      } else {
        reportOnce("said it supported chunks but has changed its mind and doesn't want to give "
                   "them",
                   true, false);
        notGiven("it refused");
      }
    } catch (const std::exception&) {
      logError(name + " save chunk crash...");
      notGiven("it threw an exception");
    }
  } else if (effect->numPrograms > 0) {
    VSTFxBank bank;
    std::vector<uint8_t> image;
    if (!buildRegularBank(bank, current) || !bank.bankInFileOrder(image)) {
      logError("ZimbleVST::preSave not enough memory2!");
    } else {
      storeStateBlock(image.data(), image.size(), "param-fxb", "param-fxb", 2);
    }
  }
  logInfo("ZimbleVST::preSave() " + name + " out");
}

// Decodes "VSTChunk" into keptChunk and, when stored compressed, uncompresses it into `state`
// (else `state` stays empty and keptChunk is the block). False when nothing may be sent: the
// reason is logged.
bool ZimbleVST::decodeStoredBlock(std::vector<uint8_t>& state, bool& compressed, bool chunkPath) {
  const std::string name = getName();
  const std::string& text = getAttribute(kKeyChunk);
  const size_t estimate = text.size() / 4 * 3 + 10;
  const double start = secondsNow();
  int64_t sum = 0;
  bool wellFormed = false;
  try {
    wellFormed = base64DecodeChecked(text, keptChunk, sum);
  } catch (const std::bad_alloc&) {
    logError(name + " postLoad m_chunk is nullptr");
    keptChunk.clear();
    return false;
  }
  if (!wellFormed) keptChunk.clear();
  const uint64_t savedSize = unsignedOrZero(getAttribute(kKeySize));
  const int64_t savedSum = signedOrZero(getAttribute(kKeySum));
  compressed = hasNamedValue(*this, kKeyCompressed) && getAttribute(kKeyCompressed) == "yes";
  const size_t loaded = keptChunk.size();
  const std::string sums =
      " loaded sum:" + std::to_string(sum) + " saved sum:" + std::to_string(savedSum) + ")";
  const std::string head = "Decoded " + getTypeName() + "'s chunks in " +
                           std::to_string(secondsNow() - start) + " seconds (estimate:" +
                           std::to_string(estimate);
  if (!wellFormed || sum != savedSum) {
    logInfo(head + " loaded chunks:" + std::to_string(loaded) + " saved chunks:" +
            std::to_string(savedSize) + sums);
    logError(name + " has a chunk checksum failure");
    return false;
  }
  if (!compressed) {
    logInfo(head + " loaded chunks:" + std::to_string(loaded) + " saved chunks:" +
            std::to_string(savedSize) + sums);
    if (loaded != savedSize) {
      logError(name + " has different chunk size between save and load");
      return false;
    }
    return true;
  }
  // The declared size reserves memory: it must be one zlib can produce from these bytes.
  if (savedSize > kMaxStateBlockSize || savedSize > kLargestInflateRatio * uint64_t(loaded)) {
    logError(name + " has an impossible chunk size of " + std::to_string(savedSize) + " for " +
             std::to_string(loaded) + " stored bytes");
    return false;
  }
  StateBlockStatus status = StateBlockStatus::Corrupt;
  try {
    status = uncompressBytes(keptChunk.data(), loaded, savedSize, state);
  } catch (const std::bad_alloc&) {
    logError(name + " postLoad chunk2 is nullptr");
    return false;
  }
  const std::string sizes = chunkPath ? " loaded chunks uncompressed:" : " loaded chunks:";
  logInfo(head + sizes + std::to_string(state.size()) +
          (chunkPath ? " saved chunks uncompressed:" : " saved chunks:") +
          std::to_string(savedSize) + sums);
  if (status != StateBlockStatus::Ok) {
    logError(name + " has a chunk that does not uncompress to its saved size");
    return false;
  }
  return true;
}

bool ZimbleVST::holdsSavedState() { return hasNamedValue(*this, kKeyChunk); }

void ZimbleVST::givePendingValues() {
  if (getTypeId().find("1836019532") != std::string::npos) return;
  for (const auto& [id, value] : pendingValues) {
    if (id >= 0 && id < numParams) setPluginParameter(id, value);
  }
}

void ZimbleVST::postLoad() {
  Zimble::postLoad();
  // Without a plug-in the named values stay as the board gave them, so that the next save
  // writes them back unchanged.
  if (!pluginExists()) return;
  const std::string name = getName();
  VSTFxBank storedBank;
  const bool saved = holdsSavedState();
  bool given = false;
  bool thrown = false;  // the plug-in threw as it was given its chunk
  if (hasChunks()) {
    logInfo("Loading chunks for " + name + " by " + getVendorName());
    if (!hasNamedValue(*this, kKeyChunk)) {
      logError(name + " VSTChunk member not found in file!!");
    } else {
      try {
        std::vector<uint8_t> state;
        bool compressed = false;
        if (decodeStoredBlock(state, compressed, true)) {
          uint8_t* block = compressed ? state.data() : keptChunk.data();
          const size_t length = compressed ? state.size() : keptChunk.size();
          const vst2::VstIntPtr result = dispatch(vst2::effSetChunk, 0,
                                                  static_cast<vst2::VstIntPtr>(length), block,
                                                  0.0f, true);
          logInfo(std::string("Have sent chunks") + (compressed ? "2" : "") + " to " + name +
                  " with result:" + std::to_string(result));
          given = true;
          refreshMirroredParameters();
        }
      } catch (const std::exception&) {
        logError(name + " load chunk crash...");
        thrown = true;
      }
    }
  } else if (hasNamedValue(*this, kKeyChunk)) {
    logInfo("Loading chunks2 for " + name + " by " + getVendorName());
    std::vector<uint8_t> state;
    bool compressed = false;
    if (decodeStoredBlock(state, compressed, false)) {
      const std::vector<uint8_t>& image = compressed ? state : keptChunk;
      if (storedBank.loadMemory(image.data(), image.size()) && !storedBank.isChunk() &&
          storedBank.fxMagic() == kFxRegularBank) {
        applyRegularBank(storedBank);
        given = true;
        refreshMirroredParameters();
      } else {
        storedBank.clear();
        logError(name + " has a stored bank that does not load");
      }
    }
  }
  if (saved && !given) {
    // The saved state did not reach the plug-in: the board's values stand for it.
    givePendingValues();
    refreshMirroredParameters();
  }
  listPrograms(true);
  if (hasFlags(kFlagPresets) && hasNamedValue(*this, kKeyCurrentProgram)) {
    const int64_t m = signedOrZero(getAttribute(kKeyCurrentProgram));
    if (m < 0) {
      logError("cprog is negative?!?!?!?!");
    } else if (Parameter* number = getParameter(kParamPresetNumber)) {
      logInfo("setting plug to program:" + std::to_string(m));
      number->setValue(static_cast<int32_t>(m));
      fireParameterUpdate(number, true);
      // Selecting the program may have reloaded values of its own: the stored ones win.
      if (const FxProgram* record = storedBank.program(static_cast<int32_t>(m))) {
        const int32_t n = std::min(record->numParams(), numParams);
        for (int32_t j = 0; j < n; ++j)
          if (getPluginParameter(j) != record->params()[j]) setPluginParameter(j, record->params()[j]);
        refreshMirroredParameters();
      }
      if (programList != nullptr && (effect->flags & vst2::effFlagsHasEditor) == 0)
        programList->setCurrentProgram(static_cast<int32_t>(m));
    }
  }
  // The board's state of the plug-in stays at hand for a save that cannot have the plug-in's.
  lastState.keep(*this);
  if (thrown) lastState.refused(*this, "VST: " + getTypeName(), "it threw an exception");
  clearNamedValues(*this);
}

}  // namespace korvane
