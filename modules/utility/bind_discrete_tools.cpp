#include "modules/utility/bind_utility.h"
#include "modules/utility/discrete_matrix.h"
#include "modules/utility/discrete_tools.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindDiscreteToolKinds() {
  return bindBuiltinClass<DiscreteToAudio>() + bindBuiltinClass<AudioToDiscrete>() +
         bindBuiltinClass<DiscreteTimeDelta>() + bindBuiltinClass<DiscreteActivity>() +
         bindBuiltinClass<DiscreteBasicDelay>() + bindBuiltinClass<DiscreteMatrix, int>();
}

}  // namespace korvane
