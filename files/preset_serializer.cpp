/*
 * Writes a module's presets as an XML document, plain into a file or compressed and base64-coded
 * in a board's Presets element, and reads both forms back. The writers share presetDocument; the
 * readers end in readPresets, which drops the module's presets before adding those of the
 * document. With caching on, readPresets also records the presets of a compressed block in
 * PresetCache, and applyCached replays them for an identical block without decoding it again.
 * Types are compared before presets are dropped, so a document for another type leaves the module
 * as it was.
 */
#include "files/preset_serializer.h"

#include <tinyxml.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "files/board_file_services.h"
#include "files/board_format.h"
#include "files/preset_cache.h"
#include "files/saved_bounds.h"
#include "files/xml_text.h"
#include "model/unknown_zimble.h"
#include "model/zimble.h"
#include "runtime/config_keys.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/state_block.h"
#include "runtime/text.h"
#include "runtime/user_paths.h"

namespace korvane {

namespace {

constexpr char kSchemaNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";
constexpr char kNotForThisType[] = "Presets are not for this type of zimble";

// The reader applies every entry except those of parameters disabled without a saved state.
bool readerApplies(const Parameter* parameter) {
  // An id the module has no parameter for passes as well; setPresetEntry then gets a null
  // parameter. With a parameter, "isDisabled" of "1" and no "isMutableSaveable" gives false.
  if (parameter == nullptr || !parameter->hasAttribute("isDisabled")) return true;
  std::string value;
  parameter->getAttribute("isDisabled", value);
  return value == "0" || parameter->hasAttribute("isMutableSaveable");
}

// A preset holds the entry of an "isMutableSaveable" parameter exactly when it stores the saved
// flag on (the writer leaves it out otherwise): a preset being read starts with the flag off in
// such entries, and an entry read back turns it on.
void clearMutableSaveable(Zimble* module, int32_t index) {
  const auto& presets = module->getPresets();
  // index is the result of addPreset minus one, so a result of 0 arrives here as -1 and is
  // ignored.
  if (index < 0 || size_t(index) >= presets.size()) return;
  for (auto& [id, entry] : presets[size_t(index)]->entries) {
    Parameter* parameter = module->getParameter(id);
    if (parameter != nullptr && parameter->hasAttribute("isMutableSaveable")) {
      entry.saveable = false;
    }
  }
}

void markReadSaveable(Zimble* module, int32_t index, Parameter* parameter) {
  const auto& presets = module->getPresets();
  if (parameter == nullptr || !parameter->hasAttribute("isMutableSaveable") || index < 0 ||
      size_t(index) >= presets.size()) {
    return;
  }
  // Called after setPresetEntry for the same id, so the subscript normally finds the entry; on a
  // missing id it would create one.
  presets[size_t(index)]->entries[parameter->getId()].saveable = true;
}

// Repeats the steps of readPresets in the same order. The caller clears the presets first. Values
// and bounds were cached after their conversion, so they are applied as they are.
void applyCached(Zimble* module, const CachedPresetBlock& block) {
  for (const CachedPreset& preset : block.presets) {
    const int32_t index = module->addPreset(preset.isStatic, false) - 1;
    module->renamePreset(index, preset.name);
    clearMutableSaveable(module, index);
    for (const CachedPresetEntry& e : preset.entries) {
      Parameter* parameter = module->getParameter(e.id);
      module->setPresetEntry(index, e.id, parameter, e.value, e.userMin, e.userMax,
                             e.mutationFactor, e.locked);
      markReadSaveable(module, index, parameter);
    }
    for (const auto& [key, value] : preset.attributes) {
      module->setPresetAttribute(index, key, value);
    }
  }
}

}  // namespace

// parameter must not be null. "isMutableSaveable" outranks the value of "isDisabled": with
// "isDisabled" of "0" and the entry's saveable flag off, the entry is left out, although the value
// alone would have kept it.
bool presetStoresEntry(const Parameter* parameter, const PresetEntry& entry) {
  if (!parameter->hasAttribute("isDisabled")) return true;
  if (parameter->hasAttribute("isMutableSaveable")) return entry.saveable;
  std::string value;
  parameter->getAttribute("isDisabled", value);
  return value == "0";
}

void showBoardFileError(const std::string& text) {
  logError(text);
  // Without an installed UI the log is the only place where the text appears.
  if (BoardFileUI* ui = boardFileUI()) ui->showError(text);
}

PresetSerializer::~PresetSerializer() {
  // Empties the cache for the whole process, so a caching serializer has to live as long as the
  // load whose blocks are to be reused, and pointers from find end with it.
  if (useCache_) PresetCache::instance().clear();
}

void PresetSerializer::appendEscaped(std::string& out, std::string_view text) {
  korvane::appendEscaped(out, text);
}

void PresetSerializer::writeEscaped(std::ostream& stream, std::string_view text) {
  std::string out;
  korvane::appendEscaped(out, text);
  stream.write(out.data(), std::streamsize(out.size()));
}

// d is the type named by the document, m the type of the module. The relation is not symmetric: a
// MonoMixer8 module takes presets of a Mixer, but a Mixer does not take those of a MonoMixer8.
bool PresetSerializer::typesMatch(const std::string& d, const std::string& m) {
  auto has = [](const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
  };
  if (d == m) return true;
  if (m == "com.korvane.MonoMixer8" && d == "com.korvane.Mixer") return true;
  static const char kBuffer[] = "com.korvane.BasicAudioBuffer2_";
  static const char kBufferEx[] = "com.korvane.BasicAudioBuffer2Ex_";
  // Both names are needed, since neither contains the other ("2_" against "2Ex_"). The two buffer
  // families take each other's presets.
  if (has(m, kBuffer) || has(m, kBufferEx)) return has(d, kBuffer) || has(d, kBufferEx);
  for (const char* family : {"com.korvane.ValueList", "com.korvane.GraphicalTriggeredEnvelope",
                             "com.korvane.AudioFileOutput_", "com.korvane.AudioFileInput_"}) {
    // The text after the family name is ignored, so types ending in "AudioFileInput_2" and
    // "AudioFileInput_4" match. The first family found in m decides.
    if (has(m, family)) return has(d, family);
  }
  return false;
}

// lineEnd is left to the caller because a preset file uses CR LF, while the compressed block holds
// LF and accounts for the missing CRs in its size.
void PresetSerializer::presetDocument(std::string& out, Zimble* module, const char* lineEnd) {
  out += "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
  out += lineEnd;
  out += "<ZimblePresets xmlns:xsi=\"";
  out += kSchemaNamespace;
  out += "\" xsi:noNamespaceSchemaLocation='ZimblePresets.xsd' type=\"";
  appendEscapedAttribute(out, module->getTypeId());
  out += "\">";
  out += lineEnd;
  std::string value;
  for (const auto& preset : module->getPresets()) {
    out += "\t<Preset id=\"0\" name=\"";
    appendEscapedAttribute(out, preset->name);
    out += preset->isStatic ? "\" readonly=\"yes\">" : "\" readonly=\"no\">";
    out += lineEnd;
    for (const auto& [id, entry] : preset->entries) {
      Parameter* parameter = module->getParameter(id);
      // An entry whose parameter the module no longer has is dropped, as its bounds and its value
      // text are both taken from the parameter.
      if (parameter == nullptr || !presetStoresEntry(parameter, entry)) continue;
      out += "\t\t<Parameter id=\"";
      out += intToString(id);
      out += "\" userMin=\"";
      // A bound that was never changed is written as the parameter's current default, not as what
      // the entry holds. The general form keeps 6 significant digits: 0.1234567 is written as
      // 0.123457.
      appendGeneral(out, entry.rangeMinChanged ? entry.rangeMin : parameter->getDefaultMin());
      out += "\" userMax=\"";
      appendGeneral(out, entry.rangeMaxChanged ? entry.rangeMax : parameter->getDefaultMax());
      out += entry.locked ? "\" lockedForRandom=\"true\" mutationFactor=\""
                          : "\" lockedForRandom=\"false\" mutationFactor=\"";
      appendGeneral(out, entry.mutateAmount);
      out += "\">";
      value.clear();
      parameter->formatPresetValue(entry, value);
      appendEscaped(out, value);
      out += "</Parameter>";
      out += lineEnd;
    }
    for (const auto& [key, text] : preset->attributes) {
      // The reader skips empty texts too, so an empty attribute and an absent one are the same
      // after a round trip.
      if (text.empty()) continue;
      out += "\t\t<CustomData name=\"";
      appendEscapedAttribute(out, key);
      out += "\">";
      appendEscaped(out, text);
      out += "</CustomData>";
      out += lineEnd;
    }
    out += "\t</Preset>";
    out += lineEnd;
  }
  out += "</ZimblePresets>";
}

bool PresetSerializer::writePresets(std::ostream& stream, Zimble* module) {
  std::string document;
  presetDocument(document, module, "\r\n");
  stream.write(document.data(), std::streamsize(document.size()));
  // Flushed before the state is tested, so a write error that shows only at the flush is reported
  // as well.
  stream.flush();
  return bool(stream);
}

void PresetSerializer::readPresets(TiXmlElement* root, Zimble* module, const CacheKey* key) {
  // Returns before the presets are cleared, so a wrong root element changes nothing.
  if (root == nullptr || std::strcmp(root->Value(), "ZimblePresets") != 0) return;
  std::unique_ptr<CachedPresetBlock> block;
  // A null key means the presets come from a file, which has no block text to be found by; such
  // reads are not cached.
  if (useCache_ && key != nullptr) {
    block = std::make_unique<CachedPresetBlock>();
    block->type = key->type;
    block->uSize = key->uSize;
    block->checkSum = key->checkSum;
    block->data = key->data;
  }
  // From here the old presets are gone, even if the document holds no Preset element. A caller
  // that wants to keep them in that case has to check beforehand, as replacePresetsFromFile does.
  module->clearPresets();
  for (TiXmlElement* p = root->FirstChildElement("Preset"); p != nullptr;
       p = p->NextSiblingElement("Preset")) {
    const char* readonly = p->Attribute("readonly");
    const bool isStatic = readonly != nullptr && std::strcmp(readonly, "yes") == 0;
    const int32_t index = module->addPreset(isStatic, false) - 1;
    const char* name = p->Attribute("name");
    if (name != nullptr) module->renamePreset(index, name);
    // Has to come before the entries are read: markReadSaveable turns the flag on for each such
    // entry found, and clearing afterwards would undo that.
    clearMutableSaveable(module, index);
    CachedPreset* cached = nullptr;
    if (block) {
      block->presets.emplace_back();
      // Valid only until the next emplace_back, which may move the vector's elements; it is
      // therefore taken anew for each preset.
      cached = &block->presets.back();
      cached->isStatic = isStatic;
      if (name != nullptr) cached->name = name;
    }
    for (TiXmlElement* c = p->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
      if (std::strcmp(c->Value(), "Parameter") == 0) {
        // A missing id reads as 0, and "12abc" as 12.
        const int32_t id = readSignedInt(c->Attribute("id"));
        Parameter* parameter = module->getParameter(id);
        // Missing or empty text gives 0, not the fallback. Text that is no number is logged and
        // gives fallbackOf if the parameter exists, else 0. So an empty userMax gives 0, while
        // "abc" gives the parameter's default maximum.
        auto number = [&](const char* attribute, const char* what, double fallbackOf,
                          const char* noParam) {
          const char* text = c->Attribute(attribute);
          double value = 0.0;
          if (text == nullptr || *text == 0) return 0.0;
          if (KStringToDouble(text, value)) return value;
          logErrorf("PresetSerializer %s can't read data", what);
          if (parameter != nullptr) return fallbackOf;
          logError(noParam);
          return 0.0;
        };
        const double userMin = exactBoundOf(
            parameter, c->Attribute("userMin"),
            number("userMin", "uMin", parameter ? parameter->getDefaultMin() : 0.0,
                   "and not param!"));
        const double userMax = exactBoundOf(
            parameter, c->Attribute("userMax"),
            number("userMax", "uMax", parameter ? parameter->getDefaultMax() : 0.0,
                   "and no param!"));
        const double mutation =
            number("mutationFactor", "mutationFactor",
                   parameter ? parameter->getMutateAmount() : 0.0, "and no param!");
        const char* lockText = c->Attribute("lockedForRandom");
        const bool locked = lockText != nullptr && std::strcmp(lockText, "true") == 0;
        // Stands after the numbers, so unreadable ones are logged for skipped entries too, and
        // before the caching, so a replay leaves the same entries out.
        if (!readerApplies(parameter)) continue;
        // This converted text is what goes into the cache; a replay passes it on without
        // converting it again.
        const std::string value = exactPresetValueText(parameter, elementText(c));
        module->setPresetEntry(index, id, parameter, value, userMin, userMax, mutation, locked);
        markReadSaveable(module, index, parameter);
        if (cached != nullptr) {
          cached->entries.push_back({id, value, userMin, userMax, mutation, locked});
        }
      } else if (std::strcmp(c->Value(), "CustomData") == 0) {
        const char* keyText = c->Attribute("name");
        const std::string text = elementText(c);
        if (text.empty()) continue;
        // An element without a name is kept under the empty key.
        const std::string name2 = keyText != nullptr ? keyText : "";
        module->setPresetAttribute(index, name2, text);
        if (cached != nullptr) cached->attributes[name2] = text;
      }
    }
  }
  // Added only once every preset has been read, so find never returns a half-filled block.
  if (block) PresetCache::instance().add(std::move(block));
}

bool PresetSerializer::savePresetsToFile(Zimble* module, const std::string& path) {
  std::string systemPath;
  toSystemPath(path, systemPath);
  // Binary mode, because the document already has CR LF line ends and a text stream on Windows
  // would turn each LF into a further CR LF.
  std::ofstream stream(systemPath, std::ios::binary | std::ios::trunc);
  bool ok = stream.good() && writePresets(stream, module);
  // Closing writes out what is still buffered and can fail itself, so the state is tested once
  // more before success is reported.
  stream.close();
  ok = ok && !stream.fail();
  if (!ok) logErrorf("PresetSerializer::savePresetsToFile failed: %s", path.c_str());
  return ok;
}

namespace {
// Parses a preset file; null when it cannot be read or parsed.
std::unique_ptr<TiXmlDocument> parsePresetFile(const std::string& path) {
  std::string text;
  if (!readXMLFile(path, text)) return nullptr;
  auto document = std::make_unique<TiXmlDocument>();
  if (!parseXMLText(*document, text)) return nullptr;
  return document;
}
}  // namespace

void PresetSerializer::loadPresetsFromFile(Zimble* module, const std::string& path) {
  logInfo("PresetSerializer::loadPresetsFromFile " + path);
  auto document = parsePresetFile(path);
  // root and type point into document, which therefore has to stay alive until readPresets is
  // done.
  TiXmlElement* root = document ? document->FirstChildElement("ZimblePresets") : nullptr;
  const char* type = root ? root->Attribute("type") : nullptr;
  // A file that cannot be read or names no type ends here without a message to the user; only a
  // type mismatch is shown.
  if (type == nullptr) return;
  if (!typesMatch(type, module->getTypeId())) {
    showBoardFileError(kNotForThisType);
    return;
  }
  readPresets(root, module, nullptr);
  logInfo("PresetSerializer::loadPresetsFromFile " + path + " done!");
}

// Reports the outcome to the caller and shows nothing itself. All checks come before readPresets,
// so with any result but Loaded the module still has its old presets.
PresetSerializer::FileLoad PresetSerializer::replacePresetsFromFile(Zimble* module,
                                                                    const std::string& path) {
  auto document = parsePresetFile(path);
  TiXmlElement* root = document ? document->FirstChildElement("ZimblePresets") : nullptr;
  const char* type = root ? root->Attribute("type") : nullptr;
  if (type == nullptr) {
    logErrorf("PresetSerializer: %s is no readable presets file", path.c_str());
    return FileLoad::Unreadable;
  }
  if (!typesMatch(type, module->getTypeId())) return FileLoad::OtherType;
  // readPresets would clear the module's presets and add none, so a document without presets is
  // turned away first.
  if (root->FirstChildElement("Preset") == nullptr) {
    logErrorf("PresetSerializer: %s holds no preset, presets kept", path.c_str());
    return FileLoad::NoPresets;
  }
  readPresets(root, module, nullptr);
  logInfo("PresetSerializer::replacePresetsFromFile " + path + " done!");
  return FileLoad::Loaded;
}

bool PresetSerializer::presetsBelongsToZimble(Zimble* module, const std::string& path) {
  logInfo("PresetSerializer::presetsBelongsToZimble " + path);
  auto document = parsePresetFile(path);
  logInfo("PresetSerializer::presetsBelongsToZimble " + path + " done!");
  TiXmlElement* root = document ? document->FirstChildElement("ZimblePresets") : nullptr;
  const char* type = root ? root->Attribute("type") : nullptr;
  // Only compares types; the module's presets are not touched, whatever the answer.
  return type != nullptr && typesMatch(type, module->getTypeId());
}

bool PresetSerializer::appendPresetsBlock(std::string& out, Zimble* module, int indent) {
  // A module without presets gets no Presets element, and that counts as success.
  if (module->getPresets().empty()) return true;
  std::string document;
  presetDocument(document, module, "\n");
  size_t lineEnds = 0;
  // Each LF stands for one CR that the declared size counts but the text lacks. A document of 1000
  // bytes with 20 line ends declares 1020 and is padded with 20 zero bytes.
  for (char c : document) lineEnds += c == '\n';
  // The stored size is the document's size with CR LF line ends; the block holds the LF text
  // padded with zero bytes to that size.
  const size_t size = document.size() + lineEnds;
  document.resize(size, '\0');
  std::vector<uint8_t> compressed;
  if (!compressBytes(reinterpret_cast<const uint8_t*>(document.data()), size, compressed)) {
    logErrorf("PresetSerializer::savePresetsToStreamCompressed compress error: %s",
              module->getUID().c_str());
    // Nothing has been appended to out yet, so the caller's text is unchanged on failure.
    return false;
  }
  std::string text;
  // The checksum comes from the encoder; on loading it is compared with the sum the decoder
  // returns.
  const int64_t checkSum = base64Encode(compressed.data(), compressed.size(), text);
  out.append(size_t(indent), '\t');
  out += "<Presets uSize=\"";
  out += std::to_string(size);
  out += "\" checkSum=\"";
  out += std::to_string(checkSum);
  out += "\">";
  appendEscaped(out, text);
  out += "</Presets>\n";
  return true;
}

bool PresetSerializer::savePresetsToStreamCompressed(std::ostream& stream, Zimble* module,
                                                     int indent) {
  std::string out;
  const bool ok = appendPresetsBlock(out, module, indent);
  // The block is built with LF line ends, and the CRs come in only here, on the way to the stream.
  writeWithCRLF(stream, out);
  stream.flush();
  return ok && bool(stream);
}

void PresetSerializer::loadPresetsFromStreamCompressed(TiXmlElement* element, Zimble* module) {
  if (element == nullptr || std::strcmp(element->Value(), "Presets") != 0) return;
  const uint32_t uSize = readUnsignedInt(element->Attribute("uSize"));
  const int64_t checkSum = readSignedInt64(element->Attribute("checkSum"));
  const std::string data = elementText(element);
  // Tested before any buffer is made or anything decoded. A missing or unreadable uSize reads as 0
  // and is refused as well.
  if (uSize == 0 || uSize > kMaxBlockSize) {
    logErrorf("Presets block of %s declares %u bytes, refused", module->getUID().c_str(),
              unsigned(uSize));
    return;
  }
  // Looked up before decoding, which is the work a hit saves. No type check is needed on a hit:
  // the block was stored under this same module type after typesMatch had accepted it.
  if (useCache_) {
    if (const CachedPresetBlock* hit =
            PresetCache::instance().find(module->getTypeId(), uSize, checkSum, data)) {
      module->clearPresets();
      applyCached(module, *hit);
      return;
    }
  }
  // The decoder is given no buffer size, so the room has to be worked out from the text length
  // beforehand.
  std::vector<uint8_t> compressed(base64DecodedCapacity(data.size()) + 10);
  int64_t count = 0, sum = 0;
  base64Decode(data, count, sum, compressed.data());
  // A mismatch ends the load before anything is uncompressed, and the module keeps its presets.
  if (sum != checkSum) {
    logError("Presets checksum mismatch for " + module->getUID());
    return;
  }
  std::vector<uint8_t> block;
  if (uncompressBytes(compressed.data(), size_t(count), uSize, block) != StateBlockStatus::Ok) {
    logError("Presets block of " + module->getUID() + " cannot be uncompressed, ignored");
    return;
  }
  // Cuts off the zero padding of the writer: a block of 1020 bytes with 20 zeros at the end gives
  // back 1000 bytes of text. Without any zero byte the whole block is taken.
  const size_t length = strnlen(reinterpret_cast<const char*>(block.data()), block.size());
  const std::string text(reinterpret_cast<const char*>(block.data()), length);
  TiXmlDocument document;
  parseXMLText(document, text);
  TiXmlElement* root = document.FirstChildElement("ZimblePresets");
  if (root == nullptr) return;
  const char* type = root->Attribute("type");
  const std::string documentType = type != nullptr ? type : "";
  if (typesMatch(documentType, module->getTypeId())) {
    // The key holds the module's type, not the one the document names, because the lookup above
    // uses the module's type. The two can differ where typesMatch accepts a related type.
    CacheKey key{module->getTypeId(), uSize, checkSum, data};
    readPresets(root, module, &key);
  } else if (module->getTypeId() != UnknownZimble::kTypeId &&
             dynamic_cast<VST2PluginModule*>(module) == nullptr) {
    showBoardFileError(kNotForThisType);
  }
}

void presetsFolder(std::string& out) {
  const std::string user = programUserFolder();
  // With no user folder the result is empty, not "/presets", which would name a folder at the root
  // of the file system.
  out = user.empty() ? std::string() : user + "/presets";
}

void factoryPresetsFolder(std::string& out) {
  readRegistryString(settingsRoot, Application_baseDir_x64, out);
  out += "/presets";
}

}  // namespace korvane
