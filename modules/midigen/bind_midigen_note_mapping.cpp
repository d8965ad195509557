#include "modules/midigen/midigen_binds.h"
#include "modules/midigen/note_filters.h"
#include "modules/midigen/note_latch_shuffler.h"
#include "modules/midigen/note_remappers.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindNoteMappingKinds() {
  int bound = 0;
  bound += bindBuiltinClass<MIDINoteFilterRange>();
  bound += bindBuiltinClass<MIDINoteDynamicFilter>();
  bound += bindBuiltinClass<MIDINoteRemapperMulti>();
  bound += bindBuiltinClass<MIDINoteRemapper>();
  bound += bindBothForms<MIDINoteVelocityRemapper>();
  bound += bindBothForms<MIDINoteOffToNoteOn>();
  bound += bindBuiltinClass<MIDINoteLatch>();
  bound += bindBuiltinClass<MIDINoteShuffler>();
  return bound;
}

}  // namespace korvane
