#pragma once
// A Standard MIDI File made by python3-mido for the MIDI file player's tests: eight quarter notes
// at 120 bpm (480 ticks per quarter note), notes 60 to 67, one on each quarter; and the board
// that loops a song into the JACK peer.

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/app/startup_support.h"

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

// A board whose MIDI file player loops the song (named in its media pool too) into the peer's MIDI
// input; the server's device as the board's output, so that the server's cycles run the board.
inline std::string midiPlayerIntoPeerBoard(const std::string& song) {
  const std::string none =
      "numFreqIn=\"0\" numFreqOut=\"0\" numMagIn=\"0\" numMagOut=\"0\" numDiscIn=\"0\" "
      "numDiscOut=\"0\"";
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout scaleFactor=\"1\">\n"
         "<MediaPool>\n<MediaEntry filename =\"" + song + "\" />\n</MediaPool>\n"
         "<ZimbleGroup id=\"main\" displayName=\"Timing\" zoom=\"1\" processingMode=\"process\" "
         "version=\"1.0\">\n<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\n"
         "<Zimble id=\"mfp\" type=\"com.korvane.MIDIFilePlayer_1\" displayName=\"SongPlayer\" "
         "processingMode=\"process\">\n<Geometry x=\"-200\" y=\"100\" w=\"0\" h=\"0\"/>\n"
         "<ChannelConfig numSampleIn=\"0\" numSampleOut=\"0\" numMidiIn=\"0\" numMidiOut=\"1\" " +
         none + "/>\n<Parameter id=\"0\">" + song + "</Parameter>\n"
         "<Parameter id=\"3\">1</Parameter>\n<Parameter id=\"1\">1</Parameter>\n</Zimble>\n" +
         startup_test::boardModuleText("mout", "MidiOutput_0", "zimble_peer:midi_in", 100, 0, 0, 1,
                                       0) +
         startup_test::boardModuleText("out", "AudioDuplex_0", "Default Output", 300, 2, 2, 0, 0) +
         "<Link producerId=\"mfp\" producerChannel=\"0\" listenerId=\"mout\" listenerChannel=\"0\"/>\n"
         "</ZimbleGroup>\n</BoardLayout>\n";
}

}  // namespace apptest
