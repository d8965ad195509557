#pragma once
// A 32-bit linear feedback shift register stepped every given number of samples, showing its
// lowest bits as 32 gate outputs (audio rate only).

#include <atomic>
#include <cstdint>

#include "modules/control/control_value.h"

namespace korvane {

class LFSR;

// Builds the LFSR's own editor panel (installed by the editor panels at start-up); without it
// the LFSR shows the generic parameter editor.
using LFSREditorFactory = ContainedGUI* (*)(LFSR* module, void* parentWindow);
void setLFSREditorFactory(LFSREditorFactory factory);

class LFSR : public ControlValueZimble {
 public:
  static constexpr uint32_t kBits = 32;
  static constexpr int32_t kParamLength = 32;
  static constexpr int32_t kParamDirection = 33;
  static constexpr int32_t kParamLeftReset = 34;

  LFSR();
  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;

  uint32_t registerValue() const { return register_; }

 private:
  // Taps, feedback bit and register from the settings; clears the output bits.
  void rebuild();
  uint32_t startValue() const { return shiftRight_ ? feedbackBit_ : resetValue_; }
  void step(const double* in, double* out);

  uint32_t register_ = 0;
  uint32_t taps_[kBits] = {};
  uint32_t tapCount_ = 0;
  uint32_t feedbackBit_ = 0;
  uint32_t resetValue_ = 1;
  bool shiftRight_ = true;
  uint64_t length_ = 0;
  int64_t period_ = 0;
  int64_t lastPeriodInput_ = 0;
  uint64_t counter_ = 0;
  float bits_[kBits] = {};
};

}  // namespace korvane
