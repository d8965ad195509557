#include "board/patchbay.h"

namespace korvane {

void Patchbay::onPolyphonicAdapter() {}
void Patchbay::onDSPAdapter(int) {}

}  // namespace korvane
