#include "devices/midi_device.h"

#include <cmath>

#include "devices/device_factories.h"
#include "devices/midi_registry.h"
#include "engine/zimble_instance.h"
#include "model/block_split.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"

namespace korvane {

MIDIDevice::MIDIDevice(const std::string& typeId, int key, int ins, int outs, int isOutput)
    : key_(key), ins_(ins), outs_(outs), isOutput_(isOutput) {
  const MIDIDeviceInfo* info = MIDIDriverFactory::instance()->getDeviceInfo(key);
  construct(typeId, info ? info->name : typeId);
}

MIDIDevice::MIDIDevice(const std::string& typeId, std::unique_ptr<MIDIDriver> driver, int isOutput)
    : isOutput_(isOutput), driver_(std::move(driver)) {
  ins_ = isOutput ? 0 : 1;
  outs_ = isOutput ? 1 : 0;
  construct(typeId, typeId);
}

MIDIHotPlug* MIDIHotPlug::instance() {
  static MIDIHotPlug table;
  return &table;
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
  for (MIDIDevice* d : devices_) {
    // An input device module reads an input port; an output one writes an output port.
    const bool sameDirection = (d->isOutput() == 1) == (info->isOutput == 1);
    if (!d->isEnabled() && sameDirection && d->deviceName() == info->name) {
      if (d->portReturned(key)) return;
    }
  }
}

void MIDIDevice::construct(const std::string& typeId, const std::string& deviceName) {
  deviceName_ = deviceName;
  setTypeId(typeId);
  setTypeName(typeId);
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
  if (ins_ > 0) sysex_.assign(MIDIDriver::kSysexSize, 0);
}

MIDIDevice::~MIDIDevice() {
  try {
    driver_.reset();
  } catch (const std::exception& e) {
    logError(std::string("MIDIDevice:") + e.what());
  } catch (...) {
    logError("unknown exception on MIDIDevicee dtor " + getTypeName());
  }
  MIDIHotPlug::instance()->remove(this);
  if (onClock_ && getContext() != nullptr) {
    getContext()->removePreClockListener(this);
    getContext()->removePostClockListener(this);
  }
}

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

void MIDIDevice::portRemoved() {
  logInfo("MIDIDevice: " + getTypeId() + " " + getName() + " lost its port, disabled");
  auto* instance = dynamic_cast<ZimbleInstance*>(getContext());
  // The processing thread must not see the driver go: swap it under the graph lock.
  if (instance) instance->lockGraph();
  setEnabled(false);
  std::unique_ptr<MIDIDriver> old = std::move(driver_);
  if (instance) instance->unlockGraph();
  old.reset();
}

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
  previousBlockTime_ = 0;
  setEnabled(true);
  if (instance) instance->unlockGraph();
  logInfo("MIDIDevice: " + getTypeId() + " " + getName() + " has its port again, enabled");
  return true;
}

void MIDIDevice::start() {
  logInfo("MIDIDevice::start()");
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
  if (getName() != getTypeName()) setAttribute("displayName", getName());
}

void MIDIDevice::postLoad() {
  if (hasAttribute("displayName")) setName(getAttribute("displayName"));
}

void MIDIDevice::configChanged(const std::string& key) {
  Zimble::configChanged(key);
  if (key != MIDI_reduceJitter) return;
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

void* MIDIDevice::getDriverObject(int32_t& size) {
  size = int32_t(sysexLength_);
  return sysexLength_ != 0 ? sysex_.data() : nullptr;
}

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

void MIDIDevice::tick(uint64_t stamp, bool isPre) {
  if (isPre) {
    if (ins_ <= 0) return;
    clearPorts(kSideOutput, PortKind::MIDI);
    process();
    if (getMode() != kModeProcessing) clearPorts(kSideOutput, PortKind::MIDI);
    return;
  }
  if (outs_ <= 0 || getMode() != kModeProcessing) return;
  clearPorts(kSideOutput, PortKind::MIDI);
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
  if (dsp->offline.load(std::memory_order_relaxed) != 0) driver_->flushInput();
  std::vector<MIDIEvent>& out = midiOutput(0);
  for (uint32_t i = 0; i < budget_; ++i) {
    MIDIEvent e;
    uint64_t t = 0;
    if (!driver_->readEvent(e.status, e.data1, e.data2, t)) break;
    int32_t offset;
    if (reduceJitter_) {
      if (t <= previousBlockTime_) {
        offset = 0;
      } else if (duration == 0) {
        offset = int32_t(n) - 1;
      } else {
        const double f = double(t - previousBlockTime_) / double(duration) * double(n);
        offset = f >= double(n) ? int32_t(n) - 1 : int32_t(f);
      }
    } else {
      offset = i < n ? int32_t(i) : int32_t(n) - 1;
    }
    e.offset = offset;
    e.timeStamp = t;
    out.push_back(e);
  }
  previousBlockTime_ = MIDIDriver::clockNanoseconds();
}

void MIDIDevice::outputBlock() {
  if (!driver_) return;
  for (InputConnection* c : getInputConnections()) {
    if (c->upstream == nullptr) continue;
    int32_t length = 0;
    auto* data = static_cast<const uint8_t*>(c->upstream->getDriverObject(length));
    if (data != nullptr && length > 0) driver_->putSysex(data, size_t(length));
    for (const auto& record : c->upstream->getSysExOutput())
      if (record[63] != 0) driver_->putSysex(record.data(), record[63]);
  }
  if (getDSPInfo()->offline.load(std::memory_order_relaxed) != 0) return;
  const std::vector<MIDIEvent>& events = midiInput(0);
  if (events.empty()) return;
  driver_->lockOutput();
  for (const MIDIEvent& e : events) driver_->queueShortMessage(e.status, e.data1, e.data2);
  driver_->submitOutput();
}

}  // namespace korvane
