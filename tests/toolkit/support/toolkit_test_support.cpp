/*
 * Fills the control's whole rectangle with its colour, then marks it as painted.
 */
#include "tests/toolkit/toolkit_test_support.h"

#include "toolkit/draw_context.h"

namespace toolkit_test {

void ColorControl::draw(CDrawContext* context) {
  context->setFillColor(color);
  context->drawRect(size, kDrawFilled);
  setDirty(false);
}

}  // namespace toolkit_test
