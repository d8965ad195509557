/*
 * Binds one arpeggiator class twice, without an argument type and with int32_t, and adds both
 * results.
 */
#include "modules/midi/midi_arpeggiator.h"
#include "modules/midi/midi_binds.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindMIDIArpeggiatorKinds() {
  int bound = 0;
  bound += bindBuiltinClass<ZimbleArpeggiator>();
  bound += bindBuiltinClass<ZimbleArpeggiator, int32_t>();
  return bound;
}

}  // namespace korvane
