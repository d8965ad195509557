/*
 * Binds the two allpass, two comb and one crossover filter classes as built-ins and returns the
 * sum of the five binding results.
 */
#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/envelopes/delay_filters.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindDelayFilterKinds() {
  int bound = 0;
  bound += bindBuiltinClass<AllpassFilter>();
  bound += bindBuiltinClass<CombFilter>();
  bound += bindBuiltinClass<AllpassFilter2>();
  bound += bindBuiltinClass<CombFilter2>();
  bound += bindBuiltinClass<CrossoverFilter>();
  return bound;
}

}  // namespace korvane
