#include "modules/midigen/midigen_binds.h"

namespace korvane {

int bindMIDIEchoKinds() { return 0; }

}  // namespace korvane
