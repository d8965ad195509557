#include "modules/midigen/midi_echo.h"

#include <algorithm>
#include <cmath>

#include "model/control_types.h"
#include "model/dsp_info.h"
#include "model/event_rules.h"
#include "model/sync.h"

namespace korvane {

namespace {

// The echo period a basic-variant input sample gives: one quarter note for a sample that is
// not a positive number.
double usablePeriod(double quarters) {
  return std::isfinite(quarters) && quarters > 0.0 ? quarters : 1.0;
}

}  // namespace

double ZimbleMIDIEcho::periodOfChoice(int32_t index) {
  // "1/2", "1/3", "1/4", "1/6", "1/8", "1/12", "1/16", "1/32", "1/48", "1/64", "1/96", "1/1",
  // "1/24": four quarter notes divided by the denominator.
  static constexpr double kDenominators[] = {2, 3, 4, 6, 8, 12, 16, 32, 48, 64, 96, 1, 24};
  if (index < 0 || index >= int32_t(std::size(kDenominators))) return 0.0;
  return 4.0 / kDenominators[index];
}

ZimbleMIDIEcho::ZimbleMIDIEcho(bool basic) : basic_(basic) {
  if (basic_) setPortCounts(PortKind::Sample, 1, 0);
  setPortCounts(PortKind::MIDI, 1, 1);
  setTypeId(basic_ ? "com.korvane.MIDIEcho.basic" : "com.korvane.MIDIEcho");
  setTypeName("MIDI Echo");
  setFlags(kDefaultFlags | kFlagSyncFollower);
  if (!basic_) {
    Parameter* duration = parameters_[kDurationId] =
        insertParameter(new Parameter(this, kDurationId, "Duration", 2.0, kControlChoice, true, "",
                                      0, 0.0, 12.0, 1.0, kScalingLinear, ""));
    duration->addChoices({"1/2", "1/3", "1/4", "1/6", "1/8", "1/12", "1/16", "1/32", "1/48", "1/64",
                          "1/96", "1/1", "1/24"});
  }
  parameters_[kSwingId] =
      insertParameter(new Parameter(this, kSwingId, "Swing", 0.0, kControlSlider, true, "", 8, 0.0,
                                    1.0, 0.01, kScalingLinear, ""));
  parameters_[kDecayId] =
      insertParameter(new Parameter(this, kDecayId, "Decay", 0.3, kControlSlider, true, "", 8, 0.0,
                                    1.0, 0.01, kScalingLinear, ""));
  parameters_[kMonoModeId] = insertParameter(
      new Parameter(this, kMonoModeId, "Mono Mode", true, kControlToggle, true, kScalingLinear));
}

void ZimbleMIDIEcho::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || (id >= kDurationId && id <= kMonoModeId)) changes_.post(id);
}

// A parameter's current value; NaN when it has none (the basic variant's missing "Duration").
double ZimbleMIDIEcho::valueOf(int32_t id) const {
  const Parameter* p = parameters_[size_t(id)];
  double value = std::nan("");
  if (p != nullptr) p->getValue(value);
  return value;
}

// Every parameter read afresh: the setters keep what did not change, so one request stands for
// any number of changes.
void ZimbleMIDIEcho::applyParameters() {
  bool changed = false;
  changes_.apply([&changed](int32_t) { changed = true; });
  if (!changed) return;
  if (!basic_) {
    const double index = valueOf(kDurationId);
    scheduler_.setPeriod(std::isfinite(index) ? periodOfChoice(int32_t(std::lround(index))) : 0.0);
  }
  const double swing = valueOf(kSwingId);
  if (std::isfinite(swing)) scheduler_.setSwing(std::clamp(swing, 0.0, 1.0));
  const double decay = valueOf(kDecayId);
  if (std::isfinite(decay)) scheduler_.setDecay(std::clamp(decay, 0.0, 1.0));
  const double mono = valueOf(kMonoModeId);
  scheduler_.setMonoMode(mono != 0.0 && !std::isnan(mono));
}

void ZimbleMIDIEcho::describePorts() {
  if (basic_) setPortName(kSideInput, 0, "Duration in PPQ, ]0.0, ...]");
}

void ZimbleMIDIEcho::initialize() {
  dspSettingsChanged();
  if (portCount(kSideOutput, PortKind::MIDI) > 0) midiOutput(0).reserve(kMaxOutputEvents);
}

void ZimbleMIDIEcho::dspSettingsChanged() {
  if (const DSPInfo* dsp = getDSPInfo()) scheduler_.setSampleRate(double(dsp->sampleRate));
}

void ZimbleMIDIEcho::followTempo() {
  const SyncSource* source = getSyncSource();
  if (source != nullptr) {
    following_ = true;
  } else if (following_) {
    following_ = false;
    scheduler_.setTempo(120.0);
    sourceTempo_ = 120.0;
  }
  const TransportInfo* transport = source != nullptr ? getTransport() : nullptr;
  if (transport != nullptr && std::isfinite(transport->tempo) && transport->tempo != sourceTempo_) {
    scheduler_.setTempo(transport->tempo);
    sourceTempo_ = transport->tempo;
  }
}

void ZimbleMIDIEcho::periodFromInput(const double* samples, int32_t offset) {
  if (!basic_) return;
  scheduler_.setPeriod(usablePeriod(samples != nullptr ? samples[offset] : 1.0));
}

// Appends an event kept inside the block and not before the one sent before it; nothing once
// the block holds its 1024 events.
void ZimbleMIDIEcho::append(std::vector<MIDIEvent>& out, const MIDIEvent& e) {
  if (out.size() >= kMaxOutputEvents) return;
  MIDIEvent copy = e;
  copy.offset = std::clamp(e.offset, lastOffset_, blockLast_);
  lastOffset_ = copy.offset;
  out.push_back(copy);
}

// Sends the scheduler's queued events, each no later than `limit` (when not negative).
void ZimbleMIDIEcho::flush(std::vector<MIDIEvent>& out, int32_t limit) {
  int32_t status = 0, note = 0, offset = 0, channel = 0;
  float velocity = 0.0f, detune = 0.0f;
  for (uint32_t n = scheduler_.pendingCount(); n > 0; --n) {
    if (!scheduler_.popEvent(status, note, velocity, detune, offset, channel)) break;
    MIDIEvent e{};
    e.status = uint8_t((status | channel) & 0xFF);
    e.data1 = dataIndex(uint8_t(note));
    e.data2 = status == 128 ? 0 : dataByte(int64_t(velocity * 127.0f + 0.5f));
    e.offset = limit >= 0 ? std::min(offset, limit) : offset;
    e.tag = detune;
    append(out, e);
  }
}

void ZimbleMIDIEcho::process() {
  const DSPInfo* dsp = getDSPInfo();
  const uint32_t n = dsp->bufferSize;
  applyParameters();
  if (n == 0) return;
  lastOffset_ = 0;
  blockLast_ = int32_t(n) - 1;
  const double* period = basic_ ? sampleInput(0) : nullptr;
  periodFromInput(period, 0);
  followTempo();
  std::vector<MIDIEvent>& out = midiOutput(0);
  int32_t prev = 0;
  for (const MIDIEvent& e : midiInput(0)) {
    const int32_t at = std::clamp(e.offset, prev, blockLast_);
    periodFromInput(period, at);
    scheduler_.advance(double(at - prev), double(prev), n);
    flush(out, at);
    const uint8_t kind = e.status & 0xF0;
    const int32_t channel = e.status & 0x0F;
    // Data bytes are read masked: a stray high bit names no other key.
    const int32_t note = e.data1 & 0x7F;
    const int32_t velocity = e.data2 & 0x7F;
    bool passOn = true;
    if (kind == 0x90 && velocity > 0) {
      scheduler_.noteOn(note, float(velocity) * (1.0f / 127.0f), e.tag, at, channel);
      passOn = false;
    } else if (kind == 0x80 || kind == 0x90) {
      passOn = !scheduler_.noteOff(note, e.tag, at, channel);
    }
    if (passOn) {
      // Passed on whole; a message without a status byte goes no further, stray data bits
      // are masked off.
      MIDIEvent copy = e;
      copy.offset = at;
      if (repairMIDI(copy, n)) append(out, copy);
    }
    prev = at;
  }
  scheduler_.advance(double(int32_t(n) - prev), double(prev), n);
  flush(out, -1);
}

}  // namespace korvane
