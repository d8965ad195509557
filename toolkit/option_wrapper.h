#pragma once
// The face a preset-like control shows to the code that stores presets:
// the value that stands for its current choice.

#include <cstdint>

namespace VSTGUI {

class OptionWrapper {
 public:
  virtual ~OptionWrapper() = default;
  virtual int32_t getPresetValue() = 0;
};

}  // namespace VSTGUI
