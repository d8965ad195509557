#pragma once
// A Standard MIDI File made by python3-mido for the MIDI file player's tests: eight quarter notes
// at 120 bpm (480 ticks per quarter note), notes 60 to 67, one on each quarter.

#include <cstdlib>
#include <fstream>
#include <string>

namespace apptest {

// A python that imports mido: the one on PATH, else the system's; empty without one.
inline std::string pythonWithMido() {
  for (const char* py : {"python3", "/usr/bin/python3"})
    if (std::system((std::string(py) + " -c 'import mido' >/dev/null 2>&1").c_str()) == 0) return py;
  return {};
}

// Writes the song to path with python (the script beside it); false when it failed.
inline bool writeMidoSong(const std::string& python, const std::string& path) {
  const std::string script = path + ".py";
  std::ofstream(script) << R"(import mido, sys
f = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
for q in range(8):
    t.append(mido.Message('note_on', note=60 + q, velocity=100, time=0))
    t.append(mido.Message('note_off', note=60 + q, velocity=0, time=480))
f.tracks.append(t)
f.save(sys.argv[1])
)";
  return std::system((python + " '" + script + "' '" + path + "'").c_str()) == 0;
}

}  // namespace apptest
