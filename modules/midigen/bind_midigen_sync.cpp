#include "modules/midigen/midi_sync.h"
#include "modules/midigen/midigen_binds.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindMIDISyncKinds() {
  return bindBuiltinClass<MIDIToSync>() + bindBuiltinClass<SyncToMIDI>() +
         bindBuiltinClass<SyncToDINSync>();
}

}  // namespace korvane
