#include "modules/midigen/midigen_binds.h"

namespace korvane {

int bindHIDToMIDIKinds() { return 0; }

}  // namespace korvane
