/*
 * Binds the two MIDI buffers and the file recorder, each without an argument type, and returns the
 * summed results.
 */
#include "modules/midi/midi_binds.h"
#include "modules/midi/midi_buffers.h"
#include "modules/midi/midi_file_recorder.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindMIDICaptureKinds() {
  int bound = 0;
  bound += bindBuiltinClass<MIDIBuffer>();
  bound += bindBuiltinClass<MIDISyncedBuffer>();
  bound += bindBuiltinClass<MIDIFileRecorder>();
  return bound;
}

}  // namespace korvane
