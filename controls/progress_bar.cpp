/*
 * Keeps a count, a text and a value and paints them: setProgress and finish store the state and
 * ask for a redraw, and draw reads it later. While current equals maximum the bar is at rest, and
 * draw shows neither the full half nor the text.
 */
#include "controls/progress_bar.h"

#include <cmath>
#include <cstring>

#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"

namespace VSTGUI {

CProgressBar::CProgressBar(const CRect& r, CControlListener* l, int64_t t, CBitmap* b,
                           bool remember)
    : CControl(r, l, t, nullptr), bitmap(b), rememberWindow(remember) {}

void CProgressBar::setProgress(int64_t count, const char* newText) {
  current = count;
  if (newText == nullptr)
    text.clear();
  else
    text.assign(newText, strnlen(newText, kMaxTextLength));
  // Asked again on each step until the frame yields a window, then kept.
  if (rememberWindow && systemWindow == nullptr && getFrame() != nullptr)
    systemWindow = getFrame()->getSystemWindow();
  setValue(maximum > 0 ? double(float(count) / float(maximum)) : 0.0);
  invalid();
}

void CProgressBar::finish() {
  current = maximum;
  setValue(0.0);
  text.clear();
  invalid();
}

void CProgressBar::draw(CDrawContext* context) {
  if (bitmap != nullptr) {
    bitmap->draw(context, size);
    if (current != maximum) {
      const double half = bitmap->width / 2;
      // With a bitmap 200 wide and a value of 0.375, half is 100 and the strip is floor(37.5) = 37
      // wide, read from x = 100.
      const CRect full(size.left, size.top, size.left + std::floor(half * value), size.bottom);
      bitmap->draw(context, full, CPoint(half, 0));
    }
  }
  if (current != maximum && !text.empty()) {
    context->setFont(defaultFont);
    context->setFontColor(colorBlack);
    context->drawString(text.c_str(), size, kLeftText, false);
  }
  setDirty(false);
}

bool CProgressBar::isTypeOf(const char* name) const {
  return name != nullptr && (std::strcmp(name, "CProgressBar") == 0 || CControl::isTypeOf(name));
}

}  // namespace VSTGUI
