#include "modules/midigen/midigen_binds.h"
#include "modules/midigen/midigen_note_transposers.h"
#include "modules/midigen/midigen_program_change.h"
#include "modules/midigen/midigen_splitter.h"
#include "modules/midigen/midigen_velocity_scaler.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindNoteToolKinds() {
  int bound = 0;
  bound += bindBuiltinClass<MIDISplitter>();
  bound += bindBuiltinClass<MIDITranspose>();
  bound += bindBuiltinClass<BasicMIDINoteTranspose>();
  bound += bindBuiltinClass<MIDIVelocityScaler>();
  bound += bindBuiltinClass<MIDIPCTransposer>();
  bound += bindBuiltinClass<MIDIBasicPCTransposer>();
  bound += bindBuiltinClass<MIDIPCFilter>();
  bound += bindBuiltinClass<MIDIPCRemapperMulti>();
  bound += bindBothForms<MIDIProgramChangeCreator>();
  bound += bindBothForms<MIDIProgramChangeExtractor>();
  return bound;
}

}  // namespace korvane
