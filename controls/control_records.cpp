/*
 * Releases an item vector's storage by swapping and supplies one default font.
 */
#include "controls/control_records.h"

namespace VSTGUI {

void destroyTextItemVector(std::vector<TextItem>& items) {
  std::vector<TextItem>().swap(items);
}

CFontDesc* textEditorDefaultFont() { return kFontSmall; }

}  // namespace VSTGUI
