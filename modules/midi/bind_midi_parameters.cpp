/*
 * Binds the kinds that turn MIDI into parameter changes, then the transposers, scaler, latch and
 * splitters. The first group goes through a helper that binds two rows per class, the rest take
 * one call each: 5 x 2 + 8 = 18 bindings.
 */
#include "modules/midi/midi_binds.h"
#include "modules/midi/midi_to_parameter.h"
#include "modules/midi/midi_transposers.h"
#include "registry/builtin/binding.h"

namespace korvane {

namespace {

// The sink row (no recorded argument) and the passthrough row (bool true) of a to-parameter kind.
template <class T>
int bindToParamsRows() {
  // Both rows share the class T and differ only in the bool argument type.
  return bindBuiltinClass<T>() + bindBuiltinClass<T, bool>();
}

}  // namespace

int bindMIDIParameterKinds() {
  int bound = 0;
  bound += bindToParamsRows<MIDICCToParams>();
  bound += bindToParamsRows<MIDIRPNToParams>();
  bound += bindToParamsRows<MIDINRPNToParams>();
  bound += bindToParamsRows<MIDIAftertouchToParams>();
  bound += bindToParamsRows<MIDICPToParam>();
  bound += bindBuiltinClass<MIDICCTransposer>();
  bound += bindBuiltinClass<MIDIAftertouchTransposer>();
  bound += bindBuiltinClass<BasicMIDICCTransposer>();
  bound += bindBuiltinClass<BasicMIDIAftertouchTransposer>();
  bound += bindBuiltinClass<MIDICCValueScaler>();
  bound += bindBuiltinClass<MIDICCLatch>();
  bound += bindBuiltinClass<MIDICCSplitter>();
  bound += bindBuiltinClass<MIDINoteSplitter>();
  return bound;
}

}  // namespace korvane
