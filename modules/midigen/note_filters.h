#pragma once
// Note filters that split one MIDI stream between two outputs by its notes.
//
// MIDINoteFilterRange sends note-ons and note-offs whose note lies in an inclusive range to
// "Filtered Output" and all other notes to "Rejected Output"; other messages go to the first, or
// to the second when "Send non-Note messages to rejected output" is on.
//
// MIDINoteDynamicFilter lets exactly one of the held notes through "Filtered note": the lowest,
// the highest, the quietest or the loudest. Every other held note goes to "Other notes". When
// the chosen note ends or the mode changes, the next best held note moves from the second output
// to the first (a note-off on the second, a note-on on the first), so a monophonic instrument on
// the first output always plays the preferred note. Other messages are dropped.
//
// Threads: parameterChanged (any thread) stores the bounds, the option and the mode in atomics;
// a mode change raises a flag that the next process step takes and applies at offset 0.
// Processing keeps its held notes in storage reserved at construction and never allocates.

#include <array>
#include <atomic>
#include <cstdint>

#include "model/zimble.h"

namespace korvane {

class MIDINoteFilterRange : public Zimble {
 public:
  static constexpr int32_t kMinNoteId = 0;
  static constexpr int32_t kMaxNoteId = 1;
  static constexpr int32_t kNonNoteId = 2;

  MIDINoteFilterRange();
  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;

  int32_t lowNote() const { return int32_t(range_.load(std::memory_order_relaxed) >> 8); }
  int32_t highNote() const { return int32_t(range_.load(std::memory_order_relaxed) & 0xFF); }

 private:
  // Low note in bits 8..15, high note in bits 0..7: one word, so a block never sees half a move.
  std::atomic<uint32_t> range_{127};
  std::atomic<bool> nonNotesRejected_{false};
};

class MIDINoteDynamicFilter : public Zimble {
 public:
  static constexpr int32_t kModeId = 0;
  enum Mode : int32_t { kLowest = 0, kHighest = 1, kQuietest = 2, kLoudest = 3 };
  // Notes the second output can hold at once (16 channels of 128 notes); a losing note beyond
  // them still leaves on "Other notes" but is not brought back later.
  static constexpr uint32_t kHeldCapacity = 2048;

  MIDINoteDynamicFilter();
  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;

  int32_t mode() const { return mode_.load(std::memory_order_relaxed); }
  uint32_t heldCount() const { return heldCount_; }
  bool hasFilteredNote() const { return hasFiltered_; }

 private:
  // Index of the best held note for the mode (ties: the one held longest), -1 for none.
  int32_t bestHeldNote(int32_t mode) const;
  void applyModeChange(int32_t mode);
  void handleNoteOff(const MIDIEvent& e, int32_t mode);
  void handleNoteOn(const MIDIEvent& e, int32_t mode);
  // Makes held entry `index` the filtered note at `offset`: its note-off on "Other notes" (with
  // the fourth byte cleared when unmarkNoteOff), the note itself on "Filtered note", and the
  // entry leaves the held list.
  void promote(int32_t index, int32_t offset, bool unmarkNoteOff);
  // Moves a note just ended on "Filtered note" to "Other notes" and the held list.
  void demote(MIDIEvent note);
  void appendHeld(const MIDIEvent& e);
  void removeHeld(int32_t index);

  std::atomic<int32_t> mode_{kLowest};
  std::atomic<bool> modeChanged_{false};
  bool hasFiltered_ = false;
  MIDIEvent filtered_{};
  std::array<MIDIEvent, kHeldCapacity> held_{};
  uint32_t heldCount_ = 0;
};

}  // namespace korvane
