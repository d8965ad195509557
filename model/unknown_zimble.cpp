#include "model/unknown_zimble.h"

#include <atomic>

#include "runtime/log.h"

namespace korvane {

namespace {

std::atomic<MIDIDeviceNameMap*> deviceNameMap{nullptr};

// The base flags without MIDI learn: presets, randomize and mutate, and modes stay.
constexpr uint32_t kPlaceholderFlags = kDefaultFlags & ~kFlagMIDILearn;
constexpr int32_t kNoEditorFrame = 2;

uint32_t countOf(int32_t n) { return n > 0 ? static_cast<uint32_t>(n) : 0; }

}  // namespace

void setMIDIDeviceNameMap(MIDIDeviceNameMap* map) {
  deviceNameMap.store(map, std::memory_order_release);
}

MIDIDeviceNameMap* getMIDIDeviceNameMap() { return deviceNameMap.load(std::memory_order_acquire); }

UnknownZimble::UnknownZimble(const std::string& savedTypeId) : savedTypeId_(savedTypeId) {
  setTypeId(kTypeId);
  setTypeName(savedTypeId);
  storeName(savedTypeId);
  setEnabled(false);
  setEditorKind(kNoEditorFrame);
  setFlags(kPlaceholderFlags);
  keepOpenUI = true;  // no editor frame, but the "Open UI" parameter stays
  for (PortKind kind : {PortKind::Sample, PortKind::MIDI, PortKind::Magnitude, PortKind::Frequency})
    setPortCounts(kind, 0, 0);
}

UnknownZimble::~UnknownZimble() {
  // The pair goes under the UID it was registered with, even when the UID changed since.
  if (!mappedUID_.empty()) {
    if (MIDIDeviceNameMap* map = getMIDIDeviceNameMap()) {
      if (deviceSide() == DeviceSide::Input) {
        map->unmapMIDIInputName(mappedUID_);
      } else {
        map->unmapMIDIOutputName(mappedUID_);
      }
    }
  }
  setEnabled(true);
}

UnknownZimble::DeviceSide UnknownZimble::deviceSide() const {
  if (savedTypeId_.find("MidiInput_") != std::string::npos) return DeviceSide::Input;
  if (savedTypeId_.find("MidiOutput_") != std::string::npos) return DeviceSide::Output;
  return DeviceSide::None;
}

bool UnknownZimble::init(ZimbleContext* context, DSPInfo* dsp) {
  setContext(context);
  // With no counts given yet this only records the configuration; counts that arrived before
  // the configuration get their channels now, so the ports are usable either way round.
  if (dsp != nullptr && !resetDSPInfo(dsp) && channelsGiven_)
    logError("UnknownZimble::setChannels() create Channels failure");
  const DeviceSide side = deviceSide();
  MIDIDeviceNameMap* map = getMIDIDeviceNameMap();
  if (side != DeviceSide::None && map != nullptr && mappedUID_.empty()) {
    mappedUID_ = getUID();
    if (side == DeviceSide::Input) {
      map->mapMIDIInputName(mappedUID_, getTypeName());
    } else {
      map->mapMIDIOutputName(mappedUID_, getTypeName());
    }
  }
  return true;
}

void UnknownZimble::setChannels(int32_t sampleIn, int32_t sampleOut, int32_t midiIn,
                                int32_t midiOut, int32_t discreteIn, int32_t discreteOut,
                                int32_t frequencyIn, int32_t frequencyOut, int32_t magnitudeIn,
                                int32_t magnitudeOut) {
  setPortCounts(PortKind::Sample, countOf(sampleIn), countOf(sampleOut));
  setPortCounts(PortKind::MIDI, countOf(midiIn), countOf(midiOut));
  setPortCounts(PortKind::Discrete, countOf(discreteIn), countOf(discreteOut));
  setPortCounts(PortKind::Frequency, countOf(frequencyIn), countOf(frequencyOut));
  setPortCounts(PortKind::Magnitude, countOf(magnitudeIn), countOf(magnitudeOut));
  channelsGiven_ = true;
  // Before init there is no DSP configuration yet: init builds the channels then.
  if (getDSPInfo() == nullptr) return;
  if (!createChannels()) logError("UnknownZimble::setChannels() create Channels failure");
}

Parameter* UnknownZimble::createTextParameter(int32_t id, const std::string& text) {
  madeIds_.insert(id);
  return insertParameter(new Parameter(this, id, "Parameter " + std::to_string(id), text, 0, true,
                                       "", kScalingLinear));
}

bool UnknownZimble::setParameterTextById(int32_t id, const std::string& value) {
  if (getParameter(id) == nullptr) createTextParameter(id, value);
  return Zimble::setParameterTextById(id, value);
}

Parameter* UnknownZimble::getOrCreateParameter(int32_t id) {
  Parameter* parameter = getParameter(id);
  return parameter != nullptr ? parameter : createTextParameter(id, "0.0");
}

void UnknownZimble::setKeptValue(const std::string& key, const std::string& text) {
  keptValues_[key] = text;
}

bool UnknownZimble::getKeptValue(const std::string& key, std::string& out) const {
  auto it = keptValues_.find(key);
  if (it == keptValues_.end()) return false;
  out = it->second;
  return true;
}

}  // namespace korvane
