#include "modules/midigen/khid_to_midi.h"
#include "modules/midigen/midigen_binds.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindHIDToMIDIKinds() { return bindBuiltinClass<KHIDToMIDI>(); }

}  // namespace korvane
