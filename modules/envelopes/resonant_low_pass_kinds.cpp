/*
 * Binds both constructor forms of the Moog filter and the ladder filter, returning the sum of the
 * three binding results.
 */
#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/envelopes/resonant_low_pass.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindResonantLowPassKinds() {
  int bound = 0;
  bound += bindBuiltinClass<MoogVCF>();        // parameter form
  bound += bindBuiltinClass<MoogVCF, bool>();  // input form
  bound += bindBuiltinClass<LadderFilter>();
  return bound;
}

}  // namespace korvane
