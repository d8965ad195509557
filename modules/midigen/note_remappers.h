#pragma once
// Note remappers: each rewrites note messages (note-offs and note-ons of any channel and
// velocity) from one MIDI input to one MIDI output. Every other message passes unchanged, and
// every event keeps its place, its offset and all its other bytes.
//
// - MIDINoteRemapperMulti: a table of 128 outgoing notes, one parameter per incoming note; with
//   "Relative Octave Link" on, an edit moves the same pitch class in every other octave by the
//   same interval.
// - MIDINoteRemapper: every note message gets the one "Remap To" note.
// - MIDINoteVelocityRemapper: a table of 128 velocities for note-ons (direction 0; a remapped
//   note-on never gets velocity 0) or for note-offs (direction 1).
// - MIDINoteOffToNoteOn: note-offs become note-ons (direction 0) or the reverse (direction 1).
//
// Data bytes are masked to seven bits before a table lookup, so a stray byte above 127 reads
// its masked entry and never past the table. Threads: the tables are relaxed atomics written by
// parameterChanged on the thread of the change and read by process; an edit applies from the
// next event that reads it. The octave link spreads an edit on the editing thread.

#include <atomic>
#include <cstdint>

#include "modules/midi/midi_remappers.h"

namespace korvane {

class MIDINoteRemapperMulti : public MIDIRemapperBase {
 public:
  static constexpr int32_t kOctaveLinkId = 128;
  MIDINoteRemapperMulti();
  void process() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override {
    return createTableGUI(parentWindow, 1);
  }
  void parameterChanged(int32_t id, Parameter* parameter) override;
  bool octaveLink() const { return link_.load(std::memory_order_relaxed); }

 private:
  // Sets note i of every other octave to i + (value - key), inside 0..127, and fires each.
  void spreadToOctaves(int32_t key, int32_t value);
  void setLinkedNote(int32_t index, int32_t value);

  std::atomic<bool> link_{false};
  // Set while an edit spreads: the updates it fires come back here and must not spread again.
  std::atomic<bool> spreading_{false};
};

class MIDINoteRemapper : public MIDIRemapperBase {
 public:
  MIDINoteRemapper();
  void process() override;
};

class MIDINoteVelocityRemapper : public MIDIRemapperBase {
 public:
  // 0: note-on velocities ("Note Velocity Remapper"); any other value: note-off velocities
  // ("Note Off Velocity Remapper").
  explicit MIDINoteVelocityRemapper(int direction = 0);
  void process() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  int32_t direction() const { return direction_; }

 private:
  const int32_t direction_;
};

class MIDINoteOffToNoteOn : public MIDIRemapZimble {
 public:
  // 0: "Note Off To Note On"; any other value: "Note On To Note Off".
  explicit MIDINoteOffToNoteOn(int direction = 0);
  void process() override;
  int32_t direction() const { return direction_; }

 private:
  const int32_t direction_;
};

}  // namespace korvane
