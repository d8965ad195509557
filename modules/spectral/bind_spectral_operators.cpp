#include "modules/spectral/spectral_binds.h"

namespace korvane {

int bindSpectralOperatorKinds() { return 0; }

}  // namespace korvane
