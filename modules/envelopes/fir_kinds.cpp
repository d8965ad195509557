/*
 * Binds FIR as a built-in kind and returns the result.
 */
#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/envelopes/fir.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindFIRKinds() { return bindBuiltinClass<FIR>(); }

}  // namespace korvane
