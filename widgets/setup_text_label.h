#pragma once
// The look of the name labels of editor panels: a text on nothing, without a frame.

#include <cstdint>

#include "toolkit/base_types.h"

namespace VSTGUI {
class CFontDesc;
class CTextLabel;
}  // namespace VSTGUI

namespace korvane {

// Sets the label's font and font colour, transparent back and frame colours, the no-frame style
// (0x4000), the horizontal alignment (0 left, 1 centre, 2 right) and transparency.
void setupTextLabel(VSTGUI::CTextLabel* label, VSTGUI::CFontDesc* font,
                    const VSTGUI::CColor& colour, int32_t alignment);

}  // namespace korvane
