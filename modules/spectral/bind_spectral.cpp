#include "modules/spectral/bind_spectral.h"

#include "modules/spectral/spectral_binds.h"

namespace korvane {

int bindSpectralKinds() {
  return bindSpectralOperatorKinds() + bindSpectralCurveKinds() + bindSpectralSynthesisKinds() +
         bindSpectralEffectKinds();
}

}  // namespace korvane
