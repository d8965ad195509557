/*
 * Defines the shared notification texts once, giving each pointer one value program-wide, and
 * inverts affine matrices through their determinant.
 */
#include "toolkit/base_types.h"

#include "toolkit/base_object.h"

namespace VSTGUI {

const char* const kMsgCheckIfViewContainer = "kMsgCheckIfViewContainer";
const char* const kMsgNewFocusView = "kMsgNewFocusView";
const char* const kMsgOldFocusView = "kMsgOldFocusView";
const char* const kMsgLooseFocus = "LooseFocus";
const char* const kMsgTimer = "timer fired";

void invertTransform(float out[6], const float m[6]) {
  const double d = double(m[0]) * double(m[3]) - double(m[2]) * double(m[1]);
  if (d > -1e-6 && d < 1e-6) {
    out[0] = 1;
    out[1] = 0;
    out[2] = 0;
    out[3] = 1;
    out[4] = 0;
    out[5] = 0;
    return;
  }
  // All six inputs are copied before the first write, so out and m may be the same array.
  const double m11 = m[0], m12 = m[1], m21 = m[2], m22 = m[3], dx = m[4], dy = m[5];
  out[0] = float(m22 / d);
  out[1] = float(-m12 / d);
  out[2] = float(-m21 / d);
  out[3] = float(m11 / d);
  // Undoes the offset in inverted space: scale 2 with dx 10 gives d = 4 and (0 - 10 * 2) / 4 = -5.
  out[4] = float((dy * m21 - dx * m22) / d);
  out[5] = float((dx * m12 - dy * m11) / d);
}

}  // namespace VSTGUI
