/*
 * Builds the file name of a numbered take from a chosen path and writes a take's events and tempo
 * map through a file writer that lives for one call, turning its answer into true, or into a
 * logged error and false.
 */
#include "modules/midi/midi_take_writer.h"

#include "runtime/log.h"

namespace korvane {

std::string midiTakeFileName(const std::string& path, const MIDITakeNaming& naming, int take) {
  return takeFileName(path, splitTakePath(path), naming.numbered, take, naming.neverOverwrite);
}

bool writeMIDITake(const std::string& who, const std::string& name,
                   const std::multimap<double, MIDIEvent>& events,
                   const std::map<double, MidiTempoChange>& tempoMap, bool formatOne) {
  MidiFileWriter writer(name);
  if (writer.write(events, tempoMap, formatOne)) return true;
  logErrorf("%s: could not write the MIDI file %s", who.c_str(), name.c_str());
  return false;
}

}  // namespace korvane
