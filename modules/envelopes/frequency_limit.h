#pragma once
// The frequency a filter designs for from one control sample.

namespace korvane {

// `f` within lowest .. highest; not-a-number reads as the lowest.
inline double limitFilterFrequency(double f, double lowest, double highest) {
  if (!(f > lowest)) return lowest;
  return f > highest ? highest : f;
}

}  // namespace korvane
