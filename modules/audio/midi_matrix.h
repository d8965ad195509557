#pragma once
// The MIDI routing matrices: every event of an input is copied to each output whose cell is on.
// "Close MIDI Notes" (parameter N * N) sends a note-off (note-on, velocity 0) for every note
// that passed through a cell and is still held when the cell is switched off; "Close Sustain
// Pedal" (N * N + 1) sends a controller 64 release for every channel whose pedal was held down
// through it. MIDIMatrix is the fixed 8 x 8 kind ("com.korvane.MIDIMatrix"), MIDIMatrix2 any
// size up to 64 ("com.korvane.MIDIMatrix2_<N>").
//
// Held notes are kept per input, not per cell: one entry per (channel, note, tag) held on an
// input, with a bit per output whose cell carried its note-on. A 64 x 64 matrix therefore costs
// a few hundred kilobytes, not one 16 x 128 note table per cell. Entries come from the held-note
// pool (modules/audio/held_note_pool.h), topped up by the non-GUI idle tick, so processing never
// allocates; only when no memory can be had is a note left untracked, counted and reported.
//
// Threads: option changes post requests (forget the held notes, clear the pedal masks) that the
// processing thread carries out at the start of its next block.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "modules/audio/held_note_pool.h"
#include "modules/audio/routing_matrix.h"

namespace korvane {

// The notes held on the inputs of a MIDI matrix and the outputs they went to: one pool list per
// input, an entry's value the mask of outputs (bit k: the note went out through the cell to
// output k).
class MIDIMatrixNoteOwners : public HeldNotePool {
 public:
  struct HeldNote {
    uint8_t channel;
    uint8_t note;
    float tag;
  };

  // Room for 32 held notes per input from the start, top-ups of 8 per input.
  explicit MIDIMatrixNoteOwners(uint32_t inputs);

  // ---- processing thread ----
  // A note event of an input through the cells in outputs: a note-on adds their bits, a
  // note-off (or note-on with velocity 0) clears them. Other events are ignored.
  void track(uint32_t input, const MIDIEvent& event, uint64_t outputs);
  // Appends a note-on with velocity 0 at offset for every note held through cell (input,
  // output), channel by channel in note-then-tag order, and forgets them for that cell.
  void close(uint32_t input, uint32_t output, std::vector<MIDIEvent>& out, int32_t offset);
  // The notes held through one cell, in closing order (tests).
  std::vector<HeldNote> heldNotes(uint32_t input, uint32_t output) const;
};

// What the fixed and the sized MIDI matrices share; they differ in when pedals are tracked.
class MIDIMatrixCore : public Matrix2, public NonGuiIdleListener {
 public:
  ~MIDIMatrixCore() override;

  bool closeNotes() const { return closeNotes_.load(std::memory_order_relaxed); }
  bool closePedal() const { return closePedal_.load(std::memory_order_relaxed); }
  // Processing-thread state, for tests: the pedal mask and the held notes of a cell.
  uint32_t pedalMask(uint32_t input, uint32_t output) const {
    return pedalMasks_ ? pedalMasks_[cellId(input, output)] : 0;
  }
  std::vector<MIDIMatrixNoteOwners::HeldNote> heldNotes(uint32_t input, uint32_t output) const;
  MIDIMatrixNoteOwners* noteOwners() { return owners_.get(); }

  void initialize() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void onNonGuiIdle() override;

 protected:
  MIDIMatrixCore(uint32_t size, bool sized);

 private:
  void applyRequests();

  const bool sized_;
  std::atomic<bool> closeNotes_{false};
  std::atomic<bool> closePedal_{false};
  // Processing thread, from initialize on.
  std::unique_ptr<uint8_t[]> previous_;
  std::unique_ptr<uint16_t[]> pedalMasks_;
  std::unique_ptr<MIDIMatrixNoteOwners> owners_;
  IdleRegistration idle_{nullptr, this};
};

class MIDIMatrix : public MIDIMatrixCore {
 public:
  MIDIMatrix();
};

class MIDIMatrix2 : public MIDIMatrixCore {
 public:
  explicit MIDIMatrix2(int size);
};

}  // namespace korvane
