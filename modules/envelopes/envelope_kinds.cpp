/*
 * Binds the seven envelope classes, ZimbleAR and the ADSR, AHDSR and exponential ones with their
 * basic forms, as built-in kinds and returns the sum of the calls' results.
 */
#include "modules/envelopes/adsr_envelope.h"
#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/envelopes/triggered_envelopes.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindEnvelopeKinds() {
  int bound = 0;
  bound += bindBuiltinClass<ADSREnvelope>();
  bound += bindBuiltinClass<AHDSREnvelope>();
  bound += bindBuiltinClass<BasicADSREnvelope>();
  bound += bindBuiltinClass<BasicAHDSREnvelope>();
  bound += bindBuiltinClass<ExpEnvelope>();
  bound += bindBuiltinClass<BasicExpEnvelope>();
  bound += bindBuiltinClass<ZimbleAR>();
  return bound;
}

}  // namespace korvane
