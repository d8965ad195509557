#pragma once
// A counter that steps an integer from a minimum to a maximum, wrapping to the minimum, once
// every given number of samples; a reset brings it back to the minimum.

#include <atomic>
#include <cstdint>

#include "modules/control/control_value.h"

namespace korvane {

class Counter;

// Builds the counter's own editor panel (installed by the editor panels at start-up); without it
// the counter shows the generic parameter editor.
using CounterEditorFactory = ContainedGUI* (*)(Counter* module, void* parentWindow);
void setCounterEditorFactory(CounterEditorFactory factory);

class Counter : public ControlValueZimble {
 public:
  explicit Counter(int discrete = 0);
  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;

  int32_t count() const { return count_.load(std::memory_order_relaxed); }

 private:
  void stepCount();
  // One audio-rate sample with the reset value r.
  double sample(double r);
  // One position of the discrete walk.
  void tick(int32_t position);
  void processDiscrete();

  std::atomic<int32_t> min_{0};
  std::atomic<int32_t> max_{0};
  std::atomic<int32_t> count_{0};
  int64_t sampleCounter_ = 1;
  int32_t period_ = 1;
  bool periodKnown_ = false;
};

}  // namespace korvane
