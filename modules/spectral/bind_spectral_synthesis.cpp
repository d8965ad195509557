#include "modules/spectral/spectral_binds.h"

namespace korvane {

int bindSpectralSynthesisKinds() { return 0; }

}  // namespace korvane
