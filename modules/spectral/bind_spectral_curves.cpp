#include "modules/spectral/spectral_binds.h"

namespace korvane {

int bindSpectralCurveKinds() { return 0; }

}  // namespace korvane
