// The reading half of XMLSerializer: board and group files, selections, and the elements they
// share.

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "engine/device_manager.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "files/board_file_services.h"
#include "files/board_format.h"
#include "files/kept_element_zimble.h"
#include "files/saved_bounds.h"
#include "files/xml_serializer.h"
#include "files/xml_text.h"
#include "media/media_host.h"
#include "media/media_pool.h"
#include "model/hosted_plugin.h"
#include "model/late_parameters.h"
#include "model/parameter_pool.h"
#include "model/unknown_zimble.h"
#include "model/virtual_parameter.h"
#include "model/worker_pool.h"
#include "registry/factory.h"
#include "runtime/config_keys.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/logged_errors.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace korvane {

namespace {

bool named(const TiXmlElement* e, const char* name) { return std::strcmp(e->Value(), name) == 0; }

// A group's selection repeats the group's own cables after its element, which made them
// already: a link whose two ends are such a group or its members is one of those. Between the
// group's own ports a link could also be a cable outside it, so there only one it holds counts.
bool repeatsGroupCable(const ZimbleLink& link, const std::vector<ZimbleGroup*>& built) {
  for (const ZimbleGroup* g : built) {
    const std::string& uid = g->getUID();
    const bool producerIn = link.producerId == uid || g->findZimble(link.producerId) != nullptr;
    const bool listenerIn = link.listenerId == uid || g->findZimble(link.listenerId) != nullptr;
    if (!producerIn || !listenerIn) continue;
    if (link.producerId == uid && link.listenerId == uid) return g->hasLink(link);
    return true;
  }
  return false;
}

// After the last '\', else after the last '/'.
std::string lastPathPart(const std::string& path) {
  size_t at = path.rfind('\\');
  if (at == std::string::npos) at = path.rfind('/');
  return at == std::string::npos ? path : path.substr(at + 1);
}

void firePresetNumber(Zimble* module) {
  if (Parameter* number = module->getParameter(kParamPresetNumber)) {
    module->fireParameterUpdate(number, true);
  }
}

// Reads one real attribute with KStringToDouble; on failure logs `error` and leaves value. A
// number beyond the float's range fails too: it would be saved as "inf", which no reader takes.
void readReal(const TiXmlElement* e, const char* name, float& value, const char* error) {
  const char* text = attributeOf(e, name);
  if (text == nullptr) return;
  double v = 0.0;
  if (KStringToDouble(text, v) && std::fabs(v) <= double(std::numeric_limits<float>::max())) {
    value = float(v);
  } else {
    logError(error);
  }
}

WindowRect readRect(const TiXmlElement* e, const char* prefix) {
  WindowRect rect(0, 0, 0, 0);
  const std::string p(prefix);
  readReal(e, "x", rect.x, (p + " x KStringToDouble").c_str());
  readReal(e, "y", rect.y, (p + " y KStringToDouble").c_str());
  readReal(e, "w", rect.width, (p + " w KStringToDouble").c_str());
  readReal(e, "h", rect.height, (p + " h KStringToDouble").c_str());
  return rect;
}

void statusMessage(const std::string& text) {
  if (BoardFileUI* ui = boardFileUI(); ui != nullptr && ui->hasMainWindow()) {
    ui->setStatusMessage(text);
  } else {
    keepBoardStatusMessage(text);
  }
}

}  // namespace

std::string XMLSerializer::mapped(const std::string& id) const {
  auto it = idMap_.find(id);
  return it == idMap_.end() ? id : it->second;
}

DSPInfo* XMLSerializer::parentDSP(ZimbleGroup* parent) const {
  if (parent != nullptr && parent->getDSPInfo() != nullptr) return parent->getDSPInfo();
  return instance_ != nullptr ? instance_->getDSPInfo() : nullptr;
}

void XMLSerializer::giveId(Zimble* module, const std::string& saved) {
  std::string id = saved;
  if (id.empty() || Zimble::findByUID(id) != nullptr) {
    Zimble::makeUniqueUID(id);
    if (!saved.empty()) idMap_[saved] = id;
  }
  module->setUID(id);
  createdIds_.insert(id);
}

void XMLSerializer::startIfPlaying(Zimble* module) {
  module->acquire();
  if (instance_ != nullptr && DeviceManager::instance()->isPlaying(instance_, true)) {
    module->start();
  }
}

// ---- whole documents ----

ZimbleGroupPtr XMLSerializer::load(const std::string& path, ZimbleContext* instance,
                                   std::vector<Zimble*>* editorList) {
  std::string text;
  if (!readXMLFile(path, text)) {
    logInfo("XMLSerializer::load in");
    logError("XMLSerializer::load cannot read " + path);
    incomplete_ = true;
    logInfo("XMLSerializer::load out");
    return {};
  }
  return loadText(text, instance, editorList, path);
}

ParsedBoardFile::ParsedBoardFile() : document(std::make_unique<TiXmlDocument>()) {}

ParsedBoardFile::~ParsedBoardFile() = default;

bool XMLSerializer::holdsBoard(const std::string& path, std::string& reason) {
  return readBoard(path, reason) != nullptr;
}

std::unique_ptr<ParsedBoardFile> XMLSerializer::readBoard(const std::string& path,
                                                          std::string& reason) {
  std::string text;
  if (!readXMLFile(path, text)) {
    reason = "the file cannot be read";
    return nullptr;
  }
  auto read = std::make_unique<ParsedBoardFile>();
  read->damaged = !parseXMLText(*read->document, text, &read->parseError);
  const TiXmlElement* root = read->document->FirstChildElement();
  if (root == nullptr) {
    reason = text.empty() ? "the file is empty" : "it is not a board file (no XML document)";
    return nullptr;
  }
  if (!named(root, "BoardLayout")) {
    reason = std::string("it is not a board file (its document is \"") + root->Value() + "\")";
    return nullptr;
  }
  if (root->FirstChildElement("ZimbleGroup") == nullptr) {
    reason = "it holds no board (no \"ZimbleGroup\" element)";
    return nullptr;
  }
  return read;
}

ZimbleGroupPtr XMLSerializer::loadText(const std::string& text, ZimbleContext* instance,
                                       std::vector<Zimble*>* editorList, const std::string& label) {
  TiXmlDocument document;
  return loadDocument(document, &text, nullptr, instance, editorList, label);
}

ZimbleGroupPtr XMLSerializer::loadRead(ParsedBoardFile& read, ZimbleContext* instance,
                                       std::vector<Zimble*>* editorList, const std::string& label) {
  return loadDocument(*read.document, nullptr, read.damaged ? &read.parseError : nullptr, instance,
                      editorList, label);
}

ZimbleGroupPtr XMLSerializer::loadDocument(TiXmlDocument& document, const std::string* text,
                                           const std::string* parseError, ZimbleContext* instance,
                                           std::vector<Zimble*>* editorList,
                                           const std::string& label) {
  logInfo("XMLSerializer::load in");
  setUseCache(true);
  instance_ = instance;
  editorList_ = editorList;
  logInfo("--Loading " + label);
  idMap_.clear();
  createdIds_.clear();
  incomplete_ = false;
  unmade_.clear();
  groupDepth_ = 0;
  polyphonicDepth_ = 0;
  serversRead_.clear();
  ZimbleGroupPtr result;
  std::string error;
  if (text != nullptr && !parseXMLText(document, *text, &error)) parseError = &error;
  if (parseError != nullptr) {
    // What was parsed before the damage is still built: a partial board, flagged incomplete.
    logError("XMLSerializer::load damaged document " + label + ": " + *parseError);
    incomplete_ = true;
  }
  logInfo("XMLSerializer::load Building DOC in");
  result = build(document.FirstChildElement());
  logInfo("XMLSerializer::load Building DOC out");
  if (!result && !incomplete_) {
    logError("XMLSerializer::load no board in " + label);
    incomplete_ = true;
  }
  logInfo("XMLSerializer::load out");
  logInfo("--Loading " + label + " done!");
  return result;
}

ZimbleGroupPtr XMLSerializer::build(TiXmlElement* element) {
  logInfo("XMLSerializer::build in");
  ZimbleGroupPtr result;
  if (element != nullptr && named(element, "BoardLayout")) result = buildBoardLayout(element);
  logInfo("XMLSerializer::build out");
  return result;
}

ZimbleGroupPtr XMLSerializer::buildBoardLayout(TiXmlElement* element) {
  const char* offlineText = element->Attribute("offline");
  const bool offline = offlineText != nullptr && std::strcmp(offlineText, "true") == 0;
  if (const char* scale = attributeOf(element, "scaleFactor")) {
    double value = 0.0;
    if (KStringToDouble(scale, value)) scaleFactor_ = value;
  }
  logInfo("read ScaleFactor " + formatGeneral(scaleFactor_));
  ZimbleGroupPtr result;
  for (TiXmlElement* c = element->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
    if (named(c, "MediaPool")) {
      buildMediaPool(c);
    } else if (named(c, "ZimbleGroup")) {
      if (result) {
        logError("XMLSerializer: a further root group is ignored");
        incomplete_ = true;
        continue;
      }
      if (ZimbleGroup* group = buildZimbleGroup(c, nullptr)) result.reset(group);
    } else if (named(c, "ParameterLink")) {
      buildParameterLink(c);
    } else if (named(c, "SyncLink")) {
      buildSyncLink(c);
    } else if (named(c, "MIDIFeedback")) {
      buildMIDIFeedback(c);
    } else if (named(c, "OSCServer")) {
      buildOSCServer(c);
    } else if (named(c, "MPAssign")) {
      buildMPAssign(c);
    }
  }
  if (auto* running = dynamic_cast<ZimbleInstance*>(instance_); running != nullptr && wholeBoard_) {
    running->setOffline(offline);
  }
  return result;
}

// ---- groups and modules ----

ZimbleGroup* XMLSerializer::buildZimbleGroup(TiXmlElement* element, ZimbleGroup* parent) {
  const std::string id = attributeText(element, "id");
  if (groupDepth_ >= kMaxGroupDepth) {
    logError("XMLSerializer: group " + id + " nested deeper than " +
             std::to_string(kMaxGroupDepth) + " levels refused");
    incomplete_ = true;
    return nullptr;
  }
  struct Level {
    int& depth;
    explicit Level(int& d) : depth(d) { ++depth; }
    ~Level() { --depth; }
  } level(groupDepth_);
  auto* group = new ZimbleGroup(parent);
  group->init(instance_, parentDSP(parent));
  giveId(group, id);
  group->setMode(processingModeFromText(attributeText(element, "processingMode")), false);
  if (const char* name = attributeOf(element, "displayName")) group->setName(name);
  if (const char* zoomText = attributeOf(element, "zoom")) {
    double zoom = 1.0;
    if (!KStringToDouble(zoomText, zoom) || !std::isfinite(zoom)) {
      logError("XML zoom decoding error");
      zoom = 1.0;
    }
    group->setZoom(zoom);
  }
  if (const char* type = attributeOf(element, "type")) group->setTypeId(type);
  if (const char* author = attributeOf(element, "author")) group->setAuthor(author);
  if (const char* path = attributeOf(element, "displayPath")) group->setDisplayPath(path);
  if (const char* version = attributeOf(element, "version")) {
    if (const char* point = std::strchr(version, '.')) {
      const std::string major(version, point);
      group->setVersion(uint16_t(readUnsignedInt(major.c_str())),
                        uint16_t(readUnsignedInt(point + 1)));
    }
  }
  buildChannels(group, element);
  buildParameters(group, element);
  // The members join in file order and take their UID places in the processing list together
  // once all are read.
  group->holdMemberOrder();
  for (TiXmlElement* c = element->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
    if (named(c, "PolyphonyAdapter")) {
      buildPolyphonyAdapter(c, group);
    } else if (named(c, "Zimble")) {
      if (Zimble* module = buildZimble(c, group)) group->addZimble(module);
    } else if (named(c, "ZimbleGroup")) {
      if (ZimbleGroup* child = buildZimbleGroup(c, group)) group->addZimble(child);
    } else if (named(c, "DSPAdapter")) {
      buildDSPAdapter(c, group);
    } else if (named(c, "Link")) {
      ZimbleLink link;
      readLink(c, link);
      const bool listener = createdIds_.count(link.listenerId) != 0;
      const bool producer = createdIds_.count(link.producerId) != 0;
      if (listener && producer) {
        if (!group->linkZimbles(link, true)) incomplete_ = true;
      } else {
        if (!listener) logError("buildZimbleGroup - can't find link listener : " + link.listenerId);
        if (!producer) logError("buildZimbleGroup - can't find link producer : " + link.producerId);
        incomplete_ = true;
      }
    } else if (named(c, "VirtualParameter")) {
      Zimble* source = Zimble::findByUID(mapped(attributeText(c, "source")));
      Parameter* target =
          source != nullptr ? source->getParameter(readSignedInt(c->Attribute("param"))) : nullptr;
      if (target == nullptr) continue;
      const int32_t exportId = readSignedInt(c->Attribute("id"));
      // A damaged board may name one export id twice: the first one read stays.
      if (group->getExport(exportId) != nullptr) {
        logError("buildZimbleGroup - exported parameter id " + std::to_string(exportId) +
                 " used twice, the second one refused");
        incomplete_ = true;
        continue;
      }
      auto* exported = new VirtualParameter(group, exportId, target);
      if (const char* gui = attributeOf(c, "GUI")) {
        exported->setControlType(controlTypeFromText(gui));
      }
      if (const char* name = attributeOf(c, "displayName")) exported->setName(name);
      ParameterPool::instance()->registerParameter(exported);
      group->addVirtualParameter(exported);
    }
  }
  group->releaseMemberOrder();
  if (TiXmlElement* presets = element->FirstChildElement("Presets")) {
    loadPresetsFromStreamCompressed(presets, group);
    firePresetNumber(group);
  }
  TiXmlElement* gui = element->FirstChildElement("GUI");
  if (gui == nullptr) gui = element->FirstChildElement("Gui");
  if (gui != nullptr) buildGUIForZimble(group, gui);
  return group;
}

Zimble* XMLSerializer::buildZimble(TiXmlElement* element, ZimbleGroup* parent) {
  const std::string type = attributeText(element, "type");
  const std::string id = attributeText(element, "id");
  const char* displayName = attributeOf(element, "displayName");
  logInfo("XMLSerializer::buildZimble of type: " + type + " with ID: " + id);
  Zimble* module = nullptr;
  Factory* factory = Factory::instance();
  auto contains = [&](const char* part) { return type.find(part) != std::string::npos; };
  const bool device = contains("MidiInput_") || contains("MidiOutput_") ||
                      contains("AudioOutput_") || contains("AudioDuplex_") ||
                      contains("SlaveDuplex_") || contains("PluginDuplex_");
  std::string deviceName;
  if (device && !contains("SlaveDuplex_") && !contains("PluginDuplex_")) {
    deviceName = displayName != nullptr ? displayName : "";
    for (TiXmlElement* c = element->FirstChildElement("CustomData"); c != nullptr;
         c = c->NextSiblingElement("CustomData")) {
      if (attributeText(c, "name") == "DeviceName") {
        const std::string text = elementText(c);
        if (!text.empty()) deviceName = text;
        break;
      }
    }
    try {
      module = factory->newInstanceForLoad(instance_, deviceName, type, id);
      if (module == nullptr && deviceName == kDefaultOutputName && !contains("Midi")) {
        // A machine without audio output: the board plays on the timer, as it is meant to.
        logInfo("buildZimble nothing found for name: " + deviceName + " (type: " + type +
                "): no audio output, the board plays on the timer");
        statusMessage("No audio output: the board plays on the timer");
      } else if (module == nullptr) {
        logError("buildZimble nothing found for name: " + deviceName + " (type: " + type + ")");
      }
    } catch (const InstantiationException& e) {
      logError("buildZimble: cannot create zimble " + type + " " + e.message());
      showBoardFileError("Cannot create zimble\n" + e.message());
      statusMessage("Cannot create zimble");
      module = nullptr;
    }
    if (module == nullptr) {
      int never = MIDI_neverSubstituteDeviceDefault;
      readRegistryInt(settingsRoot, MIDI_neverSubstituteDevice, never);
      if (never == 1) {
        logInfo("Never substitute is on, creating an unknown for: " +
                std::string(displayName != nullptr ? displayName : ""));
        module = factory->newUnknownPlaceholder(instance_, type, id);
        if (module != nullptr) module->setTypeName(deviceName);
      }
    }
  }
  if (module == nullptr && contains("MidiVirtual_")) {
    module = factory->newUnknownPlaceholder(instance_, type, id);
    if (module != nullptr) module->setTypeName(displayName != nullptr ? displayName : "");
  }
  if (module == nullptr) {
    try {
      module = factory->newInstance(instance_, type, id);
    } catch (const InstantiationException& e) {
      logError("buildZimble: cannot create zimble " + type + " " + e.message());
      statusMessage("Cannot create zimble");
      incomplete_ = true;
      return nullptr;
    }
    // A known kind its factory could not make (a plug-in that no longer loads) is kept too.
    if (module == nullptr && !device) {
      logError("buildZimble: the factory of " + type + " could not make it, kept as it is");
      module = factory->newUnknownPlaceholder(instance_, type, id);
    }
    if (dynamic_cast<UnknownZimble*>(module) != nullptr && !device) {
      noteUnmade(type, displayName != nullptr ? displayName : id);
    }
  }
  if (module == nullptr) {
    incomplete_ = true;
    return nullptr;
  }
  return setUpBuilt(module, element, parent, deviceName);
}

Zimble* XMLSerializer::setUpBuilt(Zimble* module, TiXmlElement* element, ZimbleGroup* parent,
                                  const std::string& deviceName) {
  const std::string type = attributeText(element, "type");
  const std::string id = attributeText(element, "id");
  const int32_t mode = processingModeFromText(attributeText(element, "processingMode"));
  const char* displayName = attributeOf(element, "displayName");
  // A device that nothing can stand in for waits as a placeholder under its device's name: the
  // name it registers with, so the device's module replaces it when the device is connected.
  auto* placeholder = dynamic_cast<UnknownZimble*>(module);
  if (!deviceName.empty() && placeholder != nullptr) module->setTypeName(deviceName);
  // The element goes back to the file as it came, for when the kind can be made again.
  if (placeholder != nullptr) placeholder->setKeptElement(std::make_unique<KeptZimbleElement>(*element));
  if (module->getUID() != id && !id.empty()) idMap_[id] = module->getUID();
  module->setMode(mode, false);
  if (displayName != nullptr) module->setName(displayName);
  buildParameters(module, element);
  if (auto* rewire = dynamic_cast<ReWireDeviceModule*>(module)) {
    if (TiXmlElement* config = element->FirstChildElement("ChannelConfig")) {
      rewire->setAudioOutputCount(readUnsignedInt(config->Attribute("numSampleOut")));
      rewire->setMIDICounts(readUnsignedInt(config->Attribute("numMidiIn")));
    }
  }
  bool made = false;
  std::string why;
  {
    LoggedErrors told;
    made = module->init(instance_, parentDSP(parent));
    why = told.last();
  }
  if (!made) {
    logError("ERROR!! eff->init failed!");
    // A plug-in that refuses to be made (its entry or set-up throws or fails) costs the board
    // nothing: the module is kept as the board holds it, as one whose plug-in is gone, and the
    // user is told which plug-in and why.
    if (const std::string file = hostedPluginFile(module); !file.empty()) {
      const std::string name = displayName != nullptr ? displayName : id;
      const std::string line = "\"" + name + "\": the plug-in \"" + module->getTypeName() +
                               "\" (" + file + ") could not be created: " +
                               (why.empty() ? std::string("its set-up failed") : why);
      idMap_.erase(id);
      delete module;
      Zimble* kept = Factory::instance()->newUnknownPlaceholder(instance_, type, id);
      if (kept == nullptr) {
        incomplete_ = true;
        return nullptr;
      }
      logError("XMLSerializer: module not made: " + line);
      unmade_.push_back(line);
      return setUpBuilt(kept, element, parent, deviceName);
    }
    module->setEnabled(false);
  }
  if (TiXmlElement* presets = element->FirstChildElement("Presets");
      presets != nullptr && module->hasFlags(kFlagPresets)) {
    loadPresetsFromStreamCompressed(presets, module);
    firePresetNumber(module);
  }
  for (TiXmlElement* c = element->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
    if (named(c, "GUI") || named(c, "Gui")) {
      buildGUIForZimble(module, c);
    } else if (named(c, "ChannelConfig") && placeholder != nullptr) {
      buildChannelConfig(module, c);
    }
  }
  startIfPlaying(module);
  createdIds_.insert(module->getUID());
  return module;
}

void XMLSerializer::noteUnmade(const std::string& type, const std::string& name) {
  UnmadeKind kind;
  std::string line = "\"" + name + "\": ";
  if (Factory::instance()->findUnmadeKind(type, kind)) {
    line += "the plug-in \"" + kind.name + "\" (" + kind.file + ") cannot be loaded: " + kind.reason;
  } else {
    line += "no installed module kind has the type id " + type;
  }
  logError("XMLSerializer: module not made: " + line);
  unmade_.push_back(line);
}

void XMLSerializer::buildChannelConfig(Zimble* module, TiXmlElement* e) {
  auto* placeholder = dynamic_cast<UnknownZimble*>(module);
  if (placeholder == nullptr) return;
  // Counts beyond what any module offers are damage; they are refused rather than allocated.
  constexpr uint32_t kMaxPorts = 4096;
  auto count = [&](const char* name) {
    uint32_t n = readUnsignedInt(e->Attribute(name));
    if (n > kMaxPorts) {
      logErrorf("XMLSerializer: port count %s=%u of %s refused", name, unsigned(n),
                module->getUID().c_str());
      incomplete_ = true;
      n = 0;
    }
    return int32_t(n);
  };
  placeholder->setChannels(count("numSampleIn"), count("numSampleOut"), count("numMidiIn"),
                           count("numMidiOut"), count("numDiscIn"), count("numDiscOut"),
                           count("numFreqIn"), count("numFreqOut"), count("numMagIn"),
                           count("numMagOut"));
}

void XMLSerializer::buildChannels(ZimbleGroup* group, TiXmlElement* element) {
  uint32_t counts[2][kPortKindCount] = {};
  std::vector<std::string> names[2];
  constexpr size_t kMaxPorts = 4096;
  for (TiXmlElement* c = element->FirstChildElement("Channel"); c != nullptr;
       c = c->NextSiblingElement("Channel")) {
    const std::string type = attributeText(c, "type");
    PortKind kind = PortKind::Magnitude;
    if (type == "samples") kind = PortKind::Sample;
    if (type == "midi") kind = PortKind::MIDI;
    if (type == "discrete") kind = PortKind::Discrete;
    if (type == "frequencies") kind = PortKind::Frequency;
    const int side = attributeText(c, "direction") == "input" ? 0 : 1;
    if (names[side].size() >= kMaxPorts) {
      logError("XMLSerializer: too many group ports, the rest are ignored");
      incomplete_ = true;
      break;
    }
    ++counts[side][toInt(kind)];
    names[side].push_back(attributeText(c, "name"));
  }
  auto n = [&](int side, PortKind kind) { return counts[side][toInt(kind)]; };
  group->setChannels(n(0, PortKind::Sample), n(1, PortKind::Sample), n(0, PortKind::MIDI),
                     n(1, PortKind::MIDI), n(0, PortKind::Discrete), n(1, PortKind::Discrete),
                     n(0, PortKind::Frequency), n(1, PortKind::Frequency),
                     n(0, PortKind::Magnitude), n(1, PortKind::Magnitude));
  for (int side = 0; side < 2; ++side) {
    for (size_t i = 0; i < names[side].size(); ++i) {
      group->setPortName(side, uint32_t(i), names[side][i]);
    }
  }
}

Zimble* XMLSerializer::buildPolyphonyAdapter(TiXmlElement* element, ZimbleGroup* parent) {
  const int32_t polyphony = readSignedInt(element->Attribute("polyphony"));
  const std::string id = attributeText(element, "id");
  // No voice at all (or an absurd number) cannot run: refuse it here instead of failing later.
  constexpr int32_t kMaxVoices = 4096;
  if (polyphony <= 0 || polyphony > kMaxVoices) {
    logErrorf("XMLSerializer: polyphonic group %s with polyphony %d refused", id.c_str(),
              int(polyphony));
    incomplete_ = true;
    return nullptr;
  }
  TiXmlElement* innerElement = element->FirstChildElement("ZimbleGroup");
  if (innerElement == nullptr) return nullptr;
  AdapterFactory* factory = adapterFactory();
  Zimble* adapter = nullptr;
  if (factory == nullptr) {
    logInfo("XMLSerializer: polyphonic group " + id + " kept as data (no polyphony here)");
    adapter = new KeptElementZimble(*element);
  } else {
    if (polyphonicDepth_ >= kMaxPolyphonicDepth) {
      logError("XMLSerializer: polyphonic group " + id + " nested deeper than " +
               std::to_string(kMaxPolyphonicDepth) + " polyphonic levels refused");
      incomplete_ = true;
      return nullptr;
    }
    ++polyphonicDepth_;
    ZimbleGroup* inner = buildZimbleGroup(innerElement, nullptr);
    --polyphonicDepth_;
    if (inner == nullptr) return nullptr;
    inner->restoreAttributes();
    adapter = factory->newPolyphonyAdapter(instance_, inner, polyphony);
    if (adapter == nullptr) {
      delete inner;
      incomplete_ = true;
      return nullptr;
    }
    if (auto* p = dynamic_cast<PolyphonyAdapterModule*>(adapter)) {
      const char* retrigger = element->Attribute("retrigger");
      p->setRetrigger(retrigger != nullptr && std::strcmp(retrigger, "true") == 0);
      p->setNoteProtection(noteProtectionFromText(attributeText(element, "noteProtection")));
      p->setStealingPriority(stealingPriorityFromText(attributeText(element, "stealingPriority")));
    }
  }
  if (const char* name = attributeOf(element, "displayName")) adapter->setName(name);
  giveId(adapter, id);
  if (!adapter->init(instance_, parentDSP(parent))) adapter->setEnabled(false);
  if (parent != nullptr) parent->addZimble(adapter);
  adapter->setGroup(parent);
  adapter->setMode(processingModeFromText(attributeText(element, "processingMode")), false);
  return adapter;
}

Zimble* XMLSerializer::buildDSPAdapter(TiXmlElement* element, ZimbleGroup* parent) {
  const std::string id = attributeText(element, "id");
  double multiplier = 1.0;
  if (const char* text = attributeOf(element, "sampleRateMultiplier")) {
    if (!KStringToDouble(text, multiplier)) multiplier = 1.0;
  }
  DSPInfo* outer = parentDSP(parent);
  // The inner block must hold at least one sample and stay within what the engine allocates.
  constexpr double kMaxBlock = 65536.0;
  if (outer != nullptr) {
    const double block = std::trunc(double(outer->bufferSize) * multiplier);
    const double rate = std::trunc(double(outer->sampleRate) * multiplier);
    if (!std::isfinite(multiplier) || multiplier <= 0.0 ||
        (multiplier != 1.0 && (block < 1.0 || block > kMaxBlock || rate < 1.0))) {
      logError("XMLSerializer: rate-adapter group " + id + " with sampleRateMultiplier " +
               formatGeneral(multiplier) + " refused");
      incomplete_ = true;
      return nullptr;
    }
  }
  TiXmlElement* innerElement = element->FirstChildElement("ZimbleGroup");
  if (innerElement == nullptr) return nullptr;
  AdapterFactory* factory = adapterFactory();
  Zimble* adapter = nullptr;
  if (factory == nullptr || outer == nullptr) {
    logInfo("XMLSerializer: rate-adapter group " + id + " kept as data (no rate adapters here)");
    adapter = new KeptElementZimble(*element);
  } else {
    ZimbleGroup* inner = buildZimbleGroup(innerElement, nullptr);
    if (inner == nullptr) return nullptr;
    inner->restoreAttributes();
    std::unique_ptr<DSPInfo> config;
    if (multiplier != 1.0) {
      config = std::make_unique<DSPInfo>(int32_t(double(outer->sampleRate) * multiplier),
                                         uint32_t(double(outer->bufferSize) * multiplier),
                                         outer->fftSize, outer->fftOverlap, 0, true);
    } else {
      config = std::make_unique<DSPInfo>(int32_t(outer->sampleRate), 1u, outer->fftSize,
                                         outer->fftOverlap, 0, false);
    }
    adapter =
        factory->newRateAdapter(instance_, inner, config.get(), multiplier != 1.0, multiplier);
    if (adapter == nullptr) {
      delete inner;
      incomplete_ = true;
      return nullptr;
    }
  }
  if (const char* name = attributeOf(element, "displayName")) adapter->setName(name);
  giveId(adapter, id);
  if (!adapter->init(instance_, outer)) adapter->setEnabled(false);
  if (parent != nullptr) parent->addZimble(adapter);
  adapter->setMode(processingModeFromText(attributeText(element, "processingMode")), false);
  return adapter;
}

// ---- parameters, attributes, geometry ----

void XMLSerializer::buildParameters(Zimble* module, TiXmlElement* element) {
  auto* late = dynamic_cast<LateParameters*>(module);
  for (TiXmlElement* c = element->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
    if (named(c, "Parameter")) {
      const int32_t id = readSignedInt(c->Attribute("id"));
      Parameter* p = module->getParameter(id);
      std::string text = elementText(c);
      if (p != nullptr && p->getValueKind() == kParameterText && p->hasAttribute("isFilename")) {
        std::string operation;
        p->getAttribute("fileOperation", operation);
        if (!p->hasAttribute("isMediaPoolAudio") && !p->hasAttribute("isMediaPoolMIDI") &&
            !p->hasAttribute("isMediaPoolPVOC") && operation == "load" && !text.empty() &&
            !fileExists(text)) {
          if (BoardFileUI* ui = boardFileUI()) {
            const std::string name = lastPathPart(text);
            const std::string chosen = ui->selectFile("Locate file " + name, "*", "", name, true);
            if (!chosen.empty()) text = chosen;
          }
        }
      }
      if (!module->setParameterTextById(id, text) && late == nullptr) {
        logError("Failed to setParameter(" + std::to_string(id) + ", " + text + ")");
      }
      if (late != nullptr) late->setText(id, text);
      Parameter* p2 = module->getParameter(id);
      double userMin = 0.0;
      const char* minText = attributeOf(c, "userMin");
      if (minText != nullptr) {
        if (!KStringToDouble(minText, userMin)) logError("XML KStringToDouble uMin");
        userMin = exactBoundOf(p2, minText, userMin);
        if (p2 != nullptr) p2->setRangeMin(userMin);
        if (late != nullptr) late->setUserMin(id, userMin);
      }
      if (const char* maxText = attributeOf(c, "userMax")) {
        double userMax = 0.0;
        if (!KStringToDouble(maxText, userMax)) logError("XML KStringToDouble uMax");
        userMax = exactBoundOf(p2, maxText, userMax);
        if (p2 != nullptr) p2->setRangeMax(userMax);
        if (late != nullptr) late->setUserMax(id, userMax);
      }
      if (minText != nullptr && p2 != nullptr) p2->setRangeMin(userMin);
      if (const char* lockText = attributeOf(c, "lockedForRandom")) {
        const bool locked = std::strcmp(lockText, "true") == 0;
        if (p2 != nullptr) p2->setLocked(locked);
        if (late != nullptr) late->setLockedForRandom(id, locked);
      }
      if (const char* mutationText = attributeOf(c, "mutationFactor")) {
        double mutation = 0.0;
        if (!KStringToDouble(mutationText, mutation)) logError("XML mutationFactor");
        if (p2 != nullptr) p2->setMutateAmount(mutation);
        if (late != nullptr) late->setMutationFactor(id, mutation);
      }
    } else if (named(c, "CustomData")) {
      const std::string name = attributeText(c, "name");
      const std::string text = elementText(c);
      if (!name.empty() && !text.empty()) module->setAttribute(name, text);
    } else if (named(c, "Geometry")) {
      WindowRect rect = readRect(c, "XML setparams");
      if (rect.width < 1.0f || rect.width > 10000.0f) rect.width = 0.0f;
      if (rect.height < 1.0f || rect.height > 10000.0f) rect.height = 0.0f;
      if (scaleFactor_ == 2.0) {
        rect.x /= 2.0f;
        rect.y /= 2.0f;
      }
      module->addViewRect(rect);
    }
  }
}

void XMLSerializer::buildGUIForZimble(Zimble* module, TiXmlElement* element) {
  const char* hiddenText = element->Attribute("hidden");
  const bool hidden = !(hiddenText != nullptr && std::strcmp(hiddenText, "false") == 0);
  TiXmlElement* geometry = element->FirstChildElement("Geometry");
  if (geometry == nullptr) return;
  module->setGUIRect(readRect(geometry, "XML buildGUIForZimble"));
  if (!hidden && openEditors_ && editorList_ != nullptr) editorList_->push_back(module);
}

// ---- links and services ----

void XMLSerializer::readLink(TiXmlElement* element, ZimbleLink& link) {
  std::string producer = attributeText(element, "producerId");
  std::string listener = attributeText(element, "listenerId");
  const int32_t producerChannel = readSignedInt(element->Attribute("producerChannel"));
  const int32_t listenerChannel = readSignedInt(element->Attribute("listenerChannel"));
  link.listenerId = mapped(listener);
  link.producerId = mapped(producer);
  link.producerChannel = uint32_t(producerChannel);
  link.listenerChannel = uint32_t(listenerChannel);
}

void XMLSerializer::buildParameterLink(TiXmlElement* element) {
  Zimble* producer = Zimble::findByUID(mapped(attributeText(element, "producerId")));
  Zimble* listener = Zimble::findByUID(mapped(attributeText(element, "listenerId")));
  if (producer == nullptr || listener == nullptr) {
    logError("Cannot find either the producer or the listener of this paramlink");
    return;
  }
  const int32_t producerId = readSignedInt(element->Attribute("producerParamId"));
  const int32_t listenerId = readSignedInt(element->Attribute("listenerParamId"));
  Parameter* p = producer->getParameter(producerId);
  Parameter* l = listener->getParameter(listenerId);
  if (p == nullptr) {
    if (auto* placeholder = dynamic_cast<UnknownZimble*>(producer)) {
      p = placeholder->getOrCreateParameter(producerId);
    }
  }
  if (l == nullptr) {
    if (auto* placeholder = dynamic_cast<UnknownZimble*>(listener)) {
      l = placeholder->getOrCreateParameter(listenerId);
    }
  }
  if (p != nullptr && l != nullptr) ParameterPool::instance()->link(p, l, nullptr, true);
}

void XMLSerializer::buildSyncLink(TiXmlElement* element) {
  Zimble* source = Zimble::findByUID(mapped(attributeText(element, "source")));
  Zimble* destination = Zimble::findByUID(mapped(attributeText(element, "destination")));
  if (source == nullptr || destination == nullptr) {
    logError("buildSyncLink source and/or destination do not exist");
    return;
  }
  ZimbleGroup* sourceGroup = dynamic_cast<ZimbleGroup*>(source);
  const bool contains =
      sourceGroup != nullptr && sourceGroup->containsZimble(destination->getUID(), true);
  auto* syncSource = dynamic_cast<SyncSource*>(source);
  if (!source->isEnabled()) {
    logError("buildSyncLink, source is malfunctioning!");
  } else if (syncSource == nullptr) {
    logError("buildSyncLink, source is NOT a SyncSource!");
  } else if (!source->hasFlags(kFlagSyncSource) && !contains) {
    logError("buildSyncLink, source is NOT in a state to be SyncSource!");
  } else if (!destination->isEnabled()) {
    logError("buildSyncLink, destination is malfunctioning!");
  } else if (!destination->hasFlags(kFlagSyncFollower) &&
             dynamic_cast<VST2PluginModule*>(destination) == nullptr &&
             dynamic_cast<ZimbleGroup*>(destination) == nullptr) {
    logError("buildSyncLink, destination is NOT a synclistener!");
  } else {
    destination->setSyncSource(syncSource);
    syncSource->addListener(destination);
  }
}

void XMLSerializer::buildMIDIFeedback(TiXmlElement* element) {
  Zimble* source = Zimble::findByUID(mapped(attributeText(element, "source")));
  Zimble* destination = Zimble::findByUID(mapped(attributeText(element, "destination")));
  if (source == nullptr || destination == nullptr) return;
  auto* sourceDevice = dynamic_cast<MIDIDeviceModule*>(source);
  auto* destinationDevice = dynamic_cast<MIDIDeviceModule*>(destination);
  if (sourceDevice != nullptr && destinationDevice != nullptr) {
    sourceDevice->addFeedbackDestination(destination);
    destinationDevice->addFeedbackSource(source);
    return;
  }
  Zimble* other = sourceDevice == nullptr ? source : destination;
  if (auto* placeholder = dynamic_cast<UnknownZimble*>(other)) {
    const std::string pair = source->getUID() + "," + destination->getUID();
    std::string kept;
    if (placeholder->getKeptValue("MIDIFeedback", kept)) {
      placeholder->setKeptValue("MIDIFeedback", kept + "," + pair);
    } else {
      placeholder->setKeptValue("MIDIFeedback", pair);
    }
  }
}

void XMLSerializer::buildOSCServer(TiXmlElement* element) {
  const std::string name = attributeText(element, "name");
  const std::string address = attributeText(element, "ipAddress");
  const uint32_t port = readUnsignedInt(element->Attribute("portNumber"));
  std::vector<std::string> exports;
  for (TiXmlElement* e = element->FirstChildElement("OSCExport"); e != nullptr;
       e = e->NextSiblingElement("OSCExport")) {
    exports.push_back(mapped(attributeText(e, "zimbleID")));
  }
  OSCServerDirectory* directory = oscServerDirectory();
  std::vector<int32_t> ids;
  directory->getServerIds(ids);
  // A configured server of that name (the first in id order) takes the exports; host and port
  // are not compared.
  int32_t serverId = -1;
  for (int32_t id : ids) {
    std::string n, a;
    uint32_t p = 0;
    if (directory->sendsTo(id) && directory->getServer(id, n, a, p) && n == name) {
      serverId = id;
      break;
    }
  }
  if (serverId != -1) {
    logInfo("XMLSerializer: OSC server \"" + name + "\" bound to the configured server");
    for (const std::string& e : exports) directory->addExport(e, serverId);
    return;
  }
  // Kept servers go back to the file one element each as read: an earlier one stands for the
  // element only when it is the same server read again (a board opened again, an undo, a paste
  // after a cut): same address and port, every export held already, and not met before in this
  // read.
  for (int32_t id : ids) {
    std::string n, a;
    uint32_t p = 0;
    if (directory->sendsTo(id) || !directory->getServer(id, n, a, p) || n != name) continue;
    if (a != address || p != port || serversRead_.count(id) != 0) continue;
    std::vector<std::string> held;
    directory->getExports(held, id);
    const bool holdsAll = std::all_of(exports.begin(), exports.end(), [&](const std::string& e) {
      return std::find(held.begin(), held.end(), e) != held.end();
    });
    if (holdsAll) {
      serverId = id;
      break;
    }
  }
  if (serverId == -1 && !directory->addServer(name, address, port, serverId)) serverId = -1;
  // A board file must not make the program send to a host the user never configured: the
  // server is kept for saving only (nothing is sent to it).
  logInfo("XMLSerializer: OSC server \"" + name + "\" (" + address + ":" + std::to_string(port) +
          ") kept with the board, nothing is sent to it");
  if (serverId == -1) return;
  serversRead_.insert(serverId);
  for (const std::string& e : exports) directory->addExport(e, serverId);
}

void XMLSerializer::buildMPAssign(TiXmlElement* element) {
  const std::string id = mapped(attributeText(element, "zimbleId"));
  const int32_t worker = readSignedInt(element->Attribute("workerNum"));
  logInfo("attempting to assign to " + std::to_string(worker));
  Zimble* module = Zimble::findByUID(id);
  if (module == nullptr) return;
  DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
  if (worker < 0) {
    if (module->getWorkerIndex() >= 0)
      pool->unassignWorker(uint32_t(module->getWorkerIndex()), module);
  } else if (ZimbleGroup::insideGroup(*module)) {
    logError("could not assign " + module->getName() + " to " + std::to_string(worker) +
             ": it is inside a group (a worker takes the whole group)");
  } else {
    pool->assignWorker(module, uint32_t(worker));
  }
}

namespace {
// A media file the board names that the pool refused, with the pool's reason when it has one.
std::string unableToLoadText(const std::string& path, const std::string& reason) {
  return "Unable to load: " + path + (reason.empty() ? std::string() : "\n" + reason);
}

// What the pool's load of a file the board names tells the user: in the board file UI's box, or
// without one in the media host's.
void tellMediaLoad(const std::string& text) {
  if (boardFileUI() != nullptr)
    showBoardFileError(text);
  else
    showMediaError(text);
}
}  // namespace

void XMLSerializer::buildMediaPool(TiXmlElement* element) {
  MediaPool* pool = MediaPool::instance();
  bool searching = true, asking = true;
  BoardFileUI* ui = boardFileUI();
  for (TiXmlElement* e = element->FirstChildElement("MediaEntry"); e != nullptr;
       e = e->NextSiblingElement("MediaEntry")) {
    const std::string path = attributeText(e, "filename");
    int r = pool->load(path);
    if (r == MediaPool::kCannotOpenAudio || r == MediaPool::kCannotReadFile) {
      tellMediaLoad(unableToLoadText(path, pool->lastRefusal()));
      continue;
    }
    // A damaged file that was kept is told with what its damage cut.
    if (r == MediaPool::kLoaded) {
      if (const std::string note = pool->lastRefusal(); !note.empty()) tellMediaLoad(note);
    }
    if (r != MediaPool::kNoSuchFile || !searching) continue;
    const std::string name = lastPathPart(path);
    std::string folder;
    readRegistryString(settingsRoot, Application_mediaDir, folder);
    r = pool->load(folder + "/" + name);
    if (r == MediaPool::kNoSuchFile) {
      std::string base;
      readRegistryString(settingsRoot, Application_baseDir_x64, base);
      r = pool->load(base + "/" + path);
    }
    if (r != MediaPool::kNoSuchFile) continue;
    if (asking) {
      const bool yes = ui != nullptr &&
                       ui->askYesNo("Zimble", "Cannot find some Mediapool files. Browse for them?");
      asking = false;
      if (!yes) {
        searching = false;
        continue;
      }
    }
    if (!isDirectory(folder)) folder.clear();
    const std::string chosen =
        ui != nullptr ? ui->selectFile("Locate media file: " + name, "*", folder, name, true) : "";
    if (chosen.empty()) continue;
    std::string chosenFolder;
    fileDirectoryOf(chosenFolder, chosen);
    writeRegistryString(settingsRoot, Application_mediaDir, chosenFolder);
    r = pool->load(chosen);
    if (r == MediaPool::kCannotOpenAudio || r == MediaPool::kCannotReadFile) {
      tellMediaLoad(unableToLoadText(path, pool->lastRefusal()));
    } else if (r == MediaPool::kLoaded) {
      if (const std::string note = pool->lastRefusal(); !note.empty()) tellMediaLoad(note);
    }
  }
}

// ---- selections ----

bool XMLSerializer::loadSelection(const std::string& text, ZimbleGroup* group,
                                  ZimbleContext* instance, std::vector<Zimble*>* editorList,
                                  bool parameterLinkMode, Zimble** lastOut, bool firstOnly) {
  editorList_ = editorList;
  instance_ = instance;
  idMap_.clear();
  createdIds_.clear();
  openEditors_ = !parameterLinkMode;
  incomplete_ = false;
  serversRead_.clear();
  polyphonicDepth_ = 0;
  // Groups built here lie below the target group and its own groups.
  groupDepth_ = 0;
  for (Zimble* g = group; g != nullptr; g = g->getGroup()) ++groupDepth_;
  TiXmlDocument document;
  if (std::string error; !parseXMLText(document, text, &error)) {
    // A damaged undo or clipboard text builds nothing: the command must know it failed.
    logError("XMLSerializer::loadSelection damaged selection: " + error);
    incomplete_ = true;
    return false;
  }
  TiXmlElement* root = document.FirstChildElement("ZimbleSelection");
  if (root == nullptr || group == nullptr) {
    logError("XMLSerializer::loadSelection: no selection in the text");
    incomplete_ = true;
    return false;
  }
  ZimbleGroup* sourceGroup = nullptr;
  if (const char* parentId = attributeOf(root, "parentGroup")) {
    sourceGroup = dynamic_cast<ZimbleGroup*>(Zimble::findByUID(parentId));
  }
  Zimble* last = nullptr;
  std::vector<ZimbleGroup*> builtGroups;
  // Each element leaves the document once it is built, while its nodes are still in the cache:
  // the whole document freed after the last module was built would be read from memory again.
  auto buildElement = [&](TiXmlElement* c) {
    const bool gatedOut = firstOnly && last != nullptr;
    if (named(c, "Zimble")) {
      if (gatedOut) return;
      if (Zimble* module = buildZimble(c, group)) {
        module->restoreAttributes();
        group->addZimble(module);
        last = module;
      }
    } else if (named(c, "ZimbleGroup")) {
      if (gatedOut) return;
      if (ZimbleGroup* child = buildZimbleGroup(c, group)) {
        child->setGroup(group);
        child->restoreAttributes();
        group->addZimble(child);
        builtGroups.push_back(child);
        last = child;
      }
    } else if (named(c, "PolyphonyAdapter")) {
      if (gatedOut) return;
      last = buildPolyphonyAdapter(c, group);
    } else if (named(c, "DSPAdapter")) {
      if (gatedOut) return;
      last = buildDSPAdapter(c, group);
    } else if (named(c, "Link")) {
      if (gatedOut) return;
      ZimbleLink link;
      readLink(c, link);
      if (sourceGroup != nullptr && group->getUID() != sourceGroup->getUID() &&
          (link.listenerId == sourceGroup->getUID() || link.producerId == sourceGroup->getUID())) {
        return;
      }
      if (repeatsGroupCable(link, builtGroups)) return;
      group->linkZimbles(link, true);
    } else if (named(c, "ParameterLink")) {
      if (parameterLinkMode) {
        buildParameterLink(c);
      } else {
        buildSelectionParameterLink(c);
      }
    } else if (named(c, "SyncLink")) {
      if (gatedOut || parameterLinkMode) return;
      buildSelectionSyncLink(c);
    } else if (named(c, "MIDIFeedback")) {
      buildMIDIFeedback(c);
    } else if (named(c, "OSCServer")) {
      buildOSCServer(c);
    }
  };
  while (TiXmlElement* c = root->FirstChildElement()) {
    buildElement(c);
    root->RemoveChild(c);
  }
  if (lastOut != nullptr && last != nullptr) *lastOut = last;
  return true;
}

void XMLSerializer::buildSelectionParameterLink(TiXmlElement* element) {
  const std::string savedProducer = attributeText(element, "producerId");
  const std::string savedListener = attributeText(element, "listenerId");
  const std::string producerId = mapped(savedProducer);
  const std::string listenerId = mapped(savedListener);
  const int32_t producerParam = readSignedInt(element->Attribute("producerParamId"));
  const int32_t listenerParam = readSignedInt(element->Attribute("listenerParamId"));
  Zimble* producer = Zimble::findByUID(producerId);
  Zimble* listener = Zimble::findByUID(listenerId);
  if (producerId != savedProducer && listenerId == savedListener && producer != nullptr) {
    std::vector<ParameterLink> links;
    producer->getLinks(links);
    for (const ParameterLink& link : links) {
      if (link.start == nullptr || link.follower == nullptr) continue;
      if (link.start->getId() == producerParam && link.start->getSource() != nullptr &&
          link.start->getSource()->getUID() == producerId &&
          link.follower->getId() == listenerParam && link.follower->getSource() != nullptr &&
          link.follower->getSource()->getUID() == listenerId) {
        return;
      }
    }
  }
  if (producer == nullptr || listener == nullptr) {
    logError("Cannot find either the producer or the listener of this paramlink");
    return;
  }
  Parameter* p = producer->getParameter(producerParam);
  Parameter* l = listener->getParameter(listenerParam);
  if (p != nullptr && l != nullptr) ParameterPool::instance()->link(p, l, nullptr, false);
}

void XMLSerializer::buildSelectionSyncLink(TiXmlElement* element) {
  const std::string savedSource = attributeText(element, "source");
  const std::string savedDestination = attributeText(element, "destination");
  const std::string sourceId = mapped(savedSource);
  const std::string destinationId = mapped(savedDestination);
  auto* source = dynamic_cast<SyncSource*>(Zimble::findByUID(sourceId));
  Zimble* destination = Zimble::findByUID(destinationId);
  if (destination == nullptr) return;
  const bool sourceChanged = sourceId != savedSource;
  const bool destinationChanged = destinationId != savedDestination;
  if (sourceChanged && !destinationChanged && destination->getSyncSource() != nullptr) return;
  destination->setSyncSource(source);
  if (source != nullptr) source->addListener(destination);
}

}  // namespace korvane
