#include "modules/midigen/bind_midigen.h"

#include "modules/midigen/midigen_binds.h"

namespace korvane {

int bindMIDIGeneratorKinds() {
  return bindMIDIEchoKinds() + bindNoteMappingKinds() + bindNoteToolKinds() +
         bindMIDIConverterKinds() + bindHIDToMIDIKinds() + bindStepSequencerKinds() +
         bindMIDISyncKinds();
}

}  // namespace korvane
