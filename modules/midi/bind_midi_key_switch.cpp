/*
 * Binds the key switch class without an argument type and returns the result.
 */
#include "modules/midi/midi_binds.h"
#include "modules/midi/midi_key_switch.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindMIDIKeySwitchKinds() {
  int bound = 0;
  bound += bindBuiltinClass<MIDIKeySwitch>();
  return bound;
}

}  // namespace korvane
