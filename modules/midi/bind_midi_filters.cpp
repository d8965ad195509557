/*
 * Binds thirteen MIDI filter and gate classes, one call per class and none with an argument type,
 * and returns the sum of the results. Filters by number or channel and filters by value or
 * pressure are separate classes, so each needs its own call here.
 */
#include "modules/midi/midi_binds.h"
#include "modules/midi/midi_filters.h"
#include "modules/midi/midi_message_filters.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindMIDIFilterKinds() {
  int bound = 0;
  bound += bindBuiltinClass<MIDINoteFilter>();
  bound += bindBuiltinClass<MIDICCFilter>();
  bound += bindBuiltinClass<MIDIAftertouchFilter>();
  bound += bindBuiltinClass<MIDIChannelFilter>();
  bound += bindBuiltinClass<MIDIChannelPressureFilter>();
  bound += bindBuiltinClass<MIDINoteVelocityFilter>();
  bound += bindBuiltinClass<MIDICCValueFilter>();
  bound += bindBuiltinClass<MIDIAftertouchPressureFilter>();
  bound += bindBuiltinClass<MIDIChannelPressurePressureFilter>();
  bound += bindBuiltinClass<MIDIMessageFilter>();
  bound += bindBuiltinClass<MIDIMiscSysexFilter>();
  bound += bindBuiltinClass<MIDIGate>();
  bound += bindBuiltinClass<MIDIComparisonFilter>();
  return bound;
}

}  // namespace korvane
