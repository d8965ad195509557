#include "modules/midigen/midigen_binds.h"

namespace korvane {

int bindMIDIConverterKinds() { return 0; }

}  // namespace korvane
