#pragma once
// One single-argument function (sign inversion, reciprocal, rounding, powers, roots,
// logarithms, trigonometric and hyperbolic functions, logical not, decimal precision) applied
// to a signal or to the values of discrete events. Choosing a function renames the module to
// its short name.

#include <atomic>
#include <cstdint>
#include <vector>

#include "model/event_rules.h"
#include "modules/control/control_value.h"

namespace korvane {

// Copies discrete events in order with their offsets kept inside the block; the value of each
// real-valued event goes through fn, events of other kinds pass unchanged.
template <class Fn>
void mapRealEvents(const std::vector<DiscreteEvent>& in, std::vector<DiscreteEvent>& out,
                   int64_t blockSize, Fn&& fn) {
  for (const DiscreteEvent& event : in) {
    DiscreteEvent e = event;
    e.offset = clampOffset(e.offset, blockSize);
    if (e.kind == DiscreteEvent::kReal) e.value = fn(e.value);
    out.push_back(e);
  }
}

class UnaryOperator : public ControlValueZimble {
 public:
  static constexpr int32_t kOperationCount = 26;
  enum ParameterId : int32_t { kOperator = 0, kClip = 1 };

  explicit UnaryOperator(int discrete = 0);
  void process() override;
  void processOneValue() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  // Operation `index` applied to x; 0 for an index outside the table.
  static double apply(int32_t index, double x);
  // The choice text and the short name (the module's new name) of an operation; "" outside.
  static const char* choiceText(int32_t index);
  static const char* shortName(int32_t index);
  // Clamped into [-1, 1]; not-a-number gives -1.
  static double clip(double x) { return !(x >= -1.0) ? -1.0 : (x > 1.0 ? 1.0 : x); }

  int32_t operation() const { return operation_.load(std::memory_order_relaxed); }

 private:
  double compute(double x) const;

  std::atomic<int32_t> operation_{0};
  std::atomic<bool> clip_{false};
};

}  // namespace korvane
