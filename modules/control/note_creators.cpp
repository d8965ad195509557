/*
 * Turns frequency and amplitude signals into MIDI note messages by rounding the frequency to a
 * note grid and scaling the amplitude to a velocity. The first class runs the samples through
 * step, whose sounding_ flag carries over from block to block, so they must be fed in time order.
 * The second class sends messages on triggers; its discrete form gathers and sorts the block's
 * events, groups those that share an offset and hands the groups to the same step as the signal
 * form. Switch values reach processing through relaxed atomics.
 */
#include "modules/control/note_creators.h"

#include <algorithm>
#include <cmath>

#include "runtime/static_tables.h"

namespace korvane {

namespace {
// The limits are the edges of what nearestGridNote maps to notes 0 to 127: half a semitone below
// note 0 and half a semitone above note 127.
constexpr const char* kFrequencyInput = "Frequency Input (Hz) [7.943, 12911.417]";
constexpr const char* kAmplitudeInput = "Amplitude Input [0, 1]";
constexpr const char* kMicrotonal = "Add Microtonal info to notes";

// The velocity of a note started at amplitude a (at most 127; below 0 gives 0).
int64_t velocityOf(double a) { return a >= 1.0 ? 127 : truncToInt64(a * 127.0 + 0.5); }
}  // namespace

// The factor is 1/6.875, 6.875 Hz being three semitones below note 0. Subtracting 2.5 instead of 3
// makes floor round to the nearest note: 440 Hz gives 12 * log2(64) - 2.5 = 69.5, so 69. The
// negated test also turns NaN away.
int32_t nearestGridNote(double frequency) {
  if (!(frequency > 0.0)) return -1;
  const double n =
      std::floor(12.0 / std::log(2.0) * std::log(frequency * 0.14545454545454545) - 2.5);
  // Clamped before the cast, so that an infinite result never reaches int32_t; callers treat -1
  // and 128 alike as no note.
  return n < -1.0 ? -1 : n > 128.0 ? 128 : int32_t(n);
}

// The factor is 1200 / log10(2), so an octave gives 1200; 450 Hz against 440 Hz gives about 38.9.
// Both arguments must be above 0.
float centsFrom(double frequency, double ref) {
  return static_cast<float>(std::log10(frequency / ref) * 3986.313713864835);
}

// ---- Note Creator ----

ZimbleMIDINoteCreator::ZimbleMIDINoteCreator()
    : MIDIControlZimble("MIDINoteCreator", "Note Creator", false, 4, 0, 0, 1) {
  setFlags(getFlags() | kFlagRandomize);
  tuning_ = MTSESPClient::instance();
  addSwitch(0, kMicrotonal, false);
  Parameter* mts = addSwitch(1, "Use MTS-ESP", false);
  setParameterEnabled(mts, tuning_ != nullptr && tuning_->hasMaster());
}

void ZimbleMIDINoteCreator::describePorts() {
  setPortName(kSideInput, 0, kFrequencyInput);
  setPortName(kSideInput, 1, kAmplitudeInput);
  setPortName(kSideInput, 2, "Gate");
  setPortName(kSideInput, 3, "Trigger");
}

void ZimbleMIDINoteCreator::openGUI(void* parentWindow) {
  // A tuning master may have come or gone since construction, so the switch is enabled or disabled
  // afresh before the editor opens.
  if (Parameter* mts = getParameter(1))
    setParameterEnabled(mts, tuning_ != nullptr && tuning_->hasMaster());
  Zimble::openGUI(parentWindow);
}

void ZimbleMIDINoteCreator::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == 0) microtonal_.store(boolParameter(0), std::memory_order_relaxed);
  if (id == kParamAll || id == 1) useMTS_.store(boolParameter(1), std::memory_order_relaxed);
}

bool ZimbleMIDINoteCreator::noteOf(double f, uint8_t& note, float& tag) const {
  const bool mts = useMTS_.load(std::memory_order_relaxed) && tuning_ != nullptr;
  // The cast to uint8_t turns a result of -1 into 255, which the range test below rejects.
  const int32_t n =
      mts ? int32_t(uint8_t(tuning_->frequencyToNote(f, int8_t(channel_)))) : nearestGridNote(f);
  if (n < 0 || n > 127) return false;
  note = uint8_t(n);
  tag = 0.0f;
  if (microtonal_.load(std::memory_order_relaxed)) {
    // The reference comes from the same grid that chose the note; mixing grids would put the
    // difference between them into the tag.
    const double ref =
        mts ? tuning_->noteToFrequency(note, int8_t(channel_)) : double(noteFrequencies[note]);
    tag = centsFrom(f, ref);
  }
  return true;
}

// Keeps the note and tag so that noteOff can repeat them, whatever the frequency input does in
// between.
void ZimbleMIDINoteCreator::noteOn(uint8_t note, float tag, double a, int64_t offset) {
  note_ = note;
  tag_ = tag;
  emitMIDI(0, uint8_t(0x90 | channel_), note, velocityOf(std::min(a, 1.0)), offset, tag);
}

void ZimbleMIDINoteCreator::noteOff(int64_t offset) {
  emitMIDI(0, uint8_t(0x90 | channel_), note_, 0, offset, tag_);
}

void ZimbleMIDINoteCreator::step(double f, double a, double g, double t, int32_t offset) {
  uint8_t note = 0;
  float tag = 0.0f;
  if (!sounding_) {
    // Tests the gate's level, not its edge: with the gate held at 1, a note starts on the first
    // sample where amplitude and frequency are usable. A trigger on that same sample has no
    // further effect.
    if (g == 1.0 && a > 0.0 && f > 0.0 && noteOf(f, note, tag)) {
      noteOn(note, tag, a, offset);
      sounding_ = true;
    }
    return;
  }
  // Exactly 0 is needed to end the note; a gate between 0 and 1 lets it sound on, though it could
  // not have started it.
  if (g == 0.0) {
    noteOff(offset);
    sounding_ = false;
    return;
  }
  if (t != 1.0) return;
  // Retrigger: the note-off one sample early (at 0 on the first sample), the new note-on after
  // it; both stay inside the block (a block of one sample holds both at 0, note-off first).
  noteOff(offset > 0 ? offset - 1 : 0);
  // A trigger at sample 5 asks for the note-off at 4 and the note-on at 5; at sample 0 they go to
  // 0 and 1.
  if (a > 0.0 && f > 0.0 && noteOf(f, note, tag)) noteOn(note, tag, a, offset > 0 ? offset : 1);
}

void ZimbleMIDINoteCreator::process() {
  const uint32_t n = blockSize();
  const double* f = sampleInput(0);
  const double* a = sampleInput(1);
  const double* g = sampleInput(2);
  const double* t = sampleInput(3);
  for (uint32_t i = 0; i < n; ++i) step(f[i], a[i], g[i], t[i], int32_t(i));
}

void ZimbleMIDINoteCreator::processOneValue() {
  OneValueScope one(*this);
  midiOutput(0).clear();
  step(inputValue(0), inputValue(1), inputValue(2), inputValue(3), 0);
}

// ---- Note Creator 2 ----

MIDINoteCreator2::MIDINoteCreator2(int discrete)
    : MIDIControlZimble("MIDINoteCreator2", "Note Creator 2", discrete != 0, 4, 0, 0, 1) {
  setFlags(getFlags() | kFlagRandomize);
  addSwitch(0, kMicrotonal, false);
  events_.reserve(32);
  taken_.reserve(32);
}

void MIDINoteCreator2::describePorts() {
  setPortName(kSideInput, 0, kFrequencyInput);
  setPortName(kSideInput, 1, kAmplitudeInput);
  setPortName(kSideInput, 2, "Note On Trigger");
  setPortName(kSideInput, 3, "Note Off Trigger");
}

void MIDINoteCreator2::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == 0) microtonal_.store(boolParameter(0), std::memory_order_relaxed);
}

// A note-on wins when both triggers are set. A note-off is worked out from the present frequency,
// which must therefore still round to the note that was started.
void MIDINoteCreator2::step(double f, double a, bool on, bool off, int32_t offset) {
  if (!on && !off) return;
  const int32_t n = nearestGridNote(f);
  if (n < 0 || n > 127) return;
  const float tag = microtonal_.load(std::memory_order_relaxed)
                        ? centsFrom(f, double(noteFrequencies[size_t(n)]))
                        : 0.0f;
  emitMIDI(0, 0x90, n, on ? velocityOf(a) : 0, offset, tag);
}

void MIDINoteCreator2::process() {
  if (isDiscrete()) {
    processDiscrete();
    return;
  }
  const uint32_t n = blockSize();
  const double* f = sampleInput(0);
  const double* a = sampleInput(1);
  const double* on = sampleInput(2);
  const double* off = sampleInput(3);
  for (uint32_t i = 0; i < n; ++i) step(f[i], a[i], on[i] == 1.0, off[i] == 1.0, int32_t(i));
}

void MIDINoteCreator2::processOneValue() {
  OneValueScope one(*this);
  midiOutput(0).clear();
  step(inputValue(0), inputValue(1), inputValue(2) == 1.0, inputValue(3) == 1.0, 0);
}

void MIDINoteCreator2::gatherEvents() {
  events_.clear();
  for (int32_t input = 0; input < 4; ++input) {
    int32_t arrival = 0;
    for (const DiscreteEvent& e : discreteInput(uint32_t(input)))
      events_.push_back({e.offset, input, arrival++, e.value});
  }
  // Gathered input by input in arrival order, so a stable sort by offset orders them by
  // (offset, input, arrival).
  sortEventsByOffset(events_);
  // One flag per gathered event, so the size is known only here.
  taken_.assign(events_.size(), 0);
}

void MIDINoteCreator2::runSlice(const Slice& s) {
  if (s.has[0]) {
    frequency_ = s.value[0];
    hasFrequency_ = true;
  }
  if (s.has[1]) {
    amplitude_ = s.value[1];
    hasAmplitude_ = true;
  }
  // Triggers that come before both a frequency and an amplitude have arrived are dropped;
  // afterwards a lone trigger uses the last values, even those of an earlier block.
  if (!hasFrequency_ || !hasAmplitude_) return;
  step(frequency_, amplitude_, s.has[2] && s.value[2] == 1.0, s.has[3] && s.value[3] == 1.0,
       s.offset);
}

// Groups simultaneous events: a frequency event gathers the amplitude and note trigger that
// follow it at its offset, an amplitude event the note-on that follows it; a trigger stands
// alone. The walk goes on at the first event no slice has taken yet, so every event is used.
void MIDINoteCreator2::processDiscrete() {
  gatherEvents();
  const size_t count = events_.size();
  size_t i = 0;
  // Two of each at one offset, sorted as F1 F2 A1 A2 On1 On2, become (F1, A1, On1) and (F2, A2,
  // On2): the first pass leaves F2, A2 and On2 untaken, and the second starts at F2 and collects
  // them.
  while (i < count) {
    if (taken_[i]) {
      ++i;
      continue;
    }
    const Event& first = events_[i];
    Slice s;
    s.offset = first.offset;
    auto take = [&](size_t j) {
      taken_[j] = 1;
      s.has[events_[j].input] = true;
      s.value[events_[j].input] = events_[j].value;
    };
    take(i);
    size_t next = i + 1;
    bool remembered = false;
    auto remember = [&](size_t j) {
      if (!remembered) next = j, remembered = true;
    };
    bool anything = false, gotAmplitude = false, gotOn = false, gotOff = false;
    for (size_t j = i + 1; j < count && events_[j].offset == first.offset; ++j) {
      if (taken_[j]) continue;
      const int32_t input = events_[j].input;
      if (first.input == 0) {
        if (input == 0) {
          if (anything) break;
          remember(j);
          continue;
        }
        // A trigger closes the group: a note-off behind a note-on at the same offset is left for
        // its own slice, which runs later.
        if (gotOn || gotOff) break;
        // A second amplitude matches no branch here and stays untaken for a later group.
        if (input == 1 && !gotAmplitude) {
          take(j);
          gotAmplitude = anything = true;
        } else if (input == 2) {
          take(j);
          gotOn = anything = true;
        } else if (input == 3) {
          take(j);
          gotOff = anything = true;
        }
      } else if (first.input == 1) {
        // A note-off does not use the amplitude, so it ends the group and gets its own slice.
        if (input == 0 || input == 3) break;
        if (gotOn) break;
        if (input == 2) {
          take(j);
          gotOn = true;
        } else {
          remember(j);
        }
      } else {
        break;
      }
    }
    runSlice(s);
    i = next;
  }
}

}  // namespace korvane
