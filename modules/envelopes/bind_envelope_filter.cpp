/*
 * Calls the nine group binders one after another and sums the counts they return, so the caller
 * gets one total for the family.
 */
#include "modules/envelopes/bind_envelope_filter.h"

namespace korvane {

int bindEnvelopeFilterKinds() {
  int bound = 0;
  bound += bindEnvelopeKinds();
  bound += bindFollowerSmootherKinds();
  bound += bindGraphicalEnvelopeKinds();
  bound += bindBiquadFilterKinds();
  bound += bindDelayFilterKinds();
  bound += bindResonantLowPassKinds();
  bound += bindFIRKinds();
  bound += bindEffectKinds();
  bound += bindSamplerKinds();
  return bound;
}

}  // namespace korvane
