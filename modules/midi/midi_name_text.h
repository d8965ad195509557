#pragma once
// Parameter, choice and port names of the MIDI modules: printf-style texts of at most a line,
// and note names ("C0" ... "G10") read from the static note-name table.

#include <cstdint>
#include <string>

#include "runtime/static_tables.h"
#include "runtime/text.h"

namespace korvane {

template <class... Args>
std::string midiNameText(const char* format, Args... args) {
  char text[128];
  formatString(text, sizeof text, format, args...);
  return text;
}

inline const char* midiNoteName(uint32_t note) {
  initStaticTables();  // the note names (built once; normally at start-up)
  return noteNames[note & 0x7F].data();
}

}  // namespace korvane
