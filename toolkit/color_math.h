#pragma once
// HSL lightness shift on colour fractions (0..1), shared by the controls'
// hover shades and the bitmaps' lightness delta.

namespace VSTGUI {

// Converts r, g, b to HSL, adds delta to the lightness (not clamped) and
// converts back. A colour without saturation (grey, black) becomes the new
// lightness on all three components.
void shiftLightness(double& r, double& g, double& b, double delta);

}  // namespace VSTGUI
