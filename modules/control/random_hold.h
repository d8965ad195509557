#pragma once
// Random values held at a rate in hertz (optionally joined by lines) or white noise, and the
// sample-and-hold that takes its input at zero crossings of a trigger. Audio rate only.

#include <atomic>
#include <cstdint>
#include <string>

#include "modules/control/control_value.h"

namespace korvane {

class ZimbleRandom : public ControlValueZimble {
 public:
  ZimbleRandom();
  void describePorts() override;
  void process() override;
  void stop() override;
  void processOneValue() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  int32_t period() const { return period_; }

 private:
  // The held (or interpolated) value of the next sample, before the amplitude.
  double next();
  void takeRate(double rate, double sampleRate);

  std::atomic<bool> interpolate_{false};
  double current_ = 0.0;
  double target_ = 0.0;
  double slope_ = 0.0;
  double lastFrequency_ = -1.0;
  int64_t counter_ = 1;
  int32_t period_ = 0;
  std::string frequencyPortName_;
};

class SampleAndHold : public ControlValueZimble {
 public:
  enum TriggerType : int32_t { kRising = 0, kFalling = 1, kEither = 2 };

  SampleAndHold();
  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

 private:
  double step(double v, double t);

  std::atomic<int32_t> triggerType_{kRising};
  double held_ = 0.0;
  bool armed_ = true;
  std::atomic<int32_t> level_{1};
};

}  // namespace korvane
