#pragma once
// Reading the process-wide 512-point shape tables (sine, triangle, saw,
// square, noise, ramp: value and slope per point) from the modules. Kept in
// a unit of its own that sees the runtime's tables but not the module model.

namespace korvane {

// Builds the runtime's static tables when they do not exist yet.
void ensureShapeTables();
// Wraps a table phase into [0, 512): 512 or more by its remainder, a negative
// phase by its remainder plus 512; not-a-number and infinities give 0.
double wrapTablePhase(double p);
// wrapTablePhase for a phase within one table length of [0, 512) (p in [-512, 1024)), where the
// remainder is a single exact subtraction or addition; answers false, p unchanged, for any
// other phase (not-a-number included), which needs wrapTablePhase.
inline bool wrapTablePhaseNearby(double& p) {
  if (p >= 512.0 && p < 1024.0) {
    p -= 512.0;
    return true;
  }
  if (p < 0.0 && p >= -512.0) {
    p += 512.0;
    if (!(p < 512.0)) p = 0.0;  // a tiny negative phase rounds up to 512
    return true;
  }
  return false;
}
// Linear interpolation of shape table `wave` (0 to 5) at p in [0, 512).
double readShapeTable(int wave, double p);
// The 512 points of shape table `wave` (0 to 5) as pairs: value at 2i, slope at 2i + 1.
const float* shapeTablePoints(int wave);
// Linear interpolation of such points at p in [0, 512).
inline double readShapePoints(const float* points, double p) {
  int i = int(p);
  if (i < 0 || i > 511) i = 0;
  return double(points[2 * i]) + (p - i) * double(points[2 * i + 1]);
}
// Shape indices of the tables.
inline constexpr int kShapeSine = 0;
inline constexpr int kShapeNoise = 4;

}  // namespace korvane
