#pragma once
// Modules with memory of the previous value: the accumulator (audio rate only) combines a
// running value with its input every sample, optionally wrapping it around a range; the change
// detector tells whether its input rose, fell or stayed.

#include <atomic>
#include <cstdint>

#include "modules/control/control_value.h"

namespace korvane {

// The accumulator's wrap into [lo, hi) for lo < hi: whole range widths are added or taken
// away. A value a few widths outside moves width by width, a farther one in one remainder step,
// so the time is bounded; an infinite or not-a-number value becomes lo. True when it moved.
bool wrapIntoRange(double& value, double lo, double hi);

class Accum : public ControlValueZimble {
 public:
  enum Input : uint32_t { kValue = 0, kStart, kReset, kLow, kHigh };

  Accum();
  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  double accumulator() const { return acc_; }

 private:
  // One sample: in = the five inputs, out = value and wrap flag.
  void step(const double* in, double* out);

  double acc_ = 0.0;
  std::atomic<int32_t> type_{0};
  std::atomic<bool> loop_{false};
  bool firstBlock_ = true;
};

class Change : public ControlValueZimble {
 public:
  explicit Change(int discrete = 0);
  void describePorts() override;
  void process() override;
  void processOneValue() override;

 private:
  double previous_ = 0.0;
  double previousDiscrete_ = 0.0;
  bool firstEvent_ = true;
};

}  // namespace korvane
