#pragma once
// A variable: the value of its one parameter, "Value", as a constant signal (audio rate) or as
// an event whenever it changes (discrete). Real and integer kinds.
//
// Threads: the parameter reaction (any thread) writes atomics that processing reads; the
// last value sent is written by processing and reset by stop and by unplugging the output.

#include <atomic>
#include <cstdint>
#include <limits>

#include "modules/control/control_value.h"

namespace korvane {

class Variable;

// Builds the variable's own editor panel (one slider bound to "Value"); installed by the editor
// panels at start-up. Without it the variable shows the generic parameter editor.
using VariableEditorFactory = ContainedGUI* (*)(Variable* module, void* parentWindow);
void setVariableEditorFactory(VariableEditorFactory factory);

class Variable : public ControlValueZimble {
 public:
  static constexpr double kNothingSent = std::numeric_limits<double>::max();
  static constexpr int32_t kNothingSentInt = std::numeric_limits<int32_t>::max();

  explicit Variable(bool integer = false, int discrete = 0);
  void process() override;
  void processOneValue() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void stop() override;
  void channelConnectionChanged(int side, uint32_t port, bool disconnected) override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;

  bool isInteger() const { return integer_; }
  double value() const { return value_.load(std::memory_order_relaxed); }

 private:
  void forgetSent();

  const bool integer_;
  std::atomic<double> value_{0.0};
  std::atomic<int32_t> intValue_{0};
  std::atomic<double> lastSent_{kNothingSent};
  std::atomic<int32_t> lastSentInt_{kNothingSentInt};
};

}  // namespace korvane
