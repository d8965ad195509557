#pragma once
// Control types of the parameter editors, as modules declare them for their parameters.

#include <cstdint>

namespace korvane {

inline constexpr int32_t kControlSlider = 1;
inline constexpr int32_t kControlToggle = 2;
inline constexpr int32_t kControlChoice = 3;
inline constexpr int32_t kControlTextBox = 4;
inline constexpr int32_t kControlTextArea = 5;

}  // namespace korvane
