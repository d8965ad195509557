/*
 * Turns incoming MIDI messages into control values. The base class runs the loops and hands each
 * message to the subclass's take(), which stores what it finds in held_ and returns which outputs
 * changed. The discrete form sends events according to that result, while the audio-rate form
 * ignores it and fills the samples between messages from held_. Since held_ outlives the block, an
 * output keeps its last value until a matching message arrives, starting from 0.
 */
#include "modules/control/midi_value_extractors.h"

#include <algorithm>

#include "runtime/text.h"

namespace korvane {

namespace {
constexpr const char* kValueOutput = "Normalized Value Output [0, 1]";
inline bool isType(const MIDIEvent& e, uint8_t type) { return (e.status & 0xF0) == type; }
inline double normalized(uint8_t byte) { return double(dataIndex(byte)) / 127.0; }
}  // namespace

// Creates one held value for each output, so the output count given by a subclass also bounds the
// indices its take() may write or return. Presets are turned off here, and the two controller
// extractors turn them on again in their own constructors.
MIDIValueExtractor::MIDIValueExtractor(std::string_view word, const char* typeName, bool discrete,
                                       uint32_t outputs)
    : MIDIControlZimble(word, typeName, discrete, 0, outputs, 1, 0), held_(outputs, 0.0) {
  clearFlags(kFlagPresets);
  setEditorKind(2);
  segments_.reserve(32);
}

void MIDIValueExtractor::writeRun(uint32_t from, uint32_t length) {
  const uint32_t outputs = uint32_t(held_.size());
  for (uint32_t k = 0; k < outputs; ++k) {
    // An output passed over here gets no samples, but its held value is still kept up to date, so
    // it shows the latest value as soon as it is written again.
    if (!writesOutput(k)) continue;
    std::fill_n(sampleOutput(k) + from, length, held_[k]);
  }
}

void MIDIValueExtractor::process() {
  const std::vector<MIDIEvent>& in = midiInput(0);
  if (isDiscrete()) {
    for (const MIDIEvent& e : in) {
      // A result of zero or more names the single output to send, as when the 128-output bank
      // returns 7 for controller 7. kAllOutputs sends one event on each output at the same offset,
      // and kNotTaken is negative too but matches neither branch.
      const int r = take(e);
      if (r == kAllOutputs) {
        for (uint32_t k = 0; k < held_.size(); ++k) emitValue(k, e.offset, held_[k]);
      } else if (r >= 0) {
        emitValue(uint32_t(r), e.offset, held_[size_t(r)]);
      }
    }
    return;
  }
  walkBlock(
      in, segments_, blockSize(), [this](const MIDIEvent& e) { take(e); },
      [this](uint32_t from, uint32_t n) { writeRun(from, n); });
}

void MIDIValueExtractor::processOneValue() {
  std::vector<MIDIEvent>& in = midiInput(0);
  // All waiting messages are taken before the outputs are written, so the last one to change a
  // value wins.
  for (const MIDIEvent& e : in) take(e);
  in.clear();
  for (uint32_t k = 0; k < held_.size(); ++k) outputValue(k) = held_[k];
}

// ---- CC Extractor ----

MIDICCExtractor::MIDICCExtractor(int discrete)
    : MIDIValueExtractor("MIDICCExtractor", "CC Extractor", discrete != 0, 2) {
  setFlags(getFlags() | kFlagPresets);
  setEditorKind(0);
  addSwitch(0, "14bit CCs Mode", false);
}

void MIDICCExtractor::describePorts() {
  setPortName(kSideOutput, 0, "CC Number [0, 127]");
  setPortName(kSideOutput, 1, kValueOutput);
}

void MIDICCExtractor::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == 0) fourteenBit_.store(boolParameter(0), std::memory_order_relaxed);
}

// In 7-bit mode each controller message reports at once. In 14-bit mode a controller below 32 is
// only remembered, and the value goes out when the controller 32 above it arrives. Controller 1
// with 64, then controller 33 with 0, reports controller 1 with (64 * 128 + 0) / 16383, about 0.5.
int MIDICCExtractor::take(const MIDIEvent& e) {
  if (!isType(e, 0xB0)) return kNotTaken;
  const uint8_t controller = dataIndex(e.data1);
  const uint8_t value = dataIndex(e.data2);
  if (!fourteenBit_.load(std::memory_order_relaxed)) {
    held_[0] = controller;
    held_[1] = value / 127.0;
    return kAllOutputs;
  }
  int result = kNotTaken;
  if (pending_ && controller == pendingController_ + 32) {
    // The stored half is used up here, so one high half gives at most one report.
    pending_ = false;
    held_[0] = pendingController_;
    held_[1] = (pendingValue_ * 128.0 + value) / 16383.0;
    result = kAllOutputs;
  }
  // A newer high half replaces the one still waiting, even if it belongs to another controller.
  // Controllers from 32 up that are not the awaited partner leave the waiting half in place.
  if (controller < 32) {
    pending_ = true;
    pendingController_ = controller;
    pendingValue_ = value;
  }
  return result;
}

// ---- CC Extractor (Multi) ----

MIDICCExtractorMulti::MIDICCExtractorMulti(int discrete)
    : MIDIValueExtractor("MIDICCExtractorMulti", "CC Extractor (Multi)", discrete != 0, 128) {
  setFlags(getFlags() | kFlagPresets);
}

void MIDICCExtractorMulti::describePorts() {
  char name[64];
  for (uint32_t k = 0; k < 128; ++k) {
    formatString(name, sizeof name, "CC %3u Normalized Value Output [0, 1]", k);
    setPortName(kSideOutput, k, name);
  }
}

int MIDICCExtractorMulti::take(const MIDIEvent& e) {
  if (!isType(e, 0xB0)) return kNotTaken;
  const uint8_t controller = dataIndex(e.data1);
  // The controller number is also the index into the 128 held values, so it has to stay within
  // 0..127; dataIndex is relied on for that.
  held_[controller] = normalized(e.data2);
  return controller;
}

// ---- Aftertouch, channel pressure, pitch bend ----

MIDIAftertouchExtractor::MIDIAftertouchExtractor(int discrete)
    : MIDIValueExtractor("MIDIAftertouchExtractor", "Aftertouch Extractor", discrete != 0, 2) {}

void MIDIAftertouchExtractor::describePorts() {
  setPortName(kSideOutput, 0, "Note Number [0, 127]");
  setPortName(kSideOutput, 1, kValueOutput);
}

int MIDIAftertouchExtractor::take(const MIDIEvent& e) {
  if (!isType(e, 0xA0)) return kNotTaken;
  held_[0] = dataIndex(e.data1);
  held_[1] = normalized(e.data2);
  return kAllOutputs;
}

MIDIChannelPressureExtractor::MIDIChannelPressureExtractor(int discrete)
    : MIDIValueExtractor("MIDIChannelPressureExtractor", "Channel Pressure Extractor",
                         discrete != 0, 1) {}

void MIDIChannelPressureExtractor::describePorts() { setPortName(kSideOutput, 0, kValueOutput); }

int MIDIChannelPressureExtractor::take(const MIDIEvent& e) {
  if (!isType(e, 0xD0)) return kNotTaken;
  // Channel pressure has a single data byte, so the value is in data1, not in data2 as with
  // polyphonic aftertouch.
  held_[0] = normalized(e.data1);
  return kAllOutputs;
}

MIDIPitchbendExtractor::MIDIPitchbendExtractor(int discrete)
    : MIDIValueExtractor("MIDIPitchbendExtractor", "Pitchbend Extractor", discrete != 0, 1) {}

void MIDIPitchbendExtractor::describePorts() {
  setPortName(kSideOutput, 0, "Normalized Value [-1,1]");
}

int MIDIPitchbendExtractor::take(const MIDIEvent& e) {
  if (!isType(e, 0xE0)) return kNotTaken;
  const int v = packMIDI14Bit(dataIndex(e.data1), dataIndex(e.data2));
  // The scale maps 0 to -1 and 16383 to 1, which puts its middle at 8191.5, between two integers.
  // Both neighbours are set to 0, so a wheel at rest (8192) gives exactly 0 instead of 1/16383,
  // about 0.00006.
  held_[0] = (v == 8191 || v == 8192) ? 0.0 : v * 2.0 / 16383.0 - 1.0;
  return kAllOutputs;
}

// ---- channel and raw bytes ----

MIDIChannelExtractor::MIDIChannelExtractor(int discrete)
    : MIDIValueExtractor("MIDIChannelExtractor", "Channel Extractor", discrete != 0, 1) {}

void MIDIChannelExtractor::describePorts() {
  setPortName(kSideOutput, 0, "Channel Number [0, 15]");
}

int MIDIChannelExtractor::take(const MIDIEvent& e) {
  // The channel counts from 0, as the port name says: status 0x93 gives 3.
  held_[0] = e.status & 0x0F;
  return kAllOutputs;
}

MIDIMessageExtractor::MIDIMessageExtractor(int discrete)
    : MIDIValueExtractor("MIDIMessageExtractor", "Message Extractor", discrete != 0, 3) {}

void MIDIMessageExtractor::describePorts() {
  setPortName(kSideOutput, 0, "MIDI data0 [0,255]");
  setPortName(kSideOutput, 1, "MIDI data1 [0,127]");
  setPortName(kSideOutput, 2, "MIDI data2 [0,127]");
}

int MIDIMessageExtractor::take(const MIDIEvent& e) {
  // The bytes go out as plain numbers, not scaled to 0..1: a note-on of 0x90, 60, 100 gives 144,
  // 60 and 100.
  held_[0] = e.status;
  held_[1] = e.data1;
  held_[2] = e.data2;
  return kAllOutputs;
}

}  // namespace korvane
