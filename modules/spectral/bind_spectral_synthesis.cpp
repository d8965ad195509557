#include "modules/spectral/spectral_binds.h"
#include "modules/spectral/spectral_file_looper.h"
#include "modules/spectral/spectral_freeze.h"
#include "modules/spectral/spectral_resynthesizer.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindSpectralSynthesisKinds() {
  return bindBuiltinClass<SpectralResynthesizer>() + bindBuiltinClass<SpectralFreeze>() +
         bindBuiltinClass<SpectralFileLooper>();
}

}  // namespace korvane
