#include "modules/spectral/spectral_binds.h"
#include "modules/spectral/spectral_breeders.h"
#include "modules/spectral/spectral_operators.h"
#include "modules/spectral/spectral_transforms.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindSpectralOperatorKinds() {
  return bindBuiltinClass<FrequencyBinaryOperator>() + bindBuiltinClass<MagBinaryOperator>() +
         bindBuiltinClass<FrequencyLogicGate>() + bindBuiltinClass<MagnitudeLogicGate>() +
         bindBuiltinClass<FrequencyGate>() + bindBuiltinClass<MagnitudeGate>() +
         bindBuiltinClass<FrequencyInversion>() + bindBuiltinClass<FrequencyScaler>() +
         bindBuiltinClass<MagnitudeScaler>() + bindBuiltinClass<FrequencyShifter>() +
         bindBuiltinClass<MagnitudeShifter>() + bindBuiltinClass<FrequencyStretcher>() +
         bindBuiltinClass<MagnitudeStretcher>() + bindBuiltinClass<FrequencyBreeder>() +
         bindBuiltinClass<MagnitudeBreeder>() + bindBuiltinClass<FrequencyBuffer>() +
         bindBuiltinClass<MagnitudeBuffer>() + bindBuiltinClass<FrequencyVariable>() +
         bindBuiltinClass<MagnitudeVariable>();
}

}  // namespace korvane
