#include "modules/spectral/spectral_binds.h"

namespace korvane {

int bindSpectralEffectKinds() { return 0; }

}  // namespace korvane
