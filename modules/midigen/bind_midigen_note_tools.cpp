#include "modules/midigen/midigen_binds.h"

namespace korvane {

int bindNoteToolKinds() { return 0; }

}  // namespace korvane
