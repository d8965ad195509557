/*
 * Binds the triggered, basic and tempo-synced envelope classes to the built-in registry and
 * returns the sum of the binding results.
 */
#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/envelopes/graphical_envelope.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindGraphicalEnvelopeKinds() {
  int bound = 0;
  bound += bindBuiltinClass<Envelope>();       // triggered
  bound += bindBuiltinClass<Envelope, int>();  // basic (1)
  bound += bindBuiltinClass<EnvelopeSynced>();
  return bound;
}

}  // namespace korvane
