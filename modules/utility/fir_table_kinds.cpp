#include "modules/utility/bind_utility.h"

namespace korvane {

int bindFIRTableKinds() { return 0; }

}  // namespace korvane
