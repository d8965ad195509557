/*
 * Configures a VSTGUI text label as bare text through its setters; a null label is left alone.
 */
#include "widgets/setup_text_label.h"

#include "toolkit/text_label.h"

namespace korvane {

void setupTextLabel(VSTGUI::CTextLabel* label, VSTGUI::CFontDesc* font,
                    const VSTGUI::CColor& colour, int32_t alignment) {
  if (label == nullptr) return;
  label->setFont(font);
  label->setFontColor(colour);
  label->setBackColor(VSTGUI::colorTransparent);
  label->setFrameColor(VSTGUI::colorTransparent);
  // Or-ed in, so style bits already set on the label survive.
  label->setStyle(label->getStyle() | VSTGUI::kNoFrame);
  label->setHoriAlign(alignment);
  label->setTransparency(true);
}

}  // namespace korvane
