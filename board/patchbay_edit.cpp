#include "board/patchbay.h"

namespace korvane {

void Patchbay::onContextCommand(int) {}
void Patchbay::selectAll() {}
void Patchbay::onAlign(int) {}
void Patchbay::onColour(int) {}
void Patchbay::onLocate(int) {}

}  // namespace korvane
