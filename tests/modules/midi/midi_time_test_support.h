#pragma once
// The delays' and the quantizer's rig: the switchers' small board (a source with audio and MIDI
// outputs fed per block) and a transport handed to the module as a followed sync source does.

#include <vector>

#include "model/sync.h"
#include "model/zimble.h"
#include "tests/modules/audio/switchers_test_support.h"

namespace korvane::testing {

inline constexpr int kTimeRigMidiOut = 3;  // the source's first MIDI output (after 3 audio)

// A transport record the module follows (tempo, position, playing) until reset.
struct FollowedTransport {
  SyncSource source;
  TransportInfo record{};
  void attach(Zimble& m, double tempo, bool playing) {
    record.tempo = tempo;
    record.playing = playing ? 1 : 0;
    m.setSyncSource(&source);
    m.syncUpdate(&record);
  }
};

inline MIDIEvent timeRigNote(uint8_t status, uint8_t note, uint8_t velocity, int32_t offset) {
  return MIDIEvent::make(status, note, velocity, offset);
}

}  // namespace korvane::testing
