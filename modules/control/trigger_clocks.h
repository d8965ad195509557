#pragma once
// Sample-by-sample trigger and gate helpers (audio rate only): trigger to gate, the trigger
// clock (a trigger every N samples), the gate clock (one N-sample gate after each reset) and
// the sanitizer (every sample that is not a normal number becomes +0). A trigger is a sample
// exactly 1.0; a gate a run of 1.0 between samples of 0.0. The block path and the one-sample
// path run the same per-sample step.

#include <atomic>
#include <cstdint>

#include "modules/control/control_value.h"

namespace korvane {

class TriggerToGate : public ControlValueZimble {
 public:
  TriggerToGate();
  void describePorts() override;
  void process() override;
  void processOneValue() override;

 private:
  double step(double trigger, double length);

  bool open_ = false;
  int32_t elapsed_ = 0;
};

// The state shared by the two clocks: "Activate", the reset that activation and stop ask for,
// and the counter.
class CountingClock : public ControlValueZimble {
 public:
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void stop() override;
  void process() override;
  void processOneValue() override;

  bool isActive() const { return active_.load(std::memory_order_relaxed); }
  int64_t counter() const { return counter_; }

 protected:
  CountingClock(const char* word, const char* typeName, const char* displayName);
  // One sample while active: the length input, whether a reset is due, the output.
  virtual double step(double length, bool reset) = 0;

  int64_t counter_ = 0;  // processing thread

 private:
  std::atomic<bool> active_{false};
  std::atomic<bool> resetPending_{false};
};

class TriggerClock : public CountingClock {
 public:
  TriggerClock();
  void describePorts() override;

 protected:
  double step(double period, bool reset) override;
};

class GateClock : public CountingClock {
 public:
  GateClock();
  void describePorts() override;

 protected:
  double step(double length, bool reset) override;
};

class Sanitizer : public ControlValueZimble {
 public:
  Sanitizer();
  void process() override;
  void processOneValue() override;

  // The sample when it is a normal number, else +0.0.
  static double clean(double x);
};

}  // namespace korvane
