/*
 * Binds the Filter and BasicFilter classes as built-ins and returns the sum of the two binding
 * results.
 */
#include "modules/envelopes/basic_filter.h"
#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/envelopes/biquad_filter.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindBiquadFilterKinds() {
  int bound = 0;
  bound += bindBuiltinClass<Filter>();
  bound += bindBuiltinClass<BasicFilter>();
  return bound;
}

}  // namespace korvane
