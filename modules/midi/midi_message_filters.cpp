/*
 * Sorts the events of each block between output 0 (filtered) and output 1 (rejected) by four
 * different tests. The first two filters turn the status byte into a switch number and ask the
 * switch table of their base class. The gate and the comparison filter instead read an audio
 * sample at the event's offset through one shared helper. The comparison filter first gets a
 * number from the event with operandOf, then tests it against that sample with holds.
 */
#include "modules/midi/midi_message_filters.h"

#include "model/event_rules.h"
#include "model/parameter.h"

namespace korvane {

namespace {

// The index is the switch id. The first two names stand in the opposite order to the status values
// 0x80 and 0x90, which process makes up for.
constexpr const char* kMessageFilterSwitchNames[8] = {
    "Note On",         "Note Off",         "Poly Key Pressure", "CCs",
    "Program Changes", "Channel Pressure", "Pitch Bend",        "Misc Sysex"};

struct SysexFilterSwitch {
  const char* name;
  uint8_t status;
};
// The index is the switch id, so reordering rows would change which status an existing parameter
// controls. 0xF0 and 0xF7 have no row and are therefore rejected by the filter.
constexpr SysexFilterSwitch kSysexFilterSwitches[14] = {{"MTC Quarter Frame", 0xF1},
                                                        {"Song Position", 0xF2},
                                                        {"Song Select", 0xF3},
                                                        {"Tune Request", 0xF6},
                                                        {"Clock", 0xF8},
                                                        {"Start", 0xFA},
                                                        {"Continue", 0xFB},
                                                        {"Stop", 0xFC},
                                                        {"Active Sensing", 0xFE},
                                                        {"Reset", 0xFF},
                                                        {"0xF4", 0xF4},
                                                        {"0xF5", 0xF5},
                                                        {"0xF9", 0xF9},
                                                        {"0xFD", 0xFD}};

// The sample of an audio input at an event's offset (clamped into the block).
double midiFilterSampleAt(const Zimble& module, uint32_t input, int32_t offset) {
  const double* block = module.sampleInput(input);
  // Without a block the signal counts as 0.0: the gate then rejects everything, and the comparison
  // filter compares with 0.
  if (block == nullptr) return 0.0;
  return block[eventOffsetIndex(offset, module.getDSPInfo()->bufferSize)];
}

}  // namespace

// ---------------------------------------------------------------- message filter

MIDIMessageFilter::MIDIMessageFilter()
    : MIDISwitchTableFilter("com.korvane.MIDIMessageFilter", "Message Filter", 8, false) {
  for (int32_t i = 0; i < 8; ++i) addSwitch(i, kMessageFilterSwitchNames[i], "", true);
}

void MIDIMessageFilter::process() {
  for (const MIDIEvent& e : midiInput(0)) {
    if (e.status < 0x80) continue;
    // Example: 0x93 with velocity 100 gives 1 and is turned into switch 0; with velocity 0 it
    // stays at 1. 0xE5 gives 6, "Pitch Bend", and the channel nibble plays no part.
    uint32_t k = uint32_t(e.status >> 4) - 8;  // 0x80 -> 0 ... 0xF0 -> 7
    // Switch 0 is "Note On", 1 "Note Off": a note-on without velocity is a note-off.
    if (k == 0) {
      k = 1;
    } else if (k == 1) {
      k = (e.data2 & 0x7F) != 0 ? 0 : 1;
    }
    route(e, selected(k));
  }
}

// ---------------------------------------------------------------- misc sysex filter

MIDIMiscSysexFilter::MIDIMiscSysexFilter()
    : MIDISwitchTableFilter("com.korvane.MIDIMiscSysexFilter", "Misc Sysex Filter", 14, false) {
  for (int32_t i = 0; i < 14; ++i) addSwitch(i, kSysexFilterSwitches[i].name, "", true);
}

int32_t MIDIMiscSysexFilter::switchOf(uint8_t status) {
  for (int32_t i = 0; i < 14; ++i) {
    if (kSysexFilterSwitches[i].status == status) return i;
  }
  return -1;
}

void MIDIMiscSysexFilter::process() {
  for (const MIDIEvent& e : midiInput(0)) {
    const int32_t k = switchOf(e.status);
    // The sign test has to come first, because -1 cast to unsigned would index far outside the
    // switch table.
    route(e, k >= 0 && selected(uint32_t(k)));
  }
}

// ---------------------------------------------------------------- gate

MIDIGate::MIDIGate() {
  setTypeId("com.korvane.MIDIGate");
  setTypeName("MIDI Gate");
  setPortCounts(PortKind::Sample, 1, 0);
  setPortCounts(PortKind::MIDI, 1, 2);
  setEditorKind(2);
}

void MIDIGate::describePorts() {
  setPortName(kSideInput, 0, "Gate Signal");
  nameMIDIFilterOutputs(*this);
}

void MIDIGate::process() {
  for (const MIDIEvent& e : midiInput(0)) {
    // Only an exact 1.0 opens the gate; 0.999 and 1.5 both reject. Each event is tested on its
    // own, so a note-off can land on the other output than its note-on.
    midiOutput(midiFilterSampleAt(*this, 0, e.offset) == 1.0 ? 0 : 1).push_back(e);
  }
}

// ---------------------------------------------------------------- comparison filter

MIDIComparisonFilter::MIDIComparisonFilter() {
  setTypeId("com.korvane.MIDIComparisonFilter");
  setTypeName("Comparison Filter");
  setPortCounts(PortKind::Sample, 1, 0);
  setPortCounts(PortKind::MIDI, 1, 2);
  // The choices follow the order of the Operand enum, and those of the operator below follow
  // Operator, because the chosen index is stored and compared with the enum values directly.
  Parameter* operand = insertParameter(
      new Parameter(this, 0, "Comparison value", 0.0, 3, true, "", 0, 0.0, 2.0, 1.0, 0, ""));
  if (operand != nullptr) operand->addChoices({"Number", "Value", "Channel"});
  Parameter* op = insertParameter(
      new Parameter(this, 1, "Comparison operator", 0.0, 3, true, "", 0, 0.0, 5.0, 1.0, 0, ""));
  if (op != nullptr) {
    op->addChoices({"Less than", "Less than or equal", "Greater than", "Greater than or equal",
                    "Equal", "Different"});
  }
}

void MIDIComparisonFilter::describePorts() {
  setPortName(kSideInput, 0, "Value to use for comparison");
  nameMIDIFilterOutputs(*this);
}

void MIDIComparisonFilter::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  // The given parameter is used only for its own id; on kParamAll both are looked up. A missing
  // parameter reads as 0, which means "Number" or "Less than".
  auto read = [this](int32_t which, Parameter* given) {
    Parameter* p = given != nullptr ? given : getParameter(which);
    int32_t value = 0;
    if (p != nullptr) p->getValue(value);
    return value;
  };
  if (id == kParamAll || id == 0) {
    operand_.store(read(0, id == 0 ? parameter : nullptr), std::memory_order_relaxed);
  }
  if (id == kParamAll || id == 1) {
    operator_.store(read(1, id == 1 ? parameter : nullptr), std::memory_order_relaxed);
  }
}

bool MIDIComparisonFilter::operandOf(const MIDIEvent& e, int32_t operand, double& v) {
  if (operand < kNumber || operand > kChannel) return false;
  // The -1 lies below every real value, yet it is still compared: against a reference of 0, "Less
  // than" and "Different" pass such a record.
  if (e.status < 0x80) {
    v = -1.0;
    return true;
  }
  // This comes before the switch on kind, so system messages have a channel operand too: clock,
  // 0xF8, gives 8.
  if (operand == kChannel) {
    v = double(e.status & 0x0F);
    return true;
  }
  const uint8_t kind = e.status & 0xF0;
  const int32_t d1 = e.data1 & 0x7F;
  const int32_t d2 = e.data2 & 0x7F;
  switch (kind) {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
      v = double(operand == kNumber ? d1 : d2);
      return true;
    case 0xC0:
      // A program change carries only a number, while channel pressure and pitch bend carry only a
      // value. Asking for the other operand rejects the event, even with "Different".
      if (operand != kNumber) return false;
      v = double(d1);
      return true;
    case 0xD0:
      if (operand != kValue) return false;
      v = double(d1);
      return true;
    case 0xE0:
      if (operand != kValue) return false;
      // The full 14-bit position, 0 to 16383: data bytes 0 and 64 give 64 * 128 + 0 = 8192, the
      // centre.
      v = double(d2 * 128 + d1);
      return true;
    default:
      return false;
  }
}

// The event side is a whole number and the reference is used unrounded, so with a reference of
// 63.5 "Equal" holds for no event and "Greater than" starts at 64.
bool MIDIComparisonFilter::holds(int32_t op, double v, double r) {
  switch (op) {
    case kLess:
      return v < r;
    case kLessOrEqual:
      return v <= r;
    case kGreater:
      return v > r;
    case kGreaterOrEqual:
      return v >= r;
    case kEqual:
      return v == r;
    case kDifferent:
      return v != r;
    default:
      return false;
  }
}

void MIDIComparisonFilter::process() {
  // Both settings are read once, so a change made during the block applies from the next one.
  const int32_t operand = operand_.load(std::memory_order_relaxed);
  const int32_t op = operator_.load(std::memory_order_relaxed);
  for (const MIDIEvent& e : midiInput(0)) {
    double v = 0.0;
    const bool pass =
        operandOf(e, operand, v) && holds(op, v, midiFilterSampleAt(*this, 0, e.offset));
    midiOutput(pass ? 0 : 1).push_back(e);
  }
}

}  // namespace korvane
