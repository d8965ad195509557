/*
 * Binds the sampler class to the built-in registry, returning the binding result.
 */
#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/envelopes/vandrio_sampler.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindSamplerKinds() { return bindBuiltinClass<CheapoSampler>(); }

}  // namespace korvane
