/*
 * Binds the MIDI file player and looper, each with an int32_t argument, and sums the results.
 */
#include "modules/midi/midi_binds.h"
#include "modules/midi/midi_file_player.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindMIDIFileKinds() {
  int bound = 0;
  bound += bindBuiltinClass<MIDIFilePlayer, int32_t>();
  bound += bindBuiltinClass<MIDIFileLooper, int32_t>();
  return bound;
}

}  // namespace korvane
