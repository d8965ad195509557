/*
 * Shifts the notes of a MIDI stream, with one shared process and two sources for the amounts. For
 * each note-on, process asks the subclass for the amounts through amountsAt, computes the new
 * note, detune and velocity with the two static helpers, and files the incoming key in sounding_
 * or suppressed_. A note-off is answered from those tables first, so amounts that moved while the
 * note was held don't change where it ends. MIDITranspose hands out a snapshot that beginBlock
 * takes of its atomics, while BasicMIDINoteTranspose reads its sample inputs anew for each event.
 */
#include "modules/midigen/midigen_note_transposers.h"

#include <cmath>

#include "model/parameter_range.h"
#include "modules/midi/midi_transposers.h"
#include "modules/midigen/midigen_note_tools_support.h"

namespace korvane {

namespace {

// NaN would fail both comparisons below and come out as NaN, so it is turned into 0 first.
// Infinities end at -50 or 50.
float limitedCents(double v) {
  if (std::isnan(v)) return 0.0f;
  const float f = float(v < -50.0 ? -50.0 : v > 50.0 ? 50.0 : v);
  return f;
}

}  // namespace

NoteTransposerBase::NoteTransposerBase(const char* typeId) {
  setTypeId(typeId);
  setTypeName("Note Transposer");
  setName("Note Transposer");
  setPortCounts(PortKind::MIDI, 1, 1);
}

// Adds the two detunes and moves one semitone when the sum leaves -50..50. Note 60 with detune 30
// and an amount of 40 gives 70 cents, sent as note 61 at -30. A sum of exactly 50 stays on its
// note. Only one semitone is carried, which is enough for sums within -150..150.
NoteShift NoteTransposerBase::shiftNote(uint8_t note, float detune, const NoteShiftAmounts& a) {
  const float d = a.detune + detune;  // single precision, as the detune travels
  int32_t carry = 0;
  float cents = d;
  if (d > 50.0f) {
    carry = 1;
    cents = d - 100.0f;
  } else if (d < -50.0f) {
    carry = -1;
    cents = d + 100.0f;
  }
  int32_t n = int32_t(note & 0x7F) + carry + a.semitones;
  // One step of 128 is enough for semitones in -127..127: with the carry, n lies in -128..255. For
  // example, 120 + 10 = 130 becomes note 2.
  if (a.noteWrap) {
    if (n > 127)
      n -= 128;
    else if (n < 0)
      n += 128;
  }
  NoteShift s;
  s.playable = n >= 0 && n <= 127;
  s.note = s.playable ? uint8_t(n) : 0;
  s.detune = cents;
  return s;
}

// Keeps the result of a note-on away from 0, because receivers read a note-on with velocity 0 as a
// note-off. With wrap, 100 + 40 = 140 becomes 12, while 100 + 28 wraps onto 0 and so stays 100.
uint8_t NoteTransposerBase::shiftVelocity(uint8_t velocity, const NoteShiftAmounts& a) {
  const int32_t incoming = velocity & 0x7F;
  int32_t v = incoming + a.velocity;
  if (a.velocityWrap) {
    if (v > 127)
      v -= 128;
    else if (v < 0)
      v += 128;
  } else {
    // Without wrap the ends hold: 100 + 40 gives 127, and 10 - 20 gives 1 rather than 0.
    if (v > 127) v = 127;
    if (v < 1) v = 1;
  }
  // A wrap onto 0 or 128 keeps the incoming velocity: the note still sounds.
  return v >= 1 && v <= 127 ? uint8_t(v) : uint8_t(incoming);
}

void NoteTransposerBase::process() {
  beginBlock();
  std::vector<MIDIEvent>& out = midiOutput(0);
  NoteShiftAmounts amounts;
  forEachNoteMessage(midiInput(0), out, [&](const MIDIEvent& e, NoteMessage kind, NoteKey key) {
    if (kind == NoteMessage::On) {
      amountsAt(e.offset, amounts);
      const NoteShift s = shiftNote(key.note, key.detune, amounts);
      if (!s.playable) {
        // The key is remembered so that the matching note-off is swallowed too; otherwise a
        // note-off would go out for a note that was never sent.
        suppressed_.insert(key);
        return;
      }
      MIDIEvent copy = e;
      copy.data1 = s.note;
      copy.data2 = shiftVelocity(e.data2, amounts);
      copy.tag = s.detune;
      // Filed under the incoming key, since the note-off will arrive with that key and not with
      // the shifted one.
      sounding_.insert(key, NoteKey{s.note, s.detune});
      out.push_back(copy);
      return;
    }
    // A note-off, or a note-on with velocity 0: its velocity byte stays.
    if (suppressed_.erase(key)) return;
    MIDIEvent copy = e;
    // The recorded pair must be copied before the erase, because sent points into the table.
    if (const NoteKey* sent = sounding_.find(key)) {
      copy.data1 = sent->note;
      copy.tag = sent->detune;
      sounding_.erase(key);
      out.push_back(copy);
      return;
    }
    // Neither table knows this key, so the note-off is shifted by the current amounts, and dropped
    // when that leads outside 0..127.
    amountsAt(e.offset, amounts);
    const NoteShift s = shiftNote(key.note, key.detune, amounts);
    if (!s.playable) return;
    copy.data1 = s.note;
    copy.tag = s.detune;
    out.push_back(copy);
  });
}

// ---- Note Transposer ----

MIDITranspose::MIDITranspose() : NoteTransposerBase("com.korvane.MIDITranspose") {
  // The ids given here are the ones parameterChanged tests and reads, so the two must change
  // together.
  insertParameter(new Parameter(this, 0, "Note Transpose", 0.0, 1, true, "semitones", 0, -127.0,
                                127.0, 1.0, kScalingLinear, ""));
  insertParameter(new Parameter(this, 1, "Note Detune", 0.0, 1, true, "cents", 3, -50.0, 50.0, 0.01,
                                kScalingLinear, ""));
  insertParameter(new Parameter(this, 2, "Note Wrap Around", true, 2, true, kScalingLinear));
  insertParameter(new Parameter(this, 3, "Velocity Transpose", 0.0, 1, true, "", 0, -127.0, 127.0,
                                1.0, kScalingLinear, ""));
  insertParameter(new Parameter(this, 4, "Velocity Wrap Around", false, 2, true, kScalingLinear));
}

// Refreshes the atomic behind the given id, or all five for kParamAll. Values are limited here, so
// process can use them without further checks.
void MIDITranspose::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  const bool all = id == kParamAll;
  if (all || id == 0)
    semitones_.store(heldToRange(noteToolParameter<int32_t>(*this, 0, parameter, id, 0), -127, 127),
                     std::memory_order_relaxed);
  if (all || id == 1) {
    double cents = noteToolParameter<double>(*this, 1, parameter, id, 0.0);
    // The limits on the next line would let NaN through, as it fails both comparisons.
    if (std::isnan(cents)) cents = 0.0;
    detune_.store(cents < -50.0 ? -50.0 : cents > 50.0 ? 50.0 : cents, std::memory_order_relaxed);
  }
  if (all || id == 2)
    noteWrap_.store(noteToolParameter<bool>(*this, 2, parameter, id, true),
                    std::memory_order_relaxed);
  if (all || id == 3)
    velocity_.store(heldToRange(noteToolParameter<int32_t>(*this, 3, parameter, id, 0), -127, 127),
                    std::memory_order_relaxed);
  if (all || id == 4)
    velocityWrap_.store(noteToolParameter<bool>(*this, 4, parameter, id, false),
                        std::memory_order_relaxed);
}

// Copies the atomics once, so all events of a block share the same amounts even if a parameter
// moves meanwhile. Relaxed order suffices because no other data is published through them.
void MIDITranspose::beginBlock() {
  block_.semitones = semitones_.load(std::memory_order_relaxed);
  block_.detune = float(detune_.load(std::memory_order_relaxed));
  block_.noteWrap = noteWrap_.load(std::memory_order_relaxed);
  block_.velocity = velocity_.load(std::memory_order_relaxed);
  block_.velocityWrap = velocityWrap_.load(std::memory_order_relaxed);
}

void MIDITranspose::amountsAt(int32_t, NoteShiftAmounts& amounts) { amounts = block_; }

// ---- Note Transpose (basic) ----

BasicMIDINoteTranspose::BasicMIDINoteTranspose()
    : NoteTransposerBase("com.korvane.BasicMIDINoteTranspose") {
  // Three sample inputs join the MIDI input and output that the base constructor set up.
  setPortCounts(PortKind::Sample, 3, 0);
  insertParameter(new Parameter(this, 0, "Note Wrap Around", true, 2, true, kScalingLinear));
  insertParameter(new Parameter(this, 1, "Velocity Wrap Around", false, 2, true, kScalingLinear));
}

void BasicMIDINoteTranspose::describePorts() {
  setPortName(kSideInput, 0, "Note Number transpose in semitones [-127, 127]");
  setPortName(kSideInput, 1, "Detune transpose in cents [-50.0, 50.0]");
  setPortName(kSideInput, 2, "Velocity value transpose [-127, 127]");
}

void BasicMIDINoteTranspose::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == 0)
    noteWrap_.store(noteToolParameter<bool>(*this, 0, parameter, id, true),
                    std::memory_order_relaxed);
  if (id == kParamAll || id == 1)
    velocityWrap_.store(noteToolParameter<bool>(*this, 1, parameter, id, false),
                        std::memory_order_relaxed);
}

// Runs for each event that needs amounts, so two notes in one block can be shifted differently.
// The cents are limited: a sample of 80 counts as 50.
void BasicMIDINoteTranspose::amountsAt(int32_t at, NoteShiftAmounts& amounts) {
  const int32_t i = eventOffsetIndex(at, getDSPInfo()->bufferSize);
  amounts.semitones = MIDIInputTransposer::offsetFromSample(sampleInput(0)[i]);
  amounts.detune = limitedCents(sampleInput(1)[i]);
  amounts.velocity = MIDIInputTransposer::offsetFromSample(sampleInput(2)[i]);
  amounts.noteWrap = noteWrap_.load(std::memory_order_relaxed);
  amounts.velocityWrap = velocityWrap_.load(std::memory_order_relaxed);
}

}  // namespace korvane
