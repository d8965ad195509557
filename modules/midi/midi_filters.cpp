/*
 * Splits a MIDI stream in two, sending events that meet a filter's condition to one output and the
 * others to a second. The switch filters hold one on/off parameter per note, controller or
 * channel; parameterChanged copies these into atomics through load, and process works out a table
 * number for each event. The range filters instead compare one data byte with a lower and an upper
 * bound, which parameterChanged packs into a single atomic. The concrete classes mostly supply
 * names, message kinds and defaults, while the two base classes do the parameter handling.
 */
#include "modules/midi/midi_filters.h"

#include <algorithm>

#include "model/midi_parameter_source.h"
#include "model/parameter.h"
#include "modules/midi/midi_name_text.h"

namespace korvane {

namespace {

constexpr int32_t kMIDIFilterScalingLinear = 0;

}  // namespace

// The indices match MIDIRangeFilter::process, which puts passing events on output 0 and the others
// on output 1.
void nameMIDIFilterOutputs(Zimble& module) {
  module.setPortName(kSideOutput, 0, "Filtered Output");
  module.setPortName(kSideOutput, 1, "Rejected Output");
}

// ---------------------------------------------------------------- switch tables

namespace {
std::atomic<MIDIFilterEditorFactory> filterEditor{nullptr};
}  // namespace

// One factory serves all switch filters in the process. The release store pairs with the acquire
// load in createFilterGUI, and a null factory brings back the GUI of the base class.
void setMIDIFilterEditorFactory(MIDIFilterEditorFactory factory) {
  filterEditor.store(factory, std::memory_order_release);
}

ContainedGUI* MIDISwitchTableFilter::createFilterGUI(void* parentWindow) {
  if (MIDIFilterEditorFactory make = filterEditor.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

// The option, where there is one, takes the id right after the switches: with 128 switches these
// are 0 to 127 and the option is 128.
MIDISwitchTableFilter::MIDISwitchTableFilter(const std::string& typeId, const std::string& typeName,
                                             uint32_t count, bool hasOption)
    : count_(std::min(count, kMaxSwitches)), hasOption_(hasOption) {
  setTypeId(typeId);
  setTypeName(typeName);
  setPortCounts(PortKind::MIDI, 1, 2);
}

// An empty displayName leaves the parameter's own default in place. The initial value is not
// written to table_ here; that is the work of load.
void MIDISwitchTableFilter::addSwitch(int32_t id, const std::string& name,
                                      const std::string& displayName, bool on) {
  Parameter* p =
      insertParameter(new Parameter(this, id, name, on, 2, true, kMIDIFilterScalingLinear));
  if (p != nullptr && !displayName.empty()) p->setDisplayName(displayName);
}

void MIDISwitchTableFilter::describePorts() { nameMIDIFilterOutputs(*this); }

// The caller must have checked id, since it indexes table_ directly. Without a given parameter the
// id is looked up, and a switch that cannot be found is stored as off.
void MIDISwitchTableFilter::load(int32_t id, Parameter* given) {
  Parameter* p = given != nullptr ? given : getParameter(id);
  bool on = false;
  if (p != nullptr) p->getValue(on);
  // The option's id equals count_, one past the last switch, so it must be caught before the table
  // is indexed.
  if (hasOption_ && id == int32_t(count_)) {
    option_.store(on ? 1 : 0, std::memory_order_relaxed);
  } else {
    table_[uint32_t(id)].store(on ? 1 : 0, std::memory_order_relaxed);
  }
}

void MIDISwitchTableFilter::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  // An update of everything comes with no single matching parameter, so each switch is looked up
  // by its own id.
  if (id == kParamAll) {
    for (uint32_t i = 0; i < count_; ++i) load(int32_t(i), nullptr);
    if (hasOption_) load(int32_t(count_), nullptr);
  } else if (id >= 0 && (id < int32_t(count_) || (hasOption_ && id == int32_t(count_)))) {
    load(id, parameter);
  }
}

MIDINoteFilter::MIDINoteFilter()
    : MIDISwitchTableFilter("com.korvane.MidiNoteFilter", "Note Filter", 128, true) {
  // The id of a switch is its note number, so process can use data1 as the index. Notes start
  // switched off.
  for (uint32_t i = 0; i < 128; ++i) {
    const char* note = midiNoteName(i);
    addSwitch(int32_t(i), midiNameText("%s Note:%3d", note, int(i)),
              midiNameText("%s (%3d)", note, int(i)), false);
  }
  addSwitch(128, "Send non-Note messages to rejected output", "", false);
}

void MIDINoteFilter::process() {
  for (const MIDIEvent& e : midiInput(0)) {
    // Masking removes the channel: 0x93 becomes 0x90 and counts as a note message, while 0xB3
    // becomes 0xB0 and does not. A note-on with velocity 0 is treated like other note-ons.
    const uint8_t kind = e.status & 0xF0;
    routeByNumber(e, e.status >= 0x80 && (kind == 0x80 || kind == 0x90), e.data1 & 0x7Fu);
  }
}

MIDICCFilter::MIDICCFilter()
    : MIDISwitchTableFilter("com.korvane.MIDICCFilter", "CC Filter", 128, true) {
  for (uint32_t i = 0; i < 128; ++i) {
    addSwitch(int32_t(i), midiNameText(" CC#%3d : %s", int(i), midiControllerName(int32_t(i))),
              midiNameText(" CC#%3d", int(i)), false);
  }
  addSwitch(128, "Send non-CC messages to rejected output", "", false);
}

void MIDICCFilter::process() {
  for (const MIDIEvent& e : midiInput(0)) {
    // data1 holds the controller number; the mask keeps it within the 128 switches.
    routeByNumber(e, (e.status & 0xF0) == 0xB0, e.data1 & 0x7Fu);
  }
}

MIDIAftertouchFilter::MIDIAftertouchFilter()
    : MIDISwitchTableFilter("com.korvane.MIDIAftertouchFilter", "Aftertouch Filter", 128, true) {
  for (uint32_t i = 0; i < 128; ++i) {
    const char* note = midiNoteName(i);
    addSwitch(int32_t(i), midiNameText("%s Aftertouch:%3d", note, int(i)),
              midiNameText("%s (%3d)", note, int(i)), false);
  }
  addSwitch(128, "Send non-Aftertouch messages to rejected output", "", false);
}

// Handles pressure per key (0xA0), where data1 is the note. Pressure for a whole channel (0xD0)
// belongs to MIDIChannelPressureFilter.
void MIDIAftertouchFilter::process() {
  for (const MIDIEvent& e : midiInput(0)) {
    routeByNumber(e, (e.status & 0xF0) == 0xA0, e.data1 & 0x7Fu);
  }
}

// Ids count from 0 and the labels from 1, so id 0 is "Channel 1". Channels start switched on, and
// there is no option parameter.
MIDIChannelFilter::MIDIChannelFilter()
    : MIDISwitchTableFilter("com.korvane.MidiChannelFilter", "Channel Filter", 16, false) {
  for (int i = 0; i < 16; ++i) {
    addSwitch(i, "Channel " + std::to_string(i + 1), "Chn " + std::to_string(i + 1), true);
  }
}

void MIDIChannelFilter::process() {
  // The low four bits of a channel message select the switch: 0x92 gives 2, labelled "Channel 3".
  for (const MIDIEvent& e : midiInput(0)) route(e, selected(e.status & 0x0Fu));
}

MIDIChannelPressureFilter::MIDIChannelPressureFilter()
    : MIDISwitchTableFilter("com.korvane.MIDIChannelPressureFilter", "Channel Pressure Filter", 16,
                            true) {
  for (int i = 0; i < 16; ++i) {
    addSwitch(i, "Channel Pressure " + std::to_string(i + 1), "CP " + std::to_string(i + 1), true);
  }
  addSwitch(16, "Send non-Channel Pressure messages to rejected output", "Send non-CP to rejected",
            false);
}

// The channel serves as the number because this message names no key; its data1 is the pressure
// itself.
void MIDIChannelPressureFilter::process() {
  for (const MIDIEvent& e : midiInput(0)) {
    routeByNumber(e, (e.status & 0xF0) == 0xD0, e.status & 0x0Fu);
  }
}

// ---------------------------------------------------------------- range filters

MIDIRangeFilter::MIDIRangeFilter(const std::string& typeId, const std::string& typeName,
                                 uint8_t kindA, uint8_t kindB, int testedByte)
    : kindA_(kindA), kindB_(kindB), testedByte_(testedByte) {
  setTypeId(typeId);
  setTypeName(typeName);
  setPortCounts(PortKind::MIDI, 1, 2);
  // The defaults 0 and 127 span the whole range of a 7-bit data byte.
  insertParameter(new Parameter(this, 0, "Min Value", 0.0, 1, true, "", 0, 0.0, 127.0, 1.0,
                                kMIDIFilterScalingLinear, ""));
  insertParameter(new Parameter(this, 1, "Max Value", 127.0, 1, true, "", 0, 0.0, 127.0, 1.0,
                                kMIDIFilterScalingLinear, ""));
}

void MIDIRangeFilter::describePorts() { nameMIDIFilterOutputs(*this); }

// Either bound changing rereads both, as they are stored together.
void MIDIRangeFilter::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != kParamAll && id != 0 && id != 1) return;
  int32_t values[2] = {0, 127};
  for (int32_t i = 0; i < 2; ++i) {
    if (Parameter* p = getParameter(i)) p->getValue(values[i]);
  }
  // Sorting lets the two be set in either order: Min 100 with Max 20 gives the range 20 to 100. A
  // single store means process cannot see one new bound beside an old one.
  bounds_.store(packBounds(std::min(values[0], values[1]), std::max(values[0], values[1])),
                std::memory_order_relaxed);
}

void MIDIRangeFilter::process() {
  // Loaded once, so the whole block is judged by the same pair of bounds.
  const int64_t bounds = bounds_.load(std::memory_order_relaxed);
  const int32_t low = int32_t(bounds >> 32);
  const int32_t high = int32_t(uint32_t(bounds));
  for (const MIDIEvent& e : midiInput(0)) {
    const uint8_t kind = e.status & 0xF0;
    bool pass = false;
    if (e.status >= 0x80 && (kind == kindA_ || kind == kindB_)) {
      const int32_t v = (testedByte_ == 1 ? e.data1 : e.data2) & 0x7F;
      // Both ends are included: with 20 to 100, the values 20 and 100 pass and 101 does not.
      pass = low <= v && v <= high;
    }
    midiOutput(pass ? 0 : 1).push_back(e);
  }
}

// Note-offs are tested as well as note-ons, each by its own velocity in data2.
MIDINoteVelocityFilter::MIDINoteVelocityFilter()
    : MIDIRangeFilter("com.korvane.MIDINoteVelocityFilter", "Note Velocity Filter", 0x80, 0x90, 2) {
}

// A filter for one kind of message gives that kind twice, which makes the second comparison in
// process harmless.
MIDICCValueFilter::MIDICCValueFilter()
    : MIDIRangeFilter("com.korvane.MIDICCValueFilter", "CC Value Filter", 0xB0, 0xB0, 2) {}

MIDIAftertouchPressureFilter::MIDIAftertouchPressureFilter()
    : MIDIRangeFilter("com.korvane.MIDIAftertouchPressureFilter", "Aftertouch Pressure Filter",
                      0xA0, 0xA0, 2) {}

// Channel pressure carries a single data byte, so the first one is tested here, not the second.
MIDIChannelPressurePressureFilter::MIDIChannelPressurePressureFilter()
    : MIDIRangeFilter("com.korvane.MIDIChannelPressurePressureFilter",
                      "Channel Pressure Pressure Filter", 0xD0, 0xD0, 1) {}

}  // namespace korvane
