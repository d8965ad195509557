/*
 * Binds ten remapper classes, one call each without an argument type, and returns the sum of the
 * results. The single and multi forms of a remapper are different classes, so binding one does not
 * cover the other.
 */
#include "modules/midi/midi_binds.h"
#include "modules/midi/midi_cc_type_remapper.h"
#include "modules/midi/midi_message_remappers.h"
#include "modules/midi/midi_remappers.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindMIDIRemapKinds() {
  int bound = 0;
  bound += bindBuiltinClass<MIDICCValueRemapper>();
  bound += bindBuiltinClass<MIDICCRemapper>();
  bound += bindBuiltinClass<MIDICCRemapperMulti>();
  bound += bindBuiltinClass<MIDIAftertouchRemapperMulti>();
  bound += bindBuiltinClass<MIDIChannelPressureRemapperMulti>();
  bound += bindBuiltinClass<MIDIChannelRemapper>();
  bound += bindBuiltinClass<MIDIChannelRemapperMulti>();
  bound += bindBuiltinClass<MIDICCTypeRemapper>();
  bound += bindBuiltinClass<MIDIMessageRemapper>();
  bound += bindBuiltinClass<MIDIMessageRemapperToPitchbend>();
  return bound;
}

}  // namespace korvane
