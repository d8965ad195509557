#pragma once
// The angles of the pan and crossfade laws, as the doubles nearest to them.

#include <numbers>

namespace korvane {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kHalfPi = std::numbers::pi / 2.0;
inline constexpr double kQuarterPi = std::numbers::pi / 4.0;
static_assert(kHalfPi == 1.5707963267948966 && kQuarterPi == 0.7853981633974483);

}  // namespace korvane
