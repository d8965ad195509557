#include "modules/midigen/midi_step_sequencer.h"
#include "modules/midigen/midigen_binds.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindStepSequencerKinds() { return bindBuiltinClass<MIDIStepSequencer>(); }

}  // namespace korvane
