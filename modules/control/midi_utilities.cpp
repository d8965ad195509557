/*
 * Watches or reshapes a MIDI stream and turns some of its properties into control values. The
 * watchers copy their input to the passthrough port and report a value beside it, while the other
 * modules write changed, added or sorted messages to their MIDI outputs. Counts, held notes and
 * times live in members, so they carry over from block to block. process() appends to the MIDI
 * outputs without clearing them. processOneValue() clears them first and empties the input after
 * reading it, so that the next call does not handle the same messages again.
 */
#include "modules/control/midi_utilities.h"

#include <algorithm>

namespace korvane {

// ---- watchers ----

MIDIWatcher::MIDIWatcher(std::string_view word, const char* typeName, bool discrete,
                         const char* valueName)
    : MIDIControlZimble(word, typeName, discrete, 0, 1, 1, 1), valueName_(valueName) {
  // These port numbers run across all kinds of port, whereas midiOutput(0) and sampleOutput(0)
  // count within one kind. The passthrough is therefore port 1 of the audio-rate form here, yet
  // midiOutput(0) in the processing code.
  clearFlags(kFlagPresets);
  setEditorKind(2);
}

// Ports are ordered by kind: Sample before MIDI, MIDI before Discrete.
void MIDIWatcher::describePorts() {
  setPortName(kSideOutput, isDiscrete() ? 0 : 1, "MIDI Passthrough");
  setPortName(kSideOutput, isDiscrete() ? 1 : 0, valueName_);
}

MIDIVoiceCounter::MIDIVoiceCounter(int discrete)
    : MIDIWatcher("MIDIVoiceCounter", "Voice Counter", discrete != 0, "Current number of voices") {
  // Scratch list that walkBlock refills for each block; the room taken here spares growth during
  // processing while a block splits into 32 pieces or fewer.
  segments_.reserve(32);
}

// Returns true for note messages and for controllers 120 (all sound off) and 123 (all notes off),
// even when the count stays the same. Other messages leave the count untouched and return false.
bool MIDIVoiceCounter::take(const MIDIEvent& e) {
  const uint8_t type = e.status & 0xF0;
  const uint8_t channel = e.status & 0x0F;
  if (type == 0xB0) {
    if (e.data1 != 123 && e.data1 != 120) return false;
    held_.clearChannel(channel);
  } else if (type == 0x80 || type == 0x90) {
    held_.trackEvent(e);
  } else {
    return false;
  }
  // The total is summed afresh from the held notes of all sixteen channels instead of being
  // adjusted by one, so it cannot drift from held_ on repeated or unmatched note messages.
  total_ = 0;
  for (uint8_t c = 0; c < 16; ++c) total_ += int32_t(held_.heldNotes(c).size());
  return true;
}

void MIDIVoiceCounter::process() {
  passThroughAll();
  if (isDiscrete()) {
    for (const MIDIEvent& e : midiInput(0))
      if (take(e)) emitValue(0, e.offset, total_);
    return;
  }
  // Each run of samples gets the count left by the events before it, and samples ahead of the
  // first event keep the count of the previous block.
  double* out = sampleOutput(0);
  walkBlock(
      midiInput(0), segments_, blockSize(), [this](const MIDIEvent& e) { take(e); },
      [&](uint32_t from, uint32_t n) { std::fill_n(out + from, n, double(total_)); });
}

void MIDIVoiceCounter::processOneValue() {
  midiOutput(0).clear();
  passThroughAll();
  for (const MIDIEvent& e : midiInput(0)) take(e);
  midiInput(0).clear();
  outputValue(0) = total_;
}

MIDITimeDelta::MIDITimeDelta(int discrete)
    : MIDIWatcher("MIDITimeDelta", "Time Delta", discrete != 0,
                  "Time in samples between last 2 events") {
  segments_.reserve(32);
}

// Back to the state before any message: the next one only starts the clock, and the output reads 0
// until the one after it. Called on both start and stop, so that no interval spans a pause.
void MIDITimeDelta::reset() {
  waiting_ = true;
  counter_ = 0;
  delta_ = 0;
}

void MIDITimeDelta::start() {
  Zimble::start();
  reset();
}

void MIDITimeDelta::stop() {
  Zimble::stop();
  reset();
}

// Closes the interval that ended at this message and opens the next. If the runs since the last
// message add up to 64 samples, delta_ becomes 64; two messages with no run between them give 0.
// The first message after a reset has no predecessor, so it reports nothing.
void MIDITimeDelta::take(const MIDIEvent& e) {
  if (e.status >= 0xF0) return;  // system messages do not count
  if (waiting_) {
    waiting_ = false;
    return;
  }
  delta_ = counter_;
  counter_ = 0;
  if (isDiscrete()) emitValue(0, e.offset, double(delta_));
}

void MIDITimeDelta::process() {
  passThroughAll();
  double* out = isDiscrete() ? nullptr : sampleOutput(0);
  walkBlock(
      midiInput(0), segments_, blockSize(), [this](const MIDIEvent& e) { take(e); },
      [&](uint32_t from, uint32_t n) {
        // Time passes only once a first message has come. The discrete form has no sample output
        // but must still walk the runs, since this is where its clock advances.
        if (!waiting_) counter_ += n;
        if (out != nullptr) std::fill_n(out + from, n, double(delta_));
      });
}

void MIDITimeDelta::processOneValue() {
  midiOutput(0).clear();
  passThroughAll();
  for (const MIDIEvent& e : midiInput(0)) take(e);
  midiInput(0).clear();
  // Counted after the messages are taken, so the sample of a message belongs to the interval it
  // opens: messages in calls 5 and 8 give a delta of 3.
  if (!waiting_) ++counter_;
  outputValue(0) = double(delta_);
}

MIDIActivity::MIDIActivity(int discrete)
    : MIDIWatcher("MIDIActivity", "MIDI Activity", discrete != 0, "MIDI Event trigger") {}

void MIDIActivity::process() {
  passThroughAll();
  if (isDiscrete()) {
    for (const MIDIEvent& e : midiInput(0)) emitValue(0, e.offset, 1.0);
    return;
  }
  const uint32_t n = blockSize();
  double* out = sampleOutput(0);
  // The output is a row of single-sample pulses, so it is zeroed first. Several messages on one
  // sample merge into one pulse here, whereas the discrete form sends one event for each.
  std::fill_n(out, n, 0.0);
  for (const MIDIEvent& e : midiInput(0)) out[eventOffsetIndex(e.offset, n)] = 1.0;
}

void MIDIActivity::processOneValue() {
  midiOutput(0).clear();
  passThroughAll();
  outputValue(0) = midiInput(0).empty() ? 0.0 : 1.0;
  midiInput(0).clear();
}

// ---- note closer ----

MIDINoteCloser::MIDINoteCloser(int discrete)
    : MIDIControlZimble("MIDINoteCloser", "MIDI Note Closer", discrete != 0, 1, 0, 1, 1),
      MIDINoteMonitor(true) {
  clearFlags(kFlagPresets);
  setEditorKind(2);
}

void MIDINoteCloser::describePorts() {
  setPortName(kSideInput, isDiscrete() ? 1 : 0, "Send Notes Off Trigger");
}

// Copies the input to the output and adds the note-offs for the held notes at every trigger. The
// monitor base keeps the held notes, which is why the input has to be tracked even in blocks
// without a trigger.
void MIDINoteCloser::process() {
  std::vector<MIDIEvent>& out = midiOutput(0);
  trackEvents(midiInput(0));
  out.insert(out.end(), midiInput(0).begin(), midiInput(0).end());
  bool closed = false;
  if (isDiscrete()) {
    for (const DiscreteEvent& e : discreteInput(0)) {
      // The discrete trigger must be exactly 1.0, so 1.5 is ignored; the audio-rate test below
      // looks at the integer part, so there 1.5 does fire.
      if (e.kind != DiscreteEvent::kReal || e.value != 1.0) continue;
      closeAllNotes(out, clampOffset(e.offset, blockSize()));
      closed = true;
    }
  } else {
    const uint32_t n = blockSize();
    const double* trigger = sampleInput(0);
    for (uint32_t i = 0; i < n; ++i) {
      if (!triggerOn(trigger[i])) continue;
      closeAllNotes(out, int32_t(i));
      closed = true;
    }
  }
  // Note-offs are appended behind the copied events, so one for offset 10 may follow a message at
  // offset 200; sorting puts the list back in time order.
  if (closed) sortEventsByOffset(out);
}

void MIDINoteCloser::processOneValue() {
  OneValueScope one(*this);
  std::vector<MIDIEvent>& out = midiOutput(0);
  out.clear();
  trackEvents(midiInput(0));
  out.insert(out.end(), midiInput(0).begin(), midiInput(0).end());
  midiInput(0).clear();
  if (triggerOn(inputValue(0))) closeAllNotes(out, 0);
}

// ---- channel remapper ----

MIDIBasicChannelRemapper::MIDIBasicChannelRemapper()
    : MIDIControlZimble("MIDIBasicChannelRemapper", "Basic Channel Remapper", false, 1, 0, 1, 1) {
  clearFlags(kFlagPresets);
  setEditorKind(2);
}

void MIDIBasicChannelRemapper::describePorts() {
  setPortName(kSideInput, 0, "MIDI Channel [0, 15]");
}

// Channel messages get the channel of the input (clamped to 0..15); system messages carry no
// channel and pass unchanged.
void MIDIBasicChannelRemapper::remap(const MIDIEvent& e, double channel) {
  MIDIEvent copy = e;
  // The input is cut toward zero before the clamp: 3.9 selects channel 3, -2 selects 0 and 20
  // selects 15.
  if (isChannelStatus(e.status))
    copy.status = channelStatus(e.status, std::clamp(truncToInt32(channel), 0, 15));
  midiOutput(0).push_back(copy);
}

void MIDIBasicChannelRemapper::process() {
  const uint32_t n = blockSize();
  const double* channel = sampleInput(0);
  // The channel signal is read at the sample of each message, so it can send two messages of one
  // block to different channels.
  for (const MIDIEvent& e : midiInput(0)) remap(e, channel[eventOffsetIndex(e.offset, n)]);
}

void MIDIBasicChannelRemapper::processOneValue() {
  midiOutput(0).clear();
  for (const MIDIEvent& e : midiInput(0)) remap(e, inputValue(0));
  midiInput(0).clear();
}

// ---- pitch-bend value filter ----

MIDIPitchbendValueFilter::MIDIPitchbendValueFilter()
    : MIDIControlZimble("MIDIPitchbendValueFilter", "Pitchbend Value Filter", false, 0, 0, 1, 2) {
  // The base constructor turned randomizing off; this module has parameters worth randomizing, so
  // the flag is set again.
  setFlags(getFlags() | kFlagRandomize);
  insertParameter(new Parameter(this, 0, "Min Value", 0.0, kControlSlider, true, "", 0, 0.0,
                                16383.0, 1.0, kScalingLinear, ""));
  insertParameter(new Parameter(this, 1, "Max Value", 16383.0, kControlSlider, true, "", 0, 0.0,
                                16383.0, 1.0, kScalingLinear, ""));
}

void MIDIPitchbendValueFilter::describePorts() {
  setPortName(kSideOutput, 0, "Filtered Output");
  setPortName(kSideOutput, 1, "Rejected Output");
}

void MIDIPitchbendValueFilter::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != kParamAll && id != 0 && id != 1) return;
  // The two limits are put in order, so sliders set the wrong way round still give a usable range:
  // a minimum of 12000 and a maximum of 4000 pass 4000 to 12000. They are kept in atomics because
  // route() reads them while processing.
  const int32_t a = intParameter(0);
  const int32_t b = intParameter(1);
  lower_.store(std::min(a, b), std::memory_order_relaxed);
  upper_.store(std::max(a, b), std::memory_order_relaxed);
}

// Sends each message to exactly one output, so the two together carry the whole input. Both limits
// are inclusive, and anything other than a pitch bend counts as rejected.
void MIDIPitchbendValueFilter::route(const MIDIEvent& e) {
  bool pass = false;
  if ((e.status & 0xF0) == 0xE0) {
    const int32_t v = packMIDI14Bit(dataIndex(e.data1), dataIndex(e.data2));
    pass =
        v >= lower_.load(std::memory_order_relaxed) && v <= upper_.load(std::memory_order_relaxed);
  }
  midiOutput(pass ? 0 : 1).push_back(e);
}

void MIDIPitchbendValueFilter::process() {
  for (const MIDIEvent& e : midiInput(0)) route(e);
}

void MIDIPitchbendValueFilter::processOneValue() {
  midiOutput(0).clear();
  midiOutput(1).clear();
  for (const MIDIEvent& e : midiInput(0)) route(e);
  midiInput(0).clear();
}

}  // namespace korvane
