#include "modules/control/midi_message_creators.h"

#include <string>

#include "runtime/text.h"

namespace korvane {

namespace {

constexpr const char* kAutoDetect = "Auto-detect value changes in inputs";

int32_t clampInt(int64_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : v > hi ? hi : static_cast<int32_t>(v);
}

}  // namespace

// ---- single-message creators ----

MIDISingleCreator::MIDISingleCreator(std::string_view word, const char* typeName, bool discrete,
                                     uint32_t inputs)
    : MIDIControlZimble(word, typeName, discrete, inputs, 0, 0, 1), inputs_(inputs) {}

void MIDISingleCreator::initialize() {
  cap_ = eventsPerBlock();
  refill();
}

void MIDISingleCreator::dspSettingsChanged() { cap_ = eventsPerBlock(); }

void MIDISingleCreator::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  readParameters(id);
  if (refillsOn(id)) refills_.post(1);
}

void MIDISingleCreator::readParameters(int32_t id) {
  if (id == kParamAll || id == 0) autoDetect_.store(boolParameter(0), std::memory_order_relaxed);
}

void MIDISingleCreator::applyRequests() {
  refills_.apply([this](uint8_t) { refill(); });
}

void MIDISingleCreator::process() {
  applyRequests();
  written_ = 0;
  double x[4] = {};
  const uint32_t trig = inputs_ - 1;
  if (!isDiscrete()) {
    const uint32_t n = blockSize();
    const double* in[4] = {};
    for (uint32_t k = 0; k < inputs_; ++k) in[k] = sampleInput(k);
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t k = 0; k < inputs_; ++k) x[k] = in[k][i];
      step(x, triggerOn(x[trig]), int32_t(i), true);
    }
    return;
  }
  forEachTimeSlot([&](int32_t offset, uint64_t present) {
    for (uint32_t k = 0; k < trig; ++k) {
      if (!hasValue(k)) return;
      x[k] = lastValue(k);
    }
    const bool trigger = ((present >> trig) & 1) != 0 && triggerOn(lastValue(trig));
    x[trig] = trigger ? 1.0 : 0.0;
    step(x, trigger, offset, false);
  });
}

void MIDISingleCreator::processOneValue() {
  OneValueScope one(*this);
  applyRequests();
  midiOutput(0).clear();
  written_ = 0;
  double x[4] = {};
  for (uint32_t k = 0; k < inputs_; ++k) x[k] = inputValue(k);
  step(x, triggerOn(x[inputs_ - 1]), 0, true);
}

// ---- CC Creator ----

MIDICCCreator::MIDICCCreator(int discrete)
    : MIDISingleCreator("MIDICCCreator", "CC Creator", discrete != 0, 3) {
  addSwitch(0, "14bit CCs Mode", false);
  addSwitch(1, kAutoDetect, true);
  last_.fill(isDiscrete() ? -1 : 0);
}

void MIDICCCreator::describePorts() {
  setPortName(kSideInput, 0, "CC Number [0,127]");
  setPortName(kSideInput, 1, "CC Normalized Value [0,1]");
  setPortName(kSideInput, 2, "Trigger");
}

void MIDICCCreator::readParameters(int32_t id) {
  if (id == kParamAll || id == 0) fourteenBit_.store(boolParameter(0), std::memory_order_relaxed);
  if (id == kParamAll || id == 1) autoDetect_.store(boolParameter(1), std::memory_order_relaxed);
}

void MIDICCCreator::refill() { last_.fill(isDiscrete() ? -1 : 0); }

void MIDICCCreator::step(const double* x, bool trigger, int32_t offset, bool capped) {
  if (!fourteenBit_.load(std::memory_order_relaxed)) {
    int32_t controller = truncToInt32(x[0]);
    if (controller < 0 || controller > 127) controller = 127;
    uint32_t value = scaledByte(x[1]);
    if (value > 127) value = 127;
    const bool changed = int32_t(value) != last_[size_t(controller)];
    if (!(trigger || (autoDetect() && changed)) || (capped && !underCap())) return;
    emitMIDI(0, 0xB0, controller, value, offset);
    last_[size_t(controller)] = int32_t(value);
    count();
    return;
  }
  const int32_t controller = truncToInt32(x[0]);
  if (controller < 0 || controller > 31) return;
  const int32_t value = truncToInt32(16383.0 * x[1] + 0.5);
  if (value < 0 || value > 16383) return;
  const bool changed = value != last_[size_t(controller)];
  if (!(trigger || (autoDetect() && changed)) || (capped && !underCap())) return;
  // The pair stays inside the block: at its last sample the MSB moves one sample earlier. In a
  // block of one sample both halves share offset 0, MSB first.
  const int64_t last = int64_t(eventBlock()) - 1;
  int64_t msbAt = offset, lsbAt = int64_t(offset) + 1;
  if (offset >= last) {
    msbAt = last - 1;
    lsbAt = last;
  }
  emitMIDI(0, 0xB0, controller, value >> 7, msbAt);
  emitMIDI(0, 0xB0, controller + 32, value & 0x7F, lsbAt);
  last_[size_t(controller)] = value;
  count(2);
}

// ---- Aftertouch Creator ----

MIDIAftertouchCreator::MIDIAftertouchCreator(int discrete)
    : MIDISingleCreator("MIDIAftertouchCreator", "Aftertouch Creator", discrete != 0, 3) {
  addSwitch(0, kAutoDetect, true);
  last_.fill(isDiscrete() ? -1 : 0);
}

void MIDIAftertouchCreator::describePorts() {
  setPortName(kSideInput, 0, "Aftertouch Note Number [0,127]");
  setPortName(kSideInput, 1, "Aftertouch Normalized Value [0,1]");
  setPortName(kSideInput, 2, "Trigger");
}

void MIDIAftertouchCreator::refill() { last_.fill(isDiscrete() ? -1 : 0); }

void MIDIAftertouchCreator::step(const double* x, bool trigger, int32_t offset, bool capped) {
  // The note is both the message's note byte and the table index: numbers outside 0..127 are
  // taken as 127, as the CC Creator does with controller numbers.
  int32_t note = truncToInt32(x[0]);
  if (note < 0 || note > 127) note = 127;
  const uint32_t value = scaledByte(x[1]);
  if (value > 127) return;
  const bool changed = int32_t(value) != last_[size_t(note)];
  if (!(trigger || (autoDetect() && changed)) || (capped && !underCap())) return;
  emitMIDI(0, 0xA0, note, value, offset);
  last_[size_t(note)] = int32_t(value);
  count();
}

// ---- Channel Pressure Creator ----

MIDIChannelPressureCreator::MIDIChannelPressureCreator(int discrete)
    : MIDISingleCreator("MIDIChannelPressureCreator", "Channel Pressure Creator", discrete != 0,
                        2) {
  addSwitch(0, kAutoDetect, true);
}

void MIDIChannelPressureCreator::describePorts() {
  setPortName(kSideInput, 0, "Channel Pressure Normalized Value [0,1]");
  setPortName(kSideInput, 1, "Trigger");
}

void MIDIChannelPressureCreator::step(const double* x, bool trigger, int32_t offset, bool capped) {
  const uint32_t value = scaledByte(x[0]);
  if (value > 127) return;
  const bool changed = int32_t(value) != last_;
  if (!(trigger || (autoDetect() && changed)) || (capped && !underCap())) return;
  emitMIDI(0, 0xD0, value, 0, offset);
  last_ = int32_t(value);
  count();
}

// ---- Pitchbend Creator ----

MIDIPitchbendCreator::MIDIPitchbendCreator(int discrete)
    : MIDISingleCreator("MIDIPitchbendCreator", "Pitchbend Creator", discrete != 0, 2) {
  addSwitch(0, kAutoDetect, true);
}

void MIDIPitchbendCreator::describePorts() {
  setPortName(kSideInput, 0, "Normalized Value [-1,1]");
  setPortName(kSideInput, 1, "Trigger");
}

void MIDIPitchbendCreator::step(const double* x, bool trigger, int32_t offset, bool capped) {
  const int32_t value = clampInt(int64_t(truncToInt32(x[0] * 8192.0)) + 8192, 0, 16383);
  const bool changed = value != last_;
  // This creator stops only once the count exceeds the cap.
  if (!(trigger || (autoDetect() && changed)) || (capped && written() > cap())) return;
  uint8_t lsb = 0, msb = 0;
  splitMIDI14Bit(uint16_t(value), lsb, msb);
  emitMIDI(0, 0xE0, lsb, msb, offset);
  last_ = value;
  count();
}

// ---- Message Creator ----

MIDIMessageCreator::MIDIMessageCreator(int discrete)
    : MIDISingleCreator("MIDIMessageCreator", "Message Creator", discrete != 0, 4) {
  addSwitch(0, kAutoDetect, true);
  last_.fill(isDiscrete() ? 255 : 0);
}

void MIDIMessageCreator::describePorts() {
  setPortName(kSideInput, 0, "MIDI data0 [0,255]");
  setPortName(kSideInput, 1, "MIDI data1 [0,127]");
  setPortName(kSideInput, 2, "MIDI data2 [0,127]");
  setPortName(kSideInput, 3, "Trigger");
}

void MIDIMessageCreator::step(const double* x, bool trigger, int32_t offset, bool capped) {
  std::array<int64_t, 3> bytes{};
  if (isDiscrete()) {
    for (int k = 0; k < 3; ++k) bytes[size_t(k)] = truncToInt64(x[k]);
  } else {
    bytes = {clampInt(truncToInt64(x[0]), 0, 255), clampInt(truncToInt64(x[1]), 0, 127),
             clampInt(truncToInt64(x[2]), 0, 127)};
  }
  const bool changed = bytes != last_;
  last_ = bytes;
  if (!(trigger || (autoDetect() && changed)) || (capped && !underCap())) return;
  // A first byte without its top bit is no status byte: such a message is not sent. The data
  // bytes are the low eight bits, clamped into 0..127.
  const uint8_t status = uint8_t(bytes[0] & 0xFF);
  if (!isStatusByte(status)) return;
  emitMIDI(0, status, bytes[1] & 0xFF, bytes[2] & 0xFF, offset);
  count();
}

// ---- CC Creator (Multi) ----

MIDICCCreatorMulti::MIDICCCreatorMulti(int discrete)
    : MIDIControlZimble("MIDICCCreatorMulti", "CC Creator (Multi)", discrete != 0, 128, 0, 0, 1) {
  setEditorKind(2);
  last_.fill(isDiscrete() ? -1 : 0);
}

void MIDICCCreatorMulti::describePorts() {
  char name[64];
  for (uint32_t k = 0; k < 128; ++k) {
    formatString(name, sizeof name, "CC %3u Normalized Value [0, 1]", k);
    setPortName(kSideInput, k, name);
  }
}

void MIDICCCreatorMulti::initialize() {
  cap_ = 4 * eventsPerBlock();
  last_.fill(isDiscrete() ? -1 : 0);
}

void MIDICCCreatorMulti::dspSettingsChanged() { cap_ = 4 * eventsPerBlock(); }

// Values outside [0, 1] are clamped to the data byte range.
bool MIDICCCreatorMulti::write(uint32_t controller, double v, int32_t offset) {
  const uint8_t value = dataByte(truncToInt32(127.0 * v + 0.5));
  if (int32_t(value) == last_[controller]) return false;
  emitMIDI(0, 0xB0, controller, value, offset);
  last_[controller] = value;
  ++written_;
  return true;
}

void MIDICCCreatorMulti::process() {
  written_ = 0;
  bool any = false;
  for (uint32_t k = 0; k < 128; ++k) {
    if (!isPortConnected(kSideInput, k)) continue;
    if (isDiscrete()) {
      for (const DiscreteEvent& e : discreteInput(k))
        if (e.kind == DiscreteEvent::kReal) any |= write(k, e.value, e.offset);
      continue;
    }
    const double* in = sampleInput(k);
    const uint32_t n = blockSize();
    for (uint32_t i = 0; i < n && written_ < cap_; ++i) any |= write(k, in[i], int32_t(i));
  }
  if (any) sortEventsByOffset(midiOutput(0));
}

void MIDICCCreatorMulti::processOneValue() {
  OneValueScope one(*this);
  midiOutput(0).clear();
  for (uint32_t k = 0; k < 128; ++k)
    if (isPortConnected(kSideInput, k)) write(k, inputValue(k), 0);
}

// ---- SysEx Message Creator ----

namespace {
int sysExSize(int bytes) { return bytes < 1 ? 1 : bytes > 32 ? 32 : bytes; }
}  // namespace

MIDISysExMessageCreator::MIDISysExMessageCreator(int bytes)
    : MIDIControlZimble("MIDISysExMessageCreator_" + std::to_string(sysExSize(bytes)),
                        "SysEx Message Creator", false, uint32_t(sysExSize(bytes)) + 1, 0, 0, 1),
      bytes_(sysExSize(bytes)) {
  clearFlags(kFlagCombined);
  addSwitch(0, kAutoDetect, true);
  insertParameter(
      new Parameter(this, 1, "F0 and F7 are automatically added", "", 10, false, "", 0));
}

void MIDISysExMessageCreator::describePorts() {
  char name[32];
  for (int j = 0; j < bytes_; ++j) {
    formatString(name, sizeof name, "SysEx byte %02d", j + 1);
    setPortName(kSideInput, uint32_t(j), name);
  }
  setPortName(kSideInput, uint32_t(bytes_), "Trigger");
}

void MIDISysExMessageCreator::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == 0) autoDetect_.store(boolParameter(0), std::memory_order_relaxed);
}

void MIDISysExMessageCreator::channelConnectionChanged(int side, uint32_t port, bool disconnected) {
  if (side != kSideInput || port >= uint32_t(bytes_)) return;
  connected_[port].store(!disconnected, std::memory_order_relaxed);
}

void MIDISysExMessageCreator::step(const double* x, double trigger) {
  bool changed = false;
  const bool detect = autoDetect_.load(std::memory_order_relaxed);
  for (int j = 0; j < bytes_; ++j) {
    if (!connected_[size_t(j)].load(std::memory_order_relaxed)) continue;
    const uint8_t b = dataByte(truncToInt64(x[j]));
    if (detect && b != last_[size_t(j)]) changed = true;
    last_[size_t(j)] = b;
  }
  if (!changed && trigger != 1.0) return;
  std::array<uint8_t, 64> record{};
  size_t length = 0;
  record[length++] = 0xF0;
  for (int j = 0; j < bytes_; ++j)
    if (connected_[size_t(j)].load(std::memory_order_relaxed)) record[length++] = last_[size_t(j)];
  record[length++] = 0xF7;
  record[63] = uint8_t(length);
  getSysExOutput().push_back(record);
}

void MIDISysExMessageCreator::process() {
  getSysExOutput().clear();
  const uint32_t n = blockSize();
  double x[33];
  for (uint32_t i = 0; i < n; ++i) {
    for (int j = 0; j <= bytes_; ++j) x[j] = sampleInput(uint32_t(j))[i];
    step(x, x[bytes_]);
  }
}

}  // namespace korvane
