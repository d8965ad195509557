#pragma once
// The note transposers: shift the note number, the detune (the event's tag, in cents) and the
// velocity of note-ons, and end every note with a note-off shifted exactly like its note-on,
// whatever the amounts are by then. The note transposer takes its amounts from parameters, the
// basic one from three sample inputs read at each event's own offset.
//
// A sounding note is keyed by its incoming (note number, detune); the sounding table records
// what was sent for it, the suppressed set the note-ons dropped because their shifted note fell
// outside 0..127. Both are touched only by process and have their room reserved up front: when
// one is full a note-on is still sent or dropped, and its note-off is then shifted with the
// amounts of its own time.
//
// Threads: parameterChanged (any thread) stores plain atomics that process reads once per
// block (per event for the sample inputs).

#include <atomic>
#include <cstdint>
#include <vector>

#include "model/zimble.h"
#include "modules/midigen/midigen_note_key_table.h"

namespace korvane {

// The amounts in force for one event.
struct NoteShiftAmounts {
  int32_t semitones = 0;
  float detune = 0.0f;
  int32_t velocity = 0;
  bool noteWrap = true;
  bool velocityWrap = false;
};

// Where a note goes: the shifted note and detune; playable when the note lies in 0..127.
struct NoteShift {
  bool playable = false;
  uint8_t note = 0;
  float detune = 0.0f;
};

class NoteTransposerBase : public Zimble {
 public:
  static constexpr size_t kKeyRoom = 2048;

  void process() override;

  // The shift of (note, detune) by amounts: detunes beyond +-50 cents carry a semitone.
  static NoteShift shiftNote(uint8_t note, float detune, const NoteShiftAmounts& amounts);
  // The velocity byte of a note-on with incoming velocity (1..127).
  static uint8_t shiftVelocity(uint8_t velocity, const NoteShiftAmounts& amounts);

  size_t soundingCount() const { return sounding_.size(); }
  size_t suppressedCount() const { return suppressed_.size(); }

 protected:
  NoteTransposerBase(const char* typeId);
  // The amounts for an event at sample offset `at`.
  virtual void amountsAt(int32_t at, NoteShiftAmounts& amounts) = 0;
  // Called once per block before the events.
  virtual void beginBlock() {}

 private:
  NoteKeyTable<NoteKey> sounding_{kKeyRoom};
  NoteKeySet suppressed_{kKeyRoom};
};

// Amounts from parameters: 0 "Note Transpose", 1 "Note Detune", 2 "Note Wrap Around",
// 3 "Velocity Transpose", 4 "Velocity Wrap Around".
class MIDITranspose : public NoteTransposerBase {
 public:
  MIDITranspose();
  void parameterChanged(int32_t id, Parameter* parameter) override;

 protected:
  void beginBlock() override;
  void amountsAt(int32_t at, NoteShiftAmounts& amounts) override;

 private:
  std::atomic<int32_t> semitones_{0};
  std::atomic<double> detune_{0.0};
  std::atomic<bool> noteWrap_{true};
  std::atomic<int32_t> velocity_{0};
  std::atomic<bool> velocityWrap_{false};
  NoteShiftAmounts block_;
};

// Amounts from sample inputs 0 (semitones), 1 (cents) and 2 (velocity); the wrap switches are
// parameters 0 and 1.
class BasicMIDINoteTranspose : public NoteTransposerBase {
 public:
  BasicMIDINoteTranspose();
  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

 protected:
  void amountsAt(int32_t at, NoteShiftAmounts& amounts) override;

 private:
  std::atomic<bool> noteWrap_{true};
  std::atomic<bool> velocityWrap_{false};
};

}  // namespace korvane
