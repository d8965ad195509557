/*
 * Turns MIDI messages into frequency, amplitude and trigger outputs. In both classes walkBlock is
 * given one callback that takes an event into the member state and one that writes a span of
 * samples from that state, so a message shows in the output from its own position on. The
 * monophonic voice first applies queued parameter requests, then lets note handling set targets
 * and per-sample steps, which run follows until they are reached. The second extractor only holds
 * the latest note's values, and its discrete form emits values straight from each note message.
 */
#include "modules/control/note_extractors.h"

#include <algorithm>
#include <cmath>

#include "runtime/static_tables.h"

namespace korvane {

namespace {

// Covers note-off (0x80 to 0x8F) and note-on (0x90 to 0x9F) on all 16 channels.
inline bool isNoteMessage(uint8_t status) { return status >= 0x80 && status <= 0x9F; }

// 2^(cents / 1200) in single precision, widened.
inline double centsFactor(float cents) { return double(std::pow(2.0f, cents / 1200.0f)); }

}  // namespace

// ---- Note Extractor ----

ZimbleMIDIToFreqAmp::ZimbleMIDIToFreqAmp()
    : MIDIControlZimble("MIDINoteExtractor", "Note Extractor", false, 0, 4, 1, 0) {
  setFlags(getFlags() | kFlagRandomize);
  tuning_ = MTSESPClient::instance();
  addChoice(0, "Stealing Mode", 0, {"Always Steal", "Use Lowest", "Use Highest", "Use Newest"});
  insertParameter(new Parameter(this, 1, "Glide Time", 1.0, 1, true, "ms", 3, 0.0, 60000.0, 0.0,
                                kScalingLinear, ""));
  insertParameter(new Parameter(this, 2, "Wheel Range", 1200.0, 4, true, "cents", 5, 0.0, 14400.0,
                                0.01, kScalingLinear, ""));
  Parameter* retrig = addSwitch(3, "Always Retrig", false);
  // The initial mode, Always Steal, retriggers on every note whatever this switch says;
  // parameterChanged enables it for the other modes.
  setParameterEnabled(retrig, false);
  addSwitch(4, "Smooth amplitude changes", true);
  Parameter* mts = addSwitch(5, "Use MTS-ESP", false);
  setParameterEnabled(mts, tuning_ != nullptr && tuning_->hasMaster());
  addOSCCommand("wheel_range_set", "Set the Wheel Range value:\n[float]", kAcceptFloat,
                [this](const OSCCommandArgument* a) { setAndFire(2, double(a->floatValue)); });
  stack_.reserve(32);
  segments_.reserve(32);
}

void ZimbleMIDIToFreqAmp::describePorts() {
  setPortName(kSideOutput, 0, "Frequency Output (Hz) [7.943, 12911.417]");
  setPortName(kSideOutput, 1, "Amplitude Output [0, 1]");
  setPortName(kSideOutput, 2, "Gate");
  setPortName(kSideOutput, 3, "Trigger");
}

void ZimbleMIDIToFreqAmp::initialize() {
  held_.fill(0);
  tags_.fill(0.0f);
}

// Converts the glide time to samples: 10 ms at 48000 Hz gives 480. It depends on the sample rate
// too, so dspSettingsChanged calls it again. Without DSP info the rate counts as 0, and the
// resulting length 0 means no glide.
void ZimbleMIDIToFreqAmp::readGlide() {
  const DSPInfo* d = getDSPInfo();
  const double rate = d != nullptr ? d->sampleRate : 0.0;
  glideLength_.store(truncToInt32(realParameter(1) * rate / 1000.0), std::memory_order_relaxed);
}

void ZimbleMIDIToFreqAmp::dspSettingsChanged() { readGlide(); }

void ZimbleMIDIToFreqAmp::reset() {
  // The mode has to be taken up first, because the "no note" value set below depends on it.
  mode_ = requestedMode_.load(std::memory_order_relaxed);
  frequency_ = double(7.943f);
  targetFrequency_ = 0.0;
  frequencyStep_ = 0.0;
  amplitude_ = targetAmplitude_ = amplitudeStep_ = 0.0;
  gate_ = trigger_ = 0.0;
  bend_ = 1.0;
  note_ = noNote(mode_);
  held_.fill(0);
  tags_.fill(0.0f);
  stack_.clear();
}

// Processing is not running while the instance starts or stops its modules.
void ZimbleMIDIToFreqAmp::start() {
  Zimble::start();
  reset();
}

void ZimbleMIDIToFreqAmp::stop() {
  Zimble::stop();
  reset();
}

void ZimbleMIDIToFreqAmp::openGUI(void* parentWindow) {
  if (Parameter* mts = getParameter(5))
    setParameterEnabled(mts, tuning_ != nullptr && tuning_->hasMaster());
  Zimble::openGUI(parentWindow);
}

void ZimbleMIDIToFreqAmp::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamMode) {
    const int32_t mode = intParameter(kParamMode);
    // Muting or bypassing only queues a release; the gate belongs to the processing thread and
    // must not be written here.
    if (mode == kModeMute || mode == kModeBypass) requests_.post({Request::kRelease, 0, 0});
    return;
  }
  if (id == kParamAll || id == 0) {
    const int32_t mode = std::clamp(intParameter(0), 0, 3);
    // The exchange yields the mode being left, which tells applyRequests whether the newest-note
    // stack is to be cleared. A full refresh passes the new mode as the previous one, so that test
    // fails.
    const int32_t previous = requestedMode_.exchange(mode, std::memory_order_relaxed);
    // The full refresh keeps the stack.
    requests_.post({Request::kMode, int8_t(mode), int8_t(id == kParamAll ? mode : previous)});
    if (Parameter* retrig = getParameter(3)) setParameterEnabled(retrig, mode != 0);
  }
  if (id == kParamAll || id == 1) readGlide();
  if (id == kParamAll || id == 2) wheelRange_.store(realParameter(2), std::memory_order_relaxed);
  if (id == kParamAll || id == 3) alwaysRetrig_.store(boolParameter(3), std::memory_order_relaxed);
  if (id == kParamAll || id == 4) smooth_.store(boolParameter(4), std::memory_order_relaxed);
  if (id == kParamAll || id == 5) useMTS_.store(boolParameter(5), std::memory_order_relaxed);
}

// Must run before the block's events are walked, since a release is itself added to the MIDI
// input.
void ZimbleMIDIToFreqAmp::applyRequests() {
  requests_.apply([this](const Request& r) {
    if (r.kind == Request::kRelease) {
      // The voice is released at the start of the next processed block: an all-notes-off at
      // offset 0, after the events already there.
      midiInput(0).push_back(MIDIEvent::make(0xB0, 123, 0, 0));
      sortEventsByOffset(midiInput(0));
      return;
    }
    // Only the newest-note mode fills the stack, so its notes would be stale by the time that mode
    // is chosen again.
    if (r.previous == kUseNewest && r.mode != kUseNewest) stack_.clear();
    mode_ = r.mode;
    // Forgets the current note, so the next one has nothing to compete with under the new mode;
    // the gate and the sounding frequency stay as they are.
    note_ = noNote(mode_);
  });
  // A full queue drops records: the latest mode is taken up anyway.
  const int32_t latest = requestedMode_.load(std::memory_order_relaxed);
  if (latest != mode_) {
    if (mode_ == kUseNewest) stack_.clear();
    mode_ = latest;
    note_ = noNote(mode_);
  }
}

// The note indexes a table and must be 0 to 127; the "no note" values -1 and 129 have to be kept
// out by the caller.
double ZimbleMIDIToFreqAmp::noteFrequency(int32_t note, uint8_t channel) const {
  if (useMTS_.load(std::memory_order_relaxed) && tuning_ != nullptr)
    return tuning_->noteToFrequency(uint8_t(note), int8_t(channel));
  return double(noteFrequencies[size_t(note)]);
}

// Starts a ramp that is linear in Hz from wherever the frequency is now, so a target set in
// mid-glide causes no jump and takes the full glide length again. From 220 to 440 Hz over 44
// samples the step is 5 Hz.
void ZimbleMIDIToFreqAmp::setFrequencyTarget(double target) {
  targetFrequency_ = target;
  // Read before frequency_ may change below; run uses it to tell when the target has been passed.
  frequencyRising_ = target > frequency_;
  const int32_t glide = glideLength_.load(std::memory_order_relaxed);
  if (glide < 1) {
    frequency_ = target;
    frequencyStep_ = 0.0;
  } else {
    frequencyStep_ = (target - frequency_) / glide;
  }
}

void ZimbleMIDIToFreqAmp::retarget() {
  if (note_ < 0 || note_ > 127) return;
  setFrequencyTarget(noteFrequency(note_, channel_) * centsFactor(tags_[size_t(note_)]));
}

void ZimbleMIDIToFreqAmp::makeCurrent(int32_t note, uint8_t channel) {
  note_ = note;
  channel_ = channel;
  retarget();
}

void ZimbleMIDIToFreqAmp::noteOn(uint8_t note, uint8_t velocity, uint8_t channel, float tag) {
  // Recorded even if the note does not take the voice, so that noteOff can fall back to it later
  // with its own tag.
  held_[note] = 1;
  tags_[note] = tag;
  bool takes = true;
  bool retrig = alwaysRetrig_.load(std::memory_order_relaxed);
  switch (mode_) {
    case kAlwaysSteal:
      retrig = true;
      break;
    case kUseLowest:
      // With no current note, note_ is 129 here and -1 in the highest mode, so the first note
      // always takes the voice. Repeating the current note does not.
      takes = note < note_;
      break;
    case kUseHighest:
      takes = note > note_;
      break;
    default:
      // The same note can be stacked more than once; each note-off removes one entry.
      stack_.push_back(note);
      break;
  }
  if (!takes) return;
  // A note that opens a closed gate triggers in every mode, whatever the switch says.
  if (gate_ == 0.0) retrig = true;
  targetAmplitude_ = velocity / 127.0;
  gate_ = 1.0;
  const uint32_t fade = getDSPInfo()->fadeLength;
  // The direction is fixed before the amplitude moves. The change is then spread over fade
  // samples: from 0 to 1 with a fade of 64, each sample adds 1/64.
  amplitudeRising_ = targetAmplitude_ > amplitude_;
  if (!smooth_.load(std::memory_order_relaxed) || fade < 1) {
    amplitude_ = targetAmplitude_;
    amplitudeStep_ = 0.0;
  } else {
    amplitudeStep_ = (targetAmplitude_ - amplitude_) / fade;
  }
  makeCurrent(note, channel);
  if (retrig) trigger_ = 1.0;
}

// In the last three modes the voice falls back to a note that is still held, with the gate left
// open, no trigger and the amplitude unchanged. With 60 and 64 held in the lowest mode, releasing
// 60 moves the frequency to 64.
void ZimbleMIDIToFreqAmp::noteOff(uint8_t note, uint8_t channel) {
  held_[note] = 0;
  tags_[note] = 0.0f;
  int32_t found = -1;
  switch (mode_) {
    case kAlwaysSteal:
      // Any note-off closes the gate in this mode, whichever note it names.
      gate_ = 0.0;
      return;
    case kUseLowest:
      for (int32_t n = 0; n < 128 && found < 0; ++n)
        if (held_[size_t(n)]) found = n;
      break;
    case kUseHighest:
      for (int32_t n = 127; n >= 0 && found < 0; --n)
        if (held_[size_t(n)]) found = n;
      break;
    default: {
      // From 60, 64, 67 in order of arrival, releasing 64 leaves 67 current, and releasing 67 then
      // returns to 60.
      auto it = std::find(stack_.begin(), stack_.end(), note);
      if (it != stack_.end()) stack_.erase(it);
      if (!stack_.empty()) found = stack_.back();
      break;
    }
  }
  if (found >= 0) {
    makeCurrent(found, channel);
    return;
  }
  // Only the gate falls: the frequency and amplitude outputs keep their values, and ramps under
  // way still run to their targets.
  gate_ = 0.0;
  note_ = noNote(mode_);
}

void ZimbleMIDIToFreqAmp::handle(const MIDIEvent& e) {
  trigger_ = 0.0;
  const uint8_t type = e.status & 0xF0;
  const uint8_t channel = e.status & 0x0F;
  if (isNoteMessage(e.status)) {
    const uint8_t note = dataIndex(e.data1);
    // The release velocity of a true note-off is ignored; velocity 0 then sends both forms of
    // note-off down the same path.
    const uint8_t velocity = type == 0x80 ? 0 : dataIndex(e.data2);
    if (velocity > 0) {
      noteOn(note, velocity, channel, e.tag);
    } else {
      noteOff(note, channel);
    }
  } else if (type == 0xB0 && (e.data1 == 123 || e.data1 == 120)) {
    // Controllers 123 (all notes off) and 120 (all sound off) are treated alike.
    gate_ = 0.0;
    note_ = noNote(mode_);
  } else if (type == 0xE0) {
    // The 14-bit wheel value has its centre at 8192, where the factor is 1. With a range of 1200
    // cents, 0 gives 2^-1 = 0.5 and 16383 gives just under 2. The range is read when the message
    // arrives, so a new range takes effect with the next wheel message.
    const int v = packMIDI14Bit(dataIndex(e.data1), dataIndex(e.data2));
    const float range = float(wheelRange_.load(std::memory_order_relaxed));
    const float exponent = (float(v - 8192) * 0.0001220703125f * range) / 1200.0f;
    bend_ = double(std::pow(2.0f, exponent));
  }
}

// n must be at least 1: the fills below use n - 1, which would wrap at 0.
void ZimbleMIDIToFreqAmp::run(double* const* out, uint32_t from, uint32_t n) {
  // Asks the tuning client again for each span, so a current note follows a change of tuning. The
  // formula matches retarget's, so a settled frequency compares equal while the tuning stays the
  // same.
  if (useMTS_.load(std::memory_order_relaxed) && tuning_ != nullptr && note_ >= 0 && note_ <= 127) {
    const double f = tuning_->noteToFrequency(uint8_t(note_), int8_t(channel_)) *
                     centsFactor(tags_[size_t(note_)]);
    if (f != frequency_) setFrequencyTarget(f);
  }
  // With no ramp active the outputs are constant, apart from the trigger, which is 1 for a single
  // sample at most.
  if (frequencyStep_ == 0.0 && amplitudeStep_ == 0.0) {
    std::fill_n(out[0] + from, n, frequency_ * bend_);
    std::fill_n(out[1] + from, n, amplitude_);
    std::fill_n(out[2] + from, n, gate_);
    out[3][from] = trigger_;
    std::fill_n(out[3] + from + 1, n - 1, 0.0);
    trigger_ = 0.0;
    return;
  }
  for (uint32_t i = from; i < from + n; ++i) {
    // The step is added before writing, so the first sample has already moved: 0 to 1 in four
    // steps writes 0.25, 0.5, 0.75, 1. Setting the exact target at the end removes overshoot and
    // rounding drift, and a step of 0 marks the ramp as finished.
    if (amplitudeStep_ != 0.0) {
      amplitude_ += amplitudeStep_;
      if (amplitudeRising_ ? amplitude_ >= targetAmplitude_ : amplitude_ <= targetAmplitude_) {
        amplitude_ = targetAmplitude_;
        amplitudeStep_ = 0.0;
      }
    }
    if (frequencyStep_ != 0.0) {
      frequency_ += frequencyStep_;
      if (frequencyRising_ ? frequency_ >= targetFrequency_ : frequency_ <= targetFrequency_) {
        frequency_ = targetFrequency_;
        frequencyStep_ = 0.0;
      }
    }
    out[0][i] = frequency_ * bend_;
    out[1][i] = amplitude_;
    out[2][i] = gate_;
    out[3][i] = trigger_;
    trigger_ = 0.0;
  }
}

void ZimbleMIDIToFreqAmp::process() {
  applyRequests();
  double* const out[4] = {sampleOutput(0), sampleOutput(1), sampleOutput(2), sampleOutput(3)};
  walkBlock(
      midiInput(0), segments_, blockSize(), [this](const MIDIEvent& e) { handle(e); },
      [&](uint32_t from, uint32_t n) { run(out, from, n); });
}

// All waiting messages are handled before the one value is written, so only their combined result
// shows. The input is emptied here so that the next call does not handle them again.
void ZimbleMIDIToFreqAmp::processOneValue() {
  applyRequests();
  std::vector<MIDIEvent>& in = midiInput(0);
  for (const MIDIEvent& e : in) handle(e);
  in.clear();
  double* const out[4] = {&outputValue(0), &outputValue(1), &outputValue(2), &outputValue(3)};
  run(out, 0, 1);
}

// ---- Note Extractor 2 ----

MIDINoteExtractor2::MIDINoteExtractor2(int discrete)
    : MIDIControlZimble("MIDINoteExtractor2", "Note Extractor 2", discrete != 0, 0, 4, 1, 0) {
  clearFlags(kFlagPresets);
  setEditorKind(2);
  segments_.reserve(32);
}

void MIDINoteExtractor2::describePorts() {
  setPortName(kSideOutput, 0, "Frequency (Hz) [7.943, 12911.417]");
  setPortName(kSideOutput, 1, "Amplitude [0, 1]");
  setPortName(kSideOutput, 2, "Note On Trigger");
  setPortName(kSideOutput, 3, "Note Off Trigger");
}

// The trigger flags are set here and cleared only by run, so a note-off and a note-on taken
// together both show on the same sample, while frequency and amplitude come from the last message.
void MIDINoteExtractor2::take(const MIDIEvent& e) {
  if (!isNoteMessage(e.status)) return;
  const uint8_t note = dataIndex(e.data1);
  amplitude_ = dataIndex(e.data2) / 127.0;
  frequency_ = double(noteFrequencies[note]) * std::pow(2.0, double(e.tag) / 1200.0);
  // Overrides the amplitude just read, which for a true note-off is the release velocity.
  if ((e.status & 0xF0) == 0x80) {
    amplitude_ = 0.0;
    noteOff_ = 1.0;
  } else if (amplitude_ != 0.0) {
    noteOn_ = 1.0;
  } else {
    noteOff_ = 1.0;
  }
}

// n must be at least 1. The triggers last one sample, while frequency and amplitude hold until the
// next note message.
void MIDINoteExtractor2::run(double* const* out, uint32_t from, uint32_t n) {
  std::fill_n(out[0] + from, n, frequency_);
  std::fill_n(out[1] + from, n, amplitude_);
  out[2][from] = noteOn_;
  out[3][from] = noteOff_;
  std::fill_n(out[2] + from + 1, n - 1, 0.0);
  std::fill_n(out[3] + from + 1, n - 1, 0.0);
  noteOn_ = noteOff_ = 0.0;
}

void MIDINoteExtractor2::process() {
  const std::vector<MIDIEvent>& in = midiInput(0);
  // Each note message yields three values at its own offset: frequency, amplitude, then 1.0 on the
  // note-on or the note-off output. Nothing is kept between blocks in this form.
  if (isDiscrete()) {
    for (const MIDIEvent& e : in) {
      if (!isNoteMessage(e.status)) continue;
      const uint8_t note = dataIndex(e.data1);
      const double amplitude = (e.status & 0xF0) == 0x80 ? 0.0 : dataIndex(e.data2) / 127.0;
      emitValue(0, e.offset, double(noteFrequencies[note]) * centsFactor(e.tag));
      emitValue(1, e.offset, amplitude);
      emitValue(amplitude != 0.0 ? 2 : 3, e.offset, 1.0);
    }
    return;
  }
  double* const out[4] = {sampleOutput(0), sampleOutput(1), sampleOutput(2), sampleOutput(3)};
  walkBlock(
      in, segments_, blockSize(), [this](const MIDIEvent& e) { take(e); },
      [&](uint32_t from, uint32_t n) { run(out, from, n); });
}

void MIDINoteExtractor2::processOneValue() {
  std::vector<MIDIEvent>& in = midiInput(0);
  for (const MIDIEvent& e : in) take(e);
  // Emptied after use, or the next call would raise the same triggers again.
  in.clear();
  double* const out[4] = {&outputValue(0), &outputValue(1), &outputValue(2), &outputValue(3)};
  run(out, 0, 1);
}

}  // namespace korvane
