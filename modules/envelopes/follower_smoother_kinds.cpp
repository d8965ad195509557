/*
 * Binds the envelope follower and both smoothers as built-in kinds and returns the sum of the
 * three results.
 */
#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/envelopes/follower_smoother.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindFollowerSmootherKinds() {
  int bound = 0;
  bound += bindBuiltinClass<EnvelopeFollower>();
  bound += bindBuiltinClass<Smoother>();
  bound += bindBuiltinClass<BasicSmoother>();
  return bound;
}

}  // namespace korvane
