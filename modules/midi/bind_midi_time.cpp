/*
 * Registers the MIDI delay and quantizer classes as builtins, MIDIQuantizer also with a bool
 * argument, and returns the sum of the binding results.
 */
#include "modules/midi/midi_binds.h"
#include "modules/midi/midi_delays.h"
#include "modules/midi/midi_quantizer.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindMIDITimeKinds() {
  int bound = 0;
  bound += bindBuiltinClass<MIDIDelay>();
  bound += bindBuiltinClass<MIDIBasicDelay>();
  bound += bindBuiltinClass<MIDISyncedDelay>();
  bound += bindBuiltinClass<MIDIQuantizer>();
  bound += bindBuiltinClass<MIDIQuantizer, bool>();
  return bound;
}

}  // namespace korvane
