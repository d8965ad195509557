#pragma once
// What the MIDI buffers and the MIDI file recorder do to write a take: the file name from the
// chosen path (numbered takes, never overwriting), the one-track file at 960 ticks per quarter
// note, and the answer whether every byte reached the file. Off the processing thread only.

#include <map>
#include <string>

#include "media/midi_file_writer.h"
#include "media/take_names.h"
#include "model/records.h"

namespace korvane {

// The naming options of a take as the modules' switches set them.
struct MIDITakeNaming {
  bool numbered = false;        // "Create new file for each record"
  bool neverOverwrite = false;  // "Never overwrite files"
};

// The file name of take `take` of the chosen path.
std::string midiTakeFileName(const std::string& path, const MIDITakeNaming& naming, int take);

// Writes events and tempo map to name (format 1 or 0). False when the file could not be
// created or not every byte reached it: then an error line starting with who names the file,
// and the caller loads nothing into the media pool and keeps its take number.
bool writeMIDITake(const std::string& who, const std::string& name,
                   const std::multimap<double, MIDIEvent>& events,
                   const std::map<double, MidiTempoChange>& tempoMap, bool formatOne);

}  // namespace korvane
