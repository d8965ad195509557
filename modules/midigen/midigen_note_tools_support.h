#pragma once
// What the note tools share: reading one parameter in a parameterChanged reaction (the
// parameter handed in when it is the one asked for, else the module's own), holding amounts to
// a range, and telling note-ons from note-offs with the key of the sounding note.

#include <cstdint>
#include <vector>

#include "model/event_rules.h"
#include "model/parameter.h"
#include "model/zimble.h"
#include "modules/midigen/midigen_note_key_table.h"

namespace korvane {

template <class T>
T noteToolParameter(Zimble& m, int32_t id, Parameter* given, int32_t givenId, T fallback) {
  Parameter* p = given != nullptr && givenId == id ? given : m.getParameter(id);
  T value = fallback;
  if (p != nullptr) p->getValue(value);
  return value;
}

// Values from links or boards beyond a range are held to it.
constexpr int32_t heldToRange(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

enum class NoteMessage { Other, On, Off };

// A note-on with a velocity (7 bits) above 0, a note-off or velocity-0 note-on, or neither.
inline NoteMessage noteMessageOf(const MIDIEvent& e) {
  const uint8_t type = e.status & 0xF0;
  if (type == 0x90) return dataIndex(e.data2) != 0 ? NoteMessage::On : NoteMessage::Off;
  return type == 0x80 ? NoteMessage::Off : NoteMessage::Other;
}

// The sounding note an event names: its 7-bit note number and its detune.
inline NoteKey noteKeyOf(const MIDIEvent& e) { return NoteKey{dataIndex(e.data1), e.tag}; }

// Copies every event that is not a note message to out, in order, and hands each note message
// to onNote(event, kind, key) at its place in the stream.
template <class OnNote>
void forEachNoteMessage(const std::vector<MIDIEvent>& in, std::vector<MIDIEvent>& out,
                        OnNote&& onNote) {
  for (const MIDIEvent& e : in) {
    const NoteMessage kind = noteMessageOf(e);
    if (kind == NoteMessage::Other) {
      out.push_back(e);
      continue;
    }
    onNote(e, kind, noteKeyOf(e));
  }
}

}  // namespace korvane
