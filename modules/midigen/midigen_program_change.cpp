/*
 * Provides the tools that shift, filter, remap, create and extract program changes. The classes
 * are thin: their constructors set up parameters and switches, and overrides such as offsetsAt,
 * step and take supply the part specific to program changes, while the inherited bases do the
 * rest. The transposers hand the status to their base, whereas the filter, remapper and extractor
 * test each event with isProgramChange. Parameter values reach the processing side through relaxed
 * atomics.
 */
#include "modules/midigen/midigen_program_change.h"

#include <string>
#include <vector>

#include "model/event_rules.h"
#include "model/parameter.h"
#include "model/parameter_range.h"
#include "modules/midi/midi_name_text.h"
#include "modules/midigen/midigen_note_tools_support.h"

namespace korvane {

namespace {

constexpr uint8_t kProgramChange = 0xC0;

// The low four bits carry the channel, so masking them off accepts 0xC0 to 0xCF, a program change
// on any of the sixteen channels.
bool isProgramChange(const MIDIEvent& e) { return (e.status & 0xF0) == kProgramChange; }

// Builds one text per program, with the position in the vector equal to the program number.
std::vector<std::string> programTexts(const char* format) {
  std::vector<std::string> texts;
  texts.reserve(128);
  for (int p = 0; p < 128; ++p) texts.push_back(midiNameText(format, p));
  return texts;
}

}  // namespace

// ---- transposers ----

MIDIPCTransposer::MIDIPCTransposer()
    : MIDITransposerBase(kProgramChange, false, "com.korvane.MIDIPCTransposer", "PC Transposer") {
  insertParameter(new Parameter(this, 0, "Offset", 0.0, 1, true, "", 0, -127.0, 127.0, 1.0,
                                kScalingLinear, ""));
  insertParameter(new Parameter(this, 1, "Wrap Around", true, 2, true, kScalingLinear));
}

// The base handles the change first, then the values for this id, or both for kParamAll, are
// stored. numberWrap_ is inherited, whereas offset_ belongs to this class.
void MIDIPCTransposer::parameterChanged(int32_t id, Parameter* parameter) {
  MIDITransposerBase::parameterChanged(id, parameter);
  if (id == kParamAll || id == 0) {
    offset_.store(heldToRange(noteToolParameter<int32_t>(*this, 0, parameter, id, 0), -127, 127),
                  std::memory_order_relaxed);
  }
  if (id == kParamAll || id == 1)
    numberWrap_.store(noteToolParameter<bool>(*this, 1, parameter, id, true),
                      std::memory_order_relaxed);
}

// The sample offset is ignored, since the amount comes from a parameter. The value shift is 0
// because a program change carries a single data byte.
void MIDIPCTransposer::offsetsAt(int32_t, int32_t& number, int32_t& value) const {
  number = offset_.load(std::memory_order_relaxed);
  value = 0;
}

MIDIBasicPCTransposer::MIDIBasicPCTransposer()
    : MIDITransposerBase(kProgramChange, false, "com.korvane.MIDIBasicPCTransposer",
                         "PC Transposer") {
  setPortCounts(PortKind::Sample, 1, 0);
  insertParameter(new Parameter(this, 0, "Wrap Around", true, 2, true, kScalingLinear));
}

void MIDIBasicPCTransposer::describePorts() {
  setPortName(kSideInput, 0, "Number transpose [-127, 127]");
}

void MIDIBasicPCTransposer::parameterChanged(int32_t id, Parameter* parameter) {
  MIDITransposerBase::parameterChanged(id, parameter);
  if (id == kParamAll || id == 0)
    numberWrap_.store(noteToolParameter<bool>(*this, 0, parameter, id, true),
                      std::memory_order_relaxed);
}

// Takes the shift from the sample at the event's position, so program changes within one block can
// move by different amounts.
void MIDIBasicPCTransposer::offsetsAt(int32_t at, int32_t& number, int32_t& value) const {
  const int32_t i = eventOffsetIndex(at, getDSPInfo()->bufferSize);
  number = MIDIInputTransposer::offsetFromSample(sampleInput(0)[i]);
  value = 0;
}

// ---- filter ----

MIDIPCFilter::MIDIPCFilter()
    : MIDISwitchTableFilter("com.korvane.MIDIPCFilter", "PC Filter", 128, true) {
  setName("PC Filter");
  // Switch ids equal program numbers, which lets process look up a switch directly by the data
  // byte. Id 128, added after the loop, is the first one free.
  for (int p = 0; p < 128; ++p) {
    addSwitch(p, midiNameText("Program Change #%3d", p), midiNameText("PC #%3d", p), false);
  }
  addSwitch(128, "Send non-Program Change messages to rejected output", "", false);
}

void MIDIPCFilter::process() {
  for (const MIDIEvent& e : midiInput(0)) {
    if (isProgramChange(e)) {
      // The range test comes first, so selected is not asked about a byte that has no program
      // switch. Such an event is routed as rejected.
      route(e, e.data1 < 128 && selected(e.data1));
    } else {
      // With switch 128 on, other messages go to the rejected output; with it off they pass along
      // with the selected programs.
      route(e, !othersRejected());
    }
  }
}

// ---- remapper ----

MIDIPCRemapperMulti::MIDIPCRemapperMulti()
    : MIDIRemapperBase("com.korvane.MIDIPCRemapperMulti", "Multi PC Remapper", 128, 127) {
  setName("Multi PC Remapper");
  addTable(programTexts(" Program Change # %3d"), programTexts(" Program Change #%3d"), nullptr,
           false);
  // Replaces the display names with shorter ones, skipping any id for which no parameter is
  // returned.
  for (int p = 0; p < 128; ++p) {
    if (Parameter* entry = getParameter(p)) entry->setDisplayName(midiNameText("PC #%3d", p));
  }
}

void MIDIPCRemapperMulti::process() {
  // Rewrites only the data byte of program changes and leaves other events as they are. The byte
  // is masked to 7 bits for the lookup, so 200 reads entry 72, unlike in the filter, which rejects
  // it.
  remapEvents([this](MIDIEvent& e) {
    if (isProgramChange(e)) e.data1 = lookup(dataIndex(e.data1));
  });
}

// ---- creator ----

MIDIProgramChangeCreator::MIDIProgramChangeCreator(int discrete)
    : MIDISingleCreator("MIDIProgramChangeCreator", "Program Change Creator", discrete != 0, 2) {
  addSwitch(0, "Auto-detect value changes in inputs", true);
}

void MIDIProgramChangeCreator::describePorts() {
  setPortName(kSideInput, 0, "Program Change Number [0,127]");
  setPortName(kSideInput, 1, "Trigger");
}

void MIDIProgramChangeCreator::step(const double* x, bool trigger, int32_t offset, bool) {
  // Numbers outside the data byte's range are limited to 0..127 before they are compared.
  const int32_t program = heldToRange(truncToInt32(x[0]), 0, 127);
  // A trigger sends even an unchanged number. Auto-detect compares after limiting, so an input
  // moving from 130 to 140 stays at 127 and sends nothing. While last_ is -1 no program can equal
  // it, so the first number seen by auto-detect goes out.
  if (!trigger && !(autoDetect() && program != last_)) return;
  emitMIDI(0, kProgramChange, program, 0, offset);
  last_ = program;
}

// ---- extractor ----

MIDIProgramChangeExtractor::MIDIProgramChangeExtractor(int discrete)
    : MIDIValueExtractor("MIDIProgramChangeExtractor", "Program Change Extractor", discrete != 0,
                         1) {}

void MIDIProgramChangeExtractor::describePorts() {
  setPortName(kSideOutput, 0, "Program Number [0, 127]");
}

// Takes the program number, masked to 7 bits, into slot 0. Other messages return kNotTaken and
// leave the held number alone.
int MIDIProgramChangeExtractor::take(const MIDIEvent& e) {
  if (!isProgramChange(e)) return kNotTaken;
  held_[0] = dataIndex(e.data1);
  return 0;
}

}  // namespace korvane
