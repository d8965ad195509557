#include "board/patchbay.h"

namespace korvane {

void Patchbay::onReplace(int) {}
void Patchbay::onReplaceWithPaste() {}

}  // namespace korvane

namespace korvane {

void BoardEditor::replaceModule(ZimbleGroup*, Zimble*, const std::string&) {}

}  // namespace korvane
