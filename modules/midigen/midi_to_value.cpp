/*
 * Turns a block's note-ons or control changes into one audio-rate signal. Settings arrive through
 * parameterChanged and are kept as atomics, and the smoother's pole is worked out there or when
 * the DSP settings change, so process only loads them. process walks the events in order, letting
 * each matching one set the target and fill the output up to its offset, then fills the rest of
 * the block. Target and smoother state carry over between blocks, so a glide continues through
 * blocks without events.
 */
#include "modules/midigen/midi_to_value.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/control_types.h"
#include "model/parameter_range.h"

namespace korvane {

namespace {

constexpr float kOneOver127f = 0.007874016f;

// The value is the zero-based choice index and firstLabel shifts only the text: channel label "1"
// is index 0, which is what process compares with the low four bits of a status byte.
Parameter* choiceParameter(Zimble* module, int32_t id, const char* name, int32_t count,
                           int32_t firstLabel) {
  auto* p = new Parameter(module, id, name, 0.0, kControlChoice, true, "", 0, 0.0,
                          double(count - 1), 1.0, kScalingLinear, "");
  std::vector<std::string> labels;
  for (int32_t k = 0; k < count; ++k) labels.push_back(std::to_string(k + firstLabel));
  p->addChoices(labels);
  return p;
}

}  // namespace

MIDIToValue::MIDIToValue() {
  setTypeId("com.korvane.MIDIToValue");
  setTypeName("MIDI To Value");
  setName("MIDI To Value");
  setPortCounts(PortKind::MIDI, 1, 0);
  setPortCounts(PortKind::Sample, 0, 1);
  controllerParameter_ = insertParameter(choiceParameter(this, kController, "CC #", 128, 0));
  useNotesParameter_ = insertParameter(
      new Parameter(this, kUseNotes, "Use Notes", false, kControlToggle, true, kScalingLinear));
  channelParameter_ = insertParameter(choiceParameter(this, kChannel, "Channel #", 16, 1));
  insertParameter(new Parameter(this, kSmoothing, "Smoothing", 500.0, kControlSlider, true, "ms", 3,
                                1.0, 60000.0, 0.01, kScalingLinear, ""));
  learnParameter_ = insertParameter(
      new Parameter(this, kLearn, "Learn", false, kControlToggle, true, kScalingLinear));
  learnParameter_->setStrictThreshold(true);  // a recalled preset does not start learning
}

void MIDIToValue::describePorts() { setPortName(kSideOutput, 0, "Value Output [0, 1]"); }

void MIDIToValue::dspSettingsChanged() { recomputeSmoother(); }

// Reads the parameter handed in, or looks it up by id when there is none; the result is 0 if the
// lookup finds nothing.
int32_t MIDIToValue::intParameter(int32_t id, Parameter* given) {
  Parameter* p = given != nullptr ? given : getParameter(id);
  int32_t v = 0;
  if (p != nullptr) p->getValue(v);
  return v;
}

bool MIDIToValue::boolParameter(int32_t id, Parameter* given) {
  Parameter* p = given != nullptr ? given : getParameter(id);
  bool v = false;
  if (p != nullptr) p->getValue(v);
  return v;
}

void MIDIToValue::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  const bool all = id == kParamAll;
  // A change of all parameters belongs to no single id, so each setting is then looked up by its
  // own.
  Parameter* given = all ? nullptr : parameter;
  if (all || id == kController)
    controller_.store(uint32_t(intParameter(kController, given)) & 0x7F, std::memory_order_relaxed);
  if (all || id == kUseNotes) {
    const bool on = boolParameter(kUseNotes, given);
    // The exchange yields the previous mode, so only a real switch from on to off requests a drop.
    // learnFrom stores false before firing its update, which therefore finds the mode already off
    // and adds no request.
    const bool was = noteMode_.exchange(on, std::memory_order_relaxed);
    if (!all && was && !on) targetResets_.fetch_add(1, std::memory_order_release);
  }
  if (all || id == kChannel)
    channel_.store(uint32_t(intParameter(kChannel, given)) & 0x0F, std::memory_order_relaxed);
  if (all || id == kSmoothing) recomputeSmoother();
  if (all || id == kLearn) learn_.store(boolParameter(kLearn, given), std::memory_order_relaxed);
}

double MIDIToValue::poleFor(double milliseconds, double sampleRate) {
  const double samples = milliseconds * sampleRate / 1000.0;
  // Written as a negated test so that NaN is rejected too. For 500 ms at 48000 Hz, samples is
  // 24000 and the pole about 0.999808; raised to the 24000th power that leaves 0.01 of the step.
  if (!(samples > 0.0) || !std::isfinite(samples)) return 0.0;
  return std::exp(-std::log(100.0) / samples);
}

void MIDIToValue::recomputeSmoother() {
  Parameter* p = getParameter(kSmoothing);
  float ms = 0.0f;
  if (p != nullptr) p->getValue(ms);
  smoothingMs_.store(ms, std::memory_order_relaxed);
  const DSPInfo* dsp = getDSPInfo();
  // Without DSP info there is no sample rate, so only the time is stored; dspSettingsChanged runs
  // this again for the pole.
  if (dsp == nullptr) return;
  pole_.store(poleFor(ms, dsp->sampleRate), std::memory_order_relaxed);
}

void MIDIToValue::setAndFireBool(Parameter* p, bool value) {
  setParameterBool(p, value);
  fireParameterUpdate(p, true);
}

void MIDIToValue::setAndFireInt(Parameter* p, int32_t value) {
  setParameterInt(p, value);
  fireParameterUpdate(p, true);
}

// The module's own parameterChanged follows each update and stores the new settings again: at
// once, or from the hand-off while the parameter lock is busy. They are stored here first, so the
// learnt message moves the output in either case.
void MIDIToValue::learnFrom(const MIDIEvent& e) {
  // process passes in only note-ons and control changes, so the else branch below is always a
  // control change.
  const uint32_t channel = e.status & 0x0F;
  if ((e.status & 0xF0) == 0x90) {
    noteMode_.store(true, std::memory_order_relaxed);
    channel_.store(channel, std::memory_order_relaxed);
    setAndFireBool(useNotesParameter_, true);
  } else {
    noteMode_.store(false, std::memory_order_relaxed);
    controller_.store(e.data1 & 0x7Fu, std::memory_order_relaxed);
    channel_.store(channel, std::memory_order_relaxed);
    setAndFireBool(useNotesParameter_, false);
    // Leaving note mode drops the target here, at once, and not again in the next block.
    targetResetsSeen_ = targetResets_.load(std::memory_order_acquire);
    target_ = 0.0;
    setAndFireInt(controllerParameter_, e.data1 & 0x7F);
  }
  setAndFireInt(channelParameter_, int32_t(channel));
  setAndFireBool(learnParameter_, false);
  // Ends learning even if the update just fired is still waiting, so the next event in the block
  // is not learnt as well.
  learn_.store(false, std::memory_order_relaxed);
}

void MIDIToValue::process() {
  const uint32_t n = getDSPInfo()->bufferSize;
  double* out = sampleOutput(0);
  const uint32_t resets = targetResets_.load(std::memory_order_acquire);
  // Several requests since the last block amount to one drop. Only the target falls to 0; the
  // output glides there from its present value.
  if (resets != targetResetsSeen_) {
    targetResetsSeen_ = resets;
    target_ = 0.0;
  }
  const double a = pole_.load(std::memory_order_relaxed);
  double y = y_;
  uint32_t i = 0;
  for (const MIDIEvent& e : midiInput(0)) {
    const uint8_t kind = e.status & 0xF0;
    if (kind != 0x90 && kind != 0xB0) continue;
    // Comes before the channel test, so an event on any channel can be learnt and then passes the
    // filters below as a normal one.
    if (learn_.load(std::memory_order_relaxed)) learnFrom(e);
    if (uint32_t(e.status & 0x0F) != channel_.load(std::memory_order_relaxed)) continue;
    float v = 0.0f;
    if (noteMode_.load(std::memory_order_relaxed)) {
      // Note-offs and zero-velocity note-ons are skipped, so the last note's value holds after
      // release.
      if (kind != 0x90 || (e.data2 & 0x7F) == 0) continue;
      v = float(e.data1 & 0x7F) * kOneOver127f;
    } else {
      if (kind != 0xB0 || uint32_t(e.data1 & 0x7F) != controller_.load(std::memory_order_relaxed))
        continue;
      v = float(e.data2 & 0x7F) * kOneOver127f;
    }
    // The value applies from the end of the previous value's run (the block start for the
    // first one) up to its own offset.
    target_ = v;
    // Negative offsets are caught before the unsigned cast, and late ones are held to the block
    // length. With n = 256 and controller values 100 at offset 64 and 50 at 192, samples 0 to 63
    // head for 0.787 and 64 to 255 for 0.394. An event whose offset is already passed writes
    // nothing, but its target stands.
    const uint32_t o = e.offset <= 0 ? 0u : std::min(uint32_t(e.offset), n);
    for (; i < o; ++i) {
      y = (1.0 - a) * target_ + a * y;
      out[i] = y;
    }
  }
  for (; i < n; ++i) {
    y = (1.0 - a) * target_ + a * y;
    out[i] = y;
  }
  // Clears a tiny remainder so that a decay towards 0 does not carry ever smaller numbers, down to
  // slow subnormals, from block to block.
  if (std::fabs(y) < 1e-10) y = 0.0;
  y_ = y;
}

}  // namespace korvane
