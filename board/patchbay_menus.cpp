#include "board/patchbay.h"

namespace korvane {

void Patchbay::buildMenus() {}
void Patchbay::rebuildMenus() {}

}  // namespace korvane
