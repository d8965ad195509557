/*
 * Moves MIDI between hardware ports and the module graph, and keeps modules usable while ports
 * come and go. An input module reads its driver on the pre-clock tick; an output module sends
 * events, sysex and controller values on the post-clock tick. Changed controller values travel
 * through pending_ to toSend_ under try-locks, so neither side waits. Drivers are exchanged under
 * the graph lock once a module is in use, and setEnabled registers the name by which MIDIHotPlug
 * finds a module for a returning port. Feedback links make a controlled parameter drive the
 * matching controller of another device module.
 */
#include "devices/midi_device.h"

#include <cmath>

#include "devices/device_factories.h"
#include "devices/midi_registry.h"
#include "engine/device_manager.h"
#include "engine/zimble_instance.h"
#include "model/block_split.h"
#include "model/parameter_range.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace korvane {

MIDIDevice::MIDIDevice(const std::string& typeId, int key, int ins, int outs, int isOutput)
    : key_(key), ins_(ins), outs_(outs), isOutput_(isOutput) {
  const MIDIDeviceInfo* info = MIDIDriverFactory::instance()->getDeviceInfo(key);
  construct(typeId, info ? info->name : typeId);
}

// Takes a ready driver instead of a key. init() then opens none of its own, and the port counts
// follow from the direction alone.
MIDIDevice::MIDIDevice(const std::string& typeId, std::unique_ptr<MIDIDriver> driver, int isOutput)
    : isOutput_(isOutput), driver_(std::move(driver)) {
  ins_ = isOutput ? 0 : 1;
  outs_ = isOutput ? 1 : 0;
  construct(typeId, typeId);
}

MIDIHotPlug* MIDIHotPlug::instance() {
  // Never destroyed: modules and placeholders may outlive static destruction.
  static MIDIHotPlug* table = [] {
    auto* t = new MIDIHotPlug;
    // A name map that is already installed stays in place; the table then gets no names from
    // setEnabled(), though it still tracks devices.
    if (getMIDIDeviceNameMap() == nullptr) setMIDIDeviceNameMap(t);
    return t;
  }();
  return table;
}

void MIDIHotPlug::add(MIDIDevice* device) {
  for (MIDIDevice* d : devices_)
    if (d == device) return;
  devices_.push_back(device);
}

void MIDIHotPlug::remove(MIDIDevice* device) { std::erase(devices_, device); }

bool MIDIHotPlug::holds(int key) const {
  for (MIDIDevice* d : devices_)
    if (d->getKey() == key) return true;
  return false;
}

// The factory drops the type first, so the port is no longer on offer while its modules let go of
// it. portRemoved() leaves devices_ unchanged, which keeps this loop valid.
void MIDIHotPlug::midiDeviceRemoved(int key) {
  MIDIDeviceFactory::instance()->removeDevice(key);
  for (MIDIDevice* d : devices_)
    if (d->getKey() == key) d->portRemoved();
}

void MIDIHotPlug::midiDeviceAdded(int key) {
  const MIDIDeviceInfo* info = MIDIDriverFactory::instance()->getDeviceInfo(key);
  if (info == nullptr) return;
  std::string typeId;
  MIDIDeviceFactory::instance()->addDevice(key, typeId);
  // The module waiting for a port of this name and direction: the last one in UID order.
  std::map<std::string, std::string>& waiting = info->isOutput == 1 ? outputNames_ : inputNames_;
  std::string uid;
  for (const auto& [u, name] : waiting)
    if (name == info->name) uid = u;
  if (uid.empty()) return;
  // Taken off the list so that one port serves one module. If UIDs "a" and "b" both wait for
  // "Pad", the first port of that name goes to "b" and the next one to "a".
  waiting.erase(uid);
  Zimble* module = Zimble::findByUID(uid);
  if (module == nullptr) return;
  auto* instance = dynamic_cast<ZimbleInstance*>(module->getContext());
  // The replacement needs a type to create, so a port for which the factory gave no type id goes
  // on to the direct way below.
  if (instance != nullptr && instance->getBoardEditor() != nullptr && !typeId.empty()) {
    // The board editor puts a new module for the port in its place (undoable).
    ContextEvent event(Replace);
    event.setUid(uid);
    event.setText(typeId);
    instance->pushEvent(Replace, &event);
    return;
  }
  // Without a board editor a disabled device module takes the port itself.
  auto* device = dynamic_cast<MIDIDevice*>(module);
  if (device != nullptr && !device->isEnabled()) device->portReturned(key);
}

void MIDIHotPlug::mapMIDIInputName(const std::string& uid, const std::string& name) {
  inputNames_[uid] = name;
}

void MIDIHotPlug::mapMIDIOutputName(const std::string& uid, const std::string& name) {
  outputNames_[uid] = name;
}

void MIDIHotPlug::unmapMIDIInputName(const std::string& uid) { inputNames_.erase(uid); }
void MIDIHotPlug::unmapMIDIOutputName(const std::string& uid) { outputNames_.erase(uid); }

bool MIDIHotPlug::waitingName(const std::string& uid, bool output, std::string& name) const {
  const auto& names = output ? outputNames_ : inputNames_;
  auto it = names.find(uid);
  if (it == names.end()) return false;
  name = it->second;
  return true;
}

// ---- controller values ----------------------------------------------------------------------

void CCValueTable::clear() {
  if (!any_) return;
  bits_.fill(0);
  any_ = false;
}

// Values already in the receiving table win, and this table ends up empty. Moving {7: 0.2, 10:
// 0.5} into {7: 0.9} leaves {7: 0.9, 10: 0.5} there.
void CCValueTable::moveMissingInto(CCValueTable& into) {
  forEach([&](int32_t id, double v) {
    if (!into.has(id)) into.set(id, v);
  });
  clear();
}

void MIDIDevice::construct(const std::string& typeId, const std::string& deviceName) {
  deviceName_ = deviceName;
  setTypeId(typeId);
  setTypeName(typeId);
  // The counts are crossed: a device input is a MIDI output of the module in the graph, and a
  // device output is a MIDI input.
  setPortCounts(PortKind::MIDI, uint32_t(outs_), uint32_t(ins_));
  setTypeName(deviceName);
  logInfo("MIDIDevice: " + typeId + " id: " + std::to_string(key_) +
          " ins: " + std::to_string(ins_) + " outs: " + std::to_string(outs_) +
          " name: " + deviceName + " allocated");
  setAttribute("DeviceName", deviceName);
  setName(deviceName);
  if (isOutput_) setEditorKind(2);
  setFlags(kFlagOffline | kFlagModes);
  int configured = MIDI_reduceJitterDefault;
  readRegistryInt(settingsRoot, MIDI_reduceJitter, configured);
  reduceJitter_ = reduceJitterConfigured_ = configured == 1;
  // Sized once here, so that inputBlock() can have the driver fill it on the processing path
  // without allocating.
  if (ins_ > 0) sysex_.assign(MIDIDriver::kSysexSize, 0);
  if (isOutput_) {
    buildOutputParameters();
  } else {
    rebuildCCParameters(0);
  }
}

void MIDIDevice::buildOutputParameters() {
  char name[160];
  for (int32_t ch = 0; ch < 16; ++ch) {
    for (int32_t c = 0; c < 128; ++c) {
      // The id packs channel and controller: controller 7 on channel 3 (ch = 2) is 2 * 128 + 7 =
      // 263. sendControllerValues() takes it apart again, so both must change together.
      const int32_t id = ch * 128 + c;
      if (getParameter(id) != nullptr) continue;
      formatString(name, sizeof name, "CC_%03d %s %s%2d", c, midiControllerName(c), "Channel ",
                   ch + 1);
      auto* made =
          new Parameter(this, id, name, 0.0, 0, true, "", 0, 0.0, 1.0, 0.01, kScalingLinear, "");
      // Driven by links and feedback; the board keeps the links, not 2048 values.
      made->setSaveable(false);
      insertParameter(made);
    }
  }
  // Starts each controller as a 7-bit one; linkFeedback() may later give one the type of the
  // source's controller.
  for (int32_t id = 0; id < kCCCount; ++id) setCCType(id, kCCAbsolute7);
}

MIDIDevice::~MIDIDevice() {
  // Comes first, while this object is still whole: other modules hold pointers to it in their
  // feedback lists, and their parameters may be linked to its own.
  dropFeedback();
  unmapName();
  try {
    driver_.reset();
  } catch (const std::exception& e) {
    logError(std::string("MIDIDevice:") + e.what());
  } catch (...) {
    logError("unknown exception on MIDIDevicee dtor " + getTypeName());
  }
  MIDIHotPlug::instance()->remove(this);
  // onClock_ is set only by an init() that got a context, so listeners that were never added are
  // not removed.
  if (onClock_ && getContext() != nullptr) {
    getContext()->removePreClockListener(this);
    getContext()->removePostClockListener(this);
  }
}

// Sets how many events inputBlock() may read in one block, never fewer than 64: a computed 20
// becomes 64, a computed 300 stays. Long blocks also force jitter reduction on; this method never
// turns it off, so dspSettingsChanged() has to put the configured value back first.
void MIDIDevice::updateBudget() {
  DSPInfo* dsp = getDSPInfo();
  const int b = midiEventsPerBlock(dsp->sampleRate, int(dsp->bufferSize));
  budget_ = b < 64 ? 64u : uint32_t(b);
  if (dsp->bufferDuration >= kJitterForcedBlockSeconds) reduceJitter_ = true;
}

bool MIDIDevice::init(ZimbleContext* context, DSPInfo* dsp) {
  setContext(context);
  if (!driver_ && key_ >= 0) {
    try {
      driver_ = std::make_unique<MIDIDriver>(key_);
    } catch (const std::exception& e) {
      logError(std::string("MIDIDevice::init()") + e.what());
      // The base class is set up even when the port cannot be opened, but the module joins neither
      // the hot-plug list nor the clock.
      Zimble::init(context, dsp);
      return false;
    } catch (...) {
      logError("ERROR: init Of MIDIDevice " + getTypeName());
      Zimble::init(context, dsp);
      return false;
    }
  }
  if (!Zimble::init(context, dsp)) return false;
  updateBudget();
  // Only modules that stand for a numbered port take part in hot-plugging. add() ignores a module
  // it already has, so a repeated init() does no harm here.
  if (key_ >= 0) MIDIHotPlug::instance()->add(this);
  if (context != nullptr) {
    context->addPreClockListener(this);
    context->addPostClockListener(this);
    onClock_ = true;
  }
  return true;
}

void MIDIDevice::dspSettingsChanged() {
  reduceJitter_ = reduceJitterConfigured_;
  updateBudget();
}

// Disabling the module also registers its name as waiting, which is how midiDeviceAdded() finds it
// when the port comes back.
void MIDIDevice::portRemoved() {
  logInfo("MIDIDevice: " + getTypeId() + " " + getName() + " lost its port, disabled");
  auto* instance = dynamic_cast<ZimbleInstance*>(getContext());
  // The processing thread must not see the driver go: swap it under the graph lock.
  if (instance) instance->lockGraph();
  setEnabled(false);
  std::unique_ptr<MIDIDriver> old = std::move(driver_);
  if (instance) instance->unlockGraph();
  // The port is closed after the graph lock is given back, so processing is not held up by the
  // driver's shutdown.
  old.reset();
}

// Gives the module a new driver on the given port, whose key may differ from the old one. The
// driver is opened and started before the graph lock is taken, so processing waits just for the
// swap. If opening fails, the module keeps its previous state and false is returned.
bool MIDIDevice::portReturned(int key) {
  std::unique_ptr<MIDIDriver> driver;
  try {
    driver = std::make_unique<MIDIDriver>(key);
  } catch (const std::exception& e) {
    logError(std::string("MIDIDevice::init()") + e.what());
    return false;
  }
  if (started_) driver->start();
  auto* instance = dynamic_cast<ZimbleInstance*>(getContext());
  if (instance) instance->lockGraph();
  driver_ = std::move(driver);
  key_ = key;
  // The block times of the old driver mean nothing for the new one; inputBlock() starts over from
  // zero.
  previousBlockTime_ = 0;
  setEnabled(true);
  if (instance) instance->unlockGraph();
  logInfo("MIDIDevice: " + getTypeId() + " " + getName() + " has its port again, enabled");
  return true;
}

void MIDIDevice::start() {
  logInfo("MIDIDevice::start()");
  // Noted even for a disabled module: portReturned() reads it to decide whether a port that comes
  // back must start at once.
  started_ = true;
  if (!isEnabled()) return;
  if (driver_) {
    try {
      driver_->start();
    } catch (...) {
      logError("MidiDevice: " + getTypeId() + " unknown exception in start");
    }
  }
  previousBlockTime_ = 0;
}

void MIDIDevice::stop() {
  logInfo("MIDIDevice::stop()");
  started_ = false;
  if (isEnabled() && driver_) {
    try {
      driver_->stop();
    } catch (...) {
      logError("MidiDevice: " + getTypeId() + " unknown exception in stop");
    }
  }
  Zimble::stop();
}

void MIDIDevice::preSave() {
  MIDICCSource::preSave();
  // The name is stored only if it differs from the device's own, which construct() gives to both;
  // postLoad() puts it back.
  if (getName() != getTypeName()) setAttribute("displayName", getName());
}

void MIDIDevice::postLoad() {
  MIDICCSource::postLoad();
  if (hasAttribute("displayName")) setName(getAttribute("displayName"));
}

void MIDIDevice::acquire() {
  logInfo("MIDIDevice: " + getTypeId() + " " + getName() + " is acquired");
  // Nothing to do unless release() gave a port away. The remembered key is cleared before the
  // attempt, so one release leads to one attempt.
  if (releasedKey_ < 0 || driver_) return;
  const int key = releasedKey_;
  releasedKey_ = -1;
  if (portReturned(key)) return;
  // The port went meanwhile: the module waits for it like one whose port vanished.
  key_ = key;
  setEnabled(false);
}

// Gives the port up for others while the module stays enabled. The key moves to releasedKey_ and
// key_ becomes -1, so hot-plug events for that port pass this module by until acquire(). A module
// that was handed its driver without a key keeps it.
void MIDIDevice::release() {
  dropFeedback();
  if (driver_ && key_ >= 0) {
    auto* instance = dynamic_cast<ZimbleInstance*>(getContext());
    // The processing thread must not see the driver go: swap it under the graph lock.
    if (instance) instance->lockGraph();
    std::unique_ptr<MIDIDriver> old = std::move(driver_);
    releasedKey_ = key_;
    key_ = -1;
    if (instance) instance->unlockGraph();
    old.reset();
  }
  logInfo("MIDIDevice: " + getTypeId() + " " + getName() + " is released");
}

void MIDIDevice::setEnabled(bool enabled) {
  MIDICCSource::setEnabled(enabled);
  if (enabled) {
    unmapName();  // working again: no longer waiting for its port
    return;
  }
  MIDIDeviceNameMap* map = getMIDIDeviceNameMap();
  if (map == nullptr) return;
  // An earlier entry goes first, under the UID it was made with. mappedUID_ keeps that UID, so the
  // entry can still be removed if the module's UID changes.
  unmapName();
  mappedUID_ = getUID();
  if (isOutput_) {
    map->mapMIDIOutputName(mappedUID_, deviceName_);
  } else {
    map->mapMIDIInputName(mappedUID_, deviceName_);
  }
}

void MIDIDevice::unmapName() {
  if (mappedUID_.empty()) return;
  if (MIDIDeviceNameMap* map = getMIDIDeviceNameMap()) {
    if (isOutput_) {
      map->unmapMIDIOutputName(mappedUID_);
    } else {
      map->unmapMIDIInputName(mappedUID_);
    }
  }
  mappedUID_.clear();
}

// ---- feedback -------------------------------------------------------------------------------

namespace {
template <class T>
bool listed(const std::vector<T*>& list, const void* item) {
  for (T* x : list)
    if (x == item) return true;
  return false;
}
}  // namespace

// Mirrors the links that exist now; addLink() does the same for later ones. Just this side's list
// is written: the destination must be told through addFeedbackSource(), since its dropFeedback()
// finds this module there.
void MIDIDevice::addFeedbackDestination(MIDIDevice* destination) {
  if (destination == nullptr || listed(feedbackDestinations_, destination)) return;
  feedbackDestinations_.push_back(destination);
  std::vector<ParameterLink> links;
  getLinks(links);
  for (const ParameterLink& link : links) {
    if (link.start != nullptr) linkFeedback(destination, link.start->getId(), link.follower);
  }
}

// The link runs from the controlled parameter to the destination's controller of the same id. If
// controller 7 here drives a volume, a volume moved from elsewhere then moves controller 7 there.
// Relative controllers are left out, as they have no position to show.
void MIDIDevice::linkFeedback(MIDIDevice* destination, int32_t id, Parameter* target) {
  if (target == nullptr || id < 0 || id >= kCCCount || !isAbsolute(getCCType(id))) return;
  ParameterSource* owner = target->getSource();
  Parameter* q = destination->getParameter(id);
  if (owner == nullptr || q == nullptr) return;
  owner->addLink(target->getId(), q);
  // The type goes along with the link, so a 14-bit controller here is also sent in 14 bits by the
  // destination.
  destination->setCCType(id, getCCType(id));
  // The destination sends the target's current value in the next block.
  destination->setParameterFrom(q, target);
  destination->fireParameterUpdate(q, true);
}

// Undoes linkFeedback() for the links that exist now: each controlled parameter lets go of the
// destination's controller with the same id.
void MIDIDevice::removeFeedbackDestination(MIDIDevice* destination) {
  if (destination == nullptr || !listed(feedbackDestinations_, destination)) return;
  std::erase(feedbackDestinations_, destination);
  std::vector<ParameterLink> links;
  getLinks(links);
  for (const ParameterLink& link : links) {
    if (link.start == nullptr || link.follower == nullptr) continue;
    const int32_t id = link.start->getId();
    if (id < 0 || id >= kCCCount) continue;
    ParameterSource* owner = link.follower->getSource();
    Parameter* q = destination->getParameter(id);
    if (owner != nullptr && q != nullptr) owner->removeLink(link.follower->getId(), q);
  }
}

bool MIDIDevice::isFeedbackDestination(const Zimble* module) const {
  return listed(feedbackDestinations_, module);
}

void MIDIDevice::getFeedbackDestinations(std::vector<MIDIDevice*>& out) const {
  out.insert(out.end(), feedbackDestinations_.begin(), feedbackDestinations_.end());
}

void MIDIDevice::addFeedbackSource(MIDIDevice* source) {
  if (source != nullptr && !listed(feedbackSources_, source)) feedbackSources_.push_back(source);
}

void MIDIDevice::removeFeedbackSource(MIDIDevice* source) { std::erase(feedbackSources_, source); }

void MIDIDevice::getFeedbackSources(std::vector<MIDIDevice*>& out) const {
  out.insert(out.end(), feedbackSources_.begin(), feedbackSources_.end());
}

void MIDIDevice::getFeedbackDestinations(std::vector<std::string>& out) {
  for (MIDIDevice* d : feedbackDestinations_) out.push_back(d->getUID());
}

void MIDIDevice::getFeedbackSources(std::vector<std::string>& out) {
  for (MIDIDevice* s : feedbackSources_) out.push_back(s->getUID());
}

void MIDIDevice::addFeedbackDestination(Zimble* destination) {
  addFeedbackDestination(dynamic_cast<MIDIDevice*>(destination));
}

void MIDIDevice::addFeedbackSource(Zimble* source) {
  addFeedbackSource(dynamic_cast<MIDIDevice*>(source));
}

// Cuts both directions, so that no other module is left with a pointer to this one. Links into
// this module are removed by its sources, since they know which of their controllers made them.
void MIDIDevice::dropFeedback() {
  // Copies: each remove edits the lists.
  const std::vector<MIDIDevice*> destinations = feedbackDestinations_;
  for (MIDIDevice* d : destinations) {
    removeFeedbackDestination(d);
    d->removeFeedbackSource(this);
  }
  const std::vector<MIDIDevice*> sources = feedbackSources_;
  for (MIDIDevice* s : sources) s->removeFeedbackDestination(this);
  feedbackSources_.clear();
}

// ---- parameter source -----------------------------------------------------------------------

void MIDIDevice::addLink(int32_t id, Parameter* target) {
  MIDICCSource::addLink(id, target);
  for (MIDIDevice* d : feedbackDestinations_) linkFeedback(d, id, target);
}

// The feedback links follow the link they mirror: once this controller no longer drives the
// target, the target must not move the destinations' controllers either.
void MIDIDevice::removeLink(int32_t id, Parameter* target) {
  MIDICCSource::removeLink(id, target);
  if (target == nullptr || id < 0 || id >= kCCCount || !isAbsolute(getCCType(id))) return;
  ParameterSource* owner = target->getSource();
  if (owner == nullptr) return;
  for (MIDIDevice* d : feedbackDestinations_) {
    if (Parameter* q = d->getParameter(id)) owner->removeLink(target->getId(), q);
  }
}

void MIDIDevice::parameterChanged(int32_t id, Parameter* parameter) {
  MIDICCSource::parameterChanged(id, parameter);
  if (!isOutput_ || id < 0 || id >= kCCCount || parameter == nullptr) return;
  double value = 0.0;
  parameter->getValue(value);
  // Never waits: a busy table defers the value, both busy drop it.
  if (valueLock_.tryLock()) {
    if (deferredLock_.tryLock()) {
      // Older deferred values go in before the new one is set, so for its own id the new value is
      // the one that stays.
      deferred_.moveMissingInto(pending_);
      deferredLock_.unlock();
    }
    pending_.set(id, value);
    valueLock_.unlock();
  } else if (deferredLock_.tryLock()) {
    if (!deferred_.has(id)) deferred_.set(id, value);
    deferredLock_.unlock();
  }
}

// Stops feedback from going round in a circle. touched[0] is the parameter where the change began:
// if controller 7 of a keyboard moves a volume that is linked to controller 7 of an output module,
// the latter is not queued, and the keyboard does not get its own move back. The id and the kind
// of module decide, not which device it was.
void MIDIDevice::fireParameterUpdateQueued(Parameter* parameter, TouchedParameters& touched) {
  if (!isOutput_) {
    MIDICCSource::fireParameterUpdateQueued(parameter, touched);
    return;
  }
  if (parameter == nullptr) return;
  // A change that began at the same controller of a device module is not echoed back.
  if (touched.size() > 0) {
    Parameter* first = touched[0];
    ParameterSource* owner = first != nullptr ? first->getSource() : nullptr;
    if (owner != nullptr && first->getId() == parameter->getId() &&
        dynamic_cast<MIDIDevice*>(owner) != nullptr)
      return;
  }
  touched.add(parameter);
}

void MIDIDevice::configChanged(const std::string& key) {
  Zimble::configChanged(key);
  if (key != MIDI_reduceJitter) return;
  // Other values than 0 and 1, or one that cannot be read, leave the setting as it is.
  int value = -1;
  if (!readRegistryInt(settingsRoot, MIDI_reduceJitter, value)) return;
  if (value == 0) {
    logInfo("Reduce Jitter turned off through config for: " + getTypeName());
    reduceJitter_ = reduceJitterConfigured_ = false;
  } else if (value == 1) {
    logInfo("Reduce Jitter turned on through config for: " + getTypeName());
    reduceJitter_ = reduceJitterConfigured_ = true;
  }
}

// Lends out the sysex bytes of the current block. They hold until the next inputBlock(), which
// resets the length; without any, the result is null with size 0.
void* MIDIDevice::getDriverObject(int32_t& size) {
  size = int32_t(sysexLength_);
  return sysexLength_ != 0 ? sysex_.data() : nullptr;
}

// An input module's events were already collected on the pre-clock tick, so each reader gets a
// copy of the same block and the driver is not read again.
void MIDIDevice::getMIDIOutput(PortDescriptor* port, int64_t stamp, std::vector<MIDIEvent>& out) {
  if (ins_ == 0) {
    Zimble::getMIDIOutput(port, stamp, out);
    return;
  }
  const std::vector<MIDIEvent>& events = midiOutput(0);
  out.insert(out.end(), events.begin(), events.end());
}

void MIDIDevice::pull(PortDescriptor* port, int64_t stamp, double** sampleOut,
                      std::vector<MIDIEvent>* midiOut, float** magnitudeOut, float** frequencyOut) {
  if (ins_ == 0) {
    Zimble::pull(port, stamp, sampleOut, midiOut, magnitudeOut, frequencyOut);
    return;
  }
  if (midiOut != nullptr) getMIDIOutput(port, stamp, *midiOut);
}

// Nothing to wait for: an input module's block is complete before the graph asks for it.
void MIDIDevice::waitMIDIOutput(PortDescriptor* port, int64_t stamp, std::vector<MIDIEvent>& out) {
  getMIDIOutput(port, stamp, out);
}

void MIDIDevice::pullEvents(PortDescriptor* port, int64_t stamp, double* valueOut,
                            std::vector<MIDIEvent>* midiOut,
                            std::vector<DiscreteEvent>* discreteOut) {
  if (ins_ == 0) {
    Zimble::pullEvents(port, stamp, valueOut, midiOut, discreteOut);
    return;
  }
  if (midiOut != nullptr) getMIDIOutput(port, stamp, *midiOut);
}

// Input modules work on the pre-clock tick, so their events are there when the graph runs. Output
// modules work on the post-clock tick and fetch their input then.
void MIDIDevice::tick(uint64_t stamp, bool isPre) {
  if (isPre) {
    if (ins_ <= 0) return;
    clearPorts(kSideOutput, PortKind::MIDI);
    process();
    // The driver is read in the other modes too, so events do not pile up and controllers still
    // reach ccToParameters(); just the events for the graph are dropped.
    if (getMode() != kModeProcessing) clearPorts(kSideOutput, PortKind::MIDI);
    return;
  }
  if (outs_ <= 0 || getMode() != kModeProcessing) return;
  clearPorts(kSideOutput, PortKind::MIDI);
  // Must come before process(): outputBlock() reads the MIDI input that this cycle brings in.
  runCycle(int64_t(stamp), true);
  process();
}

void MIDIDevice::process() {
  if (ins_ == 1) {
    inputBlock();
  } else {
    outputBlock();
  }
}

void MIDIDevice::inputBlock() {
  sysexLength_ = 0;
  if (!driver_) return;
  driver_->takeSysex(sysex_.data(), sysex_.size(), sysexLength_);
  const uint64_t now = MIDIDriver::clockNanoseconds();
  const uint64_t duration = now - previousBlockTime_;
  DSPInfo* dsp = getDSPInfo();
  const uint32_t n = dsp->bufferSize;
  // Offline blocks do not keep pace with the clock, so live input has no proper place in them and
  // is thrown away.
  if (dsp->offline.load(std::memory_order_relaxed) != 0) driver_->flushInput();
  std::vector<MIDIEvent>& out = midiOutput(0);
  // The budget bounds the work in one block; what remains in the driver is read in the next.
  for (uint32_t i = 0; i < budget_; ++i) {
    MIDIEvent e;
    uint64_t t = 0;
    if (!driver_->readEvent(e.status, e.data1, e.data2, t)) break;
    int32_t offset;
    if (reduceJitter_) {
      // Spreads events by arrival time over the span since the last block. With 512 frames and a
      // span of 10 ms, an event 2.5 ms in gets 0.25 * 512 = frame 128. One from before the span
      // gets frame 0; one that arrived after `now` was taken would land past the end and gets
      // frame 511.
      if (t <= previousBlockTime_) {
        offset = 0;
      } else if (duration == 0) {
        offset = int32_t(n) - 1;
      } else {
        const double f = double(t - previousBlockTime_) / double(duration) * double(n);
        offset = f >= double(n) ? int32_t(n) - 1 : int32_t(f);
      }
    } else {
      // Without jitter reduction events are packed at the start of the block, one frame apart in
      // order of arrival: the third gets frame 2. Those beyond the block's length share its last
      // frame.
      offset = i < n ? int32_t(i) : int32_t(n) - 1;
    }
    e.offset = offset;
    e.timeStamp = t;
    out.push_back(e);
  }
  // The clock is read again rather than reusing `now`: an event that came in during the loop but
  // was not read has an earlier stamp than this and gets frame 0 in the next block.
  previousBlockTime_ = MIDIDriver::clockNanoseconds();
  ccToParameters(out);
}

void MIDIDevice::outputBlock() {
  if (!driver_) return;
  for (InputConnection* c : getInputConnections()) {
    if (c->upstream == nullptr) continue;
    // Sysex comes past the event list, straight from the connected modules: either as one block
    // from getDriverObject(), or as fixed records whose byte 63 holds the length, with 0 for an
    // unused one.
    int32_t length = 0;
    auto* data = static_cast<const uint8_t*>(c->upstream->getDriverObject(length));
    if (data != nullptr && length > 0) driver_->putSysex(data, size_t(length));
    for (const auto& record : c->upstream->getSysExOutput())
      if (record[63] != 0) driver_->putSysex(record.data(), record[63]);
  }
  toSend_.clear();
  // If the table is busy the values stay in pending_ and go out with a later block; the processing
  // thread never waits for them.
  if (valueLock_.tryLock()) {
    if (!pending_.empty()) pending_.moveMissingInto(toSend_);
    valueLock_.unlock();
  }
  // Controller values collected so far are dropped offline, so they do not burst out at the device
  // once live running resumes.
  if (getDSPInfo()->offline.load(std::memory_order_relaxed) != 0) {
    toSend_.clear();
    return;
  }
  const std::vector<MIDIEvent>& events = midiInput(0);
  // Leaves before the driver's output is locked, so a lockOutput() below is followed by its
  // submitOutput().
  if (events.empty() && toSend_.empty()) return;
  // A board in the JACK server's cycles loses the cycles the server ran without it: its output
  // takes its frames from the server's cycle again (MIDIDriver::lockOutput).
  const bool serverCycles =
      DeviceManager::exists() && DeviceManager::instance()->inServerCycles(getContext());
  driver_->lockOutput(getLastStamp(), getDSPInfo()->sampleRate, serverCycles);
  for (const MIDIEvent& e : events)
    driver_->queueShortMessage(e.status, e.data1, e.data2, e.offset);
  sendControllerValues();
  driver_->submitOutput();
}

// Turns normalized values into controller messages. Id 300 is channel index 2 and controller 44,
// so its status byte is 0xB2. The clamp keeps the data bytes within 0 to 127.
void MIDIDevice::sendControllerValues() {
  toSend_.forEach([this](int32_t id, double v) {
    const uint8_t status = uint8_t(0xB0 | (id / 128));
    const uint8_t c = uint8_t(id % 128);
    v = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    if (getCCType(id) == kCCAbsolute7) {
      // Rounds to the nearest step: 0.5 gives 64 and 1.0 gives 127.
      driver_->queueShortMessage(status, c, uint8_t(int32_t(v * 127.0 + 0.5)));
    } else {
      // A 14-bit value goes out as two messages, the high part on the controller and the low part
      // 32 above it. 0.5 becomes 8191, sent as 63 and 127.
      const int32_t t = int32_t(v * 16383.0);
      driver_->queueShortMessage(status, c, uint8_t(t / 128));
      // Controllers from 96 up have no partner: the driver refuses the byte.
      driver_->queueShortMessage(status, uint8_t(c + 32), uint8_t(t % 128));
    }
  });
  toSend_.clear();
}

}  // namespace korvane
