/*
 * Binds the sample reducer, convolver and granulator classes as built-in kinds and returns the sum
 * of what the four bindBuiltinClass calls report.
 */
#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/envelopes/buffer_granulator.h"
#include "modules/envelopes/sample_reducers.h"
#include "modules/envelopes/time_domain_convolver.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindEffectKinds() {
  int bound = 0;
  bound += bindBuiltinClass<Deconcrisseur>();
  bound += bindBuiltinClass<Dither>();
  bound += bindBuiltinClass<TimeDomainConvolver>();
  bound += bindBuiltinClass<BufferGranulator>();
  return bound;
}

}  // namespace korvane
