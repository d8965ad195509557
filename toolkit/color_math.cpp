/*
 * Shifts a colour's lightness by way of HSL: shiftLightness() derives hue, saturation and
 * lightness, and hueToComponent() turns them back into one component at a time.
 */
#include "toolkit/color_math.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

namespace {

double hueToComponent(double p, double q, double t) {
  // One wrap is enough: the hue lies between -1/6 and 5/6 and is moved by at most 1/3.
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6.0) return p + (q - p) * 6 * t;
  if (t < 1.0 / 2.0) return q;
  if (t < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - t) * 6;
  return p;
}

}  // namespace

void shiftLightness(double& r, double& g, double& b, double delta) {
  const double maxC = std::max(r, std::max(g, b));
  const double minC = std::min(r, std::min(g, b));
  const double l = (maxC + minC) / 2;
  const double d = maxC - minC;
  // Black and white give 0/0 here; the NaN is caught below and treated as grey.
  const double s = l <= 0.5 ? d / (2 * l) : d / (2 - 2 * l);
  double h = 0;
  if (d != 0) {
    if (maxC == r)
      h = (g - b) / d;
    else if (maxC == g)
      h = (b - r) / d + 2;
    else
      h = (r - g) / d + 4;
    h /= 6;
  }
  const double newL = l + delta;
  if (s == 0 || std::isnan(s)) {
    r = g = b = newL;
    return;
  }
  // Pure red shifted by 0.25 has newL 0.75 and s 1, so q is 1 and p 0.5: the result is 1, 0.5,
  // 0.5.
  const double q = newL < 0.5 ? newL * (1 + s) : newL + s - newL * s;
  const double p = 2 * newL - q;
  r = hueToComponent(p, q, h + 1.0 / 3.0);
  g = hueToComponent(p, q, h);
  b = hueToComponent(p, q, h - 1.0 / 3.0);
}

}  // namespace VSTGUI
