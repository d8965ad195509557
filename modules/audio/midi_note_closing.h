#pragma once
// Closing what a MIDI route leaves behind when it is switched away: held sustain pedals (one bit
// per channel, as seen in the forwarded stream) and the controllers All Notes Off (123) and All
// Sound Off (120). Plain appends into the output vector; nothing here allocates beyond it.

#include <cstdint>
#include <vector>

#include "model/records.h"

namespace korvane {

inline constexpr uint8_t kSustainController = 64;
inline constexpr uint8_t kAllSoundOffController = 120;
inline constexpr uint8_t kAllNotesOffController = 123;

// Follows controller 64 of the stream: a value of 64 or more holds the channel's pedal down.
inline void trackSustainPedal(uint32_t& heldPedals, const MIDIEvent& event) {
  if ((event.status & 0xF0) != 0xB0 || (event.data1 & 0x7F) != kSustainController) return;
  const uint32_t bit = 1u << (event.status & 0x0F);
  if ((event.data2 & 0x7F) >= 64) {
    heldPedals |= bit;
  } else {
    heldPedals &= ~bit;
  }
}

// Controller 64 value 0 at offset for every channel whose pedal is held; the mask is emptied.
inline void releaseSustainPedals(std::vector<MIDIEvent>& out, uint32_t& heldPedals,
                                 int32_t offset) {
  for (uint8_t c = 0; c < 16; ++c) {
    if ((heldPedals & (1u << c)) == 0) continue;
    out.push_back(MIDIEvent::make(static_cast<uint8_t>(0xB0 | c), kSustainController, 0, offset));
  }
  heldPedals = 0;
}

// All Notes Off then All Sound Off on channel, at offset. model gives the other fields (the
// fourth byte, time stamp, tag and reserved fields); null leaves them 0.
inline void appendNotesAndSoundOff(std::vector<MIDIEvent>& out, uint8_t channel, int32_t offset,
                                   const MIDIEvent* model) {
  for (uint8_t controller : {kAllNotesOffController, kAllSoundOffController}) {
    MIDIEvent e = model != nullptr ? *model : MIDIEvent{};
    e.status = static_cast<uint8_t>(0xB0 | (channel & 0x0F));
    e.data1 = controller;
    e.data2 = 0;
    e.offset = offset;
    out.push_back(e);
  }
}

}  // namespace korvane
