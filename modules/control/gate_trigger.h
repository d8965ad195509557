#pragma once
// Gate and trigger counting (audio rate only): the divider passes every n-th gate, the
// sequencer walks a row of on/off steps, one step per gate, and passes the gate where its step
// is on. A gate begins where the input rises above 0; a reset is an input sample exactly 1.

#include <atomic>
#include <cstdint>
#include <memory>

#include "modules/control/control_value.h"

namespace korvane {

class GateTriggerDivider : public ControlValueZimble {
 public:
  GateTriggerDivider();
  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

 private:
  double step(double g, double r);

  std::atomic<int32_t> gateCount_{0};
  std::atomic<int32_t> divisor_{0};
  double held_ = 0.0;
  bool armed_ = true;
};

class GateTriggerSequencer;

// Builds the gate trigger sequencer's own editor panel (installed by the editor panels at start-up); without it
// the gate trigger sequencer shows the generic parameter editor.
using GateTriggerSequencerEditorFactory = ContainedGUI* (*)(GateTriggerSequencer* module, void* parentWindow);
void setGateTriggerSequencerEditorFactory(GateTriggerSequencerEditorFactory factory);

class GateTriggerSequencer : public ControlValueZimble {
 public:
  explicit GateTriggerSequencer(int steps = 32);
  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;

  int32_t getNumSteps() const { return numSteps_; }
  int32_t getCurrentStep() const { return position_.load(std::memory_order_relaxed); }

 private:
  double step(double g, double r);
  // A point parameter as a step index inside the row.
  int32_t pointIndex(int32_t id);
  void updateDirection();
  bool stepOn(int32_t index) const {
    return steps_[size_t(index)].load(std::memory_order_relaxed) != 0;
  }

  std::atomic<int32_t> position_{0};
  int32_t numSteps_;
  std::atomic<int32_t> startIndex_{0};
  std::atomic<int32_t> endIndex_{0};
  double held_ = 0.0;
  bool armed_ = true;
  std::atomic<bool> forward_{true};
  std::unique_ptr<std::atomic<uint8_t>[]> steps_;
};

}  // namespace korvane
