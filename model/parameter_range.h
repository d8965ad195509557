#pragma once
// Scaling curves of parameters: a normalized position 0..1 onto a user range
// [lo, hi] and back.
//
//   0 linear       lo + (hi - lo) * x
//   1 quadratic    lo + (hi - lo) * x * x
//   2 cubic        lo + ((hi - lo) * x) * (x * x)
//   3 frequency    20 * 2^(10 * x), whatever the range (20 .. 20480)
//   4, 5 cubic gain (computed as 2, shown in decibels)
//   6 integer steps  min(hi, lo + trunc((hi - lo + 1) * x))
//
// Positions are not limited to 0..1; only curve 6 bounds its result (above).

#include <cstdint>

namespace korvane {

enum ParameterScaling : int32_t {
  kScalingLinear = 0,
  kScalingQuadratic = 1,
  kScalingCubic = 2,
  kScalingFrequency = 3,
  kScalingGain = 4,
  kScalingGainAlt = 5,
  kScalingSteps = 6,
};

inline bool isGainScaling(int32_t scaling) {
  return scaling == kScalingGain || scaling == kScalingGainAlt;
}

// Value at position x; false (out unchanged) for an unknown curve id.
bool scaleFromNormalized(int32_t scaling, double lo, double hi, double x, double& out);

// Position of value v. 0 for an unknown curve id, and for every curve but
// the frequency curve when hi equals lo or either bound is not a number.
// Values outside the curve's domain give not-a-number (a cubic value below
// lo) or minus infinity (frequency 0).
double scaleToNormalized(int32_t scaling, double lo, double hi, double v);

}  // namespace korvane
