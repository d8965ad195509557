#include "board/patchbay.h"

namespace korvane {

void Patchbay::onGroupSelection() {}
void Patchbay::saveGroup(ZimbleGroup*) {}
void Patchbay::onGroupProperties() {}
void Patchbay::onShownGroupProperties() {}
void Patchbay::onExpand() {}
void Patchbay::onParentGroup() {}
void Patchbay::onGroupParameters() {}

}  // namespace korvane

namespace korvane {

void BoardEditor::changeGroup(ZimbleGroup*, ZimbleGroup*) {}

}  // namespace korvane
