/*
 * Splits the events of one MIDI input between two outputs, either by a note range or by setting
 * one chosen note apart from the rest. The range filter remembers no notes: parameterChanged
 * publishes its settings through atomics and process routes each event by them. The dynamic filter
 * carries state from block to block: the filtered note, which sounds on output 0, and held_, a
 * list of other notes still down that went to output 1. Its handlers move notes between the two
 * through promote and demote, and a note that changes place is ended on the output it leaves
 * before it starts on the other. The filtered note's own record is not kept in held_.
 */
#include "modules/midigen/note_filters.h"

#include <algorithm>
#include <string>
#include <vector>

#include "model/event_rules.h"
#include "model/parameter.h"
#include "model/parameter_range.h"
#include "modules/midi/midi_filters.h"
#include "modules/midi/midi_name_text.h"
#include "modules/midigen/midigen_events.h"

namespace korvane {

namespace {

// The note-off of a held note: the same record with velocity 0 at the given offset (a note-on
// stays a note-on, now with velocity 0).
MIDIEvent noteOffOf(const MIDIEvent& note, int32_t offset) {
  MIDIEvent off = note;
  // Velocity 0 is what ends the note here, and process reads a note-on with velocity 0 as a
  // release too. Status and tag stay those of the note that started, so the ending matches it.
  off.data2 = 0;
  off.offset = offset;
  return off;
}

bool sameHeldNote(const MIDIEvent& a, const MIDIEvent& b) {
  return a.status == b.status && a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         a.offset == b.offset && a.timeStamp == b.timeStamp && a.tag == b.tag;
}

// -1 when the candidate beats the incumbent for the mode, 1 when it loses, 0 on a tie.
int compareForMode(const MIDIEvent& candidate, const MIDIEvent& incumbent, int32_t mode) {
  // The lowest and highest modes rank by note number, the other two by velocity.
  const bool byNote =
      mode == MIDINoteDynamicFilter::kLowest || mode == MIDINoteDynamicFilter::kHighest;
  const int32_t a = byNote ? dataIndex(candidate.data1) : dataIndex(candidate.data2);
  const int32_t b = byNote ? dataIndex(incumbent.data1) : dataIndex(incumbent.data2);
  if (a == b) return 0;
  const bool lowerWins =
      mode == MIDINoteDynamicFilter::kLowest || mode == MIDINoteDynamicFilter::kQuietest;
  // In lowest mode, candidate 60 against 64 gives true == true, so -1 and the candidate wins. In
  // loudest mode, velocity 90 against 100 gives true == false, so 1 and it loses.
  return (a < b) == lowerWins ? -1 : 1;
}

std::vector<std::string> noteChoiceTexts() {
  // A text's position in the list is its note number, so the list needs exactly 128 entries in
  // ascending order to fit the parameters' 0 to 127.
  std::vector<std::string> texts;
  for (uint32_t n = 0; n < 128; ++n) {
    texts.push_back(midiNameText("%s Note:%3d", midiNoteName(n), int(n)));
  }
  return texts;
}

}  // namespace

// ---------------------------------------------------------------- range

MIDINoteFilterRange::MIDINoteFilterRange() {
  setTypeId("com.korvane.MIDINoteFilterRange");
  setTypeName("Note Filter (Range)");
  setPortCounts(PortKind::MIDI, 1, 2);
  const std::vector<std::string> notes = noteChoiceTexts();
  Parameter* low = insertParameter(
      new Parameter(this, kMinNoteId, "Min Note", int32_t(0), 3, true, "", 0, 127, kScalingLinear));
  low->addChoices(notes);
  Parameter* high = insertParameter(new Parameter(this, kMaxNoteId, "Max Note", int32_t(127), 3,
                                                  true, "", 0, 127, kScalingLinear));
  high->addChoices(notes);
  insertParameter(new Parameter(this, kNonNoteId, "Send non-Note messages to rejected output",
                                false, 2, true, kScalingLinear));
}

void MIDINoteFilterRange::describePorts() { nameMIDIFilterOutputs(*this); }

void MIDINoteFilterRange::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == kMinNoteId || id == kMaxNoteId) {
    // The full range stands in for a bound whose parameter is not found.
    int32_t notes[2] = {0, 127};
    for (int32_t i = 0; i < 2; ++i) {
      if (Parameter* p = getParameter(i)) p->getValue(notes[i]);
      // Each bound has to fit in its own byte of the packed word below.
      notes[i] = std::clamp(notes[i], 0, 127);
    }
    // Whichever bound the user moves, the range never inverts.
    const uint32_t low = uint32_t(std::min(notes[0], notes[1]));
    const uint32_t high = uint32_t(std::max(notes[0], notes[1]));
    // Both bounds travel in one word, so process cannot pair a new low with an old high. Min 72
    // and Max 48 are first swapped to 48 and 72, then stored as 48 * 256 + 72 = 12360.
    range_.store((low << 8) | high, std::memory_order_relaxed);
  }
  if (id == kParamAll || id == kNonNoteId) {
    bool on = false;
    if (Parameter* p = getParameter(kNonNoteId)) p->getValue(on);
    nonNotesRejected_.store(on, std::memory_order_relaxed);
  }
}

void MIDINoteFilterRange::process() {
  // Read once, so the whole block is judged by the same range.
  const uint32_t range = range_.load(std::memory_order_relaxed);
  const uint8_t low = uint8_t(range >> 8);
  const uint8_t high = uint8_t(range & 0xFF);
  const bool othersRejected = nonNotesRejected_.load(std::memory_order_relaxed);
  for (const MIDIEvent& e : midiInput(0)) {
    bool pass = !othersRejected;
    if (isNoteMessage(e.status)) {
      const uint8_t note = dataIndex(e.data1);
      // Both bounds are inclusive and the setting for other messages has no say over notes: with
      // 48 to 72, note 72 goes to output 0 and note 73 to output 1.
      pass = low <= note && note <= high;
    }
    midiOutput(pass ? 0 : 1).push_back(e);
  }
}

// ---------------------------------------------------------------- dynamic

MIDINoteDynamicFilter::MIDINoteDynamicFilter() {
  setTypeId("com.korvane.MIDINoteDynamicFilter");
  setTypeName("Note Filter (Dynamic)");
  setPortCounts(PortKind::MIDI, 1, 2);
  Parameter* mode = insertParameter(new Parameter(this, kModeId, "Filter mode", 0.0, 3, true, "", 0,
                                                  0.0, 3.0, 1.0, kScalingLinear, ""));
  mode->addChoices({"Lowest Note", "Highest Note", "Quietest Note", "Loudest Note"});
}

void MIDINoteDynamicFilter::describePorts() {
  setPortName(kSideOutput, 0, "Filtered note");
  setPortName(kSideOutput, 1, "Other notes");
}

void MIDINoteDynamicFilter::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != kParamAll && id != kModeId) return;
  int32_t mode = kLowest;
  if (Parameter* p = getParameter(kModeId)) p->getValue(mode);
  // The clamp matters to compareForMode, which would treat an unknown mode as loudest.
  mode_.store(std::clamp<int32_t>(mode, kLowest, kLoudest), std::memory_order_relaxed);
  // Taken by the next process step, which re-chooses the filtered note at offset 0.
  modeChanged_.store(true, std::memory_order_release);
}

// Returns an index into held_, or -1 when nothing is held. In lowest mode, held notes 64, 60, 60
// give index 1.
int32_t MIDINoteDynamicFilter::bestHeldNote(int32_t mode) const {
  int32_t best = -1;
  for (uint32_t i = 0; i < heldCount_; ++i) {
    // Only a strict win replaces the earlier entry, so ties go to the note held longest.
    if (best < 0 || compareForMode(held_[i], held_[uint32_t(best)], mode) < 0) best = int32_t(i);
  }
  return best;
}

void MIDINoteDynamicFilter::appendHeld(const MIDIEvent& e) {
  // With the list full the note is not remembered. One coming from handleNoteOn still sounds on
  // output 1 but cannot be promoted later, and its note-off passes through without finding an
  // entry.
  if (heldCount_ == kHeldCapacity) return;
  held_[heldCount_] = e;
  held_[heldCount_].data3 = 1;  // sent on "Other notes"
  ++heldCount_;
}

void MIDINoteDynamicFilter::removeHeld(int32_t index) {
  // Closes the gap by shifting rather than by swapping in the last entry, because the tie rule in
  // bestHeldNote depends on the order of entry.
  std::copy(held_.begin() + index + 1, held_.begin() + heldCount_, held_.begin() + index);
  --heldCount_;
}

void MIDINoteDynamicFilter::promote(int32_t index, int32_t offset, bool unmarkNoteOff) {
  // Copied first, since removeHeld shifts other entries over this slot.
  MIDIEvent best = held_[uint32_t(index)];
  removeHeld(index);
  MIDIEvent off = noteOffOf(best, offset);
  if (unmarkNoteOff) off.data3 = 0;
  midiOutput(1).push_back(off);
  // The held record still has the offset it came in with, perhaps from an earlier block, so the
  // new note-on takes the offset of the event that caused the move.
  best.offset = offset;
  best.data3 = 0;
  filtered_ = best;
  hasFiltered_ = true;
  midiOutput(0).push_back(best);
}

// Takes the note by value because handleNoteOn passes filtered_ itself, which the marking must not
// alter. The caller has already ended the note on output 0 and set its offset to the current one,
// as it goes out again as a note-on with the offset it carries.
void MIDINoteDynamicFilter::demote(MIDIEvent note) {
  if (heldCount_ == kHeldCapacity) return;  // no room to hold it: it just ends
  note.data3 = 1;
  midiOutput(1).push_back(note);
  appendHeld(note);
}

void MIDINoteDynamicFilter::applyModeChange(int32_t mode) {
  const int32_t b = bestHeldNote(mode);
  if (b < 0) {
    if (hasFiltered_) midiOutput(0).push_back(noteOffOf(filtered_, 0));
    hasFiltered_ = false;
    return;
  }
  if (!hasFiltered_) {
    promote(b, 0, false);
    return;
  }
  if (sameHeldNote(filtered_, held_[uint32_t(b)])) return;
  filtered_.offset = 0;
  // promote overwrites filtered_, so the outgoing note is kept here for demote.
  const MIDIEvent ended = filtered_;
  midiOutput(0).push_back(noteOffOf(ended, 0));
  // The best note's slot is freed before the ended note takes one.
  promote(b, 0, false);
  demote(ended);
}

void MIDINoteDynamicFilter::handleNoteOff(const MIDIEvent& e, int32_t mode) {
  const uint8_t note = dataIndex(e.data1);
  // The channel is not compared: a release on any channel ends the filtered note.
  if (hasFiltered_ && note == dataIndex(filtered_.data1) && e.tag == filtered_.tag) {
    filtered_.offset = e.offset;
    // Built from the filtered note, not from the release, so it ends on the channel it started on
    // even when the release came on another. It goes out before promote starts the successor at
    // the same offset, which keeps output 0 to one note at a time.
    midiOutput(0).push_back(noteOffOf(filtered_, e.offset));
    hasFiltered_ = false;
    const int32_t b = bestHeldNote(mode);
    if (b >= 0) promote(b, e.offset, true);
    return;
  }
  const uint8_t channel = e.status & 0x0F;
  // Searched from the newest entry back, so when the same note is held twice the first release
  // removes the later one. Here the channel must match as well as the note and tag.
  for (uint32_t i = heldCount_; i-- > 0;) {
    const MIDIEvent& h = held_[i];
    if ((h.status & 0x0F) == channel && dataIndex(h.data1) == note && h.tag == e.tag) {
      removeHeld(int32_t(i));
      break;
    }
  }
  // Passed on whether or not an entry was found, so a note that did not fit in the list still
  // ends.
  midiOutput(1).push_back(e);
}

void MIDINoteDynamicFilter::handleNoteOn(const MIDIEvent& e, int32_t mode) {
  if (hasFiltered_) {
    const int order = compareForMode(e, filtered_, mode);
    if (order == 0) return;  // a tie is dropped and not remembered
    if (order > 0) {
      appendHeld(e);
      midiOutput(1).push_back(e);
      return;
    }
    // demote sends this record again as a note-on, which must fall at the moment of the takeover
    // and not at the note's original offset.
    filtered_.offset = e.offset;
    midiOutput(0).push_back(noteOffOf(filtered_, e.offset));
    demote(filtered_);
  }
  // Reached when the new note has won or when there was no filtered note; in the second case it
  // takes output 0 without any comparison.
  filtered_ = e;
  hasFiltered_ = true;
  midiOutput(0).push_back(e);
}

void MIDINoteDynamicFilter::process() {
  const int32_t mode = mode_.load(std::memory_order_relaxed);
  if (modeChanged_.exchange(false, std::memory_order_acq_rel)) applyModeChange(mode);
  for (const MIDIEvent& e : midiInput(0)) {
    // Messages other than notes leave on neither output.
    if (!isNoteMessage(e.status)) continue;
    const bool off = (e.status & 0xF0) == 0x80 || dataIndex(e.data2) == 0;
    if (off) {
      handleNoteOff(e, mode);
    } else {
      handleNoteOn(e, mode);
    }
  }
}

}  // namespace korvane
