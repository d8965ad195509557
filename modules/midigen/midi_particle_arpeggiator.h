#pragma once
// The particle arpeggiator: its editor panel animates falling balls and tells the module the
// velocity at which each note should sound (127 when a ball lands on it, 0 when the ball comes
// to rest). Every block sends the differences between that requested table and what was sent
// last: a note-on on channel 1 for a new velocity, a note-off for 0, all at offset 0 in
// ascending note order. The animation settings are parameters that only the panel reads.
//
// Threads: the panel writes the requested table on the GUI thread, one byte per note (atomic);
// process reads it on the processing thread. A change made and undone between two blocks is
// never sent.

#include <array>
#include <atomic>
#include <cstdint>

#include "model/zimble.h"

namespace korvane {

class MIDIParticleArpegiator;

// Builds the panel that runs the simulation (installed by the editor panels); without it the
// generic editor shows and no particle plays.
using MIDIParticleArpegiatorEditorFactory = ContainedGUI* (*)(MIDIParticleArpegiator* module,
                                                             void* parentWindow);
void setMIDIParticleArpegiatorEditorFactory(MIDIParticleArpegiatorEditorFactory factory);

class MIDIParticleArpegiator : public Zimble {
 public:
  MIDIParticleArpegiator();
  ContainedGUI* createContainedGUI(void* parentWindow) override;

  // The panel's entry: note index 0 to 127 (the caller keeps to it), velocity's low byte.
  void setNoteVelocity(int32_t note, int32_t velocity);
  uint8_t requestedVelocity(int32_t note) const {
    return requested_[size_t(note & 0x7F)].load(std::memory_order_relaxed);
  }

  void initialize() override;
  void process() override;

 private:
  std::array<std::atomic<uint8_t>, 128> requested_{};
  std::array<uint8_t, 128> sent_{};  // processing thread
};

}  // namespace korvane
