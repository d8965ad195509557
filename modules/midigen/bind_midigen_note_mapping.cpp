#include "modules/midigen/midigen_binds.h"

namespace korvane {

int bindNoteMappingKinds() { return 0; }

}  // namespace korvane
