#pragma once
// Small tests of MIDI statuses shared by the MIDI generator modules.

#include <cstdint>

namespace korvane {

// A note-on or note-off status, whatever the channel.
inline bool isNoteMessage(uint8_t status) {
  const uint8_t kind = status & 0xF0;
  return kind == 0x80 || kind == 0x90;
}

}  // namespace korvane
