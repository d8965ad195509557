/*
 * Turns the device tables into records a caller can list, and makes modules from them. Three
 * factories, for audio, MIDI and bridge endpoints, each map a record to its table index or port
 * key. Audio and MIDI modules of a saved board are found by name, because the numbers in the type
 * ids are counted anew whenever the records are built. Audio and bridge modules must win a claim
 * from DeviceManager before they are built, while a MIDI port must not be held by MIDIHotPlug.
 * Audio devices that are away keep separate records, from which waiting modules are made.
 */
#include "devices/device_factories.h"

#include "devices/audio_device.h"
#include "devices/audio_enumeration.h"
#include "devices/audio_library.h"
#include "devices/midi_device.h"
#include "devices/midi_registry.h"
#include "devices/other_device.h"
#include "engine/device_manager.h"
#include "runtime/log.h"

namespace korvane {

namespace {

MIDIDeviceFactory* gMIDIFactory = nullptr;

const char kJackHostApiName[] = "JACK Audio Connection Kit";

// The maps are ordered by the whole record, so a search by id walks them. The returned pointer
// leads into the map and holds until that record is erased; value is left alone when nothing
// matches.
const ZimbleInfo* findById(const std::map<ZimbleInfo, int>& records, const std::string& typeId,
                           int& value) {
  for (const auto& [record, v] : records) {
    if (record.typeId == typeId) {
      value = v;
      return &record;
    }
  }
  return nullptr;
}

// "MidiInput_3" gives "MidiInput_". An id of neither direction gives an empty string, which find
// locates in every type id, so callers then do not filter by it.
std::string directionPrefix(const std::string& typeId) {
  if (typeId.find("MidiInput_") != std::string::npos) return "MidiInput_";
  if (typeId.find("MidiOutput_") != std::string::npos) return "MidiOutput_";
  return {};
}

}  // namespace

// ---- audio ---------------------------------------------------------------------------------

AudioDeviceFactory::AudioDeviceFactory() { readTable(); }

// Rebuilds both maps from scratch. With three outputs of which the second is away, AudioOutput_0
// and AudioOutput_2 go to records_ and AudioOutput_1 to absent_.
void AudioDeviceFactory::readTable() {
  records_.clear();
  absent_.clear();
  DeviceManager* dm = DeviceManager::instance();
  AudioDeviceEnumerator* table = AudioDeviceEnumerator::instance();
  int counters[3] = {0, 0, 0};
  const char* ids[3] = {"AudioInput_", "AudioOutput_", "AudioDuplex_"};
  const char* paths[3] = {"Input\t", "Output\t", "Duplex\t"};
  const int defaultOutput = table->defaultOutput();
  // The default output as it is while every device the table knows is there: while it is away
  // and nothing else is offered as the default, a board's "Default Output" waits for it.
  const int knownDefault = table->defaultOutput(true);
  for (int i = 0; i < dm->getAudioDeviceCount(); ++i) {
    AudioDeviceEntry* entry = dm->getAudioDevice(i);
    const AudioDeviceDetails* d = table->details(i);
    if (entry == nullptr || d == nullptr) continue;
    // These checks come before the counter moves, so an entry skipped here uses up no number; the
    // range check also keeps kind inside the three arrays.
    if (!d->valid || !d->offered || d->kind < 0 || d->kind > 2) continue;
    // A device that went (or whose module lost it) keeps its number: the table keeps its
    // entry, and the numbers of the devices after it stay theirs.
    const std::string typeId = ids[d->kind] + std::to_string(counters[d->kind]++);
    const std::string path =
        std::string("Audio Devices\t") + paths[d->kind] + d->hostApiName + "\t" + entry->name;
    if (!d->present || !entry->valid) {
      // Not offered now, but a board that holds it gets a module that waits for it.
      absent_[ZimbleInfo(typeId, entry->name, path,
                         i == knownDefault || i == defaultOutput ? kDefaultOutputName : "")] = i;
      continue;
    }
    records_[ZimbleInfo(typeId, entry->name, path, i == defaultOutput ? kDefaultOutputName : "")] = i;
  }
}

void AudioDeviceFactory::getInfos(std::vector<ZimbleInfo>& out) {
  for (const auto& [record, index] : records_) out.push_back(record);
}

// Gives null for a device that is missing or not available, and throws when the claim is refused.
// The claim comes before the module is built, so a refusal leaves nothing to undo.
Zimble* AudioDeviceFactory::create(ZimbleContext* context, const ZimbleInfo& record, int index) {
  DeviceManager* dm = DeviceManager::instance();
  AudioDeviceEntry* entry = dm->getAudioDevice(index);
  const AudioDeviceDetails* d = AudioDeviceEnumerator::instance()->details(index);
  if (entry == nullptr || d == nullptr || entry->available != 1) return nullptr;
  if (!dm->claimAudioDevice(context, index))
    throw InstantiationException("Only one audio device on the patchbay at the same time");
  auto* module = new AudioDevice(record.typeId, index, uint32_t(entry->inputChannels),
                                 uint32_t(entry->outputChannels), d->kind);
  module->setContext(context);
  module->setName(record.displayName);
  return module;
}

Zimble* AudioDeviceFactory::newInstance(ZimbleContext* context, const std::string& typeId) {
  int index = -1;
  const ZimbleInfo* record = findById(records_, typeId, index);
  return record ? create(context, *record, index) : nullptr;
}

// The id is ignored, as its number may by now belong to another device. All display names are
// tried before the first default marker, so a device really bearing the saved name wins over the
// one that is merely the default.
Zimble* AudioDeviceFactory::newInstanceForLoad(ZimbleContext* context, const std::string& savedName,
                                               const std::string& typeId) {
  (void)typeId;
  for (const auto& [record, index] : records_)
    if (record.displayName == savedName) return create(context, record, index);
  for (const auto& [record, index] : records_)
    if (!record.info.empty() && record.info == savedName) return create(context, record, index);
  return nullptr;
}

// Looks first among the devices the table knows but that are away, by name or default marker, and
// only then considers a JACK device that has never been listed.
Zimble* AudioDeviceFactory::newInstanceAwaiting(ZimbleContext* context, const std::string& savedName,
                                                const std::string& typeId) {
  (void)typeId;
  for (const auto& [record, index] : absent_) {
    if (record.displayName != savedName && (record.info.empty() || record.info != savedName))
      continue;
    return createAwaiting(context, record, index);
  }
  // A device the table has never listed: while the library offers no JACK device (the program
  // started while no JACK server ran), a saved device of a kind the board plays through is taken
  // for a JACK device and waits for its server.
  const int kind = typeId.find("AudioDuplex_") != std::string::npos   ? 2
                   : typeId.find("AudioOutput_") != std::string::npos ? 1
                                                                      : -1;
  const std::string suffix = kind == 2 ? "(duplex)" : "(out)";
  // "Synth(out)" with an AudioOutput_ id passes the name test: 10 characters less the 5 of the
  // suffix leave "Synth" as the awaited name. A name that is nothing but the suffix is rejected,
  // as is an input id, whose kind stays -1.
  if (kind < 0 || savedName.size() <= suffix.size() ||
      savedName.compare(savedName.size() - suffix.size(), suffix.size(), suffix) != 0 ||
      AudioLibrary::isHostApiDisabled(paJACK) || AudioLibrary::offersHostApi(paJACK))
    return nullptr;
  // The board's stereo pair until the device is there.
  const int index = AudioDeviceEnumerator::instance()->addAwaited(
      kJackHostApiName, savedName.substr(0, savedName.size() - suffix.size()), kind, 2, 2);
  return createAwaiting(
      context,
      ZimbleInfo(typeId, savedName,
                 std::string("Audio Devices\t") + (kind == 2 ? "Duplex\t" : "Output\t") +
                     kJackHostApiName + "\t" + savedName,
                 ""),
      index);
}

Zimble* AudioDeviceFactory::createAwaiting(ZimbleContext* context, const ZimbleInfo& record,
                                           int index) {
  // create may return null; dynamic_cast passes that on as null, so awaitDevice is skipped and the
  // caller gets null.
  Zimble* module = create(context, record, index);
  if (auto* device = dynamic_cast<AudioDevice*>(module)) device->awaitDevice();
  return module;
}

// ---- MIDI ----------------------------------------------------------------------------------

MIDIDeviceFactory* MIDIDeviceFactory::instance() {
  if (gMIDIFactory == nullptr) gMIDIFactory = new MIDIDeviceFactory;
  return gMIDIFactory;
}

void MIDIDeviceFactory::destroy() {
  delete gMIDIFactory;
  gMIDIFactory = nullptr;
}

MIDIDeviceFactory::MIDIDeviceFactory() {
  MIDIHotPlug::instance();  // the name map that placeholders of missing ports register with
  std::vector<int> keys;
  MIDIDriverFactory::instance()->getDeviceKeys(keys);
  for (int key : keys) {
    ZimbleInfo record;
    if (!makeRecord(key, record)) continue;
    logInfo("MIDIDeviceFactory - " + record.typeId + " - " + record.displayName);
  }
}

// Refuses a port that is unknown, not working or already listed before any number is drawn. The
// counters only rise here: if MidiInput_2 is removed while nextInput_ is 3, the same port returns
// as MidiInput_3.
bool MIDIDeviceFactory::makeRecord(int key, ZimbleInfo& out) {
  const MIDIDeviceInfo* info = MIDIDriverFactory::instance()->getDeviceInfo(key);
  if (info == nullptr || !info->working) return false;
  for (const auto& [record, k] : records_)
    if (k == key) return false;
  // An input port feeds an input device module; an output port an output one.
  const bool input = info->isInput == 1;
  const std::string typeId = input ? "MidiInput_" + std::to_string(nextInput_++)
                                   : "MidiOutput_" + std::to_string(nextOutput_++);
  out = ZimbleInfo(typeId, info->name,
                   std::string("MIDI Devices\t") + (input ? "Input\t" : "Output\t") + info->name);
  records_[out] = key;
  return true;
}

bool MIDIDeviceFactory::isFree(int key) { return !MIDIHotPlug::instance()->holds(key); }

// Does not look whether the port is free; each caller asks isFree first. The id is looked up by
// key and stays empty when the key has no record.
Zimble* MIDIDeviceFactory::create(ZimbleContext* context, int key) {
  const MIDIDeviceInfo* info = MIDIDriverFactory::instance()->getDeviceInfo(key);
  if (info == nullptr) return nullptr;
  const int isOutput = info->isOutput == 1 ? 1 : 0;
  std::string typeId;
  for (const auto& [record, k] : records_)
    if (k == key) typeId = record.typeId;
  auto* module = new MIDIDevice(typeId, key, info->isInput, info->isOutput, isOutput);
  module->setContext(context);
  module->setName(info->name);
  return module;
}

void MIDIDeviceFactory::getInfos(std::vector<ZimbleInfo>& out) {
  for (const auto& [record, key] : records_) out.push_back(record);
}

Zimble* MIDIDeviceFactory::newInstance(ZimbleContext* context, const std::string& typeId) {
  int key = -1;
  if (findById(records_, typeId, key) == nullptr) return nullptr;
  if (!isFree(key)) {
    logError("device not available, already there?");
    return nullptr;
  }
  return create(context, key);
}

// Only the direction of the saved id counts, not its number: a port saved as MidiInput_4 is found
// again under MidiInput_0 if the name is the same.
Zimble* MIDIDeviceFactory::newInstanceForLoad(ZimbleContext* context, const std::string& savedName,
                                              const std::string& typeId) {
  const std::string prefix = directionPrefix(typeId);
  for (const auto& [record, key] : records_) {
    if (record.displayName != savedName || record.typeId.find(prefix) == std::string::npos)
      continue;
    if (!isFree(key)) {
      logError("found MIDI Device with name: " + savedName + " but it is not available");
      return nullptr;
    }
    return create(context, key);
  }
  logError("No MIDI device found for name: " + savedName + " and type: " + prefix);
  return nullptr;
}

Zimble* MIDIDeviceFactory::newDeviceInstance(ZimbleContext* context, const std::string& name,
                                             const std::string& typeId, int wantInput) {
  std::string prefix = directionPrefix(typeId);
  if (prefix.empty() && typeId.find("MidiVirtual_") != std::string::npos) prefix = "MidiVirtual_";
  for (const auto& [record, key] : records_) {
    if (record.displayName != name || record.typeId.find(prefix) == std::string::npos) continue;
    const bool input = record.typeId.find("MidiInput_") != std::string::npos;
    // When the id names no direction, this is the only test that keeps an output from being taken
    // for an input of the same name.
    if (input != (wantInput != 0)) continue;
    return isFree(key) ? create(context, key) : nullptr;
  }
  return nullptr;
}

// typeIdOut is left untouched when makeRecord refuses the key. While there is no Factory, the
// record is put in pendingAdded_ instead of being entered there.
void MIDIDeviceFactory::addDevice(int key, std::string& typeIdOut) {
  ZimbleInfo record;
  if (!makeRecord(key, record)) return;
  typeIdOut = record.typeId;
  if (Factory::exists()) {
    Factory::instance()->addEntry(this, record);
  } else {
    pendingAdded_.push_back(record);
  }
}

void MIDIDeviceFactory::removeDevice(int key) {
  for (auto it = records_.begin(); it != records_.end(); ++it) {
    if (it->second != key) continue;
    if (Factory::exists()) {
      Factory::instance()->removeEntry(it->first);
    } else {
      pendingRemoved_.push_back(it->first);
    }
    // The erase comes last, since it->first lives in the map. Returning at once is needed because
    // the erase ends the iterator, and enough because makeRecord allows one record per key.
    records_.erase(it);
    return;
  }
}

// ---- bridge endpoints ------------------------------------------------------------------------

OtherDeviceFactory::OtherDeviceFactory() {
  DeviceManager* dm = DeviceManager::instance();
  int counter = 0;
  for (int j = 0; j < dm->getOtherDeviceCount(); ++j) {
    OtherDeviceEntry* entry = dm->getOtherDevice(j);
    // The counter moves only for entries that pass, so the first usable endpoint is PluginDuplex_0
    // even at table index 3; the map keeps the real index.
    if (entry == nullptr || entry->available != 1 || entry->kind != 2) continue;
    records_[ZimbleInfo("PluginDuplex_" + std::to_string(counter++), entry->name,
                        "ReWire Device\t" + entry->name)] = j;
  }
}

void OtherDeviceFactory::getInfos(std::vector<ZimbleInfo>& out) {
  for (const auto& [record, index] : records_) out.push_back(record);
}

Zimble* OtherDeviceFactory::newInstance(ZimbleContext* context, const std::string& typeId) {
  int j = -1;
  // SlaveDuplex_0 is accepted here too and leads to the same record as the pair given by
  // getAliases.
  const ZimbleInfo* record = findById(records_, typeId == "SlaveDuplex_0" ? "PluginDuplex_0" : typeId, j);
  if (record == nullptr) return nullptr;
  DeviceManager* dm = DeviceManager::instance();
  OtherDeviceEntry* entry = dm->getOtherDevice(j);
  // Asked again because the records were read once, at construction, and the entry may have
  // changed since.
  if (entry == nullptr || entry->available != 1) {
    logError("OutsideDeviceFactory new instance of outside device, bad type!!");
    return nullptr;
  }
  if (!dm->claimOtherDevice(context, j))
    throw InstantiationException("Only one outside/audio device on the patchbay at the same time");
  logInfo("OutsideDeviceFactory new instance device");
  auto* module = new OtherDevice(record->typeId, j, entry->inputChannels, entry->outputChannels,
                                 entry->kind, entry->hostApiName, true);
  module->setContext(context);
  dm->setOtherDeviceModule(j, module);
  module->setName(record->displayName);
  return module;
}

AliasMap OtherDeviceFactory::getAliases() {
  AliasMap aliases;
  aliases["SlaveDuplex_0"] = AliasTarget{"PluginDuplex_0", this};
  return aliases;
}

ProvidedFactory provideDeviceFactory(FactorySlot slot) {
  ProvidedFactory provided;
  if (slot == FactorySlot::AudioDevice) {
    provided.factory = new AudioDeviceFactory;
  } else if (slot == FactorySlot::MIDIDevice) {
    provided.factory = MIDIDeviceFactory::instance();
    // Only the MIDI factory is shared through instance(), so it gets its own way out: deleting it
    // directly would leave gMIDIFactory pointing at freed memory. The argument is not needed, as
    // destroy works on that pointer.
    provided.destroy = [](ZimbleFactory*) { MIDIDeviceFactory::destroy(); };
  } else if (slot == FactorySlot::OtherDevice) {
    provided.factory = new OtherDeviceFactory;
  }
  return provided;
}

}  // namespace korvane
