/*
 * Ties the switcher and selector classes to their catalogue rows and returns the sum of what the
 * calls report as bound. The extra template arguments are the types of the arguments a row
 * records, so a class whose rows come in two shapes, such as MIDISwitcher2 with and without an
 * int, needs one call for each shape.
 */
#include "modules/audio/bind_switchers.h"

#include "modules/audio/audio_switcher.h"
#include "modules/audio/midi_switcher.h"
#include "modules/audio/selectors.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindSwitcherKinds() {
  int bound = 0;
  bound += bindBuiltinClass<AudioSwitcher>();
  // Rows that record only N get a mono switcher.
  bound += bindBuiltinClass<AudioSwitcher2, int, bool>();
  bound += bindBuiltinClass<AudioSwitcher2, int>();
  bound += bindBuiltinClass<MIDISwitcher>();
  bound += bindBuiltinClass<MIDISwitcher2>();
  bound += bindBuiltinClass<MIDISwitcher2, int>();
  // The plain selectors record no arguments: 8 mono.
  bound += bindBuiltinClass<InputSelector>();
  bound += bindBuiltinClass<InputSelector, unsigned int, bool>();
  bound += bindBuiltinClass<OutputSelector>();
  bound += bindBuiltinClass<OutputSelector, unsigned int, bool>();
  bound += bindBuiltinClass<MIDIInputSelector, unsigned int>();
  bound += bindBuiltinClass<MIDIOutputSelector, unsigned int>();
  return bound;
}

}  // namespace korvane
