/*
 * Passes MIDI events from input to output while changing, toggling or sorting one kind of message
 * by its status nibble. Parameter changes arrive in parameterChanged, which stores them in atomics
 * that process reads without touching the parameter table. The transposers share one process and
 * differ in where offsetsAt finds the offsets, in cached parameters or in sample inputs. The
 * scaler and the latch rewrite the value byte, and the splitters choose an output by the first
 * data byte.
 */
#include "modules/midi/midi_transposers.h"

#include <cmath>

#include "model/event_rules.h"
#include "model/parameter_range.h"
#include "runtime/static_tables.h"
#include "runtime/text.h"

namespace korvane {

namespace {

Parameter* transposerOffsetParameter(Zimble* module, int32_t id, const char* name) {
  // A range of 127 both ways lets an offset carry any 7-bit number to any other, such as 0 to 127
  // or back.
  return new Parameter(module, id, name, 0.0, 1, true, "", 0, -127.0, 127.0, 1.0, kScalingLinear,
                       "");
}

Parameter* transposerSwitch(Zimble* module, int32_t id, const char* name, bool on) {
  return new Parameter(module, id, name, on, 2, true, kScalingLinear);
}

template <class T>
T transposerRead(Zimble& module, int32_t id, Parameter* given, int32_t givenId, T fallback) {
  // The given parameter counts only when its id is the wanted one, because a caller may read
  // several ids during one change notice. Others are looked up, and the fallback stands when
  // nothing is found.
  Parameter* p = given != nullptr && givenId == id ? given : module.getParameter(id);
  T value = fallback;
  if (p != nullptr) p->getValue(value);
  return value;
}

// Adds an offset to a 7-bit byte: wraps modulo 128, or answers false when out of range.
bool transposeByte(int32_t byte, int32_t offset, bool wrap, int32_t& out) {
  // The sum lies between -127 and 254 for offsets in range. With wrapping, 100 + 50 = 150 becomes
  // 22 and 10 - 20 = -10 becomes 118. Without it both answer false and out is left alone.
  int32_t n = (byte & 0x7F) + offset;
  if (n < 0 || n > 127) {
    if (!wrap) return false;
    n &= 0x7F;  // the offsets lie within -127..127, so this is one step of 128
  }
  out = n;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- transposers

MIDITransposerBase::MIDITransposerBase(uint8_t kind, bool offsetsAsInputs, const char* typeId,
                                       const char* typeName)
    : kind_(kind), offsetsAsInputs_(offsetsAsInputs) {
  setTypeId(typeId);
  setTypeName(typeName);
  setName(typeName);
  // With the two sample inputs present, midiPort() answers 2 instead of 0.
  if (offsetsAsInputs) setPortCounts(PortKind::Sample, 2, 0);
  setPortCounts(PortKind::MIDI, 1, 1);
}

void MIDITransposerBase::process() {
  // Both switches are read once, so a change during the block takes effect in the next one.
  const bool numberWrap = numberWrap_.load(std::memory_order_relaxed);
  const bool valueWrap = valueWrap_.load(std::memory_order_relaxed);
  std::vector<MIDIEvent>& out = midiOutput(0);
  for (const MIDIEvent& e : midiInput(0)) {
    // Other messages pass unchanged in their place, which keeps the order of the stream.
    if ((e.status & 0xF0) != kind_) {
      out.push_back(e);
      continue;
    }
    int32_t numberOffset = 0, valueOffset = 0;
    // Asked for each event, since offsets from sample inputs can differ from one position in the
    // block to the next.
    offsetsAt(e.offset, numberOffset, valueOffset);
    int32_t n = 0, v = 0;
    const bool numberKept = transposeByte(e.data1, numberOffset, numberWrap, n);
    const bool valueKept = transposeByte(e.data2, valueOffset, valueWrap, v);
    // One byte out of range is enough to drop the whole message: number 120 with offset 10 and no
    // number wrap is lost even when its value would fit.
    if (!numberKept || !valueKept) continue;
    // Starting from a copy keeps the channel and the position in the block; only the two data
    // bytes change.
    MIDIEvent moved = e;
    moved.data1 = uint8_t(n);
    moved.data2 = uint8_t(v);
    out.push_back(moved);
  }
}

MIDIParameterTransposer::MIDIParameterTransposer(uint8_t kind, const char* typeId,
                                                 const char* typeName)
    : MIDITransposerBase(kind, false, typeId, typeName) {
  insertParameter(transposerOffsetParameter(this, 0, "Offset for Number"));
  insertParameter(transposerSwitch(this, 1, "Wrap Around", true));
  insertParameter(transposerOffsetParameter(this, 2, "Offset for Value"));
  insertParameter(transposerSwitch(this, 3, "Wrap Around", true));
}

void MIDIParameterTransposer::parameterChanged(int32_t id, Parameter* parameter) {
  MIDITransposerBase::parameterChanged(id, parameter);
  const bool all = id == kParamAll;
  // Out-of-range values from links or boards are held to the offsets' range.
  auto offset = [&](int32_t which) {
    // This cache feeds transposeByte, whose wrap counts on offsets within -127 to 127, so a stored
    // 300 is held to 127 here.
    const int32_t v = transposerRead<int32_t>(*this, which, parameter, id, 0);
    return v < -127 ? -127 : v > 127 ? 127 : v;
  };
  // On kParamAll all four caches are refreshed, otherwise just the one whose id changed. The
  // fallbacks, 0 for offsets and true for switches, equal the caches' starting values.
  if (all || id == 0) numberOffset_.store(offset(0), std::memory_order_relaxed);
  if (all || id == 1)
    numberWrap_.store(transposerRead<bool>(*this, 1, parameter, id, true),
                      std::memory_order_relaxed);
  if (all || id == 2) valueOffset_.store(offset(2), std::memory_order_relaxed);
  if (all || id == 3)
    valueWrap_.store(transposerRead<bool>(*this, 3, parameter, id, true),
                     std::memory_order_relaxed);
}

// The position is unused because a parameter has no value per sample. Loading happens per event,
// so a new offset can apply from the next event on, even inside a block.
void MIDIParameterTransposer::offsetsAt(int32_t, int32_t& number, int32_t& value) const {
  number = numberOffset_.load(std::memory_order_relaxed);
  value = valueOffset_.load(std::memory_order_relaxed);
}

MIDIInputTransposer::MIDIInputTransposer(uint8_t kind, const char* typeId, const char* typeName)
    : MIDITransposerBase(kind, true, typeId, typeName) {
  insertParameter(transposerSwitch(this, 0, "Wrap Around Number", true));
  insertParameter(transposerSwitch(this, 1, "Wrap Around Value", true));
}

void MIDIInputTransposer::describePorts() {
  setPortName(kSideInput, 0, "Number transpose [-127, 127]");
  setPortName(kSideInput, 1, "Value transpose [-127, 127]");
}

void MIDIInputTransposer::parameterChanged(int32_t id, Parameter* parameter) {
  MIDITransposerBase::parameterChanged(id, parameter);
  // The switches have ids 0 and 1 here, not 1 and 3, as this kind has no offset parameters.
  if (id == kParamAll || id == 0)
    numberWrap_.store(transposerRead<bool>(*this, 0, parameter, id, true),
                      std::memory_order_relaxed);
  if (id == kParamAll || id == 1)
    valueWrap_.store(transposerRead<bool>(*this, 1, parameter, id, true),
                     std::memory_order_relaxed);
}

int32_t MIDIInputTransposer::offsetFromSample(double sample) {
  // NaN must be caught first: it fails both comparisons below and would reach the integer
  // conversion, which is undefined for it. The limits likewise keep infinities and huge samples
  // away from that conversion. A sample of -3.9 gives -3.
  if (std::isnan(sample)) return 0;
  if (sample >= 127.0) return 127;
  if (sample <= -127.0) return -127;
  return int32_t(sample);  // truncation toward zero
}

void MIDIInputTransposer::offsetsAt(int32_t at, int32_t& number, int32_t& value) const {
  // The index comes from the event's own offset and the buffer size, so both inputs are read at
  // the same sample.
  const int32_t i = eventOffsetIndex(at, getDSPInfo()->bufferSize);
  number = offsetFromSample(sampleInput(0)[i]);
  value = offsetFromSample(sampleInput(1)[i]);
}

MIDICCTransposer::MIDICCTransposer()
    : MIDIParameterTransposer(0xB0, "com.korvane.MIDICCTransposer", "CC Transposer") {}

MIDIAftertouchTransposer::MIDIAftertouchTransposer()
    : MIDIParameterTransposer(0xA0, "com.korvane.MIDIAftertouchTransposer",
                              "Aftertouch Transposer") {}

BasicMIDICCTransposer::BasicMIDICCTransposer()
    : MIDIInputTransposer(0xB0, "com.korvane.BasicMIDICCTransposer", "CC Transposer") {}

BasicMIDIAftertouchTransposer::BasicMIDIAftertouchTransposer()
    : MIDIInputTransposer(0xA0, "com.korvane.BasicMIDIAftertouchTransposer",
                          "Aftertouch Transposer") {}

// ---------------------------------------------------------------- value scaler

MIDICCValueScaler::MIDICCValueScaler() {
  setTypeId("com.korvane.MIDICCValueScaler");
  setTypeName("CC Value Scaler");
  setName("CC Value Scaler");
  setPortCounts(PortKind::MIDI, 1, 1);
  insertParameter(new Parameter(this, 0, "Lowest Value", 0.0, 1, true, "", 0, 0.0, 127.0, 1.0,
                                kScalingLinear, ""));
  insertParameter(new Parameter(this, 1, "Highest Value", 127.0, 1, true, "", 0, 0.0, 127.0, 1.0,
                                kScalingLinear, ""));
}

// Each product and the sum rounded to 32-bit floats, as the stored curve has always been
// computed (values such as 9 come out one lower with the defaults). The volatile stores keep
// the compiler from fusing the multiply and the add.
uint8_t MIDICCValueScaler::scaleValue(uint8_t value, int32_t lowest, float span) {
  static const float kOneOver127 = 1.0f / 127.0f;
  volatile float unit = float(value & 0x7F) * kOneOver127;
  volatile float scaled = unit * span;
  const float sum = scaled + float(lowest);
  // The fraction is cut off, not rounded: value 64 with lowest 20 and span 80 gives about 60.3 and
  // becomes 60.
  return dataByte(int64_t(std::trunc(sum)));
}

void MIDICCValueScaler::process() {
  const int32_t lowest = lowest_.load(std::memory_order_relaxed);
  const float span = span_.load(std::memory_order_relaxed);
  std::vector<MIDIEvent>& out = midiOutput(0);
  for (const MIDIEvent& e : midiInput(0)) {
    out.push_back(e);
    // The event is already copied to the output, so the input keeps its original value. Messages
    // other than control changes stay as copied.
    if ((e.status & 0xF0) == 0xB0) out.back().data2 = scaleValue(e.data2, lowest, span);
  }
}

void MIDICCValueScaler::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != kParamAll && id != 0 && id != 1) return;
  // Values from links or boards outside 0..127 are held to the range.
  auto bounded = [&](int32_t which) {
    // A change of either bound reads both, because the order and the distance depend on the pair.
    // The unchanged one comes from the parameter table.
    const int32_t v = transposerRead<int32_t>(*this, which, parameter, id, 0);
    return v < 0 ? 0 : v > 127 ? 127 : v;
  };
  // The bounds may be set in either order. With 100 as lowest and 20 as highest, 20 and a span of
  // 80 are stored, so the span is never negative and the scale is not inverted.
  const int32_t a = bounded(0), b = bounded(1);
  lowest_.store(a < b ? a : b, std::memory_order_relaxed);
  span_.store(float(a < b ? b - a : a - b), std::memory_order_relaxed);
}

// ---------------------------------------------------------------- latch

MIDICCLatch::MIDICCLatch() {
  setTypeId("com.korvane.MIDICCLatch");
  setTypeName("CC Latch");
  setName("CC Latch");
  setPortCounts(PortKind::MIDI, 1, 1);
  setFlags(getFlags() & ~(kFlagRandomize | kFlagPresets));
  Parameter* reset = insertParameter(new Parameter(this, 0, "Reset all CCs", false, 6, true,
                                                   kScalingLinear));
  reset->setSaveable(false);
  reset->setStrictThreshold(true);
}

void MIDICCLatch::initialize() {
  // Latches are cleared without sending zeros, and a reset still waiting is dropped.
  latched_.fill(0);
  resetPending_.store(false, std::memory_order_relaxed);
}

void MIDICCLatch::process() {
  std::vector<MIDIEvent>& out = midiOutput(0);
  // The exchange takes the request and clears it in one step, so one that arrives later stays for
  // the next block. Running before the input means a press in the same block finds its latch off
  // and sends 127.
  if (resetPending_.exchange(false, std::memory_order_acq_rel)) {
    for (uint8_t c = 0; c < 128; ++c) {
      // Controllers that are not latched are skipped, so a reset sends nothing when none is on.
      if (latched_[c] == 0) continue;
      out.push_back(MIDIEvent::make(0xB0, c, 0, 0));
      latched_[c] = 0;
    }
  }
  for (const MIDIEvent& e : midiInput(0)) {
    // Only a control change with value 127 goes on. A button's release with 0 is swallowed, so it
    // can't undo the toggle, and other messages are not forwarded either.
    if ((e.status & 0xF0) != 0xB0 || e.data2 != 127) continue;
    const uint8_t c = dataIndex(e.data1);
    MIDIEvent toggled = e;
    toggled.data1 = c;
    // The value is chosen from the old state before the next line flips it. The first press sends
    // 127 and sets the latch, the second sends 0 and clears it.
    toggled.data2 = latched_[c] == 0 ? 127 : 0;
    latched_[c] = latched_[c] == 0 ? 1 : 0;
    out.push_back(toggled);
  }
}

void MIDICCLatch::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  // A refresh of all parameters also returns here, so it doesn't trigger a reset.
  if (id != 0) return;
  bool on = false;
  Parameter* p = parameter != nullptr ? parameter : getParameter(0);
  if (p != nullptr) p->getValue(on);
  // Only switching on raises the request; switching off does not withdraw it. The release store
  // pairs with the exchange in process.
  if (on) resetPending_.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------- splitters

MIDICCSplitter::MIDICCSplitter() {
  setTypeId("com.korvane.MIDICCSplitter");
  setTypeName("CC Splitter");
  setName("CC Splitter");
  setPortCounts(PortKind::MIDI, 1, 128);
  setEditorKind(2);
}

void MIDICCSplitter::describePorts() {
  char name[16];
  for (uint32_t k = 0; k < 128; ++k) {
    formatString(name, sizeof name, " CC#%3d", int(k));
    setPortName(kSideOutput, k, name);
  }
}

void MIDICCSplitter::process() {
  for (const MIDIEvent& e : midiInput(0)) {
    // Events go out unchanged with their channel, so controller 7 of every channel shares one
    // output. Other kinds are dropped.
    if ((e.status & 0xF0) == 0xB0) midiOutput(dataIndex(e.data1)).push_back(e);
  }
}

MIDINoteSplitter::MIDINoteSplitter() {
  setTypeId("com.korvane.MIDINoteSplitter");
  initStaticTables();  // the note names (built once; normally at start-up)
  setTypeName("Note Splitter");
  setName("Note Splitter");
  setPortCounts(PortKind::MIDI, 1, 128);
  setEditorKind(2);
}

void MIDINoteSplitter::describePorts() {
  char name[24];
  for (uint32_t k = 0; k < 128; ++k) {
    formatString(name, sizeof name, "%s Note:%3d", noteNames[k].data(), int(k));
    setPortName(kSideOutput, k, name);
  }
}

void MIDINoteSplitter::process() {
  for (const MIDIEvent& e : midiInput(0)) {
    // The range covers note-off and note-on on all 16 channels and stops before key pressure at
    // 0xA0. Both are sorted by note number, so a note's end reaches the same output as its start.
    if (e.status >= 0x80 && e.status <= 0x9F) midiOutput(dataIndex(e.data1)).push_back(e);
  }
}

}  // namespace korvane
