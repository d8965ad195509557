#include "modules/midigen/midi_note_converters.h"
#include "modules/midigen/midi_particle_arpeggiator.h"
#include "modules/midigen/midi_to_value.h"
#include "modules/midigen/midigen_binds.h"
#include "registry/builtin/binding.h"

namespace korvane {

namespace {

// The sink row (no recorded argument) and the passthrough row (bool true) of a kind.
template <class T>
int bindSinkAndPassthrough() {
  return bindBuiltinClass<T>() + bindBuiltinClass<T, bool>();
}

}  // namespace

int bindMIDIConverterKinds() {
  int bound = 0;
  bound += bindSinkAndPassthrough<MIDINoteNumberToParam>();
  bound += bindSinkAndPassthrough<MIDINoteVelocityToParams>();
  bound += bindSinkAndPassthrough<MIDIPCToParam>();
  bound += bindSinkAndPassthrough<MIDINoteOnToValueList>();
  bound += bindBuiltinClass<MIDIToValue>();
  bound += bindBuiltinClass<MIDIParticleArpegiator>();
  return bound;
}

}  // namespace korvane
