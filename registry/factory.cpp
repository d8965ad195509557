/*
 * Module creation and catalogue upkeep rest on two linked maps: recordsById_ leads from a type id
 * to its record, and catalogue_ from that record to the factory that owns it, so a change to one
 * must be matched in the other. The constructor fills both in a fixed order of factories;
 * factories_, slots_ and destroyers_ grow together and share one index. Creation follows id,
 * record, owner, with a chain of fallbacks for ids without a record. Rescans compare a factory's
 * records before and after and pass the differences to addEntry and removeEntry, which also tell
 * the listeners.
 */
#include "registry/factory.h"

#include <algorithm>
#include <set>

#include "engine/zimble_instance.h"
#include "model/unknown_zimble.h"
#include "model/zimble.h"
#include "registry/builtin/basic_zimbles_factory.h"
#include "registry/builtin/binding.h"
#include "registry/builtin/kind_builders.h"
#include "registry/listener_list.h"
#include "runtime/log.h"
#include "runtime/text.h"

namespace korvane {

namespace {

// The function-local static is built on first use, so the environment can be set before a Factory
// is constructed.
FactoryEnvironment& environmentStorage() {
  static FactoryEnvironment environment;
  return environment;
}

// In ReWire device mode the AudioDevice and ReWireDevice steps are passed over and OtherDevice
// runs; in normal mode it is the reverse.
struct Step {
  FactorySlot slot;
  const char* logText;
  enum Condition { Always, NormalMode, DeviceMode } condition;
};

// The construction order after the built-in factory. The group factory is
// appended in one step and its records are added in the next.
constexpr Step kSteps[] = {
    {FactorySlot::VST2, "Factory init VSTFactory", Step::Always},
    {FactorySlot::VST3, "Factory init VST3Factory", Step::Always},
    {FactorySlot::CLAP, "Factory init CLAPFactory", Step::Always},
    {FactorySlot::AudioDevice, "Factory init AudioDeviceFactory", Step::NormalMode},
    {FactorySlot::MIDIDevice, "Factory init MIDIDeviceFactory", Step::Always},
    {FactorySlot::ReWireDevice, "Factory init RewireDeviceFactory", Step::NormalMode},
    {FactorySlot::OtherDevice, "Factory init OtherDeviceFactory", Step::DeviceMode},
    {FactorySlot::Group, "Factory init GroupFactory1", Step::Always},
    {FactorySlot::Plugin, "Factory init PluginFactory", Step::Always},
};

bool contains(std::initializer_list<FactorySlot> slots, FactorySlot slot) {
  return std::find(slots.begin(), slots.end(), slot) != slots.end();
}

}  // namespace

// Replaces the environment as a whole, so hooks left empty lose their earlier value.
// provideFactory is consulted only during construction; the other hooks are read again at each
// use.
void Factory::setEnvironment(FactoryEnvironment environment) {
  environmentStorage() = std::move(environment);
}

const FactoryEnvironment& Factory::environment() { return environmentStorage(); }

bool Factory::rewireDeviceMode() const {
  const FactoryEnvironment& env = environment();
  return env.isReWireDeviceMode && env.isReWireDeviceMode();
}

// A set hook decides alone. Otherwise a null context, or one that is not a ZimbleInstance, fails
// the cast and counts as not offline.
bool Factory::isOffline(ZimbleContext* context) const {
  const FactoryEnvironment& env = environment();
  if (env.isOffline) return env.isOffline(context);
  auto* instance = dynamic_cast<ZimbleInstance*>(context);
  return instance != nullptr && instance->isOffline();
}

Factory::Factory() {
  logInfo("Factory init");
  builtin_ = new BasicZimblesFactory();
  registerFactory(builtin_, FactorySlot::Builtin);
  destroyers_.back() = nullptr;
  mergeAliases(builtin_);

  const bool deviceMode = rewireDeviceMode();
  const FactoryEnvironment& env = environment();
  ZimbleFactory* groupFactory = nullptr;
  for (const Step& step : kSteps) {
    logInfo(step.logText);
    if ((step.condition == Step::NormalMode && deviceMode) ||
        (step.condition == Step::DeviceMode && !deviceMode)) {
      continue;
    }
    // Declared inside the loop so that each step starts with a null factory. Without a
    // provideFactory hook no step adds anything.
    ProvidedFactory provided;
    if (env.provideFactory) provided = env.provideFactory(step.slot);
    if (step.slot == FactorySlot::Group) {
      // Appended first, its records added in a step of their own.
      if (provided.factory != nullptr) {
        // The three parallel lists are extended by hand here, because registerFactory would add
        // the records at once. All three must grow together or the shared index breaks.
        factories_.push_back(provided.factory);
        slots_.push_back(step.slot);
        destroyers_.push_back(provided.destroy);
        groupFactory = provided.factory;
      }
      logInfo("Factory init GroupFactory2");
      if (groupFactory != nullptr) addRecords(groupFactory);
      continue;
    }
    if (provided.factory == nullptr) continue;
    registerFactory(provided.factory, step.slot);
    // registerFactory has just appended an empty destroyer for this factory, so back() is its
    // place until another factory is registered.
    destroyers_.back() = provided.destroy;
    if (step.slot == FactorySlot::VST2 || step.slot == FactorySlot::OtherDevice) {
      mergeAliases(provided.factory);
    }
  }

  // Take over what the MIDI device factory collected before the catalogue existed.
  for (size_t i = 0; i < factories_.size(); ++i) {
    if (slots_[i] != FactorySlot::MIDIDevice) continue;
    auto* pending = dynamic_cast<PendingEntrySource*>(factories_[i]);
    if (pending == nullptr) continue;
    // Additions go in before removals, so a device that appears in both lists ends up absent. Each
    // list is cleared once applied.
    for (const ZimbleInfo& record : pending->pendingAdded()) addEntry(factories_[i], record);
    pending->clearPendingAdded();
    for (const ZimbleInfo& record : pending->pendingRemoved()) removeEntry(record);
    pending->clearPendingRemoved();
  }

  logInfo("contents size: " + uintToString(static_cast<uint32_t>(recordsById_.size())));
  logInfo("Factory init out");

  // The lambda holds this, so the destructor has to take the listener out before the built-in
  // factory is deleted.
  BuiltinBindings::instance().setBindListener(
      [this](const std::string& typeId) { builtinKindBound(typeId); });
}

Factory::~Factory() {
  BuiltinBindings::instance().setBindListener(nullptr);
  recordsById_.clear();
  aliases_.clear();
  catalogue_.clear();
  // The maps hold raw factory pointers and are emptied before this loop. A provided destroyer
  // takes over the whole disposal; a factory without one, such as the built-in one, is cleared and
  // deleted here.
  for (size_t i = 0; i < factories_.size(); ++i) {
    ZimbleFactory* factory = factories_[i];
    if (destroyers_[i]) {
      destroyers_[i](factory);
    } else {
      factory->clear();
      delete factory;
    }
  }
  factories_.clear();
  listeners_.clear();
}

void Factory::registerFactory(ZimbleFactory* factory, FactorySlot slot) {
  factories_.push_back(factory);
  slots_.push_back(slot);
  destroyers_.emplace_back();
  addRecords(factory);
}

// emplace keeps what is already there, so the earlier factory wins a shared type id. If VST2 and
// CLAP both list "X", recordsById_ keeps the VST2 record, while the CLAP one can still enter
// catalogue_ if it compares as a different key.
void Factory::addRecords(ZimbleFactory* factory) {
  std::vector<ZimbleInfo> records;
  factory->getInfos(records);
  for (const ZimbleInfo& record : records) {
    recordsById_.emplace(record.typeId, record);
    catalogue_.emplace(record, factory);
  }
}

// A later factory replaces the target of an old id that is already known. Nothing is removed here,
// so outdated aliases must be erased beforehand, as rescanSlots does.
void Factory::mergeAliases(ZimbleFactory* factory) {
  auto* source = dynamic_cast<AliasSource*>(factory);
  if (source == nullptr) return;
  for (const auto& [oldId, target] : source->getAliases()) aliases_[oldId] = target;
}

void Factory::builtinKindBound(const std::string& typeId) {
  ZimbleInfo added;
  if (builtin_ != nullptr && builtin_->addBoundKind(typeId, added)) addEntry(builtin_, added);
}

ZimbleFactory* Factory::ownerOf(const ZimbleInfo& record) const {
  auto it = catalogue_.find(record);
  return it == catalogue_.end() ? nullptr : it->second;
}

// The hook may return null, so callers must be ready for a null module; applyUID accepts one.
Zimble* Factory::placeholder(ZimbleContext* context, const std::string& typeId) {
  const FactoryEnvironment& env = environment();
  Zimble* module = env.makePlaceholder ? env.makePlaceholder(typeId) : new UnknownZimble(typeId);
  if (module != nullptr) module->setContext(context);
  return module;
}

void Factory::applyUID(Zimble* module, const std::string& uid) {
  if (module != nullptr && !uid.empty()) module->setUID(uid);
}

// Reports the id the module itself gives, which may differ from the one requested. The loop walks
// listeners_ directly, so a listener must not add or remove listeners from inside the call.
void Factory::notifyCreated(Zimble* module) {
  const std::string typeId = module->getTypeId();
  for (FactoryListener* listener : listeners_) listener->moduleCreated(typeId);
}

Zimble* Factory::newInstance(ZimbleContext* context, const std::string& typeId,
                             const std::string& uid) {
  std::string uidCopy = uid;
  // Only the copy is changed when the saved UID is already in use; the caller has to read the
  // final UID from the module.
  if (!uidCopy.empty() && Zimble::findByUID(uidCopy) != nullptr) Zimble::makeUniqueUID(uidCopy);

  // 1. A type id with a record.
  auto record = recordsById_.find(typeId);
  if (record != recordsById_.end()) {
    Zimble* module = nullptr;
    auto key = catalogue_.find(record->second);
    if (key != catalogue_.end()) {
      // A null from the owning factory is final and goes back to the caller, unlike the alias
      // branch, which falls back to a placeholder.
      module = key->second->newInstance(context, typeId);
      if (module == nullptr) return nullptr;
    } else {
      logError("2-newInstance nothing found for type: " + typeId + " returning unknown");
      module = placeholder(context, typeId);
      if (module == nullptr) return nullptr;
    }
    // The flag can be read only from a finished module, so it is made first and deleted before the
    // throw. This comes before notifyCreated, so listeners do not hear of a refused module.
    if (isOffline(context) && !module->hasFlags(kFlagOffline)) {
      delete module;
      throw InstantiationException("This zimble cannot be used in offline mode");
    }
    notifyCreated(module);
    applyUID(module, uidCopy);
    return module;
  }

  // 2. Audio outputs of old boards become the duplex device of the running mode.
  if (typeId.find("AudioOutput_") != std::string::npos) {
    // In normal mode "AudioOutput_2" becomes "AudioDuplex_0"; if that has no record, the second
    // call ends in branch 3 with a placeholder for "AudioDuplex_0". "PluginDuplex_0" contains
    // neither searched text, so the recursion ends there too.
    return newInstance(context, rewireDeviceMode() ? "PluginDuplex_0" : "AudioDuplex_0", uidCopy);
  }
  // 3. A duplex device nobody offers.
  if (typeId.find("AudioDuplex_") != std::string::npos) {
    if (rewireDeviceMode()) return newInstance(context, "PluginDuplex_0", uidCopy);
    Zimble* module = placeholder(context, typeId);
    applyUID(module, uidCopy);
    return module;
  }
  // 4. An old type id.
  auto alias = aliases_.find(typeId);
  if (alias != aliases_.end()) {
    Zimble* module = alias->second.factory != nullptr
                         ? alias->second.factory->newInstance(context, alias->second.typeId)
                         : nullptr;
    // The placeholder carries the old id that was asked for, not the alias target's id.
    if (module == nullptr) module = placeholder(context, typeId);
    applyUID(module, uidCopy);
    return module;
  }
  // 5. Factories that recognise ids outside their records.
  for (ZimbleFactory* factory : factories_) {
    auto* unlisted = dynamic_cast<UnlistedIdSource*>(factory);
    if (unlisted == nullptr) continue;
    Zimble* module = unlisted->createForUnlistedId(context, typeId);
    if (module != nullptr) {
      notifyCreated(module);
      applyUID(module, uidCopy);
      return module;
    }
  }
  // A built-in kind whose module class is not in this build: kept as data.
  if (findBuiltinKindRow(typeId) != nullptr) {
    logError("newInstance no module class for built-in type: " + typeId + " returning unknown");
  } else {
    // 6. Nothing knows the id.
    logError("1-newInstance nothing found for type: " + typeId + " returning unknown");
  }
  Zimble* module = placeholder(context, typeId);
  applyUID(module, uidCopy);
  return module;
}

Zimble* Factory::newInstanceForLoad(ZimbleContext* context, const std::string& savedName,
                                    const std::string& typeId, const std::string& uid) {
  std::string uidCopy = uid;
  if (!uidCopy.empty() && Zimble::findByUID(uidCopy) != nullptr) Zimble::makeUniqueUID(uidCopy);

  // Takes the first match in type id order and stops there: if its owner returns null, later
  // records that match the same test are not tried. The requested typeId is handed on but plays no
  // part in the matching.
  auto createBy = [&](auto matches) -> Zimble* {
    for (const auto& [id, record] : recordsById_) {
      if (!matches(record)) continue;
      auto key = catalogue_.find(record);
      if (key == catalogue_.end()) return nullptr;
      return key->second->newInstanceForLoad(context, savedName, typeId);
    }
    return nullptr;
  };
  Zimble* module =
      createBy([&](const ZimbleInfo& record) { return record.displayName == savedName; });
  if (module == nullptr) {
    module = createBy([&](const ZimbleInfo& record) { return record.info == savedName; });
  }
  // Reached when neither the display name nor the info text gave a module. The first factory
  // willing to wait for the device wins, and if none is, the caller gets null rather than a
  // placeholder.
  for (size_t i = 0; module == nullptr && i < factories_.size(); ++i)
    module = factories_[i]->newInstanceAwaiting(context, savedName, typeId);
  if (module == nullptr) return nullptr;
  notifyCreated(module);
  applyUID(module, uidCopy);
  return module;
}

Zimble* Factory::newUnknownPlaceholder(ZimbleContext* context, const std::string& typeId,
                                       const std::string& uid) {
  std::string uidCopy = uid;
  if (!uidCopy.empty() && Zimble::findByUID(uidCopy) != nullptr) Zimble::makeUniqueUID(uidCopy);
  Zimble* module = placeholder(context, typeId);
  applyUID(module, uidCopy);
  return module;
}

bool Factory::findUnmadeKind(const std::string& typeId, UnmadeKind& out) const {
  for (ZimbleFactory* factory : factories_) {
    auto* source = dynamic_cast<UnmadeKindSource*>(factory);
    if (source != nullptr && source->findUnmadeKind(typeId, out)) return true;
  }
  return false;
}

void Factory::getInfos(std::vector<ZimbleInfo>& out) const {
  out.reserve(out.size() + catalogue_.size());
  for (const auto& [record, owner] : catalogue_) out.push_back(record);
}

bool Factory::getInfo(const std::string& typeId, ZimbleInfo& out) const {
  auto it = recordsById_.find(typeId);
  if (it == recordsById_.end()) return false;
  out = it->second;
  return true;
}

void Factory::addListener(FactoryListener* listener) { addListenerOnce(listeners_, listener); }

void Factory::removeListener(FactoryListener* listener) {
  removeListenerOnce(listeners_, listener);
}

// Unlike addRecords, this overwrites the record and the owner of a known entry.
void Factory::addEntry(ZimbleFactory* factory, const ZimbleInfo& record) {
  recordsById_[record.typeId] = record;
  catalogue_[record] = factory;
  const std::vector<ZimbleInfo> one{record};
  for (FactoryListener* listener : listeners_) listener->entriesAdded(one);
}

// The record must not be a reference into either map, since it is still read after the erasures.
// Listeners are told even when the type id was unknown.
void Factory::removeEntry(const ZimbleInfo& record) {
  auto it = recordsById_.find(record.typeId);
  if (it != recordsById_.end()) {
    recordsById_.erase(it);
    catalogue_.erase(record);
  }
  const std::vector<ZimbleInfo> one{record};
  for (FactoryListener* listener : listeners_) listener->entriesRemoved(one);
}

// Removals must come first. If a record changed but kept its type id, and old and new compare as
// different, adding first would let the removal erase the new entry from recordsById_. Records
// equal in both sets cause no notification.
void Factory::differenceRun(ZimbleFactory* factory, const std::vector<ZimbleInfo>& before,
                            const std::vector<ZimbleInfo>& after) {
  const std::set<ZimbleInfo> b(before.begin(), before.end());
  const std::set<ZimbleInfo> a(after.begin(), after.end());
  for (const ZimbleInfo& record : b) {
    if (a.count(record) == 0) removeEntry(record);
  }
  for (const ZimbleInfo& record : a) {
    if (b.count(record) == 0) addEntry(factory, record);
  }
}

// Factories are handled in registration order, not in the order of slots. The first snapshot has
// to be taken before the scan, as it is the only trace of kinds that vanish. refreshAliases
// matters for VST2 alone.
void Factory::rescanSlots(std::initializer_list<FactorySlot> slots, bool useRescan,
                          bool refreshAliases) {
  // The list is walked by index: a factory's scan may add entries but never factories.
  for (size_t i = 0; i < factories_.size(); ++i) {
    if (!contains(slots, slots_[i])) continue;
    ZimbleFactory* factory = factories_[i];
    std::vector<ZimbleInfo> before;
    factory->getInfos(before);
    if (useRescan) {
      factory->rescan();
    } else {
      factory->scan();
    }
    std::vector<ZimbleInfo> after;
    factory->getInfos(after);
    if (refreshAliases && slots_[i] == FactorySlot::VST2) {
      // Aliases pointing at this factory are dropped before the merge, so old ids it no longer
      // lists do not survive. This happens before differenceRun, so listeners already see the new
      // aliases.
      for (auto it = aliases_.begin(); it != aliases_.end();) {
        it = it->second.factory == factory ? aliases_.erase(it) : std::next(it);
      }
      mergeAliases(factory);
    }
    differenceRun(factory, before, after);
  }
}

void Factory::scanPlugins() {
  rescanSlots({FactorySlot::Plugin, FactorySlot::VST2, FactorySlot::VST3, FactorySlot::CLAP}, false,
              true);
}

void Factory::scanVST() { rescanSlots({FactorySlot::VST2}, false, true); }

void Factory::rescanVSTPlugins() { rescanSlots({FactorySlot::VST2}, true, true); }

void Factory::scanGroups() { rescanSlots({FactorySlot::Group}, false, false); }

void Factory::rescanAudioDevices() { rescanSlots({FactorySlot::AudioDevice}, true, false); }

void Factory::updatePluginsAndGroups() {
  rescanSlots({FactorySlot::Group, FactorySlot::VST2, FactorySlot::VST3, FactorySlot::CLAP,
               FactorySlot::Plugin},
              true, false);
}

// Writes the maps directly instead of using addEntry and removeEntry, so listeners get one call
// with the whole list for each direction. Unchanged records are reported as removed and added too.
void Factory::resetVST() {
  for (size_t i = 0; i < factories_.size(); ++i) {
    if (slots_[i] != FactorySlot::VST2) continue;
    ZimbleFactory* factory = factories_[i];
    std::vector<ZimbleInfo> removed;
    factory->getInfos(removed);
    for (const ZimbleInfo& record : removed) {
      recordsById_.erase(record.typeId);
      catalogue_.erase(record);
    }
    for (FactoryListener* listener : listeners_) listener->entriesRemoved(removed);
    factory->reset();
    std::vector<ZimbleInfo> added;
    factory->getInfos(added);
    for (const ZimbleInfo& record : added) {
      recordsById_[record.typeId] = record;
      catalogue_[record] = factory;
    }
    for (FactoryListener* listener : listeners_) listener->entriesAdded(added);
  }
}

}  // namespace korvane
